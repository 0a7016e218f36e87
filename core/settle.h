// The rules every wavesample keeps once a reader or an edit has set its fields.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// What framesHeld says when nothing limits the length.
constexpr uint64_t kFramesUnlimited = UINT64_MAX;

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
