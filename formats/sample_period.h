// Rates that travel as a sample period in nanoseconds (MIDI sample dumps, the WAV
// sampler chunk, SY-series waves). Writers round the period to nearest; readers take
// back the integer rate whose rounded period is the stored one, so that every rate
// whose period is its own comes back exactly.
#pragma once

#include <cstdint>

namespace kavu {

// The period of rate in nanoseconds, rounded to nearest; 0 for a rate of 0.
uint32_t samplePeriodOf(uint32_t rate);

// The rate a period was written from: of the integer rates whose rounded period is the
// stored one, the roundest (most trailing decimal zeros: common rates such as 48000 and
// 96000 share their period with neighbours), then the nearest to 10^9 / period. A
// period no integer rate rounds to gives the nearest rate. 0 for a period of 0.
uint32_t rateOfSamplePeriod(uint32_t period);

}  // namespace kavu
