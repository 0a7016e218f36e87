// SFZ export: the opcodes of each region as a parser reads them, the WAV files beside the
// text (read back with their loops), names that stay inside the output's folder, and the
// groups of a bank.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/export/sfz_parse.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

using test::Header;
using test::Opcodes;
using test::parseSfz;
using test::regions;

std::vector<Header> written(const test::TempDir& dir, const std::string& name) {
    const std::vector<uint8_t> bytes = test::readFile(dir.file(name));
    return parseSfz(std::string(bytes.begin(), bytes.end()));
}

// An instrument of two splits: a looped, tuned, panned wave below middle C, a quiet one above.
struct TwoSplits {
    test::TempDir dir;
    WaveStore store;
    TwoSplits() {
        store.createBank("b", 1);
        Wavesample& low = test::rawWave(store, dir, 1, test::ramp16(400), 16, 1, true, "low/../../up");
        low.rootKey = 48;
        low.fineTune = -32;  // a quarter semitone flat: played 25 cents up
        low.loopStart = 40;
        low.loopEnd = 359;
        low.loopFlags = kLoopEnabled;
        low.pan = 0;
        low.rate = 22050;
        Wavesample& high = test::rawWave(store, dir, 2, test::ramp16(100), 16, 1, true, "high");
        high.volume = 64;
        Instrument& inst = store.createInstrument(1, kNoItem, "Two", 3);
        inst.program = 5;
        test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 59);
        test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 60, 127);
    }
};

TEST(SfzWrite, RegionsCarryKeyRangesTuningLoopsPanAndVolume) {
    TwoSplits t;
    ASSERT_EQ(t.store.Exp(t.dir.file("two.sfz"), kInstKind | 1), 1) << lastErrorText;
    const std::vector<Opcodes> r = regions(written(t.dir, "two.sfz"));
    ASSERT_EQ(r.size(), 2u);
    const Opcodes wantLow = {{"sample", "two_001_low_______up.wav"},
                             {"lokey", "0"},
                             {"hikey", "59"},
                             {"pitch_keycenter", "48"},
                             {"tune", "25"},
                             {"pan", "-100"},
                             {"volume", "0.00"},
                             {"loop_mode", "loop_continuous"},
                             {"loop_start", "40"},
                             {"loop_end", "359"}};
    EXPECT_EQ(r[0], wantLow);
    EXPECT_EQ(r[1].at("lokey"), "60");
    EXPECT_EQ(r[1].at("hikey"), "127");
    EXPECT_EQ(r[1].at("loop_mode"), "no_loop");
    EXPECT_EQ(r[1].at("volume"), "-5.95");  // 64 of 127
    EXPECT_EQ(r[1].count("loop_start"), 0u);
}

TEST(SfzWrite, SamplesAreWavFilesBesideTheTextThatReadBackWithTheirLoops) {
    TwoSplits t;
    ASSERT_EQ(t.store.Exp(t.dir.file("two.sfz"), kInstKind | 1), 1) << lastErrorText;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path()))
        files += entry.path().extension() == ".wav";
    EXPECT_EQ(files, 2u);
    for (const Opcodes& region : regions(written(t.dir, "two.sfz"))) {
        const std::string& sample = region.at("sample");
        EXPECT_EQ(sample.find('/'), std::string::npos);
        WaveStore back;
        ASSERT_EQ(back.Imp(t.dir.file(sample)), 1) << sample << ": " << lastErrorText;
        const Wavesample* w = back.wave(kWaveKind | 1);
        ASSERT_TRUE(w);
        if (region.at("loop_mode") == "loop_continuous") {
            EXPECT_EQ(std::to_string(w->loopStart), region.at("loop_start"));
            EXPECT_EQ(std::to_string(w->loopEnd), region.at("loop_end"));
            EXPECT_EQ(w->rate, 22050u);
        }
        // The WAV and the region give the sample one pitch, in semitones: its key and how sharp
        // it sounds, or the key centre less the playback tune.
        const double wavPitch = w->rootKey + w->fineTune / 128.0;
        const double regionPitch =
            std::stoi(region.at("pitch_keycenter")) - std::stoi(region.at("tune")) / 100.0;
        EXPECT_NEAR(wavPitch, regionPitch, 0.01) << sample;
    }
}

TEST(SfzWrite, ABankIsOneGroupPerInstrumentChosenByProgram) {
    TwoSplits t;
    test::rawWave(t.store, t.dir, 3, test::ramp16(10), 16, 1, true, "alone");  // no instrument owns it
    ASSERT_EQ(t.store.Exp(t.dir.file("bank.sfz"), kBankKey), 1) << lastErrorText;
    std::vector<Opcodes> groups;
    for (const Header& h : written(t.dir, "bank.sfz"))
        if (h.name == "group") groups.push_back(h.opcodes);
    ASSERT_EQ(groups.size(), 2u);
    // The unowned wavesample comes first and takes the first program no instrument has.
    EXPECT_EQ(groups[0], (Opcodes{{"loprog", "0"}, {"hiprog", "0"}}));
    EXPECT_EQ(groups[1], (Opcodes{{"loprog", "5"}, {"hiprog", "5"}}));
    EXPECT_EQ(regions(written(t.dir, "bank.sfz")).size(), 3u);
}

TEST(SfzWrite, RefusesFoldersAndASampleFileThatHoldsTheDataBeingRead) {
    test::TempDir dir;
    WaveStore store;
    ASSERT_EQ(store.Imp(std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav"), 1);
    EXPECT_EQ(store.Exp(dir.file("x.sfz"), kFolderKey), 0);
    EXPECT_STREQ(lastErrorText, "Export type not supported by .SFZ");
    // A wavesample whose source is the very file the SFZ would write beside it.
    Wavesample* w = store.wave(kWaveKind | 1);
    ASSERT_TRUE(w);
    test::TempDir first;
    ASSERT_EQ(store.Exp(first.file("x.sfz"), kWaveKind | 1), 1);
    const std::string clash = dir.file(regions(written(first, "x.sfz")).at(0).at("sample"));
    ASSERT_TRUE(std::filesystem::copy_file(w->sourcePath(), clash));
    w->source = store.keepSource(clash);
    const std::vector<uint8_t> before = test::readFile(clash);
    EXPECT_EQ(store.Exp(dir.file("x.sfz"), kWaveKind | 1), 0);
    EXPECT_STREQ(lastErrorText, "The output file holds the sample data being read");
    EXPECT_EQ(test::readFile(clash), before);
}

}  // namespace
}  // namespace kavu
