// Detection: content scores plus a point for the extension, ties to the later row.
// Files come from the project's own writers, converted from the bundled example.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/wavestore.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

const std::string kExample = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";

int detect(const std::string& path) {
    File f;
    EXPECT_TRUE(f.openRead(path)) << path;
    return detectFormat(path, f);
}

int row(const char* ext) {
    for (int i = 0; i < importRowCount(); ++i)
        if (equalsNoCase(importFormat(i).ext, ext) && importRowAvailable(i)) return i;
    return -1;
}

class Detection : public ::testing::Test {
protected:
    // The example written in the format of ext, stored under the name `as`.
    std::string written(const std::string& ext, const std::string& as) {
        WaveStore store;
        EXPECT_EQ(store.Imp(kExample), 1);
        std::string path = dir_.file("w." + ext);
        EXPECT_EQ(store.Exp(path, kWaveKind | 1), 1) << ext;
        std::string renamed = dir_.file(as);
        EXPECT_TRUE(moveFile(renamed, path));
        return renamed;
    }
    test::TempDir dir_;
};

TEST_F(Detection, ContentWinsWhateverTheExtension) {
    struct Case {
        const char* writtenAs;
        const char* expectedRow;
    };
    // Under a foreign extension the aif and aiff rows, which share a detector, tie and
    // the later one wins.
    const Case cases[] = {{"wav", "wav"}, {"aif", "aiff"}, {"au", "au"},
                          {"iff", "iff"}, {"sds", "sds"},  {"pat", "pat"}};
    for (const Case& c : cases) {
        EXPECT_EQ(detect(written(c.writtenAs, std::string("a.") + c.writtenAs)), row(c.writtenAs))
            << c.writtenAs;
        EXPECT_EQ(detect(written(c.writtenAs, std::string("A.") + c.writtenAs)), row(c.writtenAs))
            << "capitals: " << c.writtenAs;
        EXPECT_EQ(detect(written(c.writtenAs, "B.XYZ")), row(c.expectedRow)) << c.writtenAs << " as .XYZ";
    }
    // A first-generation bank goes to its own row by its extension; under another one the
    // SoundFont 2 row, whose reader hands it to the first-generation reader, takes it
    // rather than the generic row. A second-generation bank is that row's, whatever its name.
    EXPECT_EQ(detect(written("sbk", "bank.sbk")), row("sbk"));
    EXPECT_EQ(detect(written("sbk", "bank.XYZ")), row("sf2"));
    EXPECT_EQ(detect(written("sbk", "bank.sf2")), row("sf2"));
    EXPECT_EQ(detect(written("sf2", "bank.sbk")), row("sf2"));
    EXPECT_EQ(detect(written("sf2", "bank.XYZ")), row("sf2"));
}

TEST_F(Detection, ExtensionDecidesForHeaderlessDataAndTiesGoToTheLaterRow) {
    std::string data = dir_.file("x.bin");
    test::writeFile(data, std::vector<uint8_t>(100, 0x33));  // shorter than the 512-byte head
    struct Case {
        const char* name;
        const char* expectedExt;
        int expectedRow;
    };
    const Case cases[] = {
        {"t.raw", "raw", 28},     {"t.SAM", "sam", 31},    {"t.ul", "ul", 47},
        {"t.cdr", "cdr", 6},      {"t.snd", "snd", 38},  // raw unsigned: the sampler row has no reader here
        {"t.qqq", "*", 58},  // no row has the extension: the last detectAlways row
        {"noextension", "*", 58}, {"dir.x/name", "*", 58},  // the text after the last dot holds a slash
    };
    std::filesystem::create_directories(dir_.file("dir.x"));
    for (const Case& c : cases) {
        std::string p = dir_.file(c.name);
        test::writeFile(p, test::readFile(data));
        EXPECT_EQ(detect(p), c.expectedRow) << c.name;
        EXPECT_EQ(std::string(importFormat(c.expectedRow).ext), c.expectedExt);
    }
    // A Sun audio file named .snd scores 2 on au and 1 + 1 on the raw unsigned row: the
    // row whose detector recognised the content wins the tie over the row that takes
    // any file.
    EXPECT_EQ(detect(written("au", "sun.snd")), row("au"));
}

TEST_F(Detection, ATieGoesToTheRowThatRecognisedTheContent) {
    // An S3M module named .stm (2 on s3m, 1 + 1 on stm's accept-anything detector).
    test::Bytes s3m;
    s3m.text("song", 28).u8(0x1A).u8(16).zeros(14).tag("SCRM").zeros(60);
    const std::string stm = dir_.file("song.stm");
    test::writeFile(stm, s3m.data);
    EXPECT_EQ(detect(stm), row("s3m"));
    // The same module under a foreign extension.
    const std::string xyz = dir_.file("song.XYZ");
    test::writeFile(xyz, s3m.data);
    EXPECT_EQ(detect(xyz), row("s3m"));
    // A head that a detector only calls possible (the module detector accepts these
    // zeros) ties with the accept-anything rows and goes to the later, generic row.
    const std::string zeros = dir_.file("zeros.XYZ");
    test::writeFile(zeros, std::vector<uint8_t>(600, 0));
    EXPECT_EQ(detect(zeros), genericImportRow());
}

}  // namespace
}  // namespace kavu
