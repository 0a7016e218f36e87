// ADPCM block layouts no peer writes, against a peer's decode: WAV files of random but
// well-formed blocks, with block sizes that are no power of two (some not even a whole
// number of words), block counts that fill no read of several blocks, and a last block
// cut short. IMA ADPCM is compared with sox (libsndfile refuses some of these sizes;
// both share the arithmetic), Microsoft ADPCM with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "support/test_support.h"

namespace kavu::test {
namespace {

// Builds a WAV in memory for each parameter case, imports it through the wave store, decodes it
// and compares the PCM byte by byte with an external program's decode of the same file. One
// generator, seeded from the case, is passed by reference through the header and block builders,
// so its order of draws fixes the file's contents and a failing case can be repeated. The builders
// and the frame count must agree on header size: 4 bytes a channel for IMA, 7 for Microsoft. A
// case is skipped when its peer is not installed.
struct Random {
    uint32_t x;
    // The low bits of such a generator repeat after very few steps, so the shift drops eight of
    // them and leaves a 24-bit value. The multiplication is meant to wrap at 32 bits.
    uint32_t next() { return (x = x * 1103515245u + 12345u) >> 8; }
    int16_t sample() { return int16_t(next()); }
};

// blockBytes must cover the headers of all channels, or the unsigned subtraction in framesPerBlock
// wraps. A nonzero lastBlockBytes has to lie between the header size and blockBytes.
struct BlockCase {
    const char* what;
    bool ima;
    int channels;
    uint32_t blockBytes;
    uint32_t blocks;
    uint32_t lastBlockBytes;  // 0: the last block is whole
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.what; }

// Frames one whole block holds.
uint32_t framesPerBlock(const BlockCase& c) {
    const uint32_t ch = uint32_t(c.channels);
    // The header gives the first frame; after it each channel takes 4-byte words of eight nibbles,
    // and bytes that fill no word for every channel are dropped. Mono 2061: 2057 / 4 = 514 words,
    // 514 * 8 + 1 = 4113 frames.
    if (c.ima) return (c.blockBytes - 4 * ch) / 4 / ch * 8 + 1;
    // Two frames sit in the header and each further byte holds two nibbles shared among the
    // channels. Stereo 15: 2 + 1 * 2 / 2 = 3 frames; mono 7: just the 2 of the header.
    return 2 + (c.blockBytes - 7 * ch) * 2 / ch;
}

void imaHeader(Bytes& b, Random& r, int channels) {
    // The remainder keeps the step index within 0..88, the range of the 89-entry IMA step table.
    for (int c = 0; c < channels; ++c) b.u16le(uint16_t(r.sample())).u8(r.next() % 89).u8(0);
}

// Predictors inside the standard table; step sizes from the smallest (and below it)
// to the largest a header holds.
void msHeader(Bytes& b, Random& r, int channels) {
    constexpr int16_t kDeltas[] = {16, 20, 300, 5000, 32767, -5};
    // Fields are grouped by kind, not by channel: all predictor bytes, then all step sizes, then
    // two history samples a channel.
    for (int c = 0; c < channels; ++c) b.u8(r.next() % 7);
    for (int c = 0; c < channels; ++c) b.u16le(uint16_t(kDeltas[r.next() % 6]));
    for (int c = 0; c < 2 * channels; ++c) b.u16le(uint16_t(r.sample()));
}

std::vector<uint8_t> blockData(const BlockCase& c, Random& r) {
    Bytes data;
    const uint32_t headerBytes = uint32_t(c.channels) * (c.ima ? 4 : 7);
    for (uint32_t i = 0; i < c.blocks; ++i) {
        c.ima ? imaHeader(data, r, c.channels) : msHeader(data, r, c.channels);
        // Starting at headerBytes makes the block come to exactly blockBytes; a header-only block
        // gets nothing here.
        for (uint32_t k = headerBytes; k < c.blockBytes; ++k) data.u8(r.next());
    }
    // The last block is built whole and then cut: 37 blocks of 84 bytes with a last one of 40 give
    // 3108 - 44 = 3064 bytes.
    if (c.lastBlockBytes) data.data.resize(data.size() - (c.blockBytes - c.lastBlockBytes));
    return data.data;
}

std::vector<uint8_t> adpcmWav(const BlockCase& c, uint32_t seed) {
    const int16_t kStandardPairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                          {240, 0}, {460, -208}, {392, -232}};
    Random r{seed};
    std::vector<uint8_t> data = blockData(c, r);
    const uint32_t perBlock = framesPerBlock(c), ch = uint32_t(c.channels);
    Bytes fmt;
    fmt.u16le(c.ima ? 0x11 : 0x02).u16le(ch).u32le(22050).u32le(22050 * c.blockBytes / perBlock);
    // The extension size is 2 for IMA (frames per block) and 32 for Microsoft: 2 for that field, 2
    // for the pair count and 7 * 4 for the pairs.
    fmt.u16le(c.blockBytes).u16le(4).u16le(c.ima ? 2 : 32).u16le(perBlock);
    if (!c.ima) {
        fmt.u16le(7);
        for (const auto& pair : kStandardPairs) fmt.u16le(uint16_t(pair[0])).u16le(uint16_t(pair[1]));
    }
    Bytes file;
    // Counts everything after the RIFF size field, pad byte included. The smallest IMA case: 4 + 8
    // + 20 + 12 + 8 + 488 = 540.
    uint32_t body = 4 + 8 + uint32_t(fmt.size()) + 12 + 8 + uint32_t(data.size() + data.size() % 2);
    file.tag("RIFF").u32le(body).tag("WAVE");
    file.tag("fmt ").u32le(uint32_t(fmt.size())).raw(fmt.data);
    file.tag("fact").u32le(4).u32le(c.blocks * perBlock);  // runs past a short last block
    file.tag("data").u32le(uint32_t(data.size())).raw(data);
    if (data.size() % 2) file.u8(0);
    return file.data;
}

std::vector<uint8_t> peerPcm(bool ima, const std::string& wav, const TempDir& dir) {
    const std::string raw = dir.file("peer.raw");
    std::vector<std::string> argv =
        ima ? std::vector<std::string>{"sox", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", raw}
            : std::vector<std::string>{"ffmpeg", "-v", "error", "-y", "-i", wav, "-f", "s16le", raw};
    // An empty result makes the caller's size check fail, so a peer that breaks down is not taken
    // for a match.
    if (runProgram(argv) != 0) return {};
    return readFile(raw);
}

class AdpcmBlockLayouts : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AdpcmBlockLayouts, DecodeAsThePeerDoes) {
    const BlockCase& c = GetParam();
    if (!haveProgram(c.ima ? "sox" : "ffmpeg")) GTEST_SKIP() << "peer not installed";
    TempDir dir;
    const std::string wav = dir.file("blocks.wav");
    // Cases that share block size and count share the seed, so a short-last case carries the same
    // blocks as its whole twin up to the cut.
    writeFile(wav, adpcmWav(c, c.blockBytes * 7919u + c.blocks));
    WaveStore store;
    ASSERT_TRUE(store.Imp(wav)) << lastErrorWhere << ": " << lastErrorText;
    Wavesample* w = store.wave(kWaveKind | 1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->decode, c.ima ? &dviadpcm_Copy : &msadpcm_Copy);
    Decoded ours = decodeAll(store, *w);
    ASSERT_EQ(ours.result, 1) << lastErrorWhere << ": " << lastErrorText;
    // The last block has to yield at least one frame, even when short: for 37 blocks of 161
    // frames, more than 5796.
    ASSERT_GT(ours.frames, framesPerBlock(c) * (c.blocks - 1));

    std::vector<uint8_t> ref = peerPcm(c.ima, wav, dir);
    ASSERT_GE(ref.size(), ours.pcm.size()) << "the peer decoded fewer frames";
    // The peer may return more frames than the store, so the comparison covers just the store's
    // length.
    ref.resize(ours.pcm.size());
    // The size stands for "no difference" and also ends the search once a real index is found.
    size_t first = ref.size();
    for (size_t i = 0; i < ref.size() && first == ref.size(); ++i)
        if (ref[i] != ours.pcm[i]) first = i;
    EXPECT_EQ(first, ref.size()) << "first differing sample " << first / 2 << " of " << ref.size() / 2;
}

// Test names may hold just letters, digits and underscores. The cast keeps a negative char out of
// isalnum.
std::string caseName(const ::testing::TestParamInfo<BlockCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, AdpcmBlockLayouts,
    ::testing::Values(BlockCase{"IMA mono, the smallest block", true, 1, 8, 61, 0},
                      BlockCase{"IMA mono, 84-byte blocks, short last", true, 1, 84, 37, 40},
                      BlockCase{"IMA mono, 2061-byte blocks", true, 1, 2061, 37, 0},
                      BlockCase{"IMA mono, 2061-byte blocks, short last", true, 1, 2061, 37, 1001},
                      BlockCase{"IMA stereo, 32-byte blocks, short last", true, 2, 32, 41, 16},
                      BlockCase{"IMA stereo, 520-byte blocks", true, 2, 520, 37, 0},
                      BlockCase{"IMA stereo, 2073-byte blocks, short last", true, 2, 2073, 39, 700},
                      BlockCase{"MS mono, header-only blocks", false, 1, 7, 45, 0},
                      BlockCase{"MS mono, 10-byte blocks, short last", false, 1, 10, 43, 8},
                      BlockCase{"MS mono, 255-byte blocks", false, 1, 255, 41, 0},
                      BlockCase{"MS mono, 2047-byte blocks, short last", false, 1, 2047, 42, 1025},
                      BlockCase{"MS stereo, 15-byte blocks", false, 2, 15, 41, 0},
                      BlockCase{"MS stereo, 255-byte blocks, short last", false, 2, 255, 41, 128},
                      BlockCase{"MS stereo, 2047-byte blocks", false, 2, 2047, 37, 0}),
    caseName);

}  // namespace
}  // namespace kavu::test
