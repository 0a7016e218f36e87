// The rules every wavesample keeps once a reader or an edit has set its fields.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// What framesHeld says when nothing limits the length.
constexpr uint64_t kFramesUnlimited = UINT64_MAX;

// The length a reader gives a wavesample whose file does not say how long its data is
// (written to a pipe): all the source holds, and no word about frames missing.
constexpr uint32_t kLengthToEnd = UINT32_MAX;

// The rates a wavesample may have; a rate outside is a damaged field. Below 1 Hz nothing
// sounds, and no format's recorders or players run faster than 1 MHz.
constexpr uint32_t kLowestRate = 1;
constexpr uint32_t kHighestRate = 1000000;
constexpr bool rateInRange(uint32_t rate) { return rate >= kLowestRate && rate <= kHighestRate; }

// The loop bits that say the sample loops and how.
constexpr uint8_t kLoopModes = kLoopEnabled | kLoopBidi | kLoopReverse;

// Settles a wavesample: the length is cut to framesHeld (the frames its source holds,
// measured by the caller); the loop points are held inside [0, length - 1] (loopEnd is
// the last frame of the loop); a loop whose start lies after its end, or after the last
// frame, or in a sample without frames, is switched off and spans the whole sample.
// After it loopStart <= loopEnd < length holds (both 0 without frames), which writers
// rely on.
void settleWavesample(Wavesample& wave, uint64_t framesHeld = kFramesUnlimited);

}  // namespace kavu
