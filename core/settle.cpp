#include "core/settle.h"

namespace kavu {

namespace {

// A loop point in 1/256 frames, so that the fractions take part in the order.
uint64_t finePoint(uint32_t whole, uint8_t fraction) { return (uint64_t{whole} << 8) | fraction; }

void switchLoopOff(Wavesample& w) {
    w.loopFlags &= static_cast<uint8_t>(~kLoopModes);
    w.loopStart = 0;
    w.loopStartFrac = 0;
    w.loopEnd = w.length ? w.length - 1 : 0;
    w.loopEndFrac = 0;
}

}  // namespace

void settleWavesample(Wavesample& w, uint64_t framesHeld) {
    if (framesHeld < w.length) w.length = static_cast<uint32_t>(framesHeld);
    const uint32_t last = w.length ? w.length - 1 : 0;
    if (w.length == 0 || w.loopStart > last ||
        finePoint(w.loopStart, w.loopStartFrac) > finePoint(w.loopEnd, w.loopEndFrac)) {
        switchLoopOff(w);
        return;
    }
    // A loop that ran past the data ends with it.
    if (w.loopEnd > last) {
        w.loopEnd = last;
        w.loopEndFrac = 0;
    }
    if (finePoint(w.loopStart, w.loopStartFrac) > finePoint(w.loopEnd, w.loopEndFrac)) switchLoopOff(w);
}

}  // namespace kavu
