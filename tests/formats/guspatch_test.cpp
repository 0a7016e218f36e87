// GF1 patch arithmetic shared by the reader and the writer: envelope times and ramp rates,
// key frequencies, and each direction undoing the other within what the format can hold.
#include "formats/guspatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/wavestore.h"

namespace kavu {
namespace {

TEST(GusPatchArithmetic, FrequencyKeyPicksTheNearestKeyWithTiesGoingDown) {
    const struct {
        uint32_t frequency;
        int key;
    } cases[] = {
        {0, 255},     {1, 0},          {8419, 0},       {8420, 1},       {261626, 60},       {261600, 60},
        {440000, 69}, {12543853, 127}, {12915540, 127}, {12915541, 128}, {0xFFFFFFFFu, 216},
    };
    for (const auto& c : cases) EXPECT_EQ(frequencyKey(c.frequency), c.key) << c.frequency;
}

TEST(GusPatchArithmetic, EnvelopeTimeWrapsAsThirtyTwoBitArithmetic) {
    const struct {
        int rate, from, to, voices;
        int32_t time;
    } cases[] = {
        {0x3F, 0, 10, 14, 16017},     {0x3F, 10, 0, 14, 16017},      {0x00, 0, 10, 14, 16777215},
        {0xC0, 0, 10, 14, 16777215},  {0xFF, 0, 255, 14, -13660029}, {0x41, 0, 0, 14, 14 * 3355000 / 64},
        {0x81, 0, 0, 1, 3355000 / 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(envelopeTime(c.rate, c.from, c.to, c.voices), c.time) << c.rate << " " << c.to;
}

TEST(GusPatchArithmetic, EnvelopeRateExamplesAndTheWrapAround) {
    EXPECT_EQ(envelopeRate(16017, 0, 10), 0x3F);
    EXPECT_EQ(envelopeRate(-13660029, 0, 255), 0xFF);
    EXPECT_EQ(envelopeRate(0, 0, 255), 0x3F);
    // Too short even for the finest range: the fastest ramp.
    EXPECT_EQ(envelopeRate(1, 0, 10), 0x3F);
}

// envelopeRate undoes envelopeTime at the 14 voices the writer declares. A small increment of a
// fine range is the same speed as eight times it one range up; the writer picks that coarser
// byte, which gives back the same time. An increment of 0 (a stage that never ends) has no time.
int coarsestEquivalent(int rate) {
    int increment = rate & 63, range = rate >> 6;
    while (range < 3 && increment * 8 <= 63) {
        increment *= 8;
        ++range;
    }
    return (range << 6) | increment;
}

TEST(GusPatchArithmetic, EnvelopeRateInvertsEnvelopeTimeForEveryRampByte) {
    const int levels[][2] = {{0, 10}, {0, 255}, {255, 0}, {246, 8}, {8, 8}, {100, 101}};
    for (int rate = 0; rate < 256; ++rate) {
        if ((rate & 63) == 0) continue;
        for (const auto& l : levels) {
            const int32_t time = envelopeTime(rate, l[0], l[1], 14);
            const int back = envelopeRate(time, l[0], l[1]);
            EXPECT_EQ(back, coarsestEquivalent(rate)) << rate << " " << l[0] << "->" << l[1];
            EXPECT_EQ(envelopeTime(back, l[0], l[1], 14), time) << rate;
        }
    }
}

// Any time the writer meets comes back from the reader as at least itself and less than one
// increment step more: the rate byte holds a 6-bit increment, so a time is kept to within
// 1/increment of itself (the writer takes the coarser range when it can, keeping 8 or more).
TEST(GusPatchArithmetic, AnyTimeSurvivesWriterThenReaderWithinOneIncrementStep) {
    const int levels[][2] = {{0, 0}, {0, 10}, {20, 0}, {8, 52}};
    for (const auto& l : levels) {
        const int64_t product =
            int64_t{gf1::kPatchVoices} * (std::abs(l[1] - l[0]) + 1) * gf1::kEnvelopeTimeScale;
        ASSERT_LT(product, int64_t{1} << 31) << "levels chosen below the 32-bit wrap";
        // From the fastest ramp the finest range can hold to the slowest the coarsest can.
        const int64_t shortest = product / (63 * 512) + 1;
        for (int64_t time = shortest; time <= product; time += time / 7 + 1) {
            const int rate = envelopeRate(static_cast<int32_t>(time), l[0], l[1]);
            const int increment = rate & 63;
            ASSERT_NE(increment, 0) << time;
            if ((rate >> 6) < 3) {
                EXPECT_GE(increment, 8) << time;
            }
            const int64_t back = envelopeTime(rate, l[0], l[1], gf1::kPatchVoices);
            EXPECT_GE(back, time) << time << " levels " << l[0] << "->" << l[1];
            EXPECT_LT(back, time + time / increment + 1) << time << " levels " << l[0] << "->" << l[1];
        }
    }
}

// Every key comes back as itself, and a fine tune as the nearest key. The reader splits two
// keys at the mean of their frequencies, 64.9 fine steps (of 128 a semitone) above the lower
// key; whole thousandths of a hertz and the reader's one-unit allowance move that split by up
// to a step at the lowest keys, so the tunes tried stay two steps clear of it.
TEST(GusPatchArithmetic, KeyFrequencyAndFrequencyKeyAreInverseOverTheKeyboard) {
    const struct {
        int fine, keyOffset;
    } tunes[] = {{0, 0}, {-128, -1}, {-67, -1}, {-62, 0}, {-1, 0}, {1, 0}, {62, 0}, {67, 1}, {127, 1}};
    for (int key = 1; key < 128; ++key)
        for (const auto& t : tunes)
            EXPECT_EQ(frequencyKey(static_cast<uint32_t>(keyFrequency(key, t.fine))), key + t.keyOffset)
                << key << " fine " << t.fine;
    EXPECT_EQ(frequencyKey(static_cast<uint32_t>(keyFrequency(0, 0))), 0);
}

// Root keys run to 255, but past key 216 the frequency leaves 32 bits: every higher pitch
// is held at key 216's, which maps back to 216.
TEST(GusPatchArithmetic, KeysPastTheHighestFrequencyAreHeldThere) {
    const int32_t top = keyFrequency(kHighestFrequencyKey, 0);
    EXPECT_EQ(top, 2143027200);
    EXPECT_LT(keyFrequency(kHighestFrequencyKey, -1), top);
    for (int key = kHighestFrequencyKey; key <= 255; ++key)
        for (int fine : {-128, 0, 1, 127}) {
            if (key == kHighestFrequencyKey && fine < 0) continue;
            EXPECT_EQ(keyFrequency(key, fine), top) << key << " fine " << fine;
        }
    EXPECT_EQ(frequencyKey(static_cast<uint32_t>(keyFrequency(255, 127))), kHighestFrequencyKey);
}

}  // namespace
}  // namespace kavu
