// Plain, big-endian, delta and G.711 decoders: conversions, short files, missing
// files, and delivery in bounded pieces.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/codec_fixture.h"
#include "codecs/decoders.h"
#include "core/errors.h"

namespace kavu::test {
namespace {

// Checks that the decoders turn stored bytes into the PCM a sink expects, and how they hand it
// over. A table covers small conversions through decodeAll. Separate tests cover zero length,
// missing and short sources, data offsets and damaged widths, and the larger ones pass a PieceLog
// to decodeWave to see the individual pieces. Each wavesample is created by makeWave in its own or
// a shared WaveStore, and its source file must exist in the temporary directory until the decode
// has run. Errors come back through lastErrorWhere and lastErrorText.
struct DecodeCase {
    // Turned into the test's name, so labels must stay distinct after punctuation is replaced by
    // underscores.
    const char* what;
    const Decoder* decoder;
    // Sets the stored width for std_Copy and mms_Copy: the 12-bit row takes two bytes per sample,
    // the 20-bit row three and the 32-bit row four.
    uint8_t bits;
    uint8_t channels;
    // Stays 2 in the rows wider than 16 bits; there the sink's format decides how many bytes a
    // decoded sample takes.
    uint8_t bytesPerSample;
    // Counts frames, not samples or bytes: 2 with two channels means four samples.
    uint32_t length;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> expected;
    SampleFormat format = SampleFormat::Pcm16;  // the sink's
};

// Keeps failure output to the label instead of the bytes of the whole struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesToExpectedPcm) {
    const DecodeCase& c = GetParam();
    TempDir dir;
    WaveStore store;
    // The layout leaves dataOffset, isSigned and adpcm at their defaults, so decoding starts at
    // the first stored byte.
    Wavesample& w =
        makeWave(store, dir, c.stored, {c.decoder, c.bits, c.channels, c.bytesPerSample, c.length});
    Decoded d = decodeAll(store, w, c.format);
    // Fatal because the frames and PCM below mean nothing after a failed decode; the decoder's
    // message is printed with it.
    ASSERT_EQ(d.result, 1) << lastErrorText;
    EXPECT_EQ(d.frames, c.length);
    EXPECT_EQ(d.pcm, c.expected);
}

std::vector<uint8_t> words(const std::vector<int16_t>& s) { return le16Bytes(s); }

// A 20-bit sample is moved to the top of 32 bits: 0x543210 arrives as 0x54321000. For the float
// sink, big-endian 0xC0000000 is -2^30, and dividing by 2^31 gives -0.5, stored as 00 00 00 BF.
// Delta sums wrap at the sample width: 0x7F + 0x01 = 0x80, then + 0x80 = 0x100, kept as 0x00. The
// two-channel delta row reads only 3 bytes, its length, and zeros fill the rest of the 3 frames.
INSTANTIATE_TEST_SUITE_P(
    Decoders, DecodeTable,
    ::testing::Values(
        DecodeCase{"std 8-bit as read", &std_Copy, 8, 1, 1, 3, {0x01, 0x80, 0xFF}, {0x01, 0x80, 0xFF}},
        DecodeCase{"std 12-bit in words unshifted", &std_Copy, 12, 1, 2, 1, {0x34, 0x12}, {0x34, 0x12}},
        DecodeCase{"std 16-bit stereo as read", &std_Copy, 16, 2, 2, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        DecodeCase{"std 24-bit keeps every bit",
                   &std_Copy,
                   24,
                   1,
                   2,
                   1,
                   {0x12, 0x34, 0x56},
                   {0x12, 0x34, 0x56},
                   SampleFormat::Pcm24},
        DecodeCase{"std 24-bit stereo",
                   &std_Copy,
                   24,
                   2,
                   2,
                   2,
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C},
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C},
                   SampleFormat::Pcm24},
        DecodeCase{"std 32-bit keeps every bit",
                   &std_Copy,
                   32,
                   1,
                   2,
                   2,
                   {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD},
                   {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD},
                   SampleFormat::Pcm32},
        DecodeCase{"std 20-bit in three bytes",
                   &std_Copy,
                   20,
                   1,
                   2,
                   1,
                   {0x10, 0x32, 0x54},
                   {0x00, 0x10, 0x32, 0x54},
                   SampleFormat::Pcm32},

        DecodeCase{"mms 8-bit unchanged", &mms_Copy, 8, 1, 1, 2, {0x12, 0x34}, {0x12, 0x34}},
        DecodeCase{
            "mms 16-bit swapped", &mms_Copy, 16, 1, 2, 2, {0x12, 0x34, 0xAB, 0xCD}, {0x34, 0x12, 0xCD, 0xAB}},
        DecodeCase{"mms 24-bit keeps every bit",
                   &mms_Copy,
                   24,
                   1,
                   2,
                   1,
                   {0x56, 0x34, 0x12},
                   {0x12, 0x34, 0x56},
                   SampleFormat::Pcm24},
        DecodeCase{"mms 32-bit keeps every bit",
                   &mms_Copy,
                   32,
                   1,
                   2,
                   1,
                   {0x44, 0x33, 0x22, 0x11},
                   {0x11, 0x22, 0x33, 0x44},
                   SampleFormat::Pcm32},
        DecodeCase{"mms 32-bit to a float sink",
                   &mms_Copy,
                   32,
                   1,
                   2,
                   2,
                   {0xC0, 0, 0, 0, 0x20, 0, 0, 0},
                   {0, 0, 0, 0xBF, 0, 0, 0x80, 0x3E},
                   SampleFormat::Float32},
        DecodeCase{"delta 8-bit running sums", &delta_Copy, 8, 1, 1, 3, {1, 1, 1}, {1, 2, 3}},
        DecodeCase{
            "delta 8-bit wraps", &delta_Copy, 8, 1, 1, 4, {0x7F, 0x01, 0x80, 0x01}, {0x7F, 0x80, 0x00, 0x01}},
        DecodeCase{"delta 16-bit wraps",
                   &delta_Copy,
                   16,
                   1,
                   2,
                   2,
                   {0xFF, 0xFF, 0x02, 0x00},
                   {0xFF, 0xFF, 0x01, 0x00}},
        DecodeCase{"delta claiming two channels reads length samples",
                   &delta_Copy,
                   8,
                   2,
                   1,
                   3,
                   {1, 2, 3, 99, 99, 99},
                   {1, 3, 6, 0, 0, 0}},
        DecodeCase{"mu-law extremes and zero",
                   &mulaw_Copy,
                   8,
                   1,
                   2,
                   4,
                   {0x00, 0xFF, 0x80, 0x7F},
                   words({-32124, 0, 32124, 0})},
        DecodeCase{"mu-law smallest steps, stereo",
                   &mulaw_Copy,
                   8,
                   2,
                   2,
                   2,
                   {0xEF, 0x6F, 0xF0, 0x70},
                   words({132, -132, 120, -120})},
        DecodeCase{"A-law extremes and smallest",
                   &alaw_Copy,
                   8,
                   1,
                   2,
                   4,
                   {0x00, 0x80, 0x55, 0xD5},
                   words({-5504, 5504, -8, 8})},
        DecodeCase{
            "A-law segment edges", &alaw_Copy, 8, 1, 2, 3, {0xAA, 0x2A, 0xC5}, words({32256, -32256, 264})}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
        // Only letters, digits and underscores are allowed in a test name, so "mu-law extremes and
        // zero" becomes "mu_law_extremes_and_zero".
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
        return name;
    });

// The source holds four bytes, so it is the length and not the file that ends the decode.
TEST(Decoders, LengthZeroCallsTheSinkOnceWithNoFrames) {
    for (const Decoder* d : {&std_Copy, &mms_Copy, &delta_Copy, &mulaw_Copy, &alaw_Copy}) {
        TempDir dir;
        WaveStore store;
        Wavesample& w = makeWave(store, dir, {1, 2, 3, 4}, {d, 16, 1, 2, 0});
        PieceLog log;
        ASSERT_EQ(decodeWave({w, log}), 1) << d->name;
        // One entry of 0 proves a single call with no frames. If the sink had not been called, the
        // list would be empty.
        EXPECT_EQ(log.frames, std::vector<uint32_t>{0}) << d->name;
    }
}

TEST(Decoders, MissingSourceFailsWithTheDecodersName) {
    // The reported names are spelled out because two of them, "mu-law_Copy" and "a-law_Copy",
    // differ from their C++ identifiers.
    const std::vector<std::pair<const Decoder*, const char*>> decoders = {{&std_Copy, "std_Copy"},
                                                                          {&mms_Copy, "mms_Copy"},
                                                                          {&delta_Copy, "delta_Copy"},
                                                                          {&mulaw_Copy, "mu-law_Copy"},
                                                                          {&alaw_Copy, "a-law_Copy"}};
    for (const auto& [decoder, name] : decoders) {
        TempDir dir;
        WaveStore store;
        Wavesample& w = makeWave(store, dir, {1, 2}, {decoder, 8, 1, 1, 2});
        // Deleted only after makeWave has written it, which leaves a valid record whose file is
        // gone.
        std::remove(w.sourcePath());
        PieceLog log;
        EXPECT_EQ(decodeWave({w, log}), 0);
        EXPECT_STREQ(lastErrorWhere, name);
        EXPECT_STREQ(lastErrorText, "Couldn't open input file");
        // The failure has to come before the first piece, so a sink that writes output has
        // received nothing by then.
        EXPECT_TRUE(log.frames.empty()) << "sink called by " << name;
    }
}

// The frames the file does not hold arrive as zeros, including a partial sample.
TEST(Decoders, ShortSourceDeliversLengthFramesWithZeros) {
    struct Case {
        const Decoder* decoder;
        uint8_t bits;
        uint8_t bytesPerSample;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
    };
    // The padding must be zero PCM, not zero stored bytes: a stored 0x00 would decode to -32124 in
    // mu-law and -5504 in A-law. Delta likewise stops at 5, 10 and does not repeat its last sum.
    // In the first row the second sample has only its low byte, 0x33, and its high byte is filled
    // with 0.
    const std::vector<Case> cases = {
        {&std_Copy, 16, 2, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33, 0, 0, 0, 0, 0}},
        {&mms_Copy, 16, 2, {0x11, 0x22}, {0x22, 0x11, 0, 0, 0, 0, 0, 0}},
        {&delta_Copy, 8, 1, {5, 5}, {5, 10, 0, 0}},
        {&mulaw_Copy, 8, 2, {0x80}, {0x7C, 0x7D, 0, 0, 0, 0, 0, 0}},
        {&alaw_Copy, 8, 2, {0x80}, {0x80, 0x15, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WaveStore store;
        Wavesample& w = makeWave(store, dir, c.stored, {c.decoder, c.bits, 1, c.bytesPerSample, 4});
        Decoded d = decodeAll(store, w);
        ASSERT_EQ(d.result, 1) << c.decoder->name;
        // The full claimed length is reported, even for the G.711 rows, whose files hold a single
        // sample.
        EXPECT_EQ(d.frames, 4u) << c.decoder->name;
        EXPECT_EQ(d.pcm, c.expected) << c.decoder->name;
    }
}

TEST(Decoders, DataOffsetBeyondTheFileGivesSilence) {
    TempDir dir;
    WaveStore store;
    StoredWave layout{&mulaw_Copy, 8, 2, 2, 5};
    // The offset lies far past the two-byte file. If it were ignored, the stored 0x00 bytes would
    // show up as -32124 instead of silence.
    layout.dataOffset = 1000;
    Wavesample& w = makeWave(store, dir, {0x00, 0x00}, layout);
    Decoded d = decodeAll(store, w);
    ASSERT_EQ(d.result, 1);
    // 5 frames of 2 channels at 2 bytes make 20 bytes.
    EXPECT_EQ(d.pcm, std::vector<uint8_t>(20, 0));
}

TEST(Decoders, ReadsFromTheDataOffset) {
    TempDir dir;
    WaveStore store;
    StoredWave layout{&mms_Copy, 16, 1, 2, 1};
    // An odd offset, so the 16-bit sample does not start on an even file position. The 9s on both
    // sides would appear in the output if the decoder started or stopped in the wrong place.
    layout.dataOffset = 3;
    Wavesample& w = makeWave(store, dir, {9, 9, 9, 0x12, 0x34, 9}, layout);
    EXPECT_EQ(decodeAll(store, w).pcm, (std::vector<uint8_t>{0x34, 0x12}));
}

// A pseudo-random byte pattern that is not periodic at any piece size.
std::vector<uint8_t> noise(size_t n) {
    std::vector<uint8_t> b(n);
    // The fixed seed gives the same bytes on every run.
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        // The low bits of this generator repeat quickly, the lowest byte after 256 steps. Bits 16
        // to 23 repeat only after 2^24 steps, far more than the roughly 3 MiB used here.
        v = uint8_t(x >> 16);
    }
    return b;
}

void expectBoundedWholeFramePieces(const PieceLog& log, size_t frameBytes) {
    // With a single piece the boundary checks would prove nothing. A fatal failure here leaves
    // only this helper; the calling test carries on.
    ASSERT_GT(log.frames.size(), 1u);
    for (size_t i = 0; i < log.frames.size(); ++i) {
        EXPECT_LE(log.bytes[i], kPieceBytes) << "piece " << i;
        EXPECT_GT(log.frames[i], 0u) << "piece " << i;
        // PieceLog derives bytes from the sink's sample width, so this checks that width against
        // the frame size the caller expects.
        EXPECT_EQ(log.bytes[i], log.frames[i] * frameBytes);
    }
}

// Several MiB decode in bounded pieces whose concatenation is the whole sample,
// with the conversion carried across every boundary.
TEST(Decoders, MultiMegabyteSampleArrivesInBoundedPieces) {
    // The size is a multiple of 6, so 24-bit stereo uses all 3173130 bytes.
    const std::vector<uint8_t> stored = noise(3 * 1024 * 1024 + 4567 * 6);
    struct Case {
        const Decoder* decoder;
        uint8_t bits;
        uint8_t channels;
        // Gives both the wavesample's length and, divided by the channels, the stored sample width
        // used by the reference conversion.
        uint32_t storedFrameBytes;
        size_t decodedFrameBytes;
        SampleFormat format = SampleFormat::Pcm16;
    };
    const std::vector<Case> cases = {
        {&std_Copy, 16, 2, 4, 4},
        {&std_Copy, 24, 2, 6, 6, SampleFormat::Pcm24},
        {&std_Copy, 8, 1, 1, 1},
        {&mms_Copy, 16, 1, 2, 2},
        {&mms_Copy, 32, 1, 4, 4, SampleFormat::Pcm32},
        {&delta_Copy, 16, 1, 2, 2},
        {&delta_Copy, 8, 1, 1, 1},
        {&mulaw_Copy, 8, 2, 2, 4},
        {&alaw_Copy, 8, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decoder->name) + " bits " + std::to_string(c.bits));
        TempDir dir;
        WaveStore store;
        // Rounds down: with 4-byte frames the length is 793282 and the last two bytes are left
        // unread.
        uint32_t length = uint32_t(stored.size() / c.storedFrameBytes);
        // The G.711 decoders store 8 bits but produce 16, so they need 2 despite their bits value.
        uint8_t bps = c.bits > 8 || c.decoder == &mulaw_Copy || c.decoder == &alaw_Copy ? 2 : 1;
        Wavesample& w = makeWave(store, dir, stored, {c.decoder, c.bits, c.channels, bps, length});
        PieceLog log(c.format);
        ASSERT_EQ(decodeWave({w, log}), 1);
        expectBoundedWholeFramePieces(log, c.decodedFrameBytes);
        EXPECT_EQ(log.totalFrames, length);

        // The same conversion done here over the whole buffer at once.
        std::vector<uint8_t> whole;
        size_t samples = size_t(length) * c.channels;
        uint32_t width = c.storedFrameBytes / c.channels;
        // One sum runs over the whole buffer, so a decoder that restarted its sum at a piece
        // boundary would differ from that point on.
        uint32_t sum = 0;
        for (size_t i = 0; i < samples; ++i) {
            const uint8_t* s = &stored[i * width];
            if (c.decoder == &std_Copy && width == 1) {
                whole.push_back(s[0]);
            } else if (c.decoder == &std_Copy) {
                whole.insert(whole.end(), s, s + width);
            } else if (c.decoder == &mms_Copy) {
                // Reverses the sample's bytes at whatever width it has: a swap for 16 bits, all
                // four bytes for 32.
                whole.insert(whole.end(), std::make_reverse_iterator(s + width),
                             std::make_reverse_iterator(s));
            } else if (c.decoder == &delta_Copy && width == 1) {
                sum = (sum + s[0]) & 0xFF;
                whole.push_back(uint8_t(sum));
            } else if (c.decoder == &delta_Copy) {
                sum = (sum + (s[0] | (s[1] << 8))) & 0xFFFF;
                whole.insert(whole.end(), {uint8_t(sum), uint8_t(sum >> 8)});
            } else {
                // Uses the library's own conversion functions, so this comparison tests piece
                // handling; the values themselves are pinned in the table above.
                int16_t v = c.decoder == &mulaw_Copy ? mulawToLinear(s[0]) : alawToLinear(s[0]);
                whole.insert(whole.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
            }
        }
        EXPECT_TRUE(log.pcm == whole);
    }
}

// A length far beyond what the file holds is silence in bounded pieces, not one
// allocation of the claimed size.
TEST(Decoders, HugeLengthOverShortFileStreamsZeros) {
    TempDir dir;
    WaveStore store;
    const uint32_t length = 0x08000000;  // 256 MiB of 16-bit mono
    // The four stored bytes are zero too, so allZero can cover the whole output, both what was
    // read and what was filled in.
    Wavesample& w = makeWave(store, dir, {0, 0, 0, 0}, {&std_Copy, 16, 1, 2, length});
    PieceLog log;
    // Set before decoding, otherwise the log itself would collect all 256 MiB.
    log.keepPcm = false;
    ASSERT_EQ(decodeWave({w, log}), 1);
    EXPECT_EQ(log.totalFrames, length);
    EXPECT_TRUE(log.allZero);
    // Fatal, so the first oversized piece ends the test instead of reporting one failure per
    // piece.
    for (size_t bytes : log.bytes) ASSERT_LE(bytes, kPieceBytes);
}

// A record whose bytesPerSample claims wider PCM than the decoder makes still
// gets a buffer the sink can read in full.
TEST(Decoders, SinkThatTrustsAWrongWidthStaysInsideTheBuffer) {
    TempDir dir;
    WaveStore store;
    // Decoding 8-bit data yields 3 bytes, but the sink reads 3 * 1 * 2 = 6. The samples stay
    // packed at the front and the other three bytes must read as zero.
    Wavesample& w = makeWave(store, dir, {1, 2, 3}, {&std_Copy, 8, 1, 2, 3});
    Decoded d = decodeAll(store, w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
}

// Widths outside 1..32 come only from a damaged record; they decode inside the
// buffer as the nearest container (one byte, or four keeping the top word).
TEST(Decoders, WidthsOutsideTheRangeStayInsideTheBuffer) {
    TempDir dir;
    WaveStore store;
    // The ids differ because makeWave builds the file name from them; a repeated id would
    // overwrite the first source.
    Wavesample& narrow = makeWave(store, dir, {7, 8}, {&std_Copy, 0, 1, 1, 2}, 1);
    EXPECT_EQ(decodeAll(store, narrow).pcm, (std::vector<uint8_t>{7, 8}));
    Wavesample& wide = makeWave(store, dir, {1, 2, 3, 4}, {&mms_Copy, 200, 1, 2, 1}, 2);
    // Four big-endian bytes form 0x01020304. The top word, 0x0102, is kept and arrives
    // little-endian as 02 01.
    EXPECT_EQ(decodeAll(store, wide).pcm, (std::vector<uint8_t>{2, 1}));
}

// The sink travels with the request, not in the store: a sink that decodes another
// wavesample of the same store between two pieces leaves the outer decode's later
// pieces going to the outer sink.
TEST(Decoders, DecodeInsideASinkKeepsEachRequestsSink) {
    TempDir dir;
    WaveStore store;
    // More than one piece can hold, so the outer decode has to call its sink again after the
    // nested one.
    const std::vector<uint8_t> outerBytes = noise(kPieceBytes + 1000);
    Wavesample& outer =
        makeWave(store, dir, outerBytes, {&std_Copy, 8, 1, 1, uint32_t(outerBytes.size())}, 1);
    Wavesample& inner = makeWave(store, dir, {0x80, 0x00}, {&mulaw_Copy, 8, 1, 2, 2}, 2);
    struct Nested : PieceLog {
        explicit Nested(Wavesample& inner) : inner(inner) {}
        void take(const Wavesample& w, uint8_t* buffer, uint32_t count) override {
            // The list is empty only during the first call, because PieceLog::take below is what
            // fills it. The nested decode therefore runs once, and the outer buffer is read only
            // after it has finished, so the inner decode must not have overwritten that buffer.
            if (outerLog().frames.empty()) decodeWave({inner, innerLog});
            PieceLog::take(w, buffer, count);
        }
        // Names the inherited log, to tell it apart from innerLog.
        PieceLog& outerLog() { return *this; }
        Wavesample& inner;
        PieceLog innerLog;
    } nested(inner);
    ASSERT_EQ(decodeWave({outer, nested}), 1);
    EXPECT_GT(nested.outerLog().frames.size(), 1u);
    EXPECT_TRUE(nested.outerLog().pcm == outerBytes);
    // Exactly the two inner samples, 32124 and -32124, with nothing from the outer wavesample
    // mixed in.
    EXPECT_EQ(nested.innerLog.pcm, words({mulawToLinear(0x80), mulawToLinear(0x00)}));
}

}  // namespace
}  // namespace kavu::test
