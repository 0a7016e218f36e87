// IMA and Microsoft ADPCM: code arithmetic, bit layouts, clamping, header checks,
// short and padded data, and delivery in bounded pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/codec_fixture.h"
#include "codecs/decoders.h"
#include "core/errors.h"

namespace kavu::test {
namespace {

// ---- IMA blocks ----

// A mono block: header (sample, index) then the given code bytes.
std::vector<uint8_t> imaBlock(int16_t sample, uint8_t index, const std::vector<uint8_t>& codes) {
    Bytes b;
    // The zero fourth byte fills the header up to one 4-byte word, so the codes start at offset 4,
    // where PlainIma::code looks for them too.
    b.u16le(uint16_t(sample)).u8(index).u8(0).raw(codes);
    return b.data;
}

// The size of expected is also the frame count asked of the decoder, and its first value is the
// header's own sample, so n codes give n + 1 frames.
struct ImaCase {
    const char* what;
    int bits;
    std::vector<uint8_t> block;
    std::vector<int16_t> expected;
};

// GoogleTest finds this overload by the type of its argument and prints a failing case by its
// label instead of as raw bytes.
void PrintTo(const ImaCase& c, std::ostream* os) { *os << c.what; }

class ImaBlockTable : public ::testing::TestWithParam<ImaCase> {};

TEST_P(ImaBlockTable, DecodesMonoBlock) {
    const ImaCase& c = GetParam();
    // The filler 12345 is in none of the expected lists, so a frame the decoder counts but does
    // not write shows up as a mismatch.
    std::vector<int16_t> out(c.expected.size(), 12345);
    uint32_t n = imaDecodeBlock(out.data(), c.block.data(), uint32_t(c.block.size()),
                                uint32_t(c.expected.size()), 1, c.bits);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(out, c.expected);
}

// More of the numbers: byte 0x70 gives code 0, then code 7, hence 0, 0, 11. Index 200 is held at
// 88, where the step is 32767 and code 0 adds 32767 >> 3 = 4095. In the last 2-bit case index 1
// has step 8 and adds 8 >> 1 = 4; the index then falls to 0 and stays there, adding 7 >> 1 = 3
// twice: 4, 7, 10.
INSTANTIATE_TEST_SUITE_P(
    Ima, ImaBlockTable,
    ::testing::Values(
        // 7/8 + 7/4 + 7/2 + 7 by shifts is 0 + 1 + 3 + 7; the index goes to 8 (step 16).
        ImaCase{"4-bit code 7 then 0", 4, imaBlock(0, 0, {0x07, 0, 0, 0}), {0, 11, 13}},
        ImaCase{"4-bit negative code", 4, imaBlock(100, 0, {0x0F, 0, 0, 0}), {100, 89}},
        ImaCase{"4-bit low nibble first", 4, imaBlock(0, 0, {0x70, 0, 0, 0}), {0, 0, 11}},
        ImaCase{"4-bit index above 88 held at 88", 4, imaBlock(0, 200, {0x00, 0, 0, 0}), {0, 4095}},
        ImaCase{"4-bit clamps at full scale", 4, imaBlock(32000, 88, {0x77, 0, 0, 0}), {32000, 32767, 32767}},
        ImaCase{"4-bit clamps at negative full scale",
                4,
                imaBlock(-32000, 88, {0x0F, 0, 0, 0}),
                {-32000, -32768}},
        // 3-bit: code 3 = 7/4 + 7/2 + 7 = 1 + 3 + 7, index +2; code 7 at step 9: -(2 + 4 + 9).
        ImaCase{"3-bit codes", 3, imaBlock(0, 0, {0x3B, 0, 0, 0}), {0, 11, -4}},
        // Ten zero codes add 7/4 = 1 each; code 5 (bits 30, 31 of the first word, bit 0 of
        // the next) is -(1 + 3).
        ImaCase{"3-bit code across the word boundary",
                3,
                imaBlock(0, 0, {0, 0, 0, 0x40, 0x01, 0, 0, 0}),
                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6}},
        // 2-bit: code 1 = 7/2 + 7, index +2; code 3 at step 9 = -(4 + 9); code 0 at step 11.
        ImaCase{"2-bit codes", 2, imaBlock(0, 0, {0x0D, 0, 0, 0}), {0, 10, -3, 2}},
        ImaCase{"2-bit index falls and holds at 0", 2, imaBlock(0, 1, {0x00, 0, 0, 0}), {0, 4, 7, 10}}));

// The two 4-byte headers come first, then one word of codes per channel in turn. Both channels
// start at index 0, so code 7 moves the left from 0 to 11 and code 15, the same size with the sign
// bit set, moves the right from -500 to -511.
TEST(Ima, StereoWordsAlternateBetweenChannels) {
    Bytes b;
    b.u16le(0).u8(0).u8(0).u16le(uint16_t(-500)).u8(0).u8(0);
    b.u8(0x07).u8(0).u8(0).u8(0);  // left word: code 7, then 0s
    b.u8(0x0F).u8(0).u8(0).u8(0);  // right word: code 15
    b.u8(0x00).u8(0).u8(0).u8(0);  // left word 2
    b.u8(0x00).u8(0).u8(0).u8(0);  // right word 2
    std::vector<int16_t> out(4);
    // The 2 returned counts frames, not samples: four values are written for it, left before
    // right.
    ASSERT_EQ(imaDecodeBlock(out.data(), b.data.data(), uint32_t(b.size()), 2, 2, 4), 2u);
    EXPECT_EQ(out, (std::vector<int16_t>{0, -500, 11, -511}));
}

// Six code bytes make one whole word and two bytes over. The word's 8 codes and the header sample
// are the 9 frames returned, though 20 were asked for; the odd bytes give nothing. With 3 bytes
// not even the 4-byte header fits, and the count is 0.
TEST(Ima, BlockShorterThanItsFramesDecodesWhatItHolds) {
    std::vector<uint8_t> block = imaBlock(7, 0, {0, 0, 0, 0, 0, 0});  // one whole word of codes
    std::vector<int16_t> out(20, 0);
    EXPECT_EQ(imaDecodeBlock(out.data(), block.data(), uint32_t(block.size()), 20, 1, 4), 9u);
    EXPECT_EQ(imaDecodeBlock(out.data(), block.data(), 3, 20, 1, 4), 0u);
}

// The plain per-code algorithm, bit by bit: each channel's codes form one stream
// over its own 4-byte words, least significant bit first; the difference is the sum
// of shifted steps.
struct PlainIma {
    int bits;
    int channels;

    // Finds code k of channel c one bit at a time, so a code may straddle two words. For mono
    // 3-bit codes, k = 10 covers bits 30 to 32: the top two bits of block byte 7 and the lowest
    // bit of byte 8.
    uint32_t code(const std::vector<uint8_t>& block, int c, uint32_t k) const {
        uint32_t code = 0;
        for (int b = 0; b < bits; ++b) {
            uint32_t bit = k * uint32_t(bits) + uint32_t(b), word = bit / 32, inWord = bit % 32;
            // Skips one header word per channel, then steps over the other channels' words to
            // reach this channel's word.
            size_t at = 4 * size_t(channels) + (size_t(word) * size_t(channels) + size_t(c)) * 4 + inWord / 8;
            code |= ((block[at] >> (inWord % 8)) & 1u) << b;
        }
        return code;
    }

    // Decodes one channel from start to end before the next, writing to interleaved places in out.
    // The block must hold all the codes that frames asks for, since nothing here checks its size.
    std::vector<int16_t> decode(const std::vector<uint8_t>& block, uint32_t frames) const {
        static const int kSteps[89] = {
            7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        // Chosen by bits - 2 and indexed by the code without its sign bit, so the rows have 2, 4
        // and 8 entries for 2-, 3- and 4-bit codes. Small codes lower the index and large ones
        // raise it.
        static const std::vector<std::vector<int>> kAdjust = {
            {-1, 2}, {-1, -1, 1, 2}, {-1, -1, -1, -1, 2, 4, 6, 8}};
        const int magnitude = bits - 1;
        std::vector<int16_t> out(size_t(frames) * size_t(channels));
        for (int c = 0; c < channels; ++c) {
            // The two bytes are joined as an int, and the cast to int16_t brings the sign back:
            // 0x0C and 0xFE become 0xFE0C, which is -500.
            int sample = int16_t(block[4 * size_t(c)] | block[4 * size_t(c) + 1] << 8);
            int index = std::min<int>(block[4 * size_t(c) + 2], 88);
            out[size_t(c)] = int16_t(sample);
            // Frame 0 is the header sample, so frame f takes code f - 1.
            for (uint32_t f = 1; f < frames; ++f) {
                uint32_t code = this->code(block, c, f - 1);
                // Each shifted step is truncated by itself before the sum, and a single
                // multiplication would not give the same result: step 7 with code 7 is 0 + 1 + 3 +
                // 7 = 11, while 7 * 15 / 8 is 13.
                int step = kSteps[index], difference = step >> magnitude;
                for (int b = 0; b < magnitude; ++b)
                    if (code & (1u << b)) difference += step >> (magnitude - 1 - b);
                if (code & (1u << magnitude)) difference = -difference;
                sample = std::clamp(sample + difference, -32768, 32767);
                // The index moves after the sample is made, so a code affects the step of the next
                // code and not its own. The sign bit is masked off first, as a negative code
                // adapts the step like its positive twin.
                index = std::clamp(index + kAdjust[size_t(bits - 2)][code & ((1u << magnitude) - 1)], 0, 88);
                out[size_t(f) * size_t(channels) + size_t(c)] = int16_t(sample);
            }
        }
        return out;
    }
};

// Every code width and channel count, blocks of 1 to 13 words a channel (whole and
// partial runs of 3-bit codes, straddling codes among them), all frames or fewer.
TEST(Ima, TableDecoderMatchesThePlainAlgorithm) {
    // A fixed seed makes every run test the same blocks. The shift by 8 drops the low bits, which
    // repeat after short cycles in a generator of this kind.
    uint32_t x = 7;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 8; };
    for (int bits = 2; bits <= 4; ++bits) {
        for (int channels = 1; channels <= 3; ++channels) {
            for (uint32_t words = 1; words <= 13; ++words) {
                // One header word and the given number of code words for each channel.
                std::vector<uint8_t> block(4 * size_t(channels) * (1 + words));
                for (auto& v : block) v = uint8_t(next());
                // Index bytes run from 0 to 99, so some lie above 88 and test the limit on the
                // header's index as well.
                for (int c = 0; c < channels; ++c) block[4 * size_t(c) + 2] = uint8_t(next() % 100);
                // The frames a block can hold: the whole codes in its words and the header sample.
                // One word of 3-bit codes gives 32 / 3 = 10 codes, so 11 frames, with 2 bits left
                // over.
                const uint32_t all = words * 32 / uint32_t(bits) + 1;
                // A full block, one frame less and a random count from 1 to all, so that decoding
                // also stops in the middle of a word or of a run of codes.
                for (uint32_t frames : {all, all - 1, 1 + next() % all}) {
                    std::vector<int16_t> out(size_t(all) * size_t(channels), 12345);
                    ASSERT_EQ(imaDecodeBlock(out.data(), block.data(), uint32_t(block.size()), frames,
                                             channels, bits),
                              frames);
                    // The buffer has room for the full block whatever was asked for; the
                    // comparison covers the frames asked for.
                    out.resize(size_t(frames) * size_t(channels));
                    EXPECT_EQ(out, (PlainIma{bits, channels}.decode(block, frames)))
                        << bits << "-bit, " << channels << " channels, " << words << " words, " << frames
                        << " frames";
                }
            }
        }
    }
}

// ---- dviadpcm_Copy ----

// ADPCM blocks with the layout a format header would give them.
struct AdpcmFile {
    // The layout is held apart from the bytes, so a test can claim a block size, frame count or
    // data size that the bytes do not bear out.
    int bits;
    AdpcmParams layout;
    std::vector<uint8_t> blocks;
};

AdpcmFile imaFile(int bits, uint32_t blockBytes, uint32_t framesPerBlock,
                  const std::vector<uint8_t>& blocks) {
    // Fields not set here stay zero. Both sizes are cut to 16 bits, so arguments have to stay at
    // or below 65535 to arrive unchanged.
    AdpcmParams layout{};
    layout.blockBytes = uint16_t(blockBytes);
    layout.framesPerBlock = uint16_t(framesPerBlock);
    return {bits, layout, blocks};
}

// Both decoders' tests build their wave here; imaWave and msWave fix the decoder. length is given
// separately from the blocks, because many tests make it shorter or longer than what the blocks
// decode to.
Wavesample& adpcmWave(WaveStore& store, const TempDir& dir, const Decoder* decoder, const AdpcmFile& file,
                      uint32_t length, uint8_t channels) {
    StoredWave layout{decoder, uint8_t(file.bits), channels, 2, length};
    layout.adpcm = file.layout;
    return makeWave(store, dir, file.blocks, layout);
}

Wavesample& imaWave(WaveStore& store, const TempDir& dir, const AdpcmFile& file, uint32_t length,
                    uint8_t channels = 1) {
    return adpcmWave(store, dir, &dviadpcm_Copy, file, length, channels);
}

TEST(DviAdpcm, DecodesOnlyLengthFramesOfABlock) {
    TempDir dir;
    WaveStore store;
    // The block holds 9 frames but the wave has 3. The first code 7 adds 11 and raises the index
    // to 8; the next works with step 16 and adds 2 + 4 + 8 + 16 = 30, giving 41.
    Wavesample& w = imaWave(store, dir, imaFile(4, 8, 9, imaBlock(0, 0, {0x77, 0x77, 0, 0})), 3);
    Decoded d = decodeAll(store, w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, le16Bytes({0, 11, 41}));
}

TEST(DviAdpcm, BlocksFollowOneAnother) {
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> blocks = imaBlock(0, 0, {0x07, 0, 0, 0});
    std::vector<uint8_t> second = imaBlock(-1000, 0, {0x0F, 0, 0, 0});
    blocks.insert(blocks.end(), second.begin(), second.end());
    // With 2 frames per block, one code of each block is used and its other seven are passed over.
    // The second block starts afresh from its own header at -1000, with nothing carried over from
    // the first.
    Wavesample& w = imaWave(store, dir, imaFile(4, 8, 2, blocks), 4);
    EXPECT_EQ(decodeAll(store, w).pcm, le16Bytes({0, 11, -1000, -1011}));
}

TEST(DviAdpcm, RefusesHeadersItCannotDecode) {
    struct Case {
        int bits;
        uint32_t framesPerBlock;
    };
    // Widths just outside 2 to 4 bits and zero, then a good width with no frames in a block. The
    // log has to stay empty: the refusal comes before any piece is delivered.
    for (Case c : {Case{5, 9}, Case{1, 9}, Case{0, 9}, Case{4, 0}}) {
        TempDir dir;
        WaveStore store;
        Wavesample& w =
            imaWave(store, dir, imaFile(c.bits, 8, c.framesPerBlock, imaBlock(0, 0, {0, 0, 0, 0})), 3);
        PieceLog log;
        EXPECT_EQ(decodeWave({w, log}), 0) << c.bits;
        EXPECT_STREQ(lastErrorWhere, "dviadpcm_Copy");
        EXPECT_STREQ(lastErrorText, "Unsupported or invalid Intel DVI/IMA ADPCM file");
        EXPECT_TRUE(log.frames.empty());
    }
}

TEST(DviAdpcm, DataEndingEarlyLeavesSilence) {
    TempDir dir;
    WaveStore store;
    // Two blocks of 9 frames claimed, the file holds one block and half a word.
    std::vector<uint8_t> blocks = imaBlock(50, 0, {0, 0, 0, 0});
    blocks.insert(blocks.end(), {0x10, 0x00, 0x00, 0x00, 0x07, 0x00});
    // The source is 14 bytes: a whole block, then a second header with sample 0x0010 = 16 and two
    // code bytes that do not fill a word. The length of 30 goes past even the 18 frames that two
    // full blocks would give, and the rest must be zeros.
    Wavesample& w = imaWave(store, dir, imaFile(4, 8, 9, blocks), 30);
    Decoded d = decodeAll(store, w);
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.frames, 30u);
    std::vector<int16_t> expected = {50, 50, 50, 50, 50, 50, 50, 50, 50};  // code 0 at step 7 adds 0
    expected.resize(30, 0);
    expected[9] = 16;  // the second block's header sample; its codes are cut off
    EXPECT_EQ(d.pcm, le16Bytes(expected));
}

TEST(DviAdpcm, MissingSource) {
    TempDir dir;
    WaveStore store;
    Wavesample& w = imaWave(store, dir, imaFile(4, 8, 9, {}), 3);
    // The file goes after the wave is set up and before it is decoded, so the failure has to come
    // from the decoder opening its source.
    std::remove(w.sourcePath());
    EXPECT_EQ(decodeAll(store, w).result, 0);
    EXPECT_STREQ(lastErrorWhere, "dviadpcm_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

// Stereo blocks of 505 frames: the pieces hold whole frames, none exceeds the bound
// and together they are the blocks decoded one after another.
TEST(DviAdpcm, ManyBlocksArriveInBoundedPieces) {
    // The numbers fit together: 512 bytes less two 4-byte headers leave 252 code bytes per
    // channel, which is 504 codes and, with the header sample, 505 frames.
    const uint32_t blockBytes = 512, framesPerBlock = 505, blockCount = 700;
    std::vector<uint8_t> blocks(size_t(blockBytes) * blockCount);
    uint32_t x = 99;
    for (auto& v : blocks) v = uint8_t((x = x * 69069u + 1u) >> 24);
    for (uint32_t b = 0; b < blockCount; ++b) {
        // Bytes 2 and 6 are the left and right step indexes; the remainder keeps these random
        // values within 0 to 88.
        blocks[b * blockBytes + 2] %= 89;
        blocks[b * blockBytes + 6] %= 89;
    }
    TempDir dir;
    WaveStore store;
    // Ends 17 frames before the end of the last block, so the final block is delivered in part.
    uint32_t length = framesPerBlock * blockCount - 17;
    Wavesample& w = imaWave(store, dir, imaFile(4, blockBytes, framesPerBlock, blocks), length, 2);
    PieceLog log;
    ASSERT_EQ(decodeWave({w, log}), 1);
    // With a single piece the checks below would say nothing about how the data is split.
    ASSERT_GT(log.frames.size(), 1u);
    for (size_t i = 0; i < log.frames.size(); ++i) {
        EXPECT_LE(log.bytes[i], kPieceBytes);
        // Two channels of 2 bytes make 4 bytes a frame, so a piece that cut a frame in half would
        // fail here.
        EXPECT_EQ(log.bytes[i], size_t(log.frames[i]) * 4);
    }
    // The expected data comes from imaDecodeBlock itself, so this test is about splitting and
    // joining; the arithmetic is checked against PlainIma above. Whole blocks are decoded first
    // and the surplus frames cut off afterwards.
    std::vector<int16_t> whole(size_t(framesPerBlock) * blockCount * 2);
    for (uint32_t b = 0; b < blockCount; ++b) {
        imaDecodeBlock(&whole[size_t(b) * framesPerBlock * 2], &blocks[size_t(b) * blockBytes], blockBytes,
                       framesPerBlock, 2, 4);
    }
    whole.resize(size_t(length) * 2);
    EXPECT_TRUE(log.pcm == le16Bytes(whole));
}

TEST(DviAdpcm, HugeLengthOverShortFileStreamsZeros) {
    TempDir dir;
    WaveStore store;
    // 67,108,864 frames, or 128 MiB of 16-bit mono, from a file with one block of 9 frames. The
    // test therefore goes by frame counts and piece sizes and leaves the PCM alone.
    const uint32_t length = 0x04000000;
    Wavesample& w = imaWave(store, dir, imaFile(4, 8, 9, imaBlock(0, 0, {0, 0, 0, 0})), length);
    PieceLog log;
    log.keepPcm = false;
    ASSERT_EQ(decodeWave({w, log}), 1);
    EXPECT_EQ(log.totalFrames, length);
    for (size_t bytes : log.bytes) ASSERT_LE(bytes, kPieceBytes);
}

// ---- Microsoft ADPCM blocks ----

const int16_t kStandardPairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                      {240, 0}, {460, -208}, {392, -232}};

// sample1 is the newer of the two starting samples and sample2 the older, so a decoded block
// begins with sample2 and then sample1.
struct MsChannelHeader {
    uint8_t predictor;
    int16_t delta;
    int16_t sample1;
    int16_t sample2;
};

// The header is grouped by field, not by channel: all predictors, then all deltas, all first
// samples and all second samples. That is 7 bytes a channel, followed by the codes.
std::vector<uint8_t> msBlock(const std::vector<MsChannelHeader>& channels,
                             const std::vector<uint8_t>& codes) {
    Bytes b;
    for (const auto& c : channels) b.u8(c.predictor);
    for (const auto& c : channels) b.u16le(uint16_t(c.delta));
    for (const auto& c : channels) b.u16le(uint16_t(c.sample1));
    for (const auto& c : channels) b.u16le(uint16_t(c.sample2));
    b.raw(codes);
    return b.data;
}

// Three limits can end a block: its bytes, samplesPerBlock and maxFrames. The cases vary them
// separately, and the size of expected tells which one came first.
struct MsCase {
    const char* what;
    std::vector<MsChannelHeader> channels;
    std::vector<uint8_t> codes;
    uint32_t samplesPerBlock;
    uint32_t pairCount;
    uint32_t maxFrames;
    std::vector<int16_t> expected;
};

void PrintTo(const MsCase& c, std::ostream* os) { *os << c.what; }

class MsBlockTable : public ::testing::TestWithParam<MsCase> {};

TEST_P(MsBlockTable, DecodesBlock) {
    const MsCase& c = GetParam();
    std::vector<uint8_t> block = msBlock(c.channels, c.codes);
    int channels = int(c.channels.size());
    // Room for at least 2 frames, because the header alone carries two.
    std::vector<int16_t> out(size_t(std::max(c.samplesPerBlock, 2u)) * size_t(channels), 12345);
    uint32_t n = msDecodeBlock(out.data(), block.data(), uint32_t(block.size()), channels, c.samplesPerBlock,
                               c.pairCount, kStandardPairs, c.maxFrames);
    // n counts frames, so it is multiplied by the channels. The assertion has to hold before the
    // resize below, which would otherwise hide a wrong count.
    ASSERT_EQ(size_t(n) * size_t(channels), c.expected.size());
    out.resize(c.expected.size());
    EXPECT_EQ(out, c.expected);
}

// Pair 2 is {0, 0}, which predicts 0 and leaves just code times delta. Byte 0x8F with delta 20
// gives -8 * 20 = -160, the delta grows to 60, and -1 * 60 = -60 follows. A header delta of -100
// is used as it is for the first code, hence -100; the delta adapted from it is what is held at
// 16. In the three-channel case two bytes hold four codes: three make a frame and the fourth is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Ms, MsBlockTable,
    ::testing::Values(
        MsCase{"header frames: second sample first", {{0, 16, 100, -7}}, {}, 2, 7, 10, {-7, 100}},
        // Pair 0 predicts the last sample; delta 16 with code 0 stays 16 (230*16/256 = 14).
        MsCase{"delta held at 16", {{0, 16, 100, 0}}, {0x01}, 4, 7, 10, {0, 100, 100, 116}},
        MsCase{"high nibble first, codes signed", {{2, 20, 0, 0}}, {0x8F}, 4, 7, 10, {0, 0, -160, -60}},
        MsCase{"stereo byte gives left then right",
               {{2, 16, 0, 0}, {2, 16, 0, 0}},
               {0x1F},
               3,
               7,
               10,
               {0, 0, 0, 0, 16, -16}},
        // Pair 3 predicts 192/256 of -1: 0 when truncated toward zero, -1 when rounded down.
        MsCase{"prediction truncates toward zero", {{3, 16, -1, 0}}, {0x00}, 3, 7, 10, {0, -1, 0}},
        MsCase{"prediction clamps at full scale",
               {{1, 16, 32767, -32768}},
               {0x70},
               4,
               7,
               10,
               {-32768, 32767, 32767, 32767}},
        MsCase{"negative header delta raised to 16", {{2, -100, 0, 0}}, {0x11}, 4, 7, 10, {0, 0, -100, 16}},
        MsCase{"adaptation grows the delta", {{2, 256, 0, 0}}, {0x77}, 4, 7, 10, {0, 0, 1792, 4298}},
        MsCase{"predictor 7 with 7 pairs yields nothing", {{7, 16, 1, 2}}, {0x11}, 4, 7, 10, {}},
        MsCase{"predictor at the header's pair count yields nothing", {{2, 16, 1, 2}}, {0x11}, 4, 2, 10, {}},
        MsCase{
            "one bad channel predictor yields nothing", {{0, 16, 1, 2}, {9, 16, 1, 2}}, {0x11}, 3, 7, 10, {}},
        MsCase{"stops at maxFrames", {{2, 16, 5, 6}}, {0x11, 0x11}, 6, 7, 3, {6, 5, 16}},
        MsCase{"one frame wanted", {{2, 16, 5, 6}}, {0x11}, 4, 7, 1, {6}},
        MsCase{"block ends before its frames", {{2, 16, 0, 0}}, {0x11}, 10, 7, 10, {0, 0, 16, 16}},
        MsCase{"three channels, block ending mid-frame returns whole frames",
               {{2, 16, 0, 0}, {2, 16, 0, 0}, {2, 16, 0, 0}},
               {0x11, 0x11},
               10,
               7,
               10,
               {0, 0, 0, 0, 0, 0, 16, 16, 16}}));

TEST(Ms, BlockTooShortForItsHeaderYieldsNothing) {
    std::vector<uint8_t> block = msBlock({{0, 16, 0, 0}, {0, 16, 0, 0}}, {});
    std::vector<int16_t> out(8);
    // Two channels need 14 header bytes and the size passed is 13.
    EXPECT_EQ(msDecodeBlock(out.data(), block.data(), 13, 2, 4, 7, kStandardPairs, 10), 0u);
}

// ---- msadpcm_Copy ----

AdpcmFile msFile(int bits, uint32_t blockBytes, uint32_t framesPerBlock, uint32_t pairCount,
                 const std::vector<uint8_t>& blocks, uint32_t dataSize) {
    AdpcmParams layout{};
    layout.blockBytes = uint16_t(blockBytes);
    layout.framesPerBlock = uint16_t(framesPerBlock);
    layout.pairCount = uint16_t(pairCount);
    // Copies the seven pairs as 14 values in a row. pairCount is set on its own, so a test can
    // declare fewer pairs than the table holds.
    std::copy(&kStandardPairs[0][0], &kStandardPairs[0][0] + 14, &layout.coefficients[0][0]);
    // The size the data chunk claims, which need not match the bytes in blocks.
    layout.dataBytes = dataSize;
    return {bits, layout, blocks};
}

Wavesample& msWave(WaveStore& store, const TempDir& dir, const AdpcmFile& file, uint32_t length) {
    return adpcmWave(store, dir, &msadpcm_Copy, file, length, 1);
}

std::vector<uint8_t> join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MsAdpcm, PaddedLastBlockGivesExactlyLengthFrames) {
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> blocks =
        join({msBlock({{0, 16, 1, 2}}, {0x11, 0x11}), msBlock({{0, 16, 3, 4}}, {0x11, 0x11})});
    // A 9-byte block has 2 code bytes, so 4 codes and the 2 header samples make 6 frames. Two
    // blocks give 12, of which the last 4 are dropped. Pair 0 repeats the previous sample and code
    // 1 adds the delta of 16: 1, 17, 33, 49, 65.
    Wavesample& w = msWave(store, dir, msFile(4, 9, 6, 7, blocks, uint32_t(blocks.size())), 8);
    Decoded d = decodeAll(store, w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, le16Bytes({2, 1, 17, 33, 49, 65, 4, 3}));
}

TEST(MsAdpcm, BlockWithBadPredictorIsSkippedAndTheEndIsSilent) {
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> blocks = join({msBlock({{7, 16, 1, 2}}, {0x11}), msBlock({{2, 16, 3, 4}}, {0x11})});
    // Predictor 7 is out of range for 7 pairs. The block leaves no gap: the second block's 4
    // frames come first, and the missing 4 are made up with zeros at the end.
    Wavesample& w = msWave(store, dir, msFile(4, 8, 4, 7, blocks, uint32_t(blocks.size())), 8);
    EXPECT_EQ(decodeAll(store, w).pcm, le16Bytes({4, 3, 16, 16, 0, 0, 0, 0}));
}

TEST(MsAdpcm, DataChunkSizeEndsTheBlocks) {
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> blocks = join({msBlock({{2, 16, 1, 2}}, {0x11}), msBlock({{2, 16, 3, 4}}, {0x11})});
    // The data chunk holds 10 bytes: the first block and 2 bytes too short for a header.
    Wavesample& w = msWave(store, dir, msFile(4, 8, 4, 7, blocks, 10), 8);
    // The file itself has the second block in full, so the zeros show that the decoder stops at
    // the claimed data size and not at the end of the file.
    EXPECT_EQ(decodeAll(store, w).pcm, le16Bytes({2, 1, 16, 16, 0, 0, 0, 0}));
}

TEST(MsAdpcm, RefusesHeadersItCannotDecode) {
    struct Case {
        int bits;
        uint32_t blockBytes;
    };
    // Two widths other than 4 bits, then a block size of zero.
    for (Case c : {Case{3, 8}, Case{8, 8}, Case{4, 0}}) {
        TempDir dir;
        WaveStore store;
        Wavesample& w =
            msWave(store, dir, msFile(c.bits, c.blockBytes, 4, 7, msBlock({{0, 16, 0, 0}}, {0}), 8), 4);
        PieceLog log;
        EXPECT_EQ(decodeWave({w, log}), 0);
        EXPECT_STREQ(lastErrorWhere, "msadpcm_Copy");
        EXPECT_STREQ(lastErrorText, "Unsupported or invalid MS ADPCM file");
        EXPECT_TRUE(log.frames.empty());
    }
}

TEST(MsAdpcm, HugeDataSizeOverShortFileEnds) {
    TempDir dir;
    WaveStore store;
    // 33,554,432 frames, with a data size of 0xFFFFFFFF claimed over a file of 8 bytes: the
    // decoder has to notice the end of the file and still deliver the full length.
    const uint32_t length = 0x02000000;
    Wavesample& w =
        msWave(store, dir, msFile(4, 8, 4, 7, msBlock({{2, 16, 1, 2}}, {0x11}), 0xFFFFFFFFu), length);
    PieceLog log;
    log.keepPcm = false;
    ASSERT_EQ(decodeWave({w, log}), 1);
    EXPECT_EQ(log.totalFrames, length);
    for (size_t bytes : log.bytes) ASSERT_LE(bytes, kPieceBytes);
}

// Mono blocks go several at a time: mixed with blocks of bad predictors (which yield
// nothing), ending inside a read, stereo too, they come out as block after block does.
TEST(MsAdpcm, BlocksReadTogetherDecodeAsOneAfterAnother) {
    for (uint8_t channels : {1, 2}) {
        // Mono blocks have 30 code bytes, giving 62 frames. Stereo blocks have 47, one byte for
        // each frame, giving 49 with the two from the header.
        const uint32_t blockBytes = channels == 1 ? 37 : 61, blockCount = 103;
        const uint32_t perBlock = 2 + (blockBytes - 7u * channels) * 2 / channels;
        uint32_t x = 5;
        std::vector<uint8_t> blocks;
        for (uint32_t b = 0; b < blockCount; ++b) {
            std::vector<MsChannelHeader> headers;
            // One block in seven gets predictor 7 in its first channel, which spoils the whole
            // block even when the second channel is good. The factors keep the samples within 16
            // bits up to block 102: 30600 and -20400.
            for (uint8_t c = 0; c < channels; ++c)
                headers.push_back({uint8_t(b % 7 == 3 && c == 0 ? 7 : b % 7), int16_t(16 + b),
                                   int16_t(b * 300), int16_t(-int(b) * 200)});
            std::vector<uint8_t> codes(blockBytes - 7u * channels);
            for (auto& v : codes) v = uint8_t((x = x * 69069u + 1u) >> 24);
            std::vector<uint8_t> block = msBlock(headers, codes);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
        // Blocks 96 to 99 go together, and the length ends in them.
        uint32_t good = 0;
        // Of the 103 blocks 15 are bad and 88 good. Three good blocks fewer makes the 85th good
        // one the last needed. That is block 98, and the length stops 5 frames before its end.
        for (uint32_t b = 0; b < blockCount; ++b) good += b % 7 != 3;
        const uint32_t length = perBlock * (good - 3) - 5;
        TempDir dir;
        WaveStore store;
        AdpcmFile file = msFile(4, blockBytes, perBlock, 7, blocks, uint32_t(blocks.size()));
        Wavesample& w = adpcmWave(store, dir, &msadpcm_Copy, file, length, channels);
        Decoded d = decodeAll(store, w);
        ASSERT_EQ(d.result, 1);

        std::vector<int16_t> expected, frames(size_t(perBlock) * channels);
        for (uint32_t b = 0; b < blockCount && expected.size() < size_t(length) * channels; ++b) {
            // The last argument is the number of frames still wanted, so the final block is cut at
            // length. A bad block returns 0 and adds nothing.
            uint32_t n =
                msDecodeBlock(frames.data(), &blocks[size_t(b) * blockBytes], blockBytes, channels, perBlock,
                              7, kStandardPairs, length - uint32_t(expected.size() / channels));
            expected.insert(expected.end(), frames.begin(), frames.begin() + long(n) * channels);
        }
        expected.resize(size_t(length) * channels, 0);
        EXPECT_TRUE(d.pcm == le16Bytes(expected)) << int(channels) << " channels";
    }
}

TEST(Adpcm, LengthZeroAndMissingSource) {
    TempDir dir;
    WaveStore store;
    Wavesample& ima = imaWave(store, dir, imaFile(4, 8, 9, imaBlock(0, 0, {0, 0, 0, 0})), 0);
    PieceLog log;
    ASSERT_EQ(decodeWave({ima, log}), 1);
    // A wave of length zero still succeeds, and delivers a single piece of 0 frames instead of no
    // piece at all.
    EXPECT_EQ(log.frames, std::vector<uint32_t>{0});

    WaveStore other;
    Wavesample& ms = msWave(other, dir, msFile(4, 8, 4, 7, msBlock({{0, 16, 0, 0}}, {0}), 8), 4);
    std::remove(ms.sourcePath());
    EXPECT_EQ(decodeAll(other, ms).result, 0);
    EXPECT_STREQ(lastErrorWhere, "msadpcm_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

// Damaged files: any block layout, channel count and block contents either fail with
// a message or deliver exactly length frames (the sanitizer build checks the memory).
TEST(Adpcm, RandomLayoutsAndBlocksNeverLeaveTheirBuffers) {
    TempDir dir;
    uint32_t x = 2024;
    // The seed is fixed, so a failing round number leads to the same layout and bytes on the next
    // run.
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file(60 + next() % 3000);
        for (auto& v : file) v = uint8_t(next());
        // The decoders alternate by 2 and the small block sizes by 3, so both decoders get small
        // and large blocks.
        bool ima = round % 2 == 0;
        AdpcmParams layout{};
        // Zero can come up here and for the frame and pair counts below, so some rounds test the
        // refusals.
        layout.blockBytes = uint16_t(next() % (round % 3 == 0 ? 256 : 65536));  // small blocks
        layout.framesPerBlock = uint16_t(next());
        layout.pairCount = uint16_t(next() % 10);
        // The comma sequences the two calls, so the first value drawn goes to pair[0].
        for (auto& pair : layout.coefficients) pair[0] = int16_t(next()), pair[1] = int16_t(next());
        layout.dataBytes = next() % 4000;
        WaveStore store;
        // The code widths are ones the decoders accept, 2 to 4 bits for IMA and 4 for Microsoft,
        // so that a round is not refused for its width and gets on to the block layout.
        StoredWave wave{ima ? &dviadpcm_Copy : &msadpcm_Copy, uint8_t(ima ? 2 + next() % 3 : 4),
                        uint8_t(1 + next() % 3), 2, next() % 20000};
        // The offset can reach 79 while a file can be as short as 60 bytes, so the data may start
        // past the end of the file.
        wave.dataOffset = next() % 80;
        wave.adpcm = layout;
        Wavesample& w = makeWave(store, dir, file, wave, uint32_t(round + 1));
        PieceLog log;
        log.keepPcm = false;
        int result = decodeWave({w, log});
        // A refused round passes as it is; one that reports success must have delivered exactly
        // the wave's length.
        if (result) {
            EXPECT_EQ(log.totalFrames, w.length) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace kavu::test
