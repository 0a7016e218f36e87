// Output encoding: signedness, byte order, mixing, width, and the sample writers'
// handling of failed writes through writeSampleData.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/codec_fixture.h"
#include "codecs/decoders.h"
#include "codecs/encode.h"
#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu::test {
namespace {

// Checks output encoding at three depths: convertSamples on bytes in memory, a SampleWriter handed
// a buffer directly, and writeSampleData running a decoder over a stored source into a writer. The
// first two are driven by tables of input and expected bytes. The last uses makeWave to put the
// source on disk, so data goes from that file through the decoder and the writer to the output
// file. Failures are read from the return value and from the shared lastErrorWhere and
// lastErrorText, right after the call that sets them.
struct ConvertCase {
    // Also the source of the test's name, so two labels must still differ once their punctuation
    // and spaces have become underscores.
    const char* what;
    uint8_t bytesPerSample;
    uint8_t channels;
    bool isSigned;
    // Must hold whole frames, because the test derives the frame count from this size by integer
    // division.
    std::vector<uint8_t> input;
    SampleForm form;
    // Shorter than the input when the form mixes channels or drops to 8 bits, and never longer,
    // since the conversion happens in place.
    std::vector<uint8_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failures instead of a
// raw byte dump of the struct.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.what; }

class ConvertTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTable, RewritesInPlace) {
    const ConvertCase& c = GetParam();
    Wavesample w{};
    w.bytesPerSample = c.bytesPerSample;
    w.channels = c.channels;
    w.isSigned = c.isSigned;
    std::vector<uint8_t> buffer = c.input;
    // For "mix signed 16" this is 16 bytes / (2 * 2) = 4 frames, which mix down to 4 samples or 8
    // bytes.
    uint32_t frames = uint32_t(c.input.size() / (c.bytesPerSample * c.channels));
    uint32_t bytes = convertSamples(w, buffer.data(), frames, c.form);
    // Fatal on purpose of the next line: it builds a range of this many bytes, which would run
    // past the buffer if the count were too large.
    ASSERT_EQ(bytes, c.expected.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + bytes), c.expected);
}

std::vector<uint8_t> w16(const std::vector<int16_t>& s) { return le16Bytes(s); }

// Mixing halves the sum toward zero: (-3 + 0) / 2 gives -1 where a shift would give -2, and 32767
// + 32767 needs a sum wider than 16 bits. Unsigned input is mixed before its sign changes: 0xFF
// and 0x00 give 0x7F, and flipping the top bit gives 0xFF. Reducing to 8 bits keeps the high byte,
// so 0x1234 becomes 0x12, or 0x92 when written unsigned.
INSTANTIATE_TEST_SUITE_P(
    Encode, ConvertTable,
    ::testing::Values(
        ConvertCase{"unsigned 8 to signed",
                    1,
                    1,
                    false,
                    {0x80, 0xFF, 0x00},
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = false, .keep16 = true},
                    {0x00, 0x7F, 0x80}},
        ConvertCase{"signed 16 to unsigned",
                    2,
                    1,
                    true,
                    {0x00, 0x00, 0xFF, 0x7F},
                    SampleForm{.isSigned = false, .bigEndian = false, .mono = false, .keep16 = true},
                    {0x00, 0x80, 0xFF, 0xFF}},
        ConvertCase{"signed 16 big-endian",
                    2,
                    1,
                    true,
                    {0x34, 0x12},
                    SampleForm{.isSigned = true, .bigEndian = true, .mono = false, .keep16 = true},
                    {0x12, 0x34}},
        ConvertCase{"unsigned 16 to signed big-endian",
                    2,
                    1,
                    false,
                    {0x34, 0x92},
                    SampleForm{.isSigned = true, .bigEndian = true, .mono = false, .keep16 = true},
                    {0x12, 0x34}},
        ConvertCase{"swap leaves 8-bit alone",
                    1,
                    1,
                    true,
                    {0x12, 0x34},
                    SampleForm{.isSigned = true, .bigEndian = true, .mono = false, .keep16 = true},
                    {0x12, 0x34}},
        ConvertCase{"mix signed 16", 2, 2, true, w16({100, -50, -3, 0, 32767, 32767, -32768, -32768}),
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = true},
                    w16({25, -1, 32767, -32768})},
        ConvertCase{"mix unsigned 8",
                    1,
                    2,
                    false,
                    {0xFF, 0x00, 0x80, 0x81},
                    SampleForm{.isSigned = false, .bigEndian = false, .mono = true, .keep16 = true},
                    {0x7F, 0x80}},
        ConvertCase{"mix unsigned 8 written signed",
                    1,
                    2,
                    false,
                    {0xFF, 0x00},
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = true},
                    {0xFF}},
        ConvertCase{"mix signed 8 truncates toward zero",
                    1,
                    2,
                    true,
                    {0xFF, 0x00, 0x80, 0x80},
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = true},
                    {0x00, 0x80}},
        ConvertCase{"mix unsigned 16 to signed", 2, 2, false, w16({-1, 0}),
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = true},
                    w16({-1})},
        ConvertCase{"mono untouched by mixing", 2, 1, true, w16({1, 2, 3}),
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = true},
                    w16({1, 2, 3})},
        ConvertCase{"stereo kept interleaved", 2, 2, true, w16({1, 2, 3, 4}),
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = false, .keep16 = true},
                    w16({1, 2, 3, 4})},
        ConvertCase{"reduce to 8 bits signed",
                    2,
                    1,
                    true,
                    {0x34, 0x12},
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = false, .keep16 = false},
                    {0x12}},
        ConvertCase{"reduce to 8 bits unsigned",
                    2,
                    1,
                    true,
                    {0x34, 0x12},
                    SampleForm{.isSigned = false, .bigEndian = false, .mono = false, .keep16 = false},
                    {0x92}},
        ConvertCase{"reduce stereo mixed",
                    2,
                    2,
                    true,
                    w16({0x1000, 0x3000}),
                    SampleForm{.isSigned = true, .bigEndian = false, .mono = true, .keep16 = false},
                    {0x20}}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "mix signed 16" becomes
        // "mix_signed_16". The cast to uint8_t matters because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
        return name;
    });

struct WriterCase {
    // A call through a function pointer gets no default arguments, so the loop passes the format
    // explicitly.
    SampleWriter (*writer)(File*, SampleFormat);
    // Describes the wavesample, not necessarily the buffer: the Pcm24 rows say 2 here while their
    // input holds three bytes per sample.
    uint8_t bytesPerSample;
    uint8_t channels;
    bool isSigned;
    std::vector<uint8_t> input;
    std::vector<uint8_t> written;
    SampleFormat format = SampleFormat::Pcm16;
};

// Copies the floats in the host's byte order, for the input and the expected output alike.
std::vector<uint8_t> f32(const std::vector<float>& values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Calls the writers without a decoder, so the buffer handed to take is exactly the row's input.
TEST(SampleWriters, WriteTheConvertedBytesAtTheFilePosition) {
    constexpr SampleFormat kPcm24 = SampleFormat::Pcm24, kPcm32 = SampleFormat::Pcm32;
    // With Pcm16 the input's sign comes from isSigned, so a signed 0 written unsigned becomes
    // 0x8000, stored as 00 80. The Pcm32 row shows the same flip in the top byte. The float row
    // averages 0.5 and -0.25 to 0.125.
    const std::vector<WriterCase> cases = {
        {putSignedLittleAll, 1, 1, false, {0x80, 0x00}, {0x00, 0x80}},
        {putSignedLittleAll, 2, 2, true, w16({1, 2}), w16({1, 2})},
        {putSignedLittleAll, 1, 2, true, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {putUnsignedLittleAll, 2, 1, true, {0x00, 0x00}, {0x00, 0x80}},
        {putUnsignedLittleAll, 1, 1, false, {0x42}, {0x42}},
        {putSignedBigAll, 2, 1, true, {0x34, 0x12}, {0x12, 0x34}},
        {putSignedBigAll, 2, 1, false, {0x34, 0x92}, {0x12, 0x34}},
        {putSignedLittleMix, 2, 2, true, w16({100, -50}), w16({25})},
        {putUnsignedLittleMix, 1, 2, false, {0xFF, 0x00}, {0x7F}},
        {putUnsignedLittleMix, 2, 2, true, w16({0, 0}), {0x00, 0x80}},
        // The wider formats are signed little-endian whatever the wavesample's own sign.
        {putSignedLittleAll, 2, 1, false, {0x01, 0x02, 0x83}, {0x01, 0x02, 0x83}, kPcm24},
        {putSignedBigAll, 2, 1, true, {0x01, 0x02, 0x83}, {0x83, 0x02, 0x01}, kPcm24},
        {putSignedBigAll, 2, 1, true, {1, 2, 3, 4}, {4, 3, 2, 1}, kPcm32},
        {putUnsignedLittleAll, 2, 1, true, {0, 0, 0, 0}, {0, 0, 0, 0x80}, kPcm32},
        // Mixed toward zero, as the 16-bit mix: (-3 + 0) / 2 = -1.
        {putSignedLittleMix, 2, 2, true, {0xFD, 0xFF, 0xFF, 0, 0, 0}, {0xFF, 0xFF, 0xFF}, kPcm24},
        {putSignedLittleMix, 2, 2, true, f32({0.5f, -0.25f}), f32({0.125f}), SampleFormat::Float32},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const WriterCase& c = cases[i];
        TempDir dir;
        File out;
        ASSERT_TRUE(out.create(dir.file("out.bin")));
        // Stands in for a header already written. A writer that started at the beginning of the
        // file would overwrite these two bytes.
        out.write("HD", 2);
        Wavesample w{};
        w.bytesPerSample = c.bytesPerSample;
        w.channels = c.channels;
        w.isSigned = c.isSigned;
        std::vector<uint8_t> buffer = c.input;
        // The sample width follows the format, not just the wavesample: the mixed Pcm24 row has 6
        // / (3 * 2) = 1 frame.
        uint32_t frames = uint32_t(buffer.size() / (sinkSampleBytes(c.format, w) * c.channels));
        c.writer(&out, c.format).take(w, buffer.data(), frames);
        // Closed before reading back, so that bytes still buffered reach the file.
        out.close();
        std::vector<uint8_t> expected = {'H', 'D'};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        // The rows carry no label, so the index is what identifies a failing one.
        EXPECT_EQ(readFile(dir.file("out.bin")), expected) << "case " << i;
    }
}

// A full disk: the write fails, the writer still returns 1, the file records it and
// the export that used writeSampleData fails with "File Write Error".
TEST(SampleWriters, FailedWriteFailsTheExport) {
    File full;
    // On Linux this device opens normally but fails writes with "no space left". Where it can't be
    // opened the test is skipped, not failed.
    if (!full.create("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> pcm(256 * 1024, 0x11);  // larger than any stdio buffer
    Wavesample& w = makeWave(store, dir, pcm, {&std_Copy, 16, 1, 2, uint32_t(pcm.size() / 2)});
    SampleWriter sink = putSignedLittleAll(&full);
    // The name passed as the last argument is the one reported as the place of a write error.
    EXPECT_EQ(writeSampleData(full, w, sink, "wav_Write"), 0);
    EXPECT_TRUE(full.writeFailed());
    EXPECT_STREQ(lastErrorWhere, "wav_Write");
    EXPECT_STREQ(lastErrorText, "File Write Error");
}

TEST(SampleWriters, DecoderFailureFailsTheExportWithTheDecodersMessage) {
    TempDir dir;
    WaveStore store;
    Wavesample& w = makeWave(store, dir, {1, 2}, {&mulaw_Copy, 8, 1, 2, 2});
    // makeWave has to write the source first, so it is deleted afterwards. The wavesample then
    // points at a path that no longer exists.
    std::remove(w.sourcePath());
    File out;
    ASSERT_TRUE(out.create(dir.file("out.wav")));
    SampleWriter sink = putSignedLittleAll(&out);
    EXPECT_EQ(writeSampleData(out, w, sink, "wav_Write"), 0);
    // The decoder's own name and message survive: writeSampleData must not replace them with
    // "wav_Write" or a write error.
    EXPECT_STREQ(lastErrorWhere, "mu-law_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

TEST(SampleWriters, MultiPieceDecodeWritesTheWholeSample) {
    TempDir dir;
    WaveStore store;
    std::vector<uint8_t> stored(3 * 1024 * 1024 + 8);
    // i * 7 alone would repeat every 256 bytes; the second term shifts the pattern at each
    // 2048-byte step.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i * 7 + (i >> 11));
    // The length counts frames, and a 16-bit stereo frame takes 4 bytes, so this is 786434 frames.
    Wavesample& w = makeWave(store, dir, stored, {&std_Copy, 16, 2, 2, uint32_t(stored.size() / 4)});
    File out;
    ASSERT_TRUE(out.create(dir.file("out.raw")));
    SampleWriter sink = putSignedBigAll(&out);
    ASSERT_EQ(writeSampleData(out, w, sink, "aiff_Write"), 1);
    out.close();
    std::vector<uint8_t> expected = stored;
    // Signed input stays signed, so big-endian output differs from the source only by swapping the
    // two bytes of each sample.
    for (size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
    EXPECT_TRUE(readFile(dir.file("out.raw")) == expected);
}

}  // namespace
}  // namespace kavu::test
