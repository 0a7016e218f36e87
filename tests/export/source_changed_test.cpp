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

}  // namespace
}  // namespace kavu
