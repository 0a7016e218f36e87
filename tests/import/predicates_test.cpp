// Detector and reader of each row agree: a file the reader takes scores above 0 on the
// row's detector, and a file the detectors of the reader's rows all score 0 the reader
// refuses. Checked over a small valid file of every row and over every row's file read
// by the readers of all other rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import/row_files.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;

struct RowFile {
    std::string ext;
    std::vector<uint8_t> bytes;
};

// The first row of an extension that has a reader.
int readableRow(const std::string& ext) {
    for (int row = 0; row < importRowCount(); ++row)
        if (ext == importFormat(row).ext && importFormat(row).read) return row;
    return -1;
}

// The row of an extension that detection gives the file: of two rows with the same
// extension (snd) the later one when its detector scores higher.
int rowOfFile(const std::string& ext, const std::vector<uint8_t>& bytes);

// A looped 8-bit ramp imported from a raw file, then written by every writer.
std::vector<RowFile> writtenFiles(const test::TempDir& dir) {
    const std::vector<std::string> exts = {"au",  "aif", "iff", "pat", "raw", "sbk",
                                           "sds", "snd", "wav", "wfb", "sf2"};
    Bytes ramp;
    for (int i = 0; i < 64; ++i) ramp.u8(static_cast<uint32_t>(i * 3));
    test::writeFile(dir.file("ramp.sam"), ramp.data);
    WaveStore store;
    EXPECT_EQ(store.Imp(dir.file("ramp.sam")), 1);
    std::vector<RowFile> files;
    for (const std::string& ext : exts) {
        const std::string path = dir.file("written." + ext);
        const ItemKey key = ext == "sbk" || ext == "wfb" || ext == "sf2" ? kBankKey : kWaveKind | 1;
        EXPECT_EQ(store.Exp(path, key), 1) << ext;
        files.push_back({ext, test::readFile(path)});
    }
    return files;
}

// Heads of the rows that neither the writers nor the row fixtures make, small but whole.
std::vector<RowFile> headerFiles() {
    std::vector<RowFile> files;
    Bytes avr;
    avr.tag("2BIT").zeros(124).zeros(32);
    files.push_back({"avr", avr.data});
    Bytes sndr;
    sndr.u16le(0).u16le(8000).zeros(4).zeros(32);
    files.push_back({"sndr", sndr.data});
    Bytes sndt;
    sndt.text("SOUND\x1A", 6).zeros(14).u16le(8000).zeros(124 - 22).zeros(32);
    files.push_back({"sndt", sndt.data});
    Bytes txw;
    txw.text("LM8953", 6).zeros(26).zeros(48);
    files.push_back({"txw", txw.data});
    Bytes voc;
    voc.text("Creative Voice File\x1A", 20).u16le(26).u16le(0x010A).u16le(0x1129);
    voc.u8(1).u8(18).u8(0).u8(0).u8(0x9C).u8(0).zeros(16).u8(0);
    files.push_back({"voc", voc.data});
    Bytes txt;
    txt.text("12\n-7\n30\n0\n", 11);
    files.push_back({"txt", txt.data});
    Bytes sf;
    sf.u8(0x64).u8(0xA3).u8(1).u8(0).u32le(0x46AC4400u).u32le(1).u32le(2).zeros(1024 - 16).zeros(40);
    files.push_back({"sf", sf.data});
    Bytes smp;
    smp.text("SOUND SAMPLE DATA", 17).zeros(95).u32le(10).zeros(20).zeros(215);
    files.push_back({"smp", smp.data});
    return files;
}

std::vector<RowFile> allRowFiles(const test::TempDir& dir) {
    std::vector<RowFile> files;
    for (const auto& f : test::rowFilesBeyondTheWriters()) files.push_back({f.ext, f.bytes.data});
    for (RowFile& f : writtenFiles(dir)) {
        if (f.ext == "aif") {
            files.push_back({"aiff", f.bytes});
            // An AIFC whose short COMM has no compression fields reads as uncompressed.
            std::vector<uint8_t> aifc = f.bytes;
            std::copy_n("AIFC", 4, aifc.begin() + 8);
            files.push_back({"aifc", aifc});
        }
        files.push_back(std::move(f));
    }
    for (RowFile& f : headerFiles()) files.push_back(std::move(f));
    return files;
}

// Files of no row: zeros, text, random bytes, and the containers with a foreign type.
std::vector<std::vector<uint8_t>> noRowFiles() {
    std::vector<std::vector<uint8_t>> files;
    files.push_back({});
    files.push_back(std::vector<uint8_t>(700, 'x'));
    std::mt19937 random(15);
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> bytes(300 + random() % 900);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        files.push_back(bytes);
    }
    Bytes riff, form;
    riff.tag("RIFF").u32le(20).tag("junk").tag("abcd").u32le(0).zeros(8);
    form.tag("FORM").u32be(20).tag("junk").tag("abcd").u32be(0).zeros(8);
    files.push_back(riff.data);
    files.push_back(form.data);
    return files;
}

int rowOfFile(const std::string& ext, const std::vector<uint8_t>& bytes) {
    uint8_t head[kDetectSize] = {};
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kDetectSize), head);
    int best = readableRow(ext);
    for (int row = best + 1; row > 0 && row < importRowCount(); ++row) {
        const ImportFormat& f = importFormat(row);
        if (ext == f.ext && f.read && f.detect(head) > importFormat(best).detect(head)) best = row;
    }
    return best;
}

class RowPredicates : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;

    int read(int row, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file("in.bin");
        test::writeFile(path, bytes);
        File file;
        EXPECT_TRUE(file.openRead(path));
        WaveStore store;
        return importFormat(row).read(store, file);
    }

    static int score(int row, const std::vector<uint8_t>& bytes) {
        uint8_t head[kDetectSize] = {};
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kDetectSize), head);
        return importFormat(row).detect(head);
    }

    // The best score over the rows that share row's reader (the IFF rows share one).
    static int readerScore(int row, const std::vector<uint8_t>& bytes) {
        int best = 0;
        for (int other = 0; other < importRowCount(); ++other)
            if (importFormat(other).read == importFormat(row).read)
                best = std::max(best, score(other, bytes));
        return best;
    }
};

TEST_F(RowPredicates, EveryRowFileItsReaderTakesScoresOnItsDetector) {
    std::vector<int> covered;
    for (const RowFile& f : allRowFiles(dir)) {
        SCOPED_TRACE(f.ext);
        const int row = rowOfFile(f.ext, f.bytes);
        ASSERT_GE(row, 0);
        EXPECT_EQ(read(row, f.bytes), 1) << test::errorText();
        EXPECT_GT(score(row, f.bytes), 0);
        covered.push_back(row);
    }
    // Every row with a reader and a detector of its own has a file above.
    for (int row = 0; row < importRowCount(); ++row) {
        const ImportFormat& f = importFormat(row);
        if (!f.read || f.detect == detectAlways) continue;
        EXPECT_NE(std::find(covered.begin(), covered.end(), row), covered.end()) << f.ext;
    }
}

TEST_F(RowPredicates, AFileTheDetectorsRejectTheReaderRejects) {
    std::vector<std::vector<uint8_t>> files = noRowFiles();
    for (const RowFile& f : allRowFiles(dir)) files.push_back(f.bytes);
    int refusals = 0;
    for (int row = 0; row < importRowCount(); ++row) {
        const ImportFormat& format = importFormat(row);
        if (!format.read || !format.detect) continue;
        SCOPED_TRACE(format.ext);
        for (size_t i = 0; i < files.size(); ++i) {
            if (readerScore(row, files[i]) > 0) continue;
            EXPECT_EQ(read(row, files[i]), 0) << "file " << i;
            ++refusals;
        }
    }
    EXPECT_GT(refusals, 500);  // the check reached most rows with many files
}

}  // namespace
}  // namespace kavu
