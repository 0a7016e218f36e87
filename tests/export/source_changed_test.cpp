// An export reads the sample data from the source file at the time of the export: a
// source that changed since the import fails it, and no file is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "core/errors.h"
#include "support/test_support.h"
#include "tables/tables.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

const std::string kExample = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";

TEST(SourceChanged, ACutOrTouchedSourceFailsTheExportAndWritesNothing) {
    test::TempDir dir;
    test::RecordingHost host;
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    const auto original = test::readFile(kExample);
    const struct {
        const char* what;
        void (*change)(const std::string& path);
    } cases[] = {
        {"cut", [](const std::string& p) { std::filesystem::resize_file(p, 100); }},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
        {"rewritten with the same size",
         [](const std::string& p) {
             struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
             utimes(p.c_str(), later);
         }},
    };
    for (const auto& c : cases) {
        test::writeFile(in, original);
        WaveStore store;
        ASSERT_EQ(store.Imp(in), 1);
        ASSERT_EQ(store.Exp(out, kWaveKind | 1), 1) << "unchanged, it exports";
        std::filesystem::remove(out);
        c.change(in);
        for (ItemKey key : {kWaveKind | 1u, kInstKind | 1u, kBankKey}) {
            const std::string path = dir.file(isWaveKey(key) ? "out.wav" : "out.sbk");
            EXPECT_EQ(store.Exp(path, key), 0) << c.what;
            EXPECT_STREQ(lastErrorWhere, "WaveStore::Exp");
            EXPECT_EQ(lastErrorFile, in);
            EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        }
        EXPECT_STREQ(lastErrorText, std::string(c.what) == "removed"
                                        ? "Couldn't open input file"
                                        : "The source file changed after it was imported");
    }
}

// Wavesamples of two source files: an export looks at the sources of what it writes.
// A wavesample or an instrument of the unchanged file still exports; the other
// file's wavesample and instrument, and the bank of both, fail naming it.
TEST(SourceChanged, OnlyTheSourcesOfTheExportedItemCount) {
    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    store.createBank("two files", 9);
    test::rawWave(store, dir, 1, test::ramp16(40), 16, 1, true, "kept");
    test::rawWave(store, dir, 2, test::ramp16(40), 16, 1, true, "touched");
    for (uint32_t id : {1u, 2u}) {
        Instrument& inst = store.createInstrument(id, kWaveKind | id, "inst", 4);
        test::addSplit(store, inst, kInstKind | id, kWaveKind | id, 0, 127);
    }
    const std::string kept = dir.file("wave1.raw"), touched = dir.file("wave2.raw");
    store.noteSourceState(kept);
    store.noteSourceState(touched);
    struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(utimes(touched.c_str(), later), 0);

    EXPECT_EQ(store.Exp(dir.file("kept.wav"), kWaveKind | 1), 1) << lastErrorText;
    EXPECT_EQ(store.Exp(dir.file("kept.pat"), kInstKind | 1), 1) << lastErrorText;
    for (ItemKey key : {kWaveKind | 2u, kInstKind | 2u, kBankKey}) {
        const std::string path = dir.file(isWaveKey(key)   ? "touched.wav"
                                          : isInstKey(key) ? "touched.pat"
                                                           : "both.sbk");
        EXPECT_EQ(store.Exp(path, key), 0) << std::hex << key;
        EXPECT_STREQ(lastErrorText, "The source file changed after it was imported");
        EXPECT_EQ(lastErrorFile, touched);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Nor is a source written over, whichever item is exported.
    EXPECT_EQ(store.Exp(touched, kWaveKind | 1), 0);
    EXPECT_STREQ(lastErrorText, "The output file holds the sample data being read");
}

}  // namespace
}  // namespace kavu
