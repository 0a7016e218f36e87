// SoundFont 2 bank import: sample headers with rate and tuning, presets over several
// instruments, global zones, zones that give one sample different fields, velocity layers,
// stereo links, ROM samples, and the hand-over between the two bank readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "formats/soundfont.h"
#include "import/readers.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "tests/import/import_fixture.h"
#include "tests/import/soundfont_fixture.h"

namespace kavu {
namespace {

using test::SfBank;
using test::SfGen;
using test::SfPreset;
using test::SfSample;
using test::SfZone;

using test::Imported;

uint16_t keys(int low, int high) { return static_cast<uint16_t>(low | (high << 8)); }

std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> p;
    for (size_t i = 0; i < n; ++i) p.push_back(static_cast<int16_t>(i * 37 - 2000));
    return p;
}

// Three samples of 100 points, 46 zero points after each; two instruments of several zones
// and two presets, one of them playing both instruments on key ranges of its own.
SfBank twoPresetBank() {
    SfBank b;
    b.version = 2;
    b.name = "Two presets";
    b.points = ramp(3 * 146);
    b.samples = {{"low", 0, 100, 10, 90, 22050, 48, -20},
                 {"mid", 146, 246, 156, 246, 32000, 60, 0},
                 {"high", 292, 392, 300, 350, 44100, 72, 30}};
    // Instrument 0: a global zone that loops, then low on 0-59 and mid on 60-127.
    b.instruments.push_back(
        {"Keys",
         {SfZone{{{54, 1}}}, SfZone{{{43, keys(0, 59)}, {53, 0}}}, SfZone{{{43, keys(60, 127)}, {53, 1}}}}});
    // Instrument 1: high everywhere, not looped, panned right and 6 dB down.
    b.instruments.push_back({"Bell", {SfZone{{{17, 250}, {48, 60}, {53, 2}}}}});
    b.presets.push_back({"Keys", 4, {SfZone{{{41, 0}}}}});
    b.presets.push_back(
        {"Split", 9, {SfZone{{{43, keys(0, 63)}, {41, 0}}}, SfZone{{{43, keys(64, 127)}, {41, 1}}}}});
    return b;
}

const Instrument* instrumentNamed(WaveStore& store, const std::string& name) {
    for (const auto& [key, record] : store.items())
        if (const Instrument* inst = std::get_if<Instrument>(&record))
            if (name == inst->name) return inst;
    return nullptr;
}

float secondsOf(int timecents) { return sf::secondsOfTimecents(timecents); }

const Wavesample* waveAt(WaveStore& store, const Instrument& inst, int key) {
    return store.wave(inst.layer.keyMap[key]);
}

TEST(SoundFont2Detect, VersionTwoIsCertainAndVersionOnePossible) {
    const std::vector<uint8_t> v2 = test::buildBank(twoPresetBank());
    SfBank one = twoPresetBank();
    one.version = 1;
    const std::vector<uint8_t> v1 = test::buildBank(one);
    uint8_t head[512] = {};
    std::memcpy(head, v2.data(), 512);
    EXPECT_EQ(sf2_Detect(head), 2);
    EXPECT_EQ(sbk_Detect(head), 1);
    std::memcpy(head, v1.data(), 512);
    EXPECT_EQ(sf2_Detect(head), 1);
    std::memcpy(head + 8, "WAVE", 4);
    EXPECT_EQ(sf2_Detect(head), 0);
}

TEST(SoundFont2Read, SamplesKeepTheirRateRootKeyTuningAndExclusiveLoopEnd) {
    Imported im;
    test::importBytes(im, test::buildBank(twoPresetBank()), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    EXPECT_EQ(im.store.sourceFormat, importRowOf("sf2"));
    EXPECT_STREQ(im.store.bank()->name, "Two presets");
    const Wavesample* low = im.store.wave(kWaveKind | 0);
    ASSERT_TRUE(low);
    EXPECT_STREQ(low->name, "low");
    EXPECT_EQ(low->rate, 22050u);
    EXPECT_EQ(low->rootKey, 48);
    EXPECT_EQ(low->fineTune, 26);  // 20 cents flat corrected: the sample sounds 20 cents sharp
    EXPECT_EQ(low->length, 100u);
    EXPECT_EQ(low->loopStart, 10u);
    EXPECT_EQ(low->loopEnd, 89u);  // the stored end is the first point after the loop
    EXPECT_EQ(low->loopFlags & kLoopEnabled, kLoopEnabled);
    const Wavesample* high = im.store.wave(kWaveKind | 2);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->fineTune, -38);
    EXPECT_EQ(high->loopFlags & kLoopEnabled, 0);
    EXPECT_EQ(high->pan, 63 + 32);
    EXPECT_EQ(high->volume, 64);  // 6 dB down
    // The data starts where its header says.
    const test::Decoded mid = test::decodeAll(im.store, *im.store.wave(kWaveKind | 1));
    ASSERT_EQ(mid.frames, 100u);
    int16_t first;
    std::memcpy(&first, mid.pcm.data(), 2);
    EXPECT_EQ(first, ramp(147)[146]);
}

TEST(SoundFont2Read, PresetsMapKeysThroughTheirInstrumentsZones) {
    Imported im;
    test::importBytes(im, test::buildBank(twoPresetBank()), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Instrument* keysPreset = instrumentNamed(im.store, "Keys");
    const Instrument* split = instrumentNamed(im.store, "Split");
    ASSERT_TRUE(keysPreset && split);
    EXPECT_EQ(keysPreset->program, 4);
    EXPECT_EQ(split->program, 9);
    EXPECT_STREQ(waveAt(im.store, *keysPreset, 0)->name, "low");
    EXPECT_STREQ(waveAt(im.store, *keysPreset, 59)->name, "low");
    EXPECT_STREQ(waveAt(im.store, *keysPreset, 60)->name, "mid");
    EXPECT_STREQ(waveAt(im.store, *keysPreset, 127)->name, "mid");
    // The split preset narrows instrument 0 to 0-63 and plays instrument 1 above.
    EXPECT_STREQ(waveAt(im.store, *split, 59)->name, "low");
    EXPECT_STREQ(waveAt(im.store, *split, 63)->name, "mid");
    EXPECT_STREQ(waveAt(im.store, *split, 64)->name, "high");
    EXPECT_EQ(split->layer.splitCount, 3);
    // Both presets use both instruments' zones: no instrument of its own is left over.
    int instruments = 0;
    for (const auto& [key, record] : im.store.items())
        instruments += std::holds_alternative<Instrument>(record);
    EXPECT_EQ(instruments, 2);
}

TEST(SoundFont2Read, ZonesThatGiveOneSampleOtherFieldsGetWavesamplesOverTheSameData) {
    SfBank b = twoPresetBank();
    // The mid sample again on 100-127, an octave up by its root key, 12 cents sharp and
    // coarse-tuned a semitone up by the preset's global zone.
    b.instruments[0].zones.push_back(SfZone{{{43, keys(100, 127)}, {58, 72}, {52, 12}, {53, 1}}});
    b.instruments[0].zones[2].gens[0] = {43, keys(60, 99)};
    b.presets[0].zones.insert(b.presets[0].zones.begin(), SfZone{{{51, 1}}});
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Instrument* keysPreset = instrumentNamed(im.store, "Keys");
    ASSERT_TRUE(keysPreset);
    const Wavesample* plain = waveAt(im.store, *keysPreset, 80);
    const Wavesample* octave = waveAt(im.store, *keysPreset, 110);
    ASSERT_TRUE(plain && octave);
    EXPECT_NE(plain, octave);
    EXPECT_EQ(plain->dataOffset, octave->dataOffset);
    EXPECT_EQ(plain->length, octave->length);
    EXPECT_EQ(plain->rootKey, 59);  // a semitone up: the key below sounds the recorded pitch
    EXPECT_EQ(plain->fineTune, 0);
    EXPECT_EQ(octave->rootKey, 71);
    EXPECT_EQ(octave->fineTune, -15);  // 12 cents up on playback: the sample is taken as flat
    EXPECT_EQ(plain->loopFlags & kLoopEnabled, kLoopEnabled);  // from the global zone
    // The split preset plays mid without the coarse tune: the sample's own fields.
    const Instrument* split = instrumentNamed(im.store, "Split");
    EXPECT_EQ(waveAt(im.store, *split, 62)->rootKey, 60);
}

TEST(SoundFont2Read, KeysPlayTheLoudestVelocityLayerAndEveryLayerIsAZone) {
    SfBank b = twoPresetBank();
    b.instruments[0].zones = {SfZone{{{44, keys(0, 63)}, {53, 0}}}, SfZone{{{44, keys(64, 127)}, {53, 1}}}};
    b.presets[1].bank = 128;
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Instrument* keysPreset = instrumentNamed(im.store, "Keys");
    const Instrument* split = instrumentNamed(im.store, "Split");
    ASSERT_TRUE(keysPreset && split);
    for (int key : {0, 64, 127}) EXPECT_STREQ(waveAt(im.store, *keysPreset, key)->name, "mid") << key;
    ASSERT_EQ(keysPreset->zones.size(), 2u);
    EXPECT_EQ(keysPreset->zones[0].wave, kWaveKind | 0);  // the quiet layer plays low
    EXPECT_EQ(keysPreset->zones[0].highVel, 63);
    EXPECT_EQ(keysPreset->zones[1].wave, kWaveKind | 1);
    EXPECT_EQ(keysPreset->zones[1].lowVel, 64);
    EXPECT_EQ(keysPreset->bankNumber, 0);
    EXPECT_EQ(split->bankNumber, 128);
    EXPECT_EQ(split->program, 9);
    // The zones say what the notice once did.
    EXPECT_STREQ(keysPreset->notice, kProductBanner);
    EXPECT_STREQ(split->notice, kProductBanner);
}

// Samples 0 and 1 in the zones of a third preset that the key map shows on no key: they
// make no wavesample, and play one made for their fields or their sample's own with the
// fields that differ as zone values.
TEST(SoundFont2Read, ZonesNoKeyShowsMakeNoWavesampleAndCarryTheirFields) {
    SfBank b = twoPresetBank();
    // A global zone: every zone releases in a second unless it says otherwise.
    b.instruments.push_back(
        {"Layers",
         {SfZone{{{38, 0}}}, SfZone{{{44, keys(64, 127)}, {34, uint16_t(-1200)}, {53, 1}}},
          SfZone{{{44, keys(0, 63)}, {54, 1}, {53, 1}}},
          SfZone{{{44, keys(0, 63)},
                  {17, 500},
                  {48, 60},
                  {58, 50},
                  {52, 12},
                  {57, 2},
                  {38, uint16_t(-2400)},
                  {53, 0}}}}});
    b.presets.push_back({"Layers", 2, {SfZone{{{34, 1200}, {41, 2}}}}, 8});
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    size_t waves = 0;
    for (const auto& [key, record] : im.store.items()) waves += std::holds_alternative<Wavesample>(record);
    // low, mid, high, and one copy of mid without the Keys preset's loop: the loud layer's.
    EXPECT_EQ(waves, 4u);
    const Instrument* layers = instrumentNamed(im.store, "Layers");
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->bankNumber, 8);
    ASSERT_EQ(layers->zones.size(), 3u);
    const Zone& loud = layers->zones[0];
    const Zone& quiet = layers->zones[1];
    const Zone& side = layers->zones[2];
    const Wavesample* copy = im.store.wave(loud.wave);
    ASSERT_TRUE(copy);
    EXPECT_EQ(loud.wave, layers->layer.keyMap[0]);
    EXPECT_EQ(copy->loopFlags & kLoopEnabled, 0);
    EXPECT_EQ(copy->dataOffset, im.store.wave(kWaveKind | 1)->dataOffset);
    // The attack: the instrument's -1200 timecents and the preset's 1200 added; the release
    // from the global zone.
    ASSERT_TRUE(loud.values());
    EXPECT_FLOAT_EQ(*loud.values()->ampEnvelope.attack, 1.0f);
    EXPECT_FLOAT_EQ(*loud.values()->ampEnvelope.release, 1.0f);
    EXPECT_FALSE(loud.values()->rootKey || loud.values()->pan || loud.values()->level);
    // The quiet layer loops like the Keys preset's mid: it plays that wavesample as it is.
    EXPECT_EQ(quiet.wave, kWaveKind | 1);
    EXPECT_EQ(quiet.highVel, 63);
    ASSERT_TRUE(quiet.values());
    EXPECT_FALSE(quiet.values()->loopFlags || quiet.values()->rootKey || quiet.values()->tuning);
    // Only the preset gives an attack here: its 1200 timecents on the default -12000.
    EXPECT_FLOAT_EQ(*quiet.values()->ampEnvelope.attack, secondsOf(-10800));
    // Low with its own root key, 12 cents up, no loop, hard right and 6 dB down: the
    // sample's own wavesample (root 48, 20 cents down as the Keys preset plays it), the
    // differences in the values.
    const Wavesample* low = im.store.wave(kWaveKind | 0);
    EXPECT_EQ(side.wave, kWaveKind | 0);
    ASSERT_TRUE(side.values());
    const ZoneValues& v = *side.values();
    EXPECT_EQ(v.rootKey, 50);
    ASSERT_TRUE(v.tuning);
    EXPECT_NEAR(*v.tuning, 12.3125, 1e-4);  // -8 cents wanted (-20 + 12), the wavesample plays -20.3125
    ASSERT_TRUE(v.loopFlags);
    EXPECT_EQ(*v.loopFlags & kLoopEnabled, 0);
    EXPECT_EQ(low->loopFlags & kLoopEnabled, kLoopEnabled);
    EXPECT_FLOAT_EQ(*v.pan, 100.0f);
    EXPECT_FLOAT_EQ(*v.level, -6.0f);
    EXPECT_EQ(v.exclusiveClass, 2);
    EXPECT_FLOAT_EQ(*v.ampEnvelope.release, 0.25f);
    EXPECT_FALSE(v.loopStart);  // the loop is the wavesample's
    EXPECT_EQ(low->pan, 63);
    EXPECT_EQ(low->rootKey, 48);
}

TEST(SoundFont2Read, LinkedLeftAndRightSamplesPlayAsOneStereoWavesample) {
    SfBank b;
    b.version = 2;
    b.points = ramp(2 * 146);
    b.samples = {{"pad L", 0, 100, 8, 80, 44100, 60, 0, 1, 4},
                 {"pad R", 146, 246, 154, 226, 44100, 60, 0, 0, 2}};
    b.instruments.push_back(
        {"Pad", {SfZone{{{17, uint16_t(-500)}, {54, 1}, {53, 0}}}, SfZone{{{17, 500}, {54, 1}, {53, 1}}}}});
    b.presets.push_back({"Pad", 0, {SfZone{{{41, 0}}}}});
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Wavesample* pad = im.store.wave(kWaveKind | 0);
    ASSERT_TRUE(pad);
    EXPECT_FALSE(im.store.wave(kWaveKind | 1));
    EXPECT_EQ(pad->channels, 2);
    EXPECT_EQ(pad->pan, 63);
    // One zone plays both halves.
    const Instrument* inst = instrumentNamed(im.store, "Pad");
    ASSERT_TRUE(inst);
    ASSERT_EQ(inst->zones.size(), 1u);
    EXPECT_EQ(inst->zones[0].wave, kWaveKind | 0);
    EXPECT_FALSE(inst->zones[0].values());
    EXPECT_EQ(pad->loopEnd, 79u);
    const test::Decoded d = test::decodeAll(im.store, *im.store.wave(kWaveKind | 0));
    ASSERT_EQ(d.frames, 100u);
    int16_t frame[2];
    std::memcpy(frame, d.pcm.data() + 4 * 5, 4);
    EXPECT_EQ(frame[0], ramp(292)[5]);
    EXPECT_EQ(frame[1], ramp(292)[146 + 5]);
}

TEST(SoundFont2Read, RomSamplesAndTheTerminalRecordAreNoWavesamples) {
    SfBank b = twoPresetBank();
    b.samples[2].type = 0x8001;
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    std::set<std::string> names;
    for (const auto& [key, record] : im.store.items())
        if (const Wavesample* w = std::get_if<Wavesample>(&record)) names.insert(w->name);
    EXPECT_EQ(names, (std::set<std::string>{"low", "mid"}));
    // The preset's keys on the ROM sample play nothing.
    const Instrument* split = instrumentNamed(im.store, "Split");
    EXPECT_FALSE(waveAt(im.store, *split, 100));
}

TEST(SoundFont2Read, AnInstrumentNoPresetPlaysBecomesAnInstrument) {
    SfBank b = twoPresetBank();
    b.presets.pop_back();
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Instrument* bell = instrumentNamed(im.store, "Bell");
    ASSERT_TRUE(bell);
    EXPECT_STREQ(waveAt(im.store, *bell, 0)->name, "high");
}

// An instrument no preset plays whose lower velocity layer shows on no key: the zone keeps
// the level of its own instrument zone (the preset zone it was placed with once was freed
// before it was read).
TEST(SoundFont2Read, AnInstrumentNoPresetPlaysKeepsTheLayerNoKeyShows) {
    SfBank b = twoPresetBank();
    b.presets.pop_back();
    b.instruments[1].zones = {SfZone{{{44, keys(0, 63)}, {48, 120}, {53, 2}}},
                              SfZone{{{44, keys(64, 127)}, {53, 2}}}};
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    const Instrument* bell = instrumentNamed(im.store, "Bell");
    ASSERT_TRUE(bell);
    ASSERT_EQ(bell->zones.size(), 2u);
    const Zone& quiet = bell->zones[0];
    EXPECT_EQ(quiet.highVel, 63);
    EXPECT_EQ(quiet.wave, kWaveKind | 2);
    ASSERT_TRUE(quiet.values());
    ASSERT_TRUE(quiet.values()->level);
    EXPECT_FLOAT_EQ(*quiet.values()->level, -12.0f);
}

// Each bank reader hands the other generation to the other, whatever the file's name.
TEST(SoundFont2Read, EachBankReaderReadsBothGenerations) {
    SfBank one = twoPresetBank();
    one.version = 1;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool second;
    } cases[] = {{"a.sbk", test::buildBank(twoPresetBank()), true},
                 {"a.sf2", test::buildBank(one), false},
                 {"a.xyz", test::buildBank(one), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (ReadFn read : {sbk_Read, sf2_Read}) {
            test::TempDir dir;
            test::writeFile(dir.file(c.name), c.bytes);
            File f;
            ASSERT_TRUE(f.openRead(dir.file(c.name)));
            WaveStore store;
            ASSERT_EQ(read(store, f), 1) << lastErrorText;
            // Only the second generation carries rates in its sample headers.
            EXPECT_EQ(store.wave(kWaveKind | 0)->rate, c.second ? 22050u : 44100u);
        }
        Imported im;
        test::importBytes(im, c.bytes, c.name);
        EXPECT_EQ(im.result, 1);
        EXPECT_EQ(im.store.sourceFormat, importRowOf("sf2"));
    }
}

// ---- 24-bit samples (sm24) ----

// A mono sample of 100 points (a zone plays it from point 10 on keys of its own) and a
// stereo pair, 46 zero points after each, with a low byte for every point: version 2.04.
SfBank twentyFourBitBank() {
    SfBank b;
    b.version = 2;
    b.minorVersion = 4;
    b.points = ramp(3 * 146);
    for (size_t i = 0; i < b.points.size(); ++i) b.lowBytes.push_back(static_cast<uint8_t>(i * 29 + 7));
    b.samples = {{"mono", 0, 100, 8, 90, 44100, 60, 0},
                 {"pad L", 146, 246, 154, 226, 44100, 60, 0, 2, 4},
                 {"pad R", 292, 392, 300, 372, 44100, 60, 0, 1, 2}};
    b.instruments.push_back(
        {"Mono", {SfZone{{{43, keys(0, 59)}, {53, 0}}}, SfZone{{{43, keys(60, 127)}, {0, 10}, {53, 0}}}}});
    b.instruments.push_back({"Pad", {SfZone{{{17, uint16_t(-500)}, {53, 1}}}, SfZone{{{17, 500}, {53, 2}}}}});
    b.presets.push_back({"Mono", 0, {SfZone{{{41, 0}}}}});
    b.presets.push_back({"Pad", 1, {SfZone{{{41, 1}}}}});
    return b;
}

// The 24-bit value of a point: its smpl word over its sm24 byte.
int32_t point24(const SfBank& b, size_t p) { return b.points[p] * 256 + b.lowBytes[p]; }

std::vector<int32_t> samples24(const test::Decoded& d) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 3 <= d.pcm.size(); i += 3)
        out.push_back(static_cast<int32_t>(
                          static_cast<uint32_t>(d.pcm[i] | d.pcm[i + 1] << 8 | d.pcm[i + 2] << 16) << 8) >>
                      8);
    return out;
}

// The points of a wavesample decoded at 24 bits, against the bank's: channel c of frame f is
// point first[c] + f, at 24 bits or, where sm24 was not taken, as the smpl word alone.
void expectPoints(Imported& im, const Wavesample& w, const SfBank& b, std::vector<size_t> first, bool wide) {
    const std::vector<int32_t> got =
        samples24(test::decodeAll(im.store, const_cast<Wavesample&>(w), SampleFormat::Pcm24));
    ASSERT_EQ(got.size(), size_t{w.length} * first.size());
    for (size_t f = 0; f < w.length; ++f)
        for (size_t c = 0; c < first.size(); ++c) {
            const size_t p = first[c] + f;
            ASSERT_EQ(got[f * first.size() + c], wide ? point24(b, p) : b.points[p] * 256)
                << w.name << " frame " << f << " channel " << c;
        }
}

// The wavesample of the sample of that name (or a copy the store named after it) and length.
const Wavesample* waveNamed(WaveStore& store, const std::string& name, uint32_t length) {
    for (const auto& [key, record] : store.items())
        if (const Wavesample* w = std::get_if<Wavesample>(&record))
            if (std::string(w->name).find(name) != std::string::npos && w->length == length) return w;
    return nullptr;
}

// Mono samples, the zone that starts later in one and the linked stereo pair take their low
// bytes from sm24; an sm24 of the wrong size, or in a bank before version 2.04, is not read,
// and the samples are the smpl words alone.
TEST(SoundFont2Read, Sm24GivesTwentyFourBitsOnlyWhenItsVersionAndSizeFit) {
    const SfBank good = twentyFourBitBank();
    SfBank shortChunk = good, oldVersion = good, oddPadded = good, oddUnpadded = good;
    shortChunk.lowBytes.resize(good.lowBytes.size() - 2);
    oldVersion.minorVersion = 1;
    // An odd count of points: sm24 is padded to an even size, and only then fits.
    oddPadded.points.push_back(0);
    oddPadded.lowBytes.resize(oddPadded.points.size() + 1);
    oddUnpadded.points.push_back(0);
    oddUnpadded.lowBytes.resize(oddUnpadded.points.size());
    const struct {
        const char* what;
        const SfBank& bank;
        bool wide;
        size_t attentions;
    } cases[] = {{"2.04, one byte a point", good, true, 0},
                 {"sm24 two bytes short", shortChunk, false, 1},
                 {"version 2.01", oldVersion, false, 0},
                 {"odd points, padded", oddPadded, true, 0},
                 {"odd points, not padded", oddUnpadded, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        Imported im;
        test::importBytes(im, test::buildBank(c.bank), "t.sf2");
        ASSERT_EQ(im.result, 1) << lastErrorText;
        ASSERT_EQ(host.messages.size(), c.attentions);
        if (c.attentions) {
            EXPECT_EQ(host.messages[0].title, "Attention!");
            EXPECT_NE(host.messages[0].text.find("sm24"), std::string::npos) << host.messages[0].text;
        }
        const Wavesample* mono = waveNamed(im.store, "mono", 100);
        const Wavesample* later = waveNamed(im.store, "mono", 90);
        const Wavesample* pad = waveNamed(im.store, "pad L", 100);
        ASSERT_TRUE(mono && later && pad);
        for (const Wavesample* w : {mono, later, pad}) {
            EXPECT_EQ(w->bits, c.wide ? 24 : 16) << w->name;
            EXPECT_STREQ(w->decode->name, c.wide             ? "sm24_Copy"
                                          : w->channels == 2 ? "s3mStereo_Copy"
                                                             : "std_Copy");
        }
        EXPECT_EQ(pad->channels, 2);
        expectPoints(im, *mono, c.bank, {0}, c.wide);
        expectPoints(im, *later, c.bank, {10}, c.wide);
        expectPoints(im, *pad, c.bank, {146, 292}, c.wide);
    }
}

// At 16 bits a 24-bit bank's samples arrive rounded with dither, not cut to their words; the
// frames a file holds count the low bytes too.
TEST(SoundFont2Read, TwentyFourBitSamplesRoundToSixteenAndHoldWhatTheFileHolds) {
    const SfBank b = twentyFourBitBank();
    Imported im;
    test::importBytes(im, test::buildBank(b), "t.sf2");
    ASSERT_EQ(im.result, 1) << lastErrorText;
    Wavesample& mono = *im.store.wave(kWaveKind | 0);
    const test::Decoded d = test::decodeAll(im.store, mono);
    ASSERT_EQ(d.pcm.size(), 200u);
    int differ = 0;
    for (size_t i = 0; i < 100; ++i) {
        const int16_t got = static_cast<int16_t>(d.pcm[2 * i] | d.pcm[2 * i + 1] << 8);
        EXPECT_LE(std::abs(got * 256 - point24(b, i)), 512) << i;
        differ += got != b.points[i];
    }
    EXPECT_GT(differ, 10) << "the low bytes take part";
    // A file that ends inside sm24 holds the frames whose low bytes it holds; a stereo pair's
    // right low bytes lie half the words' distance after the left's.
    EXPECT_EQ(mono.decode->framesHeld(mono, mono.layout.lowByteOffset + 40), 40u);
    const Wavesample& pad = *im.store.wave(kWaveKind | 1);
    ASSERT_EQ(pad.layout.secondChannelOffset, 2u * 146);
    EXPECT_EQ(pad.decode->framesHeld(pad, pad.layout.lowByteOffset + 146 + 30), 30u);
}

// ---- Ogg Vorbis samples (SoundFont 3) ----

constexpr uint16_t kOggVorbis = 0x10;

// The two-preset bank as version 3 writes it, with the samples the mask names marked as Ogg
// Vorbis streams: their smpl bytes begin with "OggS", which must never reach a sink as sound.
std::vector<uint8_t> version3Bank(unsigned compressedMask, const std::string& terminalName = "EOS") {
    SfBank b = twoPresetBank();
    b.version = 3;
    b.terminalName = terminalName;
    for (size_t i = 0; i < b.samples.size(); ++i) {
        if (!(compressedMask >> i & 1)) continue;
        b.samples[i].type |= kOggVorbis;
        const size_t at = b.samples[i].start;
        b.points[at] = 'O' | 'g' << 8;
        b.points[at + 1] = 'g' | 'S' << 8;
    }
    return test::buildBank(b);
}

TEST(SoundFont3Read, OggVorbisSamplesAreRefusedAndNeverDecodedAsPcm) {
    const struct {
        const char* what;
        unsigned mask;
        const char* name;
        std::set<std::string> waves;  // empty: the import fails
        const char* terminalName = "EOS";
    } cases[] = {{"every sample compressed", 0b111, "t.sf3", {}},
                 {"every sample compressed, a terminal without a name", 0b111, "t.sf3", {}, ""},
                 {"every sample compressed, named .sf2", 0b111, "t.sf2", {}},
                 {"two of three compressed", 0b101, "t.sf3", {"mid"}},
                 {"none compressed", 0, "t.sf3", {"low", "mid", "high"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        Imported im;
        test::importBytes(im, version3Bank(c.mask, c.terminalName), c.name);
        if (c.waves.empty()) {
            EXPECT_EQ(im.result, 0);
            EXPECT_STREQ(lastErrorWhere, "sf2_Read");
            EXPECT_NE(std::string(lastErrorText).find("SoundFont 3"), std::string::npos) << lastErrorText;
            EXPECT_EQ(im.store.count(), 0u);
            continue;
        }
        ASSERT_EQ(im.result, 1) << lastErrorText;
        std::set<std::string> names;
        for (const auto& [key, record] : im.store.items())
            if (const Wavesample* w = std::get_if<Wavesample>(&record)) {
                names.insert(w->name);
                const test::Decoded d = test::decodeAll(im.store, *im.store.wave(static_cast<ItemKey>(key)));
                EXPECT_NE(std::string(d.pcm.begin(), d.pcm.begin() + 4), "OggS") << w->name;
            }
        EXPECT_EQ(names, c.waves);
        const size_t left = c.mask == 0b101 ? 1 : 0;
        ASSERT_EQ(host.messages.size(), left);
        if (left) {
            EXPECT_EQ(host.messages[0].title, "Attention!");
            EXPECT_NE(host.messages[0].text.find("2 SoundFont 3 sample"), std::string::npos)
                << host.messages[0].text;
        }
        // The keys of the samples left out play nothing.
        const Instrument* split = instrumentNamed(im.store, "Split");
        ASSERT_TRUE(split);
        EXPECT_EQ(waveAt(im.store, *split, 100) != nullptr, (c.mask & 0b100) == 0);
    }
}

// A version 3 head goes to the sf3 row whatever the file's name, unless it is named .sf2;
// version 2 banks stay on the sf2 row when named .sf3, first-generation banks on the sf2 row
// under a foreign name. A first-generation bank named .sf3 is the sf3 row's by its name
// alone, and that row's reader refuses it as its detector does.
TEST(SoundFont3Read, VersionThreeBanksAreDetectedAsTheSf3Row) {
    SfBank one = twoPresetBank();
    one.version = 1;
    const struct {
        std::vector<uint8_t> bytes;
        const char* name;
        const char* row;
        int result = 1;
    } cases[] = {
        {version3Bank(0b010), "bank.sf3", "sf3"},  {version3Bank(0b010), "bank.bin", "sf3"},
        {version3Bank(0b010), "bank.sf2", "sf2"},  {test::buildBank(twoPresetBank()), "bank.sf3", "sf2"},
        {test::buildBank(one), "bank.bin", "sf2"}, {test::buildBank(one), "bank.sf3", "sf3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingHost host;
        Imported im;
        test::importBytes(im, c.bytes, c.name);
        EXPECT_EQ(im.store.sourceFormat, importRowOf(c.row));
        ASSERT_EQ(im.result, c.result) << lastErrorText;
        if (!c.result) {
            EXPECT_STREQ(lastErrorText, "Not a SoundFont 3 bank!");
            continue;
        }
        uint8_t head[kDetectSize] = {};
        std::memcpy(head, c.bytes.data(), std::min(c.bytes.size(), sizeof head));
        EXPECT_GT(importFormat(im.store.sourceFormat).detect(head), 0);
    }
}

// What a damaged bank gives stays inside the file: every wavesample's data, and its loop
// inside its length.
void checkInsideFile(Imported& im, size_t fileSize) {
    for (const auto& [key, record] : im.store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        EXPECT_LE(uint64_t{w->dataOffset} + uint64_t{w->length} * 2 + w->layout.secondChannelOffset, fileSize)
            << w->name;
        EXPECT_LE(w->loopStart, w->loopEnd);
        EXPECT_LE(w->loopEnd, w->length);
    }
}

TEST(SoundFont2Read, DamagedBanksGiveOnlyWhatTheFileHolds) {
    const std::vector<uint8_t> good = test::buildBank(twoPresetBank());
    int read = 0;
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        Imported im;
        test::importBytes(im, std::vector<uint8_t>(good.begin(), good.begin() + cut), "t.sf2");
        checkInsideFile(im, cut);
        read += im.result;
    }
    for (size_t at = 12; at < good.size(); at += 5) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0xFF;
        bad[(at * 7) % bad.size()] = 0xFF;
        Imported im;
        test::importBytes(im, bad, "t.sf2");
        checkInsideFile(im, bad.size());
        read += im.result;
    }
    EXPECT_GT(read, 100);  // most damaged banks still read
}

}  // namespace
}  // namespace kavu
