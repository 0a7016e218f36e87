// The loss report of every writer: an item with every field set, the fields the export
// reports, and a round trip through the writer and its reader in which every field not
// reported comes back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tables/carriage.h"
#include "tables/tables.h"
#include "tests/export/sfz_parse.h"
#include "tests/export/wave_fixture.h"
#include "tests/support/test_support.h"

namespace kavu::test {

namespace {

using F = LossField;

// Checks the loss report of an exporter against what really happens to the data. fullWave fills a
// wavesample, exportLosses names the fields the format cannot carry, Exp writes the file, and Imp
// reads it into a second store. expectSurvivors then compares the fields that were not reported.
// The table of writers also fixes the exact set expected for each format, so a field reported
// without need fails as well as one lost in silence. SFZ needs its own test, because its values
// are split between a text region and a WAV file, and SF2 gets a sweep over many levels.
constexpr uint32_t kFrames = 64;
// Long enough to overrun short name fields, so a format that cuts it has to report F::Name.
const char kLongName[] = "Bass 1 with a name of more than thirty-two letters";

// 24-bit stereo frames.
std::vector<uint8_t> pcm24Stereo(uint32_t frames) {
    std::vector<uint8_t> out;
    for (uint32_t f = 0; f < frames; ++f)
        for (int channel = 0; channel < 2; ++channel) {
            // The largest value is 63 * 40000 + 12345 = 2532345, below the 8388608 at which a
            // 24-bit sample turns negative. The bytes are stored lowest first.
            const int v = static_cast<int>(f * 40000 + channel * 12345);
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v >> 16));
        }
    return out;
}

// Every field a format might hold, none at the store's default.
Wavesample& fullWave(WaveStore& store, const TempDir& dir) {
    Wavesample& w = rawWave(store, dir, 1, pcm24Stereo(kFrames), 24, 2, true, kLongName);
    w.length = kFrames;
    w.rate = 44100;
    w.loopStart = 10;
    w.loopEnd = 40;
    // The start fraction is not the middle of a sixteenth: a patch would give back 0x38 for 0x34,
    // and 0xA8 for the end's 0xA0. That is why LoopFractions is in the expected set for pat.
    w.loopStartFrac = 0x34;
    w.loopEndFrac = 0xA0;
    w.loopFlags = kLoopEnabled | kLoopBidi | kLoopReverse | kLoopRelease;
    w.rootKey = 72;
    w.fineTune = 20;
    w.lowKey = 24;
    w.highKey = 96;
    w.volume = 100;
    w.pan = 101;
    w.hasEnvelope = 1;
    // An envelope of the patch's shape; its times come back rounded through the ramp rates.
    const uint8_t levels[8] = {0, 200, 180, 180, 150, 120, 60, 0};
    // The zero time lies between two equal levels of 180. It is the sustain marker that the patch
    // writer folds away.
    const uint32_t times[7] = {1000, 2000, 0, 3000, 4000, 5000, 6000};
    std::memcpy(w.envelopeLevels, levels, sizeof levels);
    std::memcpy(w.envelopeTimes, times, sizeof times);
    w.scaleKey = 64;
    w.scaleFactor = 512;
    return w;
}

// Turns the report into a set for comparison. A set would hide a field that was reported twice, so
// a failed insert is recorded as a test failure here.
std::set<F> fieldsOf(const std::vector<Loss>& losses) {
    std::set<F> fields;
    for (const Loss& l : losses) {
        EXPECT_TRUE(fields.insert(l.field).second) << "reported twice: " << lossLine(l);
    }
    return fields;
}

// The level a wavesample plays at: its own, under its instrument's.
int playedVolume(WaveStore& store, const Wavesample& w) {
    const Instrument* owner = store.instrument(w.owner);
    // The division drops the remainder, so volume 99 under a layer volume of 100 plays at 77. Code
    // that compares levels has to truncate in the same way.
    return owner ? w.volume * owner->layer.layerVolume / 127 : w.volume;
}

bool loopOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }

// Checks every field the report leaves out against the wavesample read back.
void expectSurvivors(const std::set<F>& lost, WaveStore& backStore, const Wavesample& item,
                     const Wavesample& back) {
    auto kept = [&](F f) { return !lost.count(f); };
    if (kept(F::Width)) {
        // A reader may deliver wider samples than the source had. That loses nothing, so only a
        // narrower result fails.
        EXPECT_GE(back.bits, item.bits);
    }
    if (kept(F::Channels)) {
        EXPECT_EQ(back.channels, item.channels);
    }
    if (kept(F::Rate)) {
        EXPECT_EQ(back.rate, item.rate);
    }
    if (kept(F::Length)) {
        EXPECT_EQ(back.length, item.length);
    }
    if (kept(F::Loop)) {
        EXPECT_EQ(loopOn(back), loopOn(item));
        EXPECT_EQ(back.loopStart, item.loopStart);
        EXPECT_EQ(back.loopEnd, item.loopEnd);
    }
    // Fractions mean nothing once the loop itself is gone. The au and raw sets contain Loop
    // without LoopFractions, so testing kept(F::LoopFractions) alone would wrongly compare them.
    if (kept(F::Loop) && kept(F::LoopFractions)) {
        EXPECT_EQ(back.loopStartFrac, item.loopStartFrac);
        EXPECT_EQ(back.loopEndFrac, item.loopEndFrac);
    }
    if (kept(F::LoopType)) {
        EXPECT_EQ(back.loopFlags & (kLoopBidi | kLoopReverse | kLoopEnabled),
                  item.loopFlags & (kLoopBidi | kLoopReverse | kLoopEnabled));
    }
    if (kept(F::SampledRelease)) {
        EXPECT_EQ(back.loopFlags & 0xC0, item.loopFlags & 0xC0);
    }
    // Root key and fine tune as one pitch: a flat tuning may come back as the key below.
    if (kept(F::RootKey) && kept(F::FineTune)) {
        // One key is 128 tuning steps, so key 60 tuned by -100 and key 59 tuned by +28 are both
        // 7580 and count as equal.
        EXPECT_EQ(back.rootKey * 128 + back.fineTune, item.rootKey * 128 + item.fineTune);
    } else if (kept(F::RootKey)) {
        // With the fine tune reported as lost, the key must still match by itself. If only the
        // root key is lost, as for au, neither value is compared.
        EXPECT_EQ(back.rootKey, item.rootKey);
    }
    if (kept(F::KeyRange)) {
        EXPECT_EQ(back.lowKey, item.lowKey);
        EXPECT_EQ(back.highKey, item.highKey);
    }
    if (kept(F::Volume)) {
        // The item has no instrument here, so its own volume is the level it plays at. The copy
        // read back may have that level split between wave and layer.
        EXPECT_EQ(playedVolume(backStore, back), item.volume);
    }
    if (kept(F::Pan)) {
        EXPECT_EQ(back.pan, item.pan);
    }
    if (kept(F::Envelope)) {
        EXPECT_EQ(back.hasEnvelope != 0, item.hasEnvelope != 0);
        EXPECT_EQ(0, std::memcmp(back.envelopeLevels, item.envelopeLevels, sizeof item.envelopeLevels));
        EXPECT_EQ(0, std::memcmp(back.envelopeTimes, item.envelopeTimes, sizeof item.envelopeTimes));
    }
    if (kept(F::PitchScaling)) {
        EXPECT_EQ(back.scaleKey, item.scaleKey);
        EXPECT_EQ(back.scaleFactor, item.scaleFactor);
    }
    // A format that holds one name may give it to the instrument the reader makes.
    const Instrument* owner = backStore.instrument(back.owner);
    if (kept(F::Name)) {
        // The comparison is on the full name, so a shortened copy in either place does not count
        // as kept.
        EXPECT_TRUE(item.name == std::string(back.name) || (owner && item.name == std::string(owner->name)));
    }
}

struct WriterCase {
    const char* ext;
    std::set<F> lost;
    bool readBack;  // headerless data is read back only with its layout given
};

const WriterCase kWriterCases[] = {
    {"wav",
     {F::LoopFractions, F::LoopType, F::SampledRelease, F::KeyRange, F::Volume, F::Pan, F::Envelope,
      F::PitchScaling},
     true},
    {"au",
     {F::Width, F::Loop, F::LoopType, F::SampledRelease, F::RootKey, F::KeyRange, F::Volume, F::Pan,
      F::Envelope, F::PitchScaling, F::Name},
     true},
    {"aif",
     {F::LoopFractions, F::LoopType, F::SampledRelease, F::FineTune, F::KeyRange, F::Volume, F::Pan,
      F::Envelope, F::PitchScaling},
     true},
    {"iff",
     {F::Width, F::LoopFractions, F::LoopType, F::SampledRelease, F::RootKey, F::KeyRange, F::Volume, F::Pan,
      F::Envelope, F::PitchScaling},
     true},
    {"pat", {F::Width, F::Channels, F::LoopFractions, F::KeyRange, F::Pan, F::Envelope, F::Name}, true},
    {"raw",
     {F::Width, F::Rate, F::Loop, F::LoopType, F::SampledRelease, F::RootKey, F::KeyRange, F::Volume, F::Pan,
      F::Envelope, F::PitchScaling, F::Name},
     false},
    {"sbk",
     {F::Width, F::Channels, F::Rate, F::LoopFractions, F::LoopType, F::SampledRelease, F::FineTune,
      F::KeyRange, F::Volume, F::Pan, F::Envelope, F::PitchScaling, F::Name},
     true},
    {"sds",
     {F::Width, F::Channels, F::LoopFractions, F::SampledRelease, F::LoopType, F::RootKey, F::KeyRange,
      F::Volume, F::Pan, F::Envelope, F::PitchScaling, F::Name},
     true},
    {"wfp",
     {F::Width, F::Channels, F::LoopFractions, F::SampledRelease, F::FineTune, F::KeyRange, F::Pan,
      F::Envelope, F::PitchScaling, F::Name},
     true},
    {"sf2",
     {F::Channels, F::LoopFractions, F::LoopType, F::SampledRelease, F::KeyRange, F::Envelope,
      F::PitchScaling, F::Name},
     true},
};

// Lists the report under a failed comparison, so the message shows the reason for each field as
// well as the set.
std::string describe(const std::vector<Loss>& losses) {
    std::string s;
    for (const Loss& l : losses) s += "\n  " + std::string(lossFieldName(l.field)) + ": " + lossLine(l);
    return s;
}

}  // namespace

TEST(ExportLosses, EveryWriterReportsExactlyWhatItsRoundTripLoses) {
    RecordingHost host;
    TempDir dir;
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.ext);
        WaveStore store;
        // This is a copy, not a reference, so the values compared at the end are those from before
        // the export.
        const Wavesample item = fullWave(store, dir);
        // The extension picks the writer, both for findExportFormat here and for Exp below.
        const std::string path = dir.file(std::string("full.") + c.ext);
        const std::vector<Loss> losses = exportLosses(store, findExportFormat(path), kWaveKind | 1);
        const std::set<F> lost = fieldsOf(losses);
        EXPECT_EQ(lost, c.lost) << describe(losses);
        for (const Loss& l : losses) EXPECT_EQ(l.key, kWaveKind | 1);
        // A failed assertion leaves the whole test, so the writers further down the table are not
        // tried after it.
        ASSERT_EQ(store.Exp(path, kWaveKind | 1), 1) << lastErrorWhere << ": " << lastErrorText;
        if (!c.readBack) continue;
        WaveStore back;
        ASSERT_EQ(back.Imp(path), 1) << lastErrorWhere << ": " << lastErrorText;
        const Wavesample* w = nullptr;
        // Readers number their items differently, so the first wavesample in the store is taken
        // whatever its key. Records of other kinds make get_if return null and are passed over.
        for (const auto& [k, record] : back.items())
            if (!w) w = std::get_if<Wavesample>(&record);
        ASSERT_NE(w, nullptr);
        expectSurvivors(lost, back, item, *w);
    }
}

// A bank written from 24-bit data reads back at 24 bits: writing it as a bank again reports
// nothing about width, and a 16-bit target reports the rounding of every sample.
TEST(ExportLosses, ATwentyFourBitBankReadBackLosesNoWidthToASecondBank) {
    RecordingHost host;
    TempDir dir;
    WaveStore store;
    fullWave(store, dir);
    const std::string bank = dir.file("first.sf2");
    ASSERT_EQ(store.Exp(bank, kWaveKind | 1), 1) << lastErrorWhere << ": " << lastErrorText;
    WaveStore back;
    ASSERT_EQ(back.Imp(bank), 1) << lastErrorWhere << ": " << lastErrorText;
    int waves = 0;
    for (const auto& [k, record] : back.items())
        if (const Wavesample* w = std::get_if<Wavesample>(&record)) {
            EXPECT_EQ(w->bits, 24) << w->name;
            ++waves;
        }
    EXPECT_GT(waves, 0);
    EXPECT_EQ(
        fieldsOf(exportLosses(back, findExportFormat(dir.file("second.sf2")), kBankKey)).count(F::Width), 0u);
    EXPECT_EQ(
        fieldsOf(exportLosses(back, findExportFormat(dir.file("second.wfb")), kBankKey)).count(F::Width), 1u);
}

namespace {

// An SFZ player's reading of a region over the wavesample its WAV file gives: keys, pitch,
// loop, pan and level are the region's.
Wavesample regionWave(const Opcodes& region, const Wavesample& wav) {
    // Starts from the WAV file's wavesample, so length, rate, width and name stay as that file
    // gave them, and the region then overrides the rest. A missing opcode makes at() throw, which
    // fails the test.
    Wavesample w = wav;
    w.lowKey = static_cast<uint8_t>(std::stoi(region.at("lokey")));
    w.highKey = static_cast<uint8_t>(std::stoi(region.at("hikey")));
    w.rootKey = static_cast<uint8_t>(std::stoi(region.at("pitch_keycenter")));
    // The tune opcode is in cents with the opposite sign, and 100 cents are 128 steps. A tune of
    // -16 gives 20.48, which rounds to the 20 set in fullWave.
    w.fineTune = static_cast<int8_t>(std::lround(-std::stoi(region.at("tune")) * 1.28));
    const bool looped = region.at("loop_mode") == "loop_continuous";
    // Without loop_continuous the flags become 0, even if the WAV file brought a loop of its own.
    w.loopFlags = looped ? kLoopEnabled : 0;
    if (looped) {
        w.loopStart = static_cast<uint32_t>(std::stoul(region.at("loop_start")));
        w.loopEnd = static_cast<uint32_t>(std::stoul(region.at("loop_end")));
    }
    const int pan = std::stoi(region.at("pan"));  // -100..100 onto 63 steps left, 64 right
    // The two sides scale differently so that -100 gives 0 and 100 gives 127. A pan of 59 gives 63
    // + 38 = 101, the value in fullWave.
    w.pan = static_cast<uint8_t>(63 + std::lround(pan * (pan < 0 ? 63 : 64) / 100.0));
    // The volume opcode is in decibels below full level: 0 gives 127, and -2.08 gives 99.95, which
    // rounds to 100.
    w.volume = static_cast<uint8_t>(std::lround(127 * std::pow(10.0, std::stod(region.at("volume")) / 20)));
    return w;
}

}  // namespace

TEST(ExportLosses, SfzReportsExactlyWhatItsRegionAndWavFileLose) {
    RecordingHost host;
    TempDir dir;
    WaveStore store;
    const Wavesample item = fullWave(store, dir);
    const std::string path = dir.file("full.sfz");
    const std::vector<Loss> losses = exportLosses(store, findExportFormat(path), kWaveKind | 1);
    const std::set<F> lost = fieldsOf(losses);
    EXPECT_EQ(lost, (std::set<F>{F::LoopFractions, F::LoopType, F::SampledRelease, F::KeyRange, F::Envelope,
                                 F::PitchScaling}))
        << describe(losses);
    ASSERT_EQ(store.Exp(path, kWaveKind | 1), 1) << lastErrorWhere << ": " << lastErrorText;
    const std::vector<uint8_t> text = readFile(path);
    const std::vector<Opcodes> r = regions(parseSfz(std::string(text.begin(), text.end())));
    ASSERT_EQ(r.size(), 1u);
    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file(r[0].at("sample"))), 1) << lastErrorWhere << ": " << lastErrorText;
    const Wavesample* wav = back.wave(kWaveKind | 1);
    ASSERT_NE(wav, nullptr);
    expectSurvivors(lost, back, item, regionWave(r[0], *wav));
}

// The level of each zone (a wavesample's volume under its instrument's), pan and fine tune
// over a spread of values: a loss is reported exactly when the bank read back differs.
TEST(ExportLosses, Sf2ReportsZoneLevelPanAndTuneExactlyWhenTheyComeBackChanged) {
    RecordingHost host;
    TempDir dir;
    // Both counters guard against an empty pass: if no value in the sweep were changed, the
    // comparisons below would hold without showing anything.
    int reported = 0;
    int retunes = 0;
    for (const int layer : {127, 100, 64, 1}) {
        for (int volume = 0; volume <= 127; volume += 3) {
            SCOPED_TRACE(std::to_string(layer) + " " + std::to_string(volume));
            WaveStore store;
            Wavesample& item = rawWave(store, dir, 1, ramp16(8), 16, 1, true, "w");
            item.volume = static_cast<uint8_t>(volume);
            item.pan = static_cast<uint8_t>(volume);
            // Volumes 0 to 126 spread the tuning from -128 to 124, which stays within a signed
            // byte.
            item.fineTune = static_cast<int8_t>(volume * 2 - 128);
            Instrument& inst = store.createInstrument(1, kNoItem, "i", 1);
            inst.layer.layerVolume = static_cast<uint8_t>(layer);
            addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 127);
            const std::string path = dir.file("zone.sf2");
            const std::set<F> lost = fieldsOf(exportLosses(store, findExportFormat(path), kInstKind | 1));
            ASSERT_EQ(store.Exp(path, kInstKind | 1), 1) << lastErrorText;
            WaveStore back;
            ASSERT_EQ(back.Imp(path), 1) << lastErrorText;
            // The bank reader numbers instruments from 0, while the exported one had number 1.
            const Instrument* instBack = back.instrument(kInstKind | 0);
            ASSERT_NE(instBack, nullptr);
            // The split covers the full keyboard, so any key would find the wave. Going through
            // the key map avoids assuming the number the reader gave it.
            const Wavesample* w = back.wave(instBack->layer.keyMap[60]);
            ASSERT_NE(w, nullptr);
            const int played = volume * layer / 127;
            // The level is compared as the product of wave and layer volume, since the reader may
            // divide it between them differently.
            const bool changed = w->volume * instBack->layer.layerVolume / 127 != played;
            // The braces turn the byte into an int, because a uint8_t would be printed as a
            // character.
            EXPECT_EQ(lost.count(F::Volume) == 1, changed) << int{w->volume};
            EXPECT_EQ(lost.count(F::Pan) == 1, w->pan != volume) << int{w->pan};
            // The item keeps its root key of 60, and the pitch is compared as one number, so a
            // move to the neighbouring key with a matching tune is not a loss.
            const bool retuned = w->rootKey * 128 + w->fineTune != 60 * 128 + item.fineTune;
            EXPECT_EQ(lost.count(F::FineTune) == 1, retuned) << int{w->rootKey} << " " << int{w->fineTune};
            reported += lost.count(F::Volume) ? 1 : 0;
            retunes += retuned ? 1 : 0;
        }
    }
    // The spread holds levels whole centibels and tunings whole cents do not keep.
    EXPECT_GT(reported, 0);
    EXPECT_GT(retunes, 0);
}

namespace {

constexpr ItemKey kLayered = kInstKind | 1;

struct ZoneSpec {
    int lowKey, highKey, lowVel, highVel;
    uint32_t wave;  // id of one of the wavesamples "a", "b", "c", ...
};

Zone zoneOf(const ZoneSpec& z) {
    Zone zone(static_cast<uint8_t>(z.lowKey), static_cast<uint8_t>(z.highKey), kWaveKind | z.wave);
    zone.lowVel = static_cast<uint8_t>(z.lowVel);
    zone.highVel = static_cast<uint8_t>(z.highVel);
    return zone;
}

// An instrument over short 16-bit mono wavesamples, as a reader of zones leaves it.
Instrument& zonedInstrument(WaveStore& store, const TempDir& dir, const std::vector<ZoneSpec>& zones) {
    Instrument& inst = store.createInstrument(1, kNoItem, "Layers", 6);
    for (const ZoneSpec& z : zones) {
        if (!store.wave(kWaveKind | z.wave))
            rawWave(store, dir, z.wave, ramp16(8), 16, 1, true,
                    std::string(1, static_cast<char>('a' + z.wave - 1)));
        inst.zones.push_back(zoneOf(z));
    }
    instrumentView(store, kLayered, inst);
    return inst;
}

// The losses reported for the instrument (its wavesamples have their own).
std::vector<Loss> instrumentLosses(const std::vector<Loss>& losses) {
    std::vector<Loss> own;
    for (const Loss& l : losses)
        if (l.key == kLayered) own.push_back(l);
    return own;
}

const Loss* lossOf(const std::vector<Loss>& losses, F field) {
    for (const Loss& l : losses)
        if (l.field == field) return &l;
    return nullptr;
}

const char* const kKeyMapFormats[] = {"pat", "sbk", "wfp", "sf2", "sfz"};

struct LayerCase {
    const char* what;
    std::vector<ZoneSpec> zones;
    std::string lost;  // the zones line; empty: none
};

std::vector<ZoneSpec> stack(int count) {
    std::vector<ZoneSpec> zones;
    for (int i = 0; i < count; ++i) zones.push_back({60, 60, 0, 127, 1 + static_cast<uint32_t>(i % 3)});
    return zones;
}

}  // namespace

// The key map shows one zone per key, the loudest velocity range (first of equals): a writer
// of the key map names every layer beneath it and every velocity range it widens.
TEST(ExportLosses, WritersOfTheKeyMapReportTheZonesTheyLeaveOut) {
    const LayerCase cases[] = {
        {"a velocity split with a layer over part of it",
         {{0, 127, 0, 63, 1}, {60, 72, 64, 127, 2}, {0, 127, 0, 127, 3}},
         "2 zones not written (layers the key map does not show: keys 0-127 vel 0-63, keys 60-72 vel "
         "0-127), velocity ranges become 0-127 (keys 60-72 vel 64-127)"},
        {"a left and right pair",
         {{0, 127, 0, 127, 1}, {0, 127, 0, 127, 2}},
         "1 zone not written (a layer the key map does not show: keys 0-127 vel 0-127)"},
        {"one loud zone on one key",
         {{0, 59, 0, 127, 1}, {60, 60, 100, 127, 2}, {61, 127, 0, 127, 1}},
         "velocity ranges become 0-127 (key 60 vel 100-127)"},
        {"many layers on one key", stack(12),
         "11 zones not written (layers the key map does not show: key 60 vel 0-127, key 60 vel 0-127, key 60 "
         "vel 0-127, key 60 vel 0-127, key 60 vel 0-127, key 60 vel 0-127, key 60 vel 0-127, key 60 vel "
         "0-127, "
         "and 3 more)"},
        {"splits side by side", {{0, 59, 0, 127, 1}, {60, 127, 0, 127, 2}}, ""},
    };
    RecordingHost host;
    TempDir dir;
    for (const LayerCase& c : cases) {
        for (const char* ext : kKeyMapFormats) {
            SCOPED_TRACE(std::string(c.what) + " -> " + ext);
            WaveStore store;
            zonedInstrument(store, dir, c.zones);
            const std::vector<Loss> losses =
                instrumentLosses(exportLosses(store, findExportFormat(std::string("out.") + ext), kLayered));
            fieldsOf(losses);
            const Loss* zones = lossOf(losses, F::Zones);
            ASSERT_EQ(zones != nullptr, !c.lost.empty()) << describe(losses);
            if (!zones) continue;
            EXPECT_EQ(zones->text, c.lost);
            EXPECT_EQ(zones->key, kLayered);
            EXPECT_EQ(lossLine(*zones), "'Layers': " + c.lost + " (" + zones->format + ")");
        }
    }
}

// What the report says is left out is what the file lacks: the bank read back plays the
// shown zones on their keys and holds no other wavesample.
TEST(ExportLosses, TheZonesNotReportedComeBackFromTheBank) {
    RecordingHost host;
    TempDir dir;
    WaveStore store;
    zonedInstrument(store, dir, {{0, 127, 0, 63, 1}, {60, 72, 64, 127, 2}, {0, 127, 0, 127, 3}});
    const std::string path = dir.file("layers.sf2");
    ASSERT_NE(lossOf(exportLosses(store, findExportFormat(path), kLayered), F::Zones), nullptr);
    ASSERT_EQ(store.Exp(path, kLayered), 1) << lastErrorText;
    WaveStore back;
    ASSERT_EQ(back.Imp(path), 1) << lastErrorText;
    const Instrument* inst = back.instrument(kInstKind | 0);
    ASSERT_NE(inst, nullptr);
    for (int key = 0; key < 128; ++key) {
        const Wavesample* w = back.wave(inst->layer.keyMap[key]);
        ASSERT_NE(w, nullptr) << key;
        EXPECT_EQ(std::string(w->name), key >= 60 && key <= 72 ? "b" : "c") << key;
    }
    for (const auto& [k, record] : back.items())
        if (const auto* w = std::get_if<Wavesample>(&record)) {
            EXPECT_NE(std::string(w->name), "a");
        }
}

// A reader of the key map gets one zone per split: the report of every writer stays what it
// was before the instrument had zones.
TEST(ExportLosses, OneZonePerSplitReportsNothingNew) {
    RecordingHost host;
    TempDir dir;
    for (int row = 0; row < exportRowCount(); ++row) {
        if (!exportRowAvailable(row) || !(exportFormat(row).kindMask & kInstKind)) continue;
        SCOPED_TRACE(exportFormat(row).ext);
        WaveStore store;
        fullWave(store, dir);
        rawWave(store, dir, 2, ramp16(8), 16, 1, true, "second");
        Instrument& inst =
            store.createInstrument(1, kNoItem, kLongName, static_cast<int>(sizeof kLongName - 1));
        inst.layer.layerVolume = 90;
        addSplit(store, inst, kLayered, kWaveKind | 1, 0, 59);
        addSplit(store, inst, kLayered, kWaveKind | 2, 60, 127);
        std::vector<std::string> before;
        for (const Loss& l : exportLosses(store, row, kLayered)) before.push_back(lossLine(l));
        instrumentView(store, kLayered, inst);
        ASSERT_EQ(inst.zones.size(), 2u);
        std::vector<std::string> after;
        for (const Loss& l : exportLosses(store, row, kLayered)) after.push_back(lossLine(l));
        EXPECT_EQ(after, before);
    }
}

namespace {

struct ValueCase {
    const char* what;
    void (*set)(ZoneValues& v);
    std::optional<F> field;  // none: the value changes nothing the file plays
    std::string text;
};

const std::string kBothZones = " of 2 zones dropped (keys 0-59 vel 0-127, keys 60-127 vel 0-127)";

const ValueCase kValueCases[] = {
    {"root key", [](ZoneValues& v) { v.rootKey = 62; }, F::RootKey, "root key" + kBothZones},
    {"the wavesample's root key", [](ZoneValues& v) { v.rootKey = 60; }, std::nullopt, ""},
    {"tuning", [](ZoneValues& v) { v.tuning = 12.5F; }, F::FineTune, "tuning" + kBothZones},
    {"no tuning", [](ZoneValues& v) { v.tuning = 0; }, std::nullopt, ""},
    {"scale tuning", [](ZoneValues& v) { v.scaleTuning = 50; }, F::PitchScaling, "scale tuning" + kBothZones},
    {"the keyboard's scale", [](ZoneValues& v) { v.scaleTuning = 100; }, std::nullopt, ""},
    {"level", [](ZoneValues& v) { v.level = -6; }, F::Volume, "level" + kBothZones},
    {"pan", [](ZoneValues& v) { v.pan = -50; }, F::Pan, "pan" + kBothZones},
    {"loop", [](ZoneValues& v) { v.loopStart = 3; }, F::Loop, "loop" + kBothZones},
    {"the wavesample's loop", [](ZoneValues& v) { v.loopEnd = 7; }, std::nullopt, ""},
    {"exclusive class", [](ZoneValues& v) { v.exclusiveClass = 1; }, F::ExclusiveClass,
     "exclusive class" + kBothZones},
    {"no exclusive class", [](ZoneValues& v) { v.exclusiveClass = 0; }, std::nullopt, ""},
    {"both envelopes",
     [](ZoneValues& v) {
         v.ampEnvelope.attack = 0.01F;
         v.modEnvelope.toPitch = 200;
     },
     F::Envelope, "amplitude envelope" + kBothZones + ", modulation envelope" + kBothZones},
    {"both LFOs",
     [](ZoneValues& v) {
         v.modLfo.toLevel = -3;
         v.vibLfo.frequency = 5;
     },
     F::Lfo, "modulation LFO" + kBothZones + ", vibrato LFO" + kBothZones},
    {"filter", [](ZoneValues& v) { v.filter.cutoff = 2000; }, F::Filter, "low-pass filter" + kBothZones},
};

// Two splits whose zones set the case's value; a third zone beneath them sets it too but is
// not written at all.
std::vector<Loss> valueLosses(const TempDir& dir, const ValueCase& c, const Carriage& carriage) {
    WaveStore store;
    Instrument& inst =
        zonedInstrument(store, dir, {{0, 59, 0, 127, 1}, {60, 127, 0, 127, 2}, {0, 127, 0, 63, 3}});
    for (Zone& z : inst.zones) c.set(z.set());
    return instrumentLosses(carriageLosses(store, carriage, kLayered));
}

}  // namespace

// A value a zone sets that the format does not write is reported once per item and kind,
// with the zones that set it; one the wavesample itself has is no loss.
TEST(ExportLosses, ZoneValuesTheFormatDoesNotWriteAreReported) {
    RecordingHost host;
    TempDir dir;
    const std::set<F> plain = {F::Zones};  // the zone beneath the splits
    for (const ValueCase& c : kValueCases) {
        for (const Carriage* carriage :
             {&kSf2Carriage, &kSfzCarriage, &kPatCarriage, &kSbkCarriage, &kWfsCarriage}) {
            SCOPED_TRACE(std::string(c.what) + " -> " + carriage->formatName);
            const std::vector<Loss> losses = valueLosses(dir, c, *carriage);
            std::set<F> expected = plain;
            if (carriage == &kPatCarriage) expected.insert(F::KeyRange);  // keys above 119
            if (c.field) expected.insert(*c.field);
            EXPECT_EQ(fieldsOf(losses), expected) << describe(losses);
            if (c.field) {
                const Loss* l = lossOf(losses, *c.field);
                ASSERT_NE(l, nullptr);
                EXPECT_EQ(l->text, c.text);
            }
        }
    }
}

// The declaration decides: a format that writes every zone and a kind of value reports
// neither.
TEST(ExportLosses, ZonesAndValuesTheFormatWritesAreNoLoss) {
    RecordingHost host;
    TempDir dir;
    Carriage everyZone = kSf2Carriage;
    everyZone.zones = ZoneCarriage::All;
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.what);
        const std::vector<Loss> losses = valueLosses(dir, c, everyZone);
        EXPECT_EQ(lossOf(losses, F::Zones), nullptr) << describe(losses);
        if (!c.field) continue;
        // The zone beneath is written now: its value is lost with the others'.
        const Loss* l = lossOf(losses, *c.field);
        ASSERT_NE(l, nullptr) << describe(losses);
        EXPECT_NE(l->text.find("3 zones dropped"), std::string::npos) << l->text;
    }
    Carriage filterToo = everyZone;
    filterToo.zoneValues = kZoneFilter | kZoneExclusiveClass;
    for (const ValueCase& c : kValueCases) {
        if (c.field != F::Filter && c.field != F::ExclusiveClass) continue;
        const std::vector<Loss> losses = valueLosses(dir, c, filterToo);
        EXPECT_TRUE(losses.empty()) << c.what << describe(losses);
    }
}

}  // namespace kavu::test
