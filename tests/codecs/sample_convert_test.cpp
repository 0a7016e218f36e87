// The conversion of decoded samples into a sink's format: every decoded form into every
// format, the rounding and clipping edges, and the dither of what becomes 16-bit.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/sample_convert.h"

namespace kavu {
namespace {

std::vector<uint8_t> le32(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return out;
}

std::vector<uint8_t> le24(const std::vector<int32_t>& values) {
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return out;
}

std::vector<uint8_t> floats(const std::vector<float>& values) {
    std::vector<uint32_t> bits;
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        bits.push_back(u);
    }
    return le32(bits);
}

std::vector<uint8_t> doubles(const std::vector<double>& values) {
    std::vector<uint32_t> halves;
    for (double v : values) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        halves.push_back(static_cast<uint32_t>(u));
        halves.push_back(static_cast<uint32_t>(u >> 32));
    }
    return le32(halves);
}

Wavesample waveOf(uint8_t bytesPerSample, bool isSigned) {
    Wavesample w{};
    w.channels = 1;
    w.bytesPerSample = bytesPerSample;
    w.isSigned = isSigned ? 1 : 0;
    return w;
}

std::vector<uint8_t> converted(const Wavesample& w, DecodedForm from, SampleFormat to,
                               const std::vector<uint8_t>& in) {
    SampleConverter c(w, from, to);
    const size_t count = in.size() / c.fromBytes();
    std::vector<uint8_t> out(count * c.toBytes(), 0xEE);
    c.convert(in.data(), out.data(), count);
    return out;
}

struct ConvertCase {
    const char* what;
    DecodedForm from;
    uint8_t bytesPerSample;  // the wavesample's own form
    bool isSigned;
    SampleFormat to;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.what; }

class SinkFormatTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(SinkFormatTable, GivesTheSinksFormat) {
    const ConvertCase& c = GetParam();
    EXPECT_EQ(converted(waveOf(c.bytesPerSample, c.isSigned), c.from, c.to, c.in), c.out);
}

using F = DecodedForm;
using S = SampleFormat;
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
constexpr double kTie24 = 1.0 / 8388608;

INSTANTIATE_TEST_SUITE_P(
    SampleConvert, SinkFormatTable,
    ::testing::Values(
        // The wavesample's own 8- and 16-bit form reaches a 16-bit sink as it is.
        ConvertCase{"own 8 unsigned to 16 as stored",
                    F::Own,
                    1,
                    false,
                    S::Pcm16,
                    {0x00, 0x80, 0xFF},
                    {0x00, 0x80, 0xFF}},
        ConvertCase{"own 16 to 16 as stored",
                    F::Own,
                    2,
                    true,
                    S::Pcm16,
                    {0x00, 0x80, 0xFF, 0x7F},
                    {0x00, 0x80, 0xFF, 0x7F}},
        // Wider sinks take them widened and signed.
        ConvertCase{"own 8 unsigned to 24",
                    F::Own,
                    1,
                    false,
                    S::Pcm24,
                    {0x00, 0x80, 0xFF},
                    le24({-0x800000, 0, 0x7F0000})},
        ConvertCase{
            "own 8 signed to 32", F::Own, 1, true, S::Pcm32, {0x7F, 0x80}, le32({0x7F000000, 0x80000000})},
        ConvertCase{
            "own 8 signed to float", F::Own, 1, true, S::Float32, {0x80, 0x40}, floats({-1.0f, 0.5f})},
        ConvertCase{"own 16 signed to 24",
                    F::Own,
                    2,
                    true,
                    S::Pcm24,
                    {0xFF, 0x7F, 0x00, 0x80},
                    le24({0x7FFF00, -0x800000})},
        ConvertCase{"own 16 unsigned to 32",
                    F::Own,
                    2,
                    false,
                    S::Pcm32,
                    {0x00, 0x00, 0xFF, 0xFF},
                    le32({0x80000000, 0x7FFF0000})},
        ConvertCase{
            "own 16 to float", F::Own, 2, true, S::Float32, {0x00, 0x80, 0x00, 0x40}, floats({-1.0f, 0.5f})},
        // Wider integers: every bit reaches a sink that holds it.
        ConvertCase{"24-bit source to 24 keeps every bit", F::Int32, 2, true, S::Pcm24,
                    le32({0x12345600, 0x80000000, 0x7FFFFF00}), le24({0x123456, -0x800000, 0x7FFFFF})},
        ConvertCase{"32 to 32 keeps every bit", F::Int32, 2, true, S::Pcm32, le32({0x12345678, 0x80000001}),
                    le32({0x12345678, 0x80000001})},
        // Narrowed to 24 bits they round to the nearest (halves up), clipped at the top.
        ConvertCase{
            "32 to 24 rounds", F::Int32, 2, true, S::Pcm24,
            le32({0x0000007F, 0x00000080, 0xFFFFFF80, 0xFFFFFF7F, 0x7FFFFF7F, 0x7FFFFF80, 0x80000000}),
            le24({0, 1, 0, -1, 0x7FFFFF, 0x7FFFFF, -0x800000})},
        ConvertCase{"unsigned 24-bit source made signed", F::Int32, 2, false, S::Pcm24,
                    le32({0x00000000, 0x80000000, 0xFFFFFF00}), le24({-0x800000, 0, 0x7FFFFF})},
        ConvertCase{"32 to float", F::Int32, 2, true, S::Float32, le32({0x40000000, 0x80000000, 0x7FFFFFFF}),
                    floats({0.5f, -1.0f, 1.0f})},
        // Floats: a float sink keeps every bit (a NaN's payload, values past full scale).
        ConvertCase{"float to float keeps every bit", F::Float32, 2, true, S::Float32,
                    le32({0x7FC12345, 0x40000000, 0x80000001}), le32({0x7FC12345, 0x40000000, 0x80000001})},
        ConvertCase{"double to float rounds to the nearest float", F::Float64, 2, true, S::Float32,
                    doubles({0.1, -2.5, 1.0 + 1e-9}), floats({0.1f, -2.5f, 1.0f})},
        // Integers: full scale ±1.0 clips to the ends, NaN is silence, halves go to even.
        ConvertCase{"float to 24 at the edges", F::Float32, 2, true, S::Pcm24,
                    floats({1.0f, -1.0f, 2.0f, -3.0f, kNan, kInf, -kInf, 0.5f, -0.0f}),
                    le24({0x7FFFFF, -0x800000, 0x7FFFFF, -0x800000, 0, 0x7FFFFF, -0x800000, 0x400000, 0})},
        ConvertCase{"double to 24 rounds halves to even", F::Float64, 2, true, S::Pcm24,
                    doubles({2.5 * kTie24, 3.5 * kTie24, -2.5 * kTie24, 8388606.5 * kTie24,
                             8388607.5 * kTie24, 1e30}),
                    le24({2, 4, -2, 8388606, 0x7FFFFF, 0x7FFFFF})},
        ConvertCase{"float to 32 at the edges", F::Float32, 2, true, S::Pcm32,
                    floats({1.0f, -1.0f, 0.5f, kNan, -kNan}),
                    le32({0x7FFFFFFF, 0x80000000, 0x40000000, 0, 0})},
        ConvertCase{"double to 32 keeps what a float cannot", F::Float64, 2, true, S::Pcm32,
                    doubles({(0x12345679 - 0.5) / 2147483648.0}), le32({0x12345678})}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
        return name;
    });

// 16-bit sinks of wider sources: each value lands on one of the neighbours of its exact
// value (or on it), with triangular dither: an exact value stays in three of four cases and
// moves one step either way in one of eight, a value half-way lands on either neighbour
// alike. A plain rounding would never move an exact value; a plain rectangular dither would
// never move it either.
std::map<int, int> outcomes16(DecodedForm from, const std::vector<uint8_t>& one, size_t count) {
    std::vector<uint8_t> in;
    for (size_t i = 0; i < count; ++i) in.insert(in.end(), one.begin(), one.end());
    const std::vector<uint8_t> out = converted(waveOf(2, true), from, SampleFormat::Pcm16, in);
    std::map<int, int> seen;
    for (size_t i = 0; i < count; ++i) ++seen[static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8)];
    return seen;
}

TEST(SampleConvertDither, Reducing24BitsTo16IsTriangular) {
    constexpr size_t kCount = 64000;
    std::map<int, int> exact = outcomes16(DecodedForm::Int32, le32({0x12340000}), kCount);
    ASSERT_EQ(exact.size(), 3u);
    EXPECT_NEAR(exact[0x1234], kCount * 0.75, kCount * 0.02);
    EXPECT_NEAR(exact[0x1233], kCount * 0.125, kCount * 0.02);
    EXPECT_NEAR(exact[0x1235], kCount * 0.125, kCount * 0.02);

    std::map<int, int> half = outcomes16(DecodedForm::Int32, le32({0x12348000}), kCount);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_NEAR(half[0x1234], kCount * 0.5, kCount * 0.02);
    EXPECT_NEAR(half[0x1235], kCount * 0.5, kCount * 0.02);

    // Floats the same way: 0.25 of a step above 100 lands on 100 more often than on 101.
    std::map<int, int> quarter = outcomes16(DecodedForm::Float32, floats({100.25f / 32768}), kCount);
    ASSERT_LE(quarter.size(), 3u);
    EXPECT_NEAR(quarter[100], kCount * (1 - 0.5 * 0.75 * 0.75 - 0.5 * 0.25 * 0.25), kCount * 0.02);
    EXPECT_NEAR(quarter[101], kCount * 0.5 * 0.75 * 0.75, kCount * 0.02);
}

TEST(SampleConvertDither, StaysInsideTheRangeAndSilencesNan) {
    constexpr size_t kCount = 4000;
    for (const auto& [form, value, low, high] :
         std::vector<std::tuple<DecodedForm, std::vector<uint8_t>, int, int>>{
             {DecodedForm::Int32, le32({0x7FFFFFFF}), 32766, 32767},
             {DecodedForm::Int32, le32({0x80000000}), -32768, -32767},
             {DecodedForm::Float32, floats({1.0f}), 32766, 32767},
             {DecodedForm::Float32, floats({-1.0f}), -32768, -32767},
             {DecodedForm::Float32, floats({4.0f}), 32767, 32767},
             {DecodedForm::Float64, doubles({-4.0}), -32768, -32768},
             {DecodedForm::Float32, floats({kNan}), 0, 0},
         }) {
        const std::map<int, int> seen = outcomes16(form, value, kCount);
        EXPECT_GE(seen.begin()->first, low);
        EXPECT_LE(seen.rbegin()->first, high);
    }
}

TEST(SampleConvertDither, EveryConverterGivesTheSameSamples) {
    std::vector<uint8_t> in;
    for (uint32_t i = 0; i < 5000; ++i) {
        const std::vector<uint8_t> one = le32({i * 2654435761u});
        in.insert(in.end(), one.begin(), one.end());
    }
    const Wavesample w = waveOf(2, true);
    const std::vector<uint8_t> first = converted(w, DecodedForm::Int32, SampleFormat::Pcm16, in);
    EXPECT_EQ(converted(w, DecodedForm::Int32, SampleFormat::Pcm16, in), first);
    // and differ from keeping the top 16 bits (the truncation this replaced)
    size_t truncated = 0;
    for (size_t i = 0; i < first.size() / 2; ++i)
        truncated += first[2 * i] == in[4 * i + 2] && first[2 * i + 1] == in[4 * i + 3];
    EXPECT_LT(truncated, first.size() / 2 * 3 / 4);
}

// A 16-bit sink of an 8-bit or an unsigned wavesample gets the wavesample's own form: one
// byte a sample, and offset binary that stays offset binary.
TEST(SampleConvertDither, SixteenBitSinksKeepTheWavesamplesOwnForm) {
    std::vector<uint8_t> in;
    for (int i = 0; i < 1000; ++i) {
        const std::vector<uint8_t> one = le32({0x40800000});
        in.insert(in.end(), one.begin(), one.end());
    }
    for (uint8_t b : converted(waveOf(1, true), DecodedForm::Int32, SampleFormat::Pcm16, in))
        EXPECT_EQ(b, 0x40);
    const std::vector<uint8_t> offset =
        converted(waveOf(2, false), DecodedForm::Int32, SampleFormat::Pcm16, in);
    for (size_t i = 0; i < offset.size(); i += 2) {
        const int v = offset[i] | offset[i + 1] << 8;
        EXPECT_GE(v, 0x4080 - 1);
        EXPECT_LE(v, 0x4080 + 1);
    }
}

}  // namespace
}  // namespace kavu
