// Sound wider than 16 bits through kavu-convert, against sox's own files and decodes: 24-
// and 32-bit PCM and float WAV keep every bit in WAV and AIFF, a 16-bit-only target rounds
// with dither and says so, and a SoundFont 2 bank keeps 24 bits in its sm24 chunk, which
// FluidSynth takes and KAVU reads back. Each check skips when its peer is missing (Debian packages sox,
// fluidsynth).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// A 0.1 s sine at 440 Hz, 3 dB below full scale, as sox writes it with the options given.
std::string soxSine(const test::TempDir& dir, const std::string& name,
                    const std::vector<std::string>& options) {
    const std::string path = dir.file(name);
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-t", "wavpcm", path, "synth", "0.1", "sine", "440", "gain", "-3"});
    EXPECT_EQ(test::runProgram(argv), 0);
    return path;
}

// The sample data as sox decodes the file (in its own encoding, little-endian), with
// extra options before the output.
std::vector<uint8_t> soxRaw(const test::TempDir& dir, const std::string& path,
                            const std::vector<std::string>& options = {}) {
    const std::string raw = dir.file("sox.raw");
    std::vector<std::string> argv = {"sox", path, "-L", "-t", "raw"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(raw);
    EXPECT_EQ(test::runProgram(argv), 0);
    return test::readFile(raw);
}

int convert(const std::string& in, const std::string& out, std::string* errors = nullptr) {
    std::string text;
    return test::runProgram({KAVU_CONVERT, in, out}, nullptr, errors ? errors : &text);
}

std::vector<int32_t> samples24(const std::vector<uint8_t>& raw) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 3 <= raw.size(); i += 3)
        out.push_back(static_cast<int32_t>(u24le(&raw[i]) << 8) >> 8);
    return out;
}

std::vector<int32_t> samples16(const std::vector<uint8_t>& raw) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 2 <= raw.size(); i += 2) out.push_back(i16le(&raw[i]));
    return out;
}

TEST(FullResolutionPeers, WideWavConvertsToWavAndAiffBitForBit) {
    if (!test::haveProgram("sox")) GTEST_SKIP() << "sox missing";
    test::TempDir dir;
    struct Case {
        const char* what;
        std::vector<std::string> soxOptions;
        const char* out;
    };
    const Case cases[] = {
        {"24-bit to WAV", {"-b", "24"}, "out.wav"},
        {"24-bit to AIFF", {"-b", "24"}, "out.aif"},
        {"32-bit to WAV", {"-b", "32"}, "out.wav"},
        {"32-bit to AIFF", {"-b", "32"}, "out.aif"},
        {"float to WAV", {"-e", "float", "-b", "32"}, "out.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = soxSine(dir, "in.wav", c.soxOptions);
        const std::string out = dir.file(c.out);
        std::string errors;
        ASSERT_EQ(convert(in, out, &errors), 0) << errors;
        EXPECT_EQ(errors, "") << "nothing is lost";
        const std::vector<uint8_t> want = soxRaw(dir, in);
        ASSERT_GT(want.size(), 4000u);
        EXPECT_TRUE(soxRaw(dir, out) == want);
        std::string info;
        test::runProgram({"sox", "--i", "-e", out}, &info);
        EXPECT_EQ(info.find("Floating") != std::string::npos, c.soxOptions[0] == "-e") << info;
    }
}

// AU holds 16 bits here: the 24-bit sine is rounded with dither. Against sox's own rounding
// (no dither) every sample is within one step; against the exact value the error averages
// out, where keeping the top 16 bits is half a step low on average; two runs agree.
TEST(FullResolutionPeers, TwentyFourBitsToSixteenAreDitheredRoundingAndReported) {
    if (!test::haveProgram("sox")) GTEST_SKIP() << "sox missing";
    test::TempDir dir;
    const std::string in = soxSine(dir, "in.wav", {"-b", "24"});
    const std::string out = dir.file("out.au"), again = dir.file("again.au");
    std::string errors;
    ASSERT_EQ(convert(in, out, &errors), 0) << errors;
    EXPECT_NE(errors.find("24-bit samples made 16-bit (AU)"), std::string::npos) << errors;
    ASSERT_EQ(convert(in, again), 0);
    EXPECT_TRUE(test::readFile(out) == test::readFile(again)) << "the dither starts from the same seed";

    const std::vector<int32_t> exact = samples24(soxRaw(dir, in));
    const std::vector<int32_t> rounded = samples16(soxRaw(dir, in, {"-D", "-b", "16", "-e", "signed"}));
    const std::vector<int32_t> ours = samples16(soxRaw(dir, out, {"-e", "signed"}));
    ASSERT_EQ(ours.size(), exact.size());
    ASSERT_EQ(rounded.size(), exact.size());
    size_t offRounding = 0, onTruncation = 0;
    double error = 0, truncationError = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
        EXPECT_LE(std::abs(ours[i] - rounded[i]), 1) << "sample " << i;
        offRounding += ours[i] != rounded[i];
        onTruncation += ours[i] == exact[i] >> 8;
        error += ours[i] - exact[i] / 256.0;
        truncationError += (exact[i] >> 8) - exact[i] / 256.0;
    }
    const double n = static_cast<double>(exact.size());
    EXPECT_GT(offRounding, exact.size() / 10) << "dithered, not plain rounding";
    EXPECT_LT(onTruncation, exact.size() * 3 / 4) << "not the top 16 bits";
    EXPECT_LT(std::fabs(error / n), 0.1);
    EXPECT_LT(truncationError / n, -0.4);
}

struct Chunk {
    size_t body = 0;
    uint32_t size = 0;
};

// The chunks of a RIFF list body [from, to), by id; a LIST is found by its list type.
std::vector<std::pair<std::string, Chunk>> chunksOf(const std::vector<uint8_t>& f, size_t from, size_t to) {
    std::vector<std::pair<std::string, Chunk>> out;
    for (size_t at = from; at + 8 <= to;) {
        std::string id(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4);
        const uint32_t size = u32le(&f[at + 4]);
        if (id == "LIST" && at + 12 <= to)
            id = std::string(f.begin() + long(at) + 8, f.begin() + long(at) + 12);
        out.push_back({id, {at + 8, size}});
        at += 8 + size + (size & 1);
    }
    return out;
}

const Chunk* find(const std::vector<std::pair<std::string, Chunk>>& chunks, const std::string& id) {
    for (const auto& [name, chunk] : chunks)
        if (name == id) return &chunk;
    return nullptr;
}

// The sm24 chunk follows smpl in the sdta list, one byte per sample point (padded to an even
// size), and the bank says version 2.04; smpl's words and sm24's bytes together are sox's
// 24-bit samples, then the zero points after them. FluidSynth takes the chunk.
TEST(FullResolutionPeers, TwentyFourBitsInASoundFontKeepTheirLowBytes) {
    if (!test::haveProgram("sox")) GTEST_SKIP() << "sox missing";
    test::TempDir dir;
    const std::string in = soxSine(dir, "in.wav", {"-b", "24"});
    const std::string bank = dir.file("out.sf2");
    std::string errors;
    ASSERT_EQ(convert(in, bank, &errors), 0) << errors;
    EXPECT_EQ(errors.find("bit"), std::string::npos) << errors;

    const std::vector<uint8_t> f = test::readFile(bank);
    ASSERT_GT(f.size(), 12u);
    const auto top = chunksOf(f, 12, f.size());
    const Chunk* info = find(top, "INFO");
    const Chunk* sdta = find(top, "sdta");
    ASSERT_TRUE(info && sdta);
    const auto infoChunks = chunksOf(f, info->body + 4, info->body + info->size);
    const Chunk* ifil = find(infoChunks, "ifil");
    ASSERT_TRUE(ifil);
    EXPECT_EQ(u16le(&f[ifil->body]), 2);
    EXPECT_EQ(u16le(&f[ifil->body + 2]), 4);
    const auto data = chunksOf(f, sdta->body + 4, sdta->body + sdta->size);
    ASSERT_EQ(data.size(), 2u);
    ASSERT_EQ(data[0].first, "smpl");
    ASSERT_EQ(data[1].first, "sm24");
    const Chunk smpl = data[0].second, sm24 = data[1].second;
    const uint32_t points = smpl.size / 2;
    EXPECT_EQ(sm24.size, points + (points & 1));

    const std::vector<int32_t> want = samples24(soxRaw(dir, in));
    ASSERT_LT(want.size(), points);
    for (size_t i = 0; i < points; ++i) {
        const int32_t got =
            static_cast<int32_t>(u16le(&f[smpl.body + 2 * i]) << 16 | f[sm24.body + i] << 8) >> 8;
        ASSERT_EQ(got, i < want.size() ? want[i] : 0) << "point " << i;
    }

    if (!test::haveProgram("fluidsynth") || !test::haveProgram("timeout")) return;
    std::vector<uint8_t> song = {'M',  'T', 'h', 'd',  0,    0,    0,  6,  0,  0,    0,    1, 1,
                                 0xE0, 'M', 'T', 'r',  'k',  0,    0,  0,  16, 0,    0xC0, 0, 0,
                                 0x90, 60,  100, 0x87, 0x40, 0x80, 60, 64, 0,  0xFF, 0x2F, 0};
    const std::string mid = dir.file("song.mid"), render = dir.file("render.wav");
    test::writeFile(mid, song);
    std::string text;
    EXPECT_EQ(test::runProgram({"timeout", "60", "fluidsynth", "-v", "-ni", "-R", "0", "-C", "0", "-r",
                                "44100", "-F", render, bank, mid},
                               &text, &text),
              0);
    EXPECT_EQ(text.find("ignoring SM24"), std::string::npos) << text;
    // Its debug lines, where the build prints them, name the chunk it found.
    if (text.find("debug:") != std::string::npos) {
        EXPECT_NE(text.find("Found SM24 chunk"), std::string::npos);
    }
    EXPECT_GT(test::readFile(render).size(), 44100u) << "a note was rendered";
}

// The bank's sm24 bytes are read back: sox's 24-bit sine through a bank comes out of it as
// a 24-bit WAV of sox's samples bit for bit, and a second bank written from the first is the
// same file. No step reports a loss.
TEST(FullResolutionPeers, TwentyFourBitsComeBackOutOfASoundFontBitForBit) {
    if (!test::haveProgram("sox")) GTEST_SKIP() << "sox missing";
    test::TempDir dir;
    const std::string in = soxSine(dir, "in.wav", {"-b", "24"});
    const std::string bank = dir.file("bank.sf2"), again = dir.file("again.sf2"), out = dir.file("out.wav");
    for (const auto& [from, to] : {std::pair{in, bank}, std::pair{bank, out}, std::pair{bank, again}}) {
        SCOPED_TRACE(to);
        std::string errors;
        ASSERT_EQ(convert(from, to, &errors), 0) << errors;
        EXPECT_EQ(errors, "") << "nothing is lost";
    }
    std::string info;
    test::runProgram({"sox", "--i", "-b", out}, &info);
    EXPECT_EQ(info, "24\n");
    const std::vector<uint8_t> want = soxRaw(dir, in);
    ASSERT_GT(want.size(), 4000u);
    EXPECT_TRUE(soxRaw(dir, out) == want);
    EXPECT_TRUE(test::readFile(again) == test::readFile(bank));
}

}  // namespace
}  // namespace kavu
