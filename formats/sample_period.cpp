/*
 * Converts between sample rates and nanosecond periods, using one integer rounding both ways: the
 * reverse direction tries each rate in a narrow range and keeps those that round back to the given
 * period.
 */
#include "formats/sample_period.h"

#include <cmath>

namespace kavu {

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kMostCandidates = 4096;

// Adding half the divisor makes the integer division round to nearest; rate must not be 0.
uint64_t roundedPeriod(uint64_t rate) { return (kNanosPerSecond + rate / 2) / rate; }

int trailingZeros(uint64_t rate) {
    int zeros = 0;
    for (; rate && rate % 10 == 0; rate /= 10) ++zeros;
    return zeros;
}

uint32_t nearestRate(double exact) {
    return exact >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(std::lround(exact));
}

}  // namespace

uint32_t samplePeriodOf(uint32_t rate) { return rate ? static_cast<uint32_t>(roundedPeriod(rate)) : 0; }

uint32_t rateOfSamplePeriod(uint32_t period) {
    if (period == 0) return 0;
    const double exact = double(kNanosPerSecond) / period;
    // The rates whose rounded period is period lie in (10^9 / (period + 0.5), 10^9 / (period - 0.5)].
    const auto low = static_cast<uint64_t>(std::floor(double(kNanosPerSecond) / (period + 0.5)));
    const auto high = static_cast<uint64_t>(std::ceil(double(kNanosPerSecond) / (period - 0.5)));
    uint64_t best = 0;
    // Below about 1 us (rates of megahertz) thousands of rates share a period: no choice is better.
    if (high - low > kMostCandidates) return nearestRate(exact);
    // Starts at 1 because periods above 10^9 give a low of 0, which roundedPeriod would divide by.
    for (uint64_t rate = low < 1 ? 1 : low; rate <= high && rate <= UINT32_MAX; ++rate) {
        if (roundedPeriod(rate) != period) continue;
        const bool rounder = trailingZeros(rate) > trailingZeros(best);
        const bool nearer = trailingZeros(rate) == trailingZeros(best) &&
                            std::fabs(double(rate) - exact) < std::fabs(double(best) - exact);
        // Period 20833 fits both 48000 and 48001; 48000 wins with three trailing zeros against
        // none.
        if (best == 0 || rounder || nearer) best = rate;
    }
    // Period 600000000 lies between those of rates 1 and 2, so nothing matches and 1.67 rounds to
    // 2.
    return best ? static_cast<uint32_t>(best) : nearestRate(exact);
}

}  // namespace kavu
