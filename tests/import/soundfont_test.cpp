// SoundFont 1 bank import: chunk walk, samples and ROM samples, zones and generators, folding
// of one-zone instruments into presets, and damaged or hostile banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.h"
#include "core/settle.h"
#include "import/readers.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "tests/import/import_fixture.h"
#include "tests/import/soundfont_fixture.h"

namespace kavu {
namespace {

using test::SfBank;
using test::SfGen;
using test::SfInstrument;
using test::SfPreset;
using test::SfSample;
using test::SfZone;

constexpr ItemKey kPreset = kInstKind | 0x4000000;  // a preset's key, bag index 0

using test::Imported;

void importBank(Imported& im, const std::vector<uint8_t>& bytes) { test::importBytes(im, bytes, "t.sbk"); }

std::vector<int16_t> points(size_t n) {
    std::vector<int16_t> p;
    for (size_t i = 0; i < n; ++i) p.push_back(static_cast<int16_t>(i * 101 - 3000));
    return p;
}

// A bank of n samples of 100 points each, one one-zone instrument and preset per sample.
SfBank plainBank(int n) {
    SfBank b;
    b.points = points(100 * n + 46);
    for (int i = 0; i < n; ++i) {
        const uint32_t s = 100 * i;
        b.samples.push_back({"sample" + std::to_string(i), s, s + 100, s + 10, s + 90});
        b.instruments.push_back({"inst" + std::to_string(i), {SfZone{{{53, uint16_t(i)}}}}});
        b.presets.push_back({"preset" + std::to_string(i), uint16_t(i), {SfZone{{{41, uint16_t(i)}}}}});
    }
    return b;
}

// Key of the preset whose bag index is bag.
ItemKey presetKey(uint32_t bag) { return kPreset | bag; }

TEST(SoundFontDetect, RiffSfbkScoresOneAndTheExtensionDecides) {
    uint8_t head[512] = {};
    std::memcpy(head, "RIFF\0\0\0\0sfbk", 12);
    EXPECT_EQ(sbk_Detect(head), 1);
    std::memcpy(head + 8, "WAVE", 4);
    EXPECT_EQ(sbk_Detect(head), 0);

    Imported im;
    importBank(im, test::buildBank(plainBank(1)));
    EXPECT_EQ(im.result, 1);
    EXPECT_STREQ(importDescription(im.store.sourceFormat), "Emu SoundFonts Bank / SB AWE32");
}

TEST(SoundFontRead, RefusesWhatIsNotRiff) {
    test::TempDir dir;
    test::writeFile(dir.file("x.sbk"), std::vector<uint8_t>(64, 'x'));
    File file;
    ASSERT_TRUE(file.openRead(dir.file("x.sbk")));
    WaveStore store;
    EXPECT_EQ(sbk_Read(store, file), 0);
    EXPECT_STREQ(lastErrorWhere, "sbk_Read");
    EXPECT_STREQ(lastErrorText, "Not a RIFF file!");
    EXPECT_EQ(store.count(), 0u);
}

TEST(SoundFontRead, SecondGenerationBanksGoToTheirOwnReader) {
    // The same bank with its version raised: the ifil chunk is the first of INFO. The bank
    // reader hands it to the SoundFont 2 reader, which reads it as it would the file itself.
    std::vector<uint8_t> bytes = test::buildBank(plainBank(1));
    const char tag[] = "ifil";
    const size_t ifil = std::search(bytes.begin(), bytes.end(), tag, tag + 4) - bytes.begin();
    ASSERT_LT(ifil, bytes.size());
    for (uint8_t major : {2, 3}) {
        bytes[ifil + 8] = major;
        test::TempDir dir;
        test::writeFile(dir.file("t.sbk"), bytes);
        File viaBank, direct;
        ASSERT_TRUE(viaBank.openRead(dir.file("t.sbk")));
        ASSERT_TRUE(direct.openRead(dir.file("t.sbk")));
        WaveStore handed, own;
        int handedResult = sbk_Read(handed, viaBank);
        std::string handedError = lastErrorText;
        int ownResult = sf2_Read(own, direct);
        EXPECT_EQ(handedResult, ownResult);
        EXPECT_EQ(handed.count(), own.count());
        if (!ownResult) {
            EXPECT_EQ(handedError, std::string(lastErrorText));
        }
    }
    // A real one from the system's packages, when installed, imports whole under .sbk.
    const std::string real = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (fileExists(real)) {
        test::TempDir dir;
        const std::string named = dir.file("bank.sbk");
        test::writeFile(named, test::readFile(real));
        WaveStore store;
        ASSERT_EQ(store.Imp(named), 1) << lastErrorWhere << ": " << lastErrorText;
        size_t instruments = 0;
        for (const auto& [k, record] : store.items())
            instruments += std::holds_alternative<Instrument>(record);
        EXPECT_GT(instruments, 100u);
    }
}

// The record that ends the sample list, as other tools write it, is no sample: the bank's
// only instrument stays the only item to choose. A sample of that name elsewhere stays.
TEST(SoundFontRead, TerminalEosRecordCreatesNoWavesample) {
    SfBank b = plainBank(2);
    b.samples[0].name = "EOS";
    b.samples.push_back({"EOS", 0, 0, 0, 0});
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    int waves = 0;
    for (const auto& [key, record] : im.store.items()) waves += std::holds_alternative<Wavesample>(record);
    EXPECT_EQ(waves, 2);
    EXPECT_EQ(im.store.wave(kWaveKind | 2), nullptr);
    ASSERT_NE(im.store.wave(kWaveKind | 0), nullptr);
    EXPECT_STREQ(im.store.wave(kWaveKind | 0)->name, "EOS");
}

TEST(SoundFontRead, SampleHeadersEndAtTheFirstPointAfterTheSample) {
    SfBank b = plainBank(1);
    b.points = points(400);
    b.samples.push_back({"second", 100, 200, 150, 190});
    b.instruments[0].zones.push_back(SfZone{{{43, 0x7F40}, {53, 1}}});
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Wavesample* w = im.store.wave(kWaveKind | 1);
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "second");
    EXPECT_EQ(w->length, 100u);
    EXPECT_EQ(w->loopStart, 50u);
    EXPECT_EQ(w->loopEnd, 89u);  // the bank stores the point after the loop
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->isSigned, 1u);
    const Wavesample* first = im.store.wave(kWaveKind | 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(w->dataOffset, first->dataOffset + 200);
    test::Decoded d = test::decodeAll(im.store, *const_cast<Wavesample*>(w));
    ASSERT_EQ(d.pcm.size(), 200u);
    const std::vector<int16_t> p = points(400);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(static_cast<int16_t>(d.pcm[2 * i] | (d.pcm[2 * i + 1] << 8)), p[100 + i]) << i;
}

TEST(SoundFontRead, RomSamplesBeforeTheFirstBankSampleAreDropped) {
    SfBank b = plainBank(5);
    // Samples 0-2 point into the synthesizer's memory; sample 3 is the first at point 0.
    b.samples[0].start = 5000, b.samples[0].end = 5100;
    b.samples[1].start = 7000, b.samples[1].end = 7100;
    b.samples[2].start = 9000, b.samples[2].end = 9100;
    b.samples[3].start = 0, b.samples[3].end = 100;
    b.samples[3].loopStart = 10, b.samples[3].loopEnd = 90;
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(im.store.wave(kWaveKind | i), nullptr) << i;
    const Wavesample* s3 = im.store.wave(kWaveKind | 3);
    const Wavesample* s4 = im.store.wave(kWaveKind | 4);
    ASSERT_TRUE(s3 && s4);
    EXPECT_EQ(s4->dataOffset, s3->dataOffset + 400 * 2);
    // The presets of the ROM samples end with no keys and are dropped.
    EXPECT_EQ(im.store.instrument(presetKey(0)), nullptr);
    EXPECT_NE(im.store.instrument(presetKey(3)), nullptr);
}

TEST(SoundFontRead, AOneZoneInstrumentFoldsIntoItsPreset) {
    SfBank b = plainBank(6);
    b.instruments[5].zones = {SfZone{{{43, 60 << 8 | 36}, {53, 5}}}};
    b.presets[5].bank = 128;
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* preset = im.store.instrument(presetKey(5));
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->name, "preset5");
    EXPECT_EQ(preset->program, 5);
    EXPECT_EQ(preset->bankNumber, 128);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(preset->layer.keyMap[k], kWaveKind | (k >= 36 && k <= 60 ? 5 : kNoItem)) << k;
    EXPECT_EQ(im.store.instrument(kInstKind | 5), nullptr);
    EXPECT_EQ(im.store.wave(kWaveKind | 5)->owner, presetKey(5));
}

TEST(SoundFontRead, AnInstrumentOfTwoZonesStaysAndItsPresetIsDropped) {
    SfBank b = plainBank(2);
    b.instruments[0].name = "Xfade";
    b.instruments[0].zones = {SfZone{{{43, 59 << 8}, {53, 0}}}, SfZone{{{43, 127 << 8 | 60}, {53, 1}}}};
    b.presets[1].zones.clear();
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* inst = im.store.instrument(kInstKind | 0);
    ASSERT_TRUE(inst);
    // Named after the preset that uses it, as its own name starts with 'X'.
    EXPECT_STREQ(inst->name, "preset0");
    EXPECT_EQ(inst->layer.splitCount, 2);
    EXPECT_EQ(inst->layer.keyMap[59], kWaveKind | 0);
    EXPECT_EQ(inst->layer.keyMap[60], kWaveKind | 1);
    EXPECT_EQ(im.store.instrument(presetKey(0)), nullptr);
}

// Generator 41 holds the instrument's position in the inst list. With instruments of several
// zones that is not their bag index.
TEST(SoundFontRead, GeneratorFortyOneNamesTheInstrumentByItsPosition) {
    SfBank b = plainBank(3);
    b.instruments[0].zones = {SfZone{{{43, 63 << 8}, {53, 0}}}, SfZone{{{43, 99 << 8 | 64}, {53, 1}}},
                              SfZone{{{43, 127 << 8 | 100}, {53, 2}}}};
    // inst 1 starts at bag 3, inst 2 at bag 4.
    b.presets = {{"uses inst 2", 7, {SfZone{{{41, 2}}}}}, {"uses inst 1", 8, {SfZone{{{41, 1}}}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* p2 = im.store.instrument(presetKey(0));
    const Instrument* p1 = im.store.instrument(presetKey(1));
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p2->layer.keyMap[0], kWaveKind | 2);
    EXPECT_EQ(p2->layer.keyMap[127], kWaveKind | 2);
    EXPECT_EQ(p1->layer.keyMap[64], kWaveKind | 1);
    EXPECT_EQ(im.store.instrument(kInstKind | 1), nullptr);
    EXPECT_EQ(im.store.instrument(kInstKind | 2), nullptr);
    EXPECT_NE(im.store.instrument(kInstKind | 0), nullptr);
    EXPECT_EQ(im.store.instrument(kInstKind | 0)->layer.splitCount, 3);
}

TEST(SoundFontRead, EveryPresetUsingAOneZoneInstrumentGetsItsKeys) {
    SfBank b = plainBank(1);
    b.presets.push_back({"also", 1, {SfZone{{{41, 0}}}}});
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* first = im.store.instrument(presetKey(0));
    const Instrument* second = im.store.instrument(presetKey(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->layer.keyMap[60], kWaveKind | 0);
    EXPECT_EQ(second->layer.keyMap[60], kWaveKind | 0);
    EXPECT_EQ(im.store.instrument(kInstKind | 0), nullptr);
}

TEST(SoundFontRead, PitchGivesTheRate) {
    const struct {
        uint16_t pitch;
        uint32_t rate;
    } cases[] = {{6000, 44100}, {4800, 88200}, {7200, 22050}, {8400, 11025}, {5853, 48008}, {0, 1411200}};
    for (const auto& c : cases) {
        SfBank b = plainBank(1);
        b.instruments[0].zones = {SfZone{{{55, c.pitch}, {53, 0}}}};
        Imported im;
        importBank(im, test::buildBank(b));
        if (c.rate > kHighestRate) {
            // Past 1 MHz the rate is a damaged field: the bank's only sample is refused.
            EXPECT_EQ(im.result, 0) << c.pitch;
            EXPECT_STREQ(lastErrorText, "Sample rate 1411200 Hz out of range (1 Hz to 1,000,000 Hz)");
            continue;
        }
        ASSERT_EQ(im.result, 1);
        EXPECT_EQ(im.store.wave(kWaveKind | 0)->rate, c.rate) << c.pitch;
    }
}

TEST(SoundFontRead, ZoneAndCarriedValuesReachTheSamples) {
    SfBank b = plainBank(3);
    // Volume, pan and loop carry over to the next zone; key range, root and pitch do not.
    b.instruments = {
        {"two",
         {SfZone{{{43, 40 << 8}, {48, 0x164}, {17, 20}, {54, 1}, {58, 0x130}, {55, 7200}, {53, 0}}},
          SfZone{{{43, 127 << 8 | 41}, {53, 1}}}}},
        {"one", {SfZone{{{53, 2}}}}},
    };
    b.presets = {{"p", 0, {SfZone{{{41, 0}}}}}, {"q", 1, {SfZone{{{41, 1}}}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Wavesample* w0 = im.store.wave(kWaveKind | 0);
    const Wavesample* w1 = im.store.wave(kWaveKind | 1);
    ASSERT_TRUE(w0 && w1);
    EXPECT_EQ(w0->volume, 0x64);
    EXPECT_EQ(w0->pan, 20);
    EXPECT_EQ(w0->loopFlags, kLoopEnabled);
    EXPECT_EQ(w0->rootKey, 0x30);
    EXPECT_EQ(w0->rate, 22050u);
    EXPECT_EQ(w1->volume, 0x64);
    EXPECT_EQ(w1->pan, 20);
    EXPECT_EQ(w1->loopFlags, kLoopEnabled);
    EXPECT_EQ(w1->rootKey, 60);
    EXPECT_EQ(w1->rate, 44100u);
    // Sample 2's instrument has the defaults.
    const Wavesample* w2 = im.store.wave(kWaveKind | 2);
    EXPECT_EQ(w2->volume, 127);
    EXPECT_EQ(w2->pan, 63);
    EXPECT_EQ(w2->loopFlags, 0);
}

TEST(SoundFontRead, ASecondSampleGeneratorCoversTheKeysAbove) {
    SfBank b = plainBank(2);
    b.instruments[0].zones = {SfZone{{{43, 59 << 8}, {53, 0}, {53, 1}}}};
    b.presets = {{"p", 0, {SfZone{{{41, 0}}}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* inst = im.store.instrument(kInstKind | 0);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->layer.keyMap[0], kWaveKind | 0);
    EXPECT_EQ(inst->layer.keyMap[59], kWaveKind | 0);
    EXPECT_EQ(inst->layer.keyMap[60], kWaveKind | 1);
    EXPECT_EQ(inst->layer.keyMap[127], kWaveKind | 1);
}

TEST(SoundFontRead, KeyRangesAbove127AreClamped) {
    const struct {
        uint16_t amount;
        int low, high;
    } cases[] = {{0xFF90, 0, 127}, {0x9080, 0, 127}, {0x5090, 0, 80}, {0xFF10, 16, 127}};
    for (const auto& c : cases) {
        SfBank b = plainBank(1);
        b.instruments[0].zones = {SfZone{{{43, c.amount}, {53, 0}}}};
        Imported im;
        importBank(im, test::buildBank(b));
        const Instrument* p = im.store.instrument(presetKey(0));
        ASSERT_TRUE(p) << c.amount;
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(p->layer.keyMap[k], kWaveKind | (k >= c.low && k <= c.high ? 0 : kNoItem))
                << c.amount << " key " << k;
    }
}

// The key map as every key's last writer in file order made it: what each zone layout below
// must still give. A zone is {low key, high key, low velocity, high velocity, sample}.
struct ZoneCase {
    const char* what;
    std::vector<std::vector<SfGen>> zones;  // one instrument's bags
    std::vector<int> keyMap;                // sample per key, runs as {first key, sample}, -1 none
};

uint32_t keyOfRuns(const std::vector<int>& runs, int key) {
    int sample = -1;
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
        if (key >= runs[i]) sample = runs[i + 1];
    return kWaveKind | (sample < 0 ? kNoItem : static_cast<uint32_t>(sample));
}

// Sample 0 lives in the synthesizer's memory (it comes before the first sample at point 0);
// samples 1 to 3 are in the bank.
SfBank bankWithRomSample() {
    SfBank b = plainBank(4);
    b.samples[0] = {"rom", 9000, 9100, 9010, 9090};
    b.samples[1] = {"first", 0, 100, 10, 90};
    return b;
}

TEST(SoundFontZones, OverlappingZonesKeepTheKeyMapOfTheLastWriter) {
    const ZoneCase cases[] = {
        {"a later zone over an earlier one",
         {{{43, 127 << 8}, {53, 2}}, {{43, 72 << 8 | 48}, {53, 1}}},
         {0, 2, 48, 1, 73, 2}},
        {"an earlier zone under a later whole one", {{{43, 72 << 8 | 48}, {53, 1}}, {{53, 2}}}, {0, 2}},
        {"velocity layers, soft first", {{{44, 63 << 8}, {53, 2}}, {{44, 127 << 8 | 64}, {53, 1}}}, {0, 1}},
        {"a top layer over part of the keys",
         {{{44, 100 << 8}, {53, 2}}, {{43, 60 << 8 | 40}, {44, 127 << 8 | 30}, {53, 1}}},
         {0, 2, 40, 1, 61, 2}},
        // The ROM sample's keys stay silent: the zone under it gives them up.
        {"a ROM sample over the middle",
         {{{53, 2}}, {{43, 70 << 8 | 50}, {53, 0}}, {{43, 55 << 8}, {53, 1}}},
         {0, 1, 56, -1, 71, 2}},
        {"no such sample", {{{53, 2}}, {{43, 10 << 8}, {53, 999}}}, {0, -1, 11, 2}},
    };
    for (const ZoneCase& c : cases) {
        SfBank b = bankWithRomSample();
        b.instruments[0].zones.clear();
        for (const auto& gens : c.zones) b.instruments[0].zones.push_back(SfZone{gens});
        Imported im;
        importBank(im, test::buildBank(b));
        ASSERT_EQ(im.result, 1) << c.what;
        ASSERT_EQ(im.store.wave(kWaveKind | 0), nullptr);
        const Instrument* inst = im.store.instrument(kInstKind | 0);
        ASSERT_TRUE(inst) << c.what;
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(inst->layer.keyMap[k] & kIdMask, keyOfRuns(c.keyMap, k) & kIdMask)
                << c.what << " key " << k;
    }
}

TEST(SoundFontZones, EveryZoneIsKeptWithItsRanges) {
    SfBank b = bankWithRomSample();
    b.instruments[0].zones = {SfZone{{{43, 127 << 8}, {53, 1}}},
                              SfZone{{{43, 72 << 8 | 48}, {44, 100 << 8 | 20}, {53, 2}}},
                              SfZone{{{43, 20 << 8 | 10}, {53, 0}}},  // the ROM sample
                              SfZone{{{43, 90 << 8 | 80}, {44, 0x1050}, {53, 3}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* inst = im.store.instrument(kInstKind | 0);
    ASSERT_TRUE(inst);
    // The last zone first; an inverted velocity range keeps all velocities; the first zone
    // gives up the ROM sample's keys 10-20 and goes on as its two sides.
    const struct {
        int lowKey, highKey, lowVel, highVel;
        uint32_t sample;
    } want[] = {{80, 90, 0, 127, 3}, {48, 72, 20, 100, 2}, {0, 9, 0, 127, 1}, {21, 127, 0, 127, 1}};
    ASSERT_EQ(inst->zones.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Zone& z = inst->zones[i];
        EXPECT_EQ(z.lowKey, want[i].lowKey) << i;
        EXPECT_EQ(z.highKey, want[i].highKey) << i;
        EXPECT_EQ(z.lowVel, want[i].lowVel) << i;
        EXPECT_EQ(z.highVel, want[i].highVel) << i;
        EXPECT_EQ(z.wave, kWaveKind | want[i].sample) << i;
    }
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(inst->layer.keyMap[k] & kIdMask,
                  keyOfRuns({0, 1, 10, -1, 21, 1, 80, 3, 91, 1}, k) & kIdMask)
            << k;
}

// Before velocity ranges were read a later soft layer took the keys; now the view shows the
// layer that reaches highest, whatever the file order.
TEST(SoundFontZones, ALaterSofterLayerNoLongerTakesTheKeys) {
    SfBank b = plainBank(2);
    b.instruments[0].zones = {SfZone{{{44, 127 << 8 | 64}, {53, 1}}}, SfZone{{{44, 63 << 8}, {53, 0}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* inst = im.store.instrument(kInstKind | 0);
    ASSERT_TRUE(inst);
    ASSERT_EQ(inst->zones.size(), 2u);
    EXPECT_EQ(inst->zones[0].highVel, 63);
    EXPECT_EQ(inst->layer.keyMap[60], kWaveKind | 1);
}

TEST(SoundFontZones, PresetsTakeTheZonesOfTheirOneZoneInstrumentsInOrder) {
    SfBank b = plainBank(3);
    b.instruments[1].zones = {SfZone{{{43, 80 << 8 | 40}, {44, 127 << 8 | 10}, {53, 1}}}};
    b.instruments[2].zones = {SfZone{{{43, 50 << 8 | 30}, {53, 2}}}};
    // The preset's own key range plays no part: the instrument's zone is taken whole.
    b.presets = {{"layered", 0, {SfZone{{{41, 0}}}, SfZone{{{43, 10 << 8}, {41, 1}}}, SfZone{{{41, 2}}}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* p = im.store.instrument(presetKey(0));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->zones.size(), 3u);
    EXPECT_EQ(p->zones[0].wave, kWaveKind | 2);
    EXPECT_EQ(p->zones[1].wave, kWaveKind | 1);
    EXPECT_EQ(p->zones[1].lowVel, 10);
    EXPECT_EQ(p->zones[1].lowKey, 40);
    EXPECT_EQ(p->zones[2].wave, kWaveKind | 0);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(p->layer.keyMap[k], keyOfRuns({0, 0, 30, 2, 51, 1, 81, 0}, k)) << k;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(im.store.instrument(kInstKind | i), nullptr) << i;
}

// A sample that two zones play with other fields keeps the last one's; the other zone holds
// its own as values.
TEST(SoundFontZones, FieldsThatDifferFromTheWavesampleBecomeZoneValues) {
    SfBank b = plainBank(1);
    b.instruments[0].zones = {
        SfZone{{{43, 59 << 8}, {58, 48}, {55, 7200}, {48, 64}, {17, 0}, {54, 0}, {53, 0}}},
        SfZone{{{43, 127 << 8 | 60}, {58, 72}, {55, 6000}, {48, 127}, {17, 127}, {54, 1}, {53, 0}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Wavesample* w = im.store.wave(kWaveKind | 0);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->rootKey, 72);
    EXPECT_EQ(w->rate, 44100u);
    EXPECT_EQ(w->loopFlags & kLoopEnabled, kLoopEnabled);
    const Instrument* p = im.store.instrument(kInstKind | 0);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->zones.size(), 2u);
    EXPECT_EQ(p->zones[0].values(), nullptr);  // the last zone gave the wavesample its fields
    const ZoneValues* v = p->zones[1].values();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->rootKey, 48);
    EXPECT_EQ(v->tuning, -1200.0f);  // pitch 7200 plays an octave below 6000
    EXPECT_NEAR(*v->level, 20 * std::log10(64 / 127.0), 0.01);
    EXPECT_EQ(v->pan, -100.0f);
    EXPECT_EQ(v->loopFlags, w->loopFlags & ~kLoopEnabled);
}

// Version 1 units against what sf2text prints for the same amounts (awesfx 0.5.2).
TEST(SoundFontZones, ZoneValueGeneratorsInVersionOneUnits) {
    SfBank b = plainBank(1);
    // A global zone's generators are the defaults of the zones after it.
    b.instruments[0].zones = {
        SfZone{{{38, 500}, {57, 3}}},
        SfZone{{{34, 250}, {37, 40}, {8, 90}, {22, 80}, {21, 100}, {29, 48}, {56, 1}, {53, 0}}}};
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    const Instrument* p = im.store.instrument(presetKey(0));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->zones.size(), 1u);
    const ZoneValues* v = p->zones[0].values();
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v->ampEnvelope.attack, 0.250, 0.001);    // 250 msec
    EXPECT_NEAR(*v->ampEnvelope.release, 0.500, 0.001);   // 500 msec, from the global zone
    EXPECT_NEAR(*v->ampEnvelope.sustainDb, -58.0, 0.01);  // 580 cB
    EXPECT_NEAR(*v->filter.cutoff, 2186, 1);              // 2186 Hz
    EXPECT_NEAR(*v->modLfo.frequency, 6.725, 0.001);      // 6725 mHz
    EXPECT_NEAR(*v->modLfo.delay, 0.100, 0.001);          // 100 msec
    EXPECT_NEAR(*v->modEnvelope.sustain, 50.0, 0.01);     // 500 (0.1 % below full)
    EXPECT_EQ(v->scaleTuning, 50.0f);
    EXPECT_EQ(v->exclusiveClass, 3);
    EXPECT_FALSE(v->ampEnvelope.decay.has_value());
}

TEST(SoundFontRead, TheBankTakesTheFirstEightyCharactersOfItsName) {
    SfBank b = plainBank(1);
    b.name = std::string(100, 'N');
    Imported im;
    importBank(im, test::buildBank(b));
    ASSERT_EQ(im.result, 1);
    EXPECT_EQ(std::string(im.store.bank()->name), std::string(80, 'N'));

    Imported unnamed;
    importBank(unnamed, test::buildBank(plainBank(1)));
    EXPECT_STREQ(unnamed.store.bank()->name, "Emu SoundFonts Bank / SB AWE32");
}

// Each generator belongs to one zone at most, however the bags number them: a bag that points
// back hands out nothing twice, so no bank can make the walk go over generators again.
TEST(SoundFontRead, GeneratorsAreHandedOutForwardOnly) {
    std::vector<uint8_t> bytes = test::buildBank(plainBank(2));
    // pbag 1, 0, 2 over pgen {41, 0}, {41, 1}, terminal: bag 0 points past bag 1, so it runs
    // to the end of the list (instrument 1); bag 1 points back and gets nothing.
    const std::string pbag = "pbag";
    auto at = std::search(bytes.begin(), bytes.end(), pbag.begin(), pbag.end()) - bytes.begin();
    bytes[at + 8] = 1;
    bytes[at + 8 + 4] = 0;
    Imported im;
    importBank(im, bytes);
    ASSERT_EQ(im.result, 1);
    const Instrument* first = im.store.instrument(presetKey(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->layer.keyMap[60], kWaveKind | 1);
    EXPECT_EQ(im.store.instrument(presetKey(1)), nullptr);
}

TEST(SoundFontRead, IndexesOutOfRangeAreIgnored) {
    SfBank b = plainBank(2);
    b.instruments[0].zones = {SfZone{{{53, 9999}}}};  // no such sample
    b.presets = {{"far", 0, {SfZone{{{41, 500}}}}},   // no such instrument
                 {"ok", 1, {SfZone{{{41, 1}}}}}};
    std::vector<uint8_t> bytes = test::buildBank(b);
    Imported im;
    importBank(im, bytes);
    ASSERT_EQ(im.result, 1);
    EXPECT_EQ(im.store.instrument(presetKey(0)), nullptr);
    EXPECT_NE(im.store.instrument(presetKey(1)), nullptr);

    // Bag indexes in the inst records far beyond the ibag list.
    const std::string inst = "inst";
    auto at = std::search(bytes.begin(), bytes.end(), inst.begin(), inst.end()) - bytes.begin();
    bytes[at + 8 + 20] = 0xF0;
    bytes[at + 8 + 21] = 0xFF;
    Imported bad;
    importBank(bad, bytes);
    EXPECT_EQ(bad.result, 1);
}

TEST(SoundFontRead, EveryCutOfABankImportsWhatIsThere) {
    const std::vector<uint8_t> bytes = test::buildBank(plainBank(3));
    // From the form type on, the head still reads as a bank; a cut that leaves no
    // sample is refused with the reason.
    size_t refused = 0;
    for (size_t size = 12; size < bytes.size(); ++size) {
        Imported im;
        importBank(im, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        if (!im.result) {
            const std::string why = lastErrorText;
            EXPECT_TRUE(why == "the file holds no wavesample" || why == "the file holds no sample data")
                << size << ": " << why;
            ++refused;
            continue;
        }
        for (const auto& [key, record] : im.store.items()) {
            const Wavesample* w = std::get_if<Wavesample>(&record);
            if (w && w->length) {
                EXPECT_LE(uint64_t{w->dataOffset} + 2ull * w->length, size) << size;
            }
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, bytes.size() - 12) << "the cuts that keep the sample list import";
}

TEST(SoundFontRead, SizesPastTheParentOrBogusEndTheWalkOfThatList) {
    // A snam that claims far more records than the file holds, and a RIFF larger than the file.
    SfBank b = plainBank(2);
    std::vector<uint8_t> bytes = test::buildBank(b);
    const std::string snam = "snam";
    auto at = std::search(bytes.begin(), bytes.end(), snam.begin(), snam.end()) - bytes.begin();
    bytes[at + 7] = 0x7F;
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;
    Imported im;
    importBank(im, bytes);
    // The snam was taken up to the end of the sdta list, which ended there, and the
    // pdta list after it was still read: its samples are there, but the sample data the
    // snam took is not, and a bank of empty samples is refused.
    EXPECT_EQ(im.result, 0);
    EXPECT_STREQ(lastErrorText, "the file holds no sample data");

    // Lists nested deeper than any bank goes.
    test::Bytes deep;
    deep.tag("RIFF").u32le(8 + 12 * 200).tag("sfbk");
    for (int i = 0; i < 200; ++i)
        deep.tag("LIST").u32le(static_cast<uint32_t>(4 + 12 * (199 - i))).tag("LIST");
    Imported nested;
    importBank(nested, deep.data);
    EXPECT_EQ(nested.result, 0);
    EXPECT_STREQ(lastErrorText, "the file holds no wavesample");
}

TEST(SoundFontRead, DamagedBytesAnywhereNeverCrash) {
    const std::vector<uint8_t> good = test::buildBank(plainBank(2));
    test::TempDir dir;
    for (size_t pos = 0; pos < good.size(); ++pos)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
            std::vector<uint8_t> bytes = good;
            bytes[pos] = value;
            test::writeFile(dir.file("d.sbk"), bytes);
            WaveStore store;
            store.Imp(dir.file("d.sbk"));
            for (const auto& [key, record] : store.items()) {
                const Wavesample* w = std::get_if<Wavesample>(&record);
                if (w && w->length) {
                    EXPECT_LE(uint64_t{w->dataOffset} + 2ull * w->length, bytes.size()) << pos;
                }
            }
        }
}

}  // namespace
}  // namespace kavu
