// The formats' loop-end conventions and the rates that travel as sample periods.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/loop_conventions.h"
#include "formats/sample_period.h"

namespace kavu {
namespace {

TEST(LoopConventions, EveryFormatHasItsRowWithASource) {
    for (size_t i = 0; i < std::size(kLoopConventions); ++i) {
        const LoopConvention& c = kLoopConventions[i];
        EXPECT_EQ(static_cast<size_t>(c.format), i);
        EXPECT_GT(std::strlen(c.name), 0u);
        EXPECT_GT(std::strlen(c.source), 10u) << c.name;
    }
    // The ones peers and format documents settle.
    EXPECT_EQ(loopConvention(LoopFormat::WavSmpl).end, LoopEnd::Inclusive);
    EXPECT_EQ(loopConvention(LoopFormat::Sds).end, LoopEnd::Inclusive);
    for (LoopFormat f : {LoopFormat::Aiff, LoopFormat::Svx, LoopFormat::Mod, LoopFormat::S3m, LoopFormat::Xm,
                         LoopFormat::GusPatch, LoopFormat::SoundFont})
        EXPECT_EQ(loopConvention(f).end, LoopEnd::Exclusive) << loopConvention(f).name;
}

TEST(LoopConventions, StoredEndsConvertBothWays) {
    struct Case {
        LoopFormat format;
        uint64_t stored;
        uint32_t loopEnd;
    };
    const Case cases[] = {
        {LoopFormat::Aiff, 4000, 3999},
        {LoopFormat::WavSmpl, 3999, 3999},
        {LoopFormat::SoundFont, 1, 0},
        {LoopFormat::Sds, 0, 0},
        {LoopFormat::Xm, 0x100000000ull, 0xFFFFFFFFu},  // an XM start + length past 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loopEndFromFile(c.format, c.stored), c.loopEnd) << loopConvention(c.format).name;
        if (c.stored <= 0xFFFFFFFFu) {
            EXPECT_EQ(loopEndToFile(c.format, c.loopEnd), c.stored) << loopConvention(c.format).name;
        }
    }
    // An empty loop at the start has no frame before it; the largest end stays.
    EXPECT_EQ(loopEndFromFile(LoopFormat::Mod, 0), 0u);
    EXPECT_EQ(loopEndToFile(LoopFormat::Mod, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(SamplePeriod, CommonRatesComeBackExactly) {
    for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 192000u}) {
        EXPECT_EQ(rateOfSamplePeriod(samplePeriodOf(rate)), rate) << rate;
    }
    // 44100 Hz: 22675.7 ns, written 22676; truncating it used to give 44101 Hz.
    EXPECT_EQ(samplePeriodOf(44100), 22676u);
    EXPECT_EQ(samplePeriodOf(0), 0u);
    EXPECT_EQ(rateOfSamplePeriod(0), 0u);
}

TEST(SamplePeriod, EveryRateWithAPeriodOfItsOwnComesBack) {
    // Below 31623 Hz every rate rounds to a period no other rate shares.
    for (uint32_t rate = 1; rate <= 31622; ++rate) {
        ASSERT_EQ(rateOfSamplePeriod(samplePeriodOf(rate)), rate) << rate;
    }
    // Above, a rate comes back whenever its period is its own.
    for (uint32_t rate = 31623; rate <= 200000; ++rate) {
        const uint32_t period = samplePeriodOf(rate);
        if (samplePeriodOf(rate - 1) != period && samplePeriodOf(rate + 1) != period) {
            ASSERT_EQ(rateOfSamplePeriod(period), rate) << rate;
        }
    }
}

TEST(SamplePeriod, ShortPeriodsGiveTheNearestRateAtOnce) {
    // Periods of a few nanoseconds are shared by millions of rates: no search over them.
    EXPECT_EQ(rateOfSamplePeriod(1), 1000000000u);
    EXPECT_EQ(rateOfSamplePeriod(3), 333333333u);
    EXPECT_EQ(rateOfSamplePeriod(0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace kavu
