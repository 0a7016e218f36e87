// Damaged inputs through kavu-convert: each refused with a message naming the fault, or
// converted with a warning of what is missing, and what is written is what was said.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_convert.h"
#include "support/test_support.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::convert;
using test::Outcome;

// A PCM WAVE file whose data chunk declares declaredBytes and holds bytes of them.
std::vector<uint8_t> waveFile(uint32_t rate, uint16_t bits, uint32_t declaredBytes, uint32_t bytes) {
    Bytes b;
    b.tag("RIFF").u32le(36 + declaredBytes).tag("WAVE");
    b.tag("fmt ").u32le(16).u16le(1).u16le(1).u32le(rate).u32le(rate * 2).u16le(2).u16le(bits);
    b.tag("data").u32le(declaredBytes);
    for (uint32_t i = 0; i < bytes; ++i) b.u8(i * 7);
    return b.data;
}

// AIFF of 16-bit mono frames at a rate given as the 80-bit float's exponent and mantissa.
std::vector<uint8_t> aiffFile(uint16_t exponent, uint32_t mantissa, uint32_t frames) {
    Bytes b;
    b.tag("FORM").u32be(4 + 26 + 16 + 2 * frames).tag("AIFF");
    b.tag("COMM").u32be(18).u16be(1).u32be(frames).u16be(16);
    b.u16be(exponent).u32be(mantissa).u32be(0);
    b.tag("SSND").u32be(8 + 2 * frames).u32be(0).u32be(0).zeros(2 * frames);
    return b.data;
}

// Sun audio of 8-bit linear mono (encoding 2) with the data offset and size given.
std::vector<uint8_t> auFile(uint32_t dataOffset, uint32_t rate, uint32_t dataSize, uint32_t bytes) {
    Bytes b;
    b.tag(".snd").u32be(dataOffset).u32be(dataSize).u32be(2).u32be(rate).u32be(1).zeros(bytes);
    return b.data;
}

// The size of a WAVE file's data chunk (the file KAVU wrote: its chunks are whole).
uint32_t dataChunkBytes(const std::vector<uint8_t>& wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size =
            wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t(wav[at + 7]) << 24;
        if (std::equal(wav.begin() + long(at), wav.begin() + long(at) + 4, "data")) return size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, size_t size) {
    return {bytes.begin(), bytes.begin() + static_cast<long>(std::min(size, bytes.size()))};
}

// The files a folder holds after a run.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A SoundFont 2 bank KAVU wrote, cut where its preset data starts: what is left holds
// the sample data and no sample headers.
std::vector<uint8_t> bankWithoutPresetData(const test::TempDir& dir) {
    test::writeFile(dir.file("src.wav"), test::pcmWave(22050, 400));
    if (convert({dir.file("src.wav"), dir.file("whole.sf2")}).status != 0) return {};
    std::vector<uint8_t> bank = test::readFile(dir.file("whole.sf2"));
    const std::string pdta = "pdta";
    auto at = std::search(bank.begin(), bank.end(), pdta.begin(), pdta.end());
    return prefix(bank, static_cast<size_t>(at - bank.begin()));
}

TEST(DamagedInputs, RefusedWithTheFaultAndNothingWritten) {
    test::TempDir dir;
    const std::vector<uint8_t> cutBank = bankWithoutPresetData(dir);
    ASSERT_FALSE(cutBank.empty());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;  // after "kavu-convert: 'PATH': "
    } cases[] = {
        {"rate0.wav", waveFile(0, 16, 8, 8), "Sample rate 0 Hz out of range (1 Hz to 1,000,000 Hz)"},
        {"rate2M.wav", waveFile(2000000, 16, 8, 8),
         "Sample rate 2000000 Hz out of range (1 Hz to 1,000,000 Hz)"},
        {"rate0.aif", aiffFile(0, 0, 4), "Sample rate 0 Hz out of range (1 Hz to 1,000,000 Hz)"},
        {"rate0.au", auFile(24, 0, 4, 4), "Sample rate 0 Hz out of range (1 Hz to 1,000,000 Hz)"},
        {"bits0.wav", waveFile(8000, 0, 8, 8), "Zero bits per sample!"},
        {"offset.au", auFile(4096, 8000, 4, 4), "Data offset 4096 past the end of the file (28 bytes)"},
        {"header.wav", waveFile(8000, 16, 0, 0), "the file holds no sample data"},
        {"cut.sf2", cutBank, "the file holds no wavesample"},
        // A module cut inside its header: no sample record is whole.
        {"cut.mod", std::vector<uint8_t>(1000, 0), "the file holds no wavesample"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file(c.name), out = dir.file("out");
        test::writeFile(in, c.bytes);
        const std::string line = "kavu-convert: '" + in + "': " + c.message + "\n";
        Outcome listed = convert({"--list", in});
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.out, "");
        EXPECT_EQ(listed.err, line);
        Outcome converted = convert({in, out + ".wav"});
        EXPECT_EQ(converted.status, 1);
        EXPECT_EQ(converted.err, line);
        EXPECT_FALSE(fs::exists(out + ".wav"));
        EXPECT_EQ(convert({"--all", out, in}).status, 1);
        EXPECT_TRUE(filesIn(out).empty());
    }
}

// In a batch each of them is a failed file, not a converted one, and the good file
// beside them still converts.
TEST(DamagedInputs, ABatchCountsThemAsFailed) {
    test::TempDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    fs::create_directories(in);
    test::writeFile(in + "/good.wav", test::pcmWave(8000, 10));
    test::writeFile(in + "/rate0.wav", waveFile(0, 16, 8, 8));
    test::writeFile(in + "/header.wav", waveFile(8000, 16, 0, 0));
    test::writeFile(in + "/cut.mod", std::vector<uint8_t>(1000, 0));
    Outcome r = convert({"--batch", out, "-r", "-j", "1", in});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1 converted, 3 failed, 0 skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rate0.wav': Sample rate 0 Hz out of range"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("header.wav': the file holds no sample data"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"good.wav"}));
}

// Data cut short converts what is there with a word of how much is missing; --strict
// refuses it, writing nothing.
TEST(DamagedInputs, TruncatedDataIsSaidAndStrictRefusesIt) {
    test::TempDir dir;
    const std::string in = dir.file("cut.wav"), out = dir.file("out.wav");
    // 24,690 frames declared, 10 there (20 bytes of 16-bit mono).
    test::writeFile(in, waveFile(8000, 16, 2 * 24700, 20));
    const std::string warning = "Attention!: '" + in + "': the file ends 24,690 frames early\n";

    Outcome strict = convert({"--strict", in, out});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err,
              warning + "kavu-convert: --strict: the file ends 24,690 frames early; nothing written\n");
    EXPECT_FALSE(fs::exists(out));

    Outcome r = convert({in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(dataChunkBytes(test::readFile(out)), 20u) << "the frames that are there";

    const std::string all = dir.file("all");
    Outcome strictAll = convert({"--strict", "--all", all, in});
    EXPECT_EQ(strictAll.status, 1);
    EXPECT_TRUE(filesIn(all).empty());
    Outcome batch = convert({"--strict", "--batch", dir.file("batch"), in, dir.file("good.wav")});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find("--strict: the file ends 24,690 frames early; nothing written"),
              std::string::npos)
        << batch.err;
}

// A file that is merely odd reads as before: a size left unknown by a writer to a pipe
// is no truncation, and a module of no samples that ends where it should is a song.
TEST(DamagedInputs, UnknownSizesAreNoTruncation) {
    test::TempDir dir;
    const std::string in = dir.file("pipe.au");
    test::writeFile(in, auFile(24, 8000, 0xFFFFFFFFu, 6));
    Outcome r = convert({"--list", "--json", in});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\"length\": 6,"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kavu
