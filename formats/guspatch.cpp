#include "formats/guspatch.h"

#include <cstdint>
#include <cstdlib>

#include "core/wavestore.h"

namespace kavu {

namespace {

// Frequencies above keyFrequency's highest key all map to it.
constexpr int kHighestComparableKey = kHighestFrequencyKey;

// The 32-bit product both directions form: voices × level steps × the time scale.
int32_t envelopeProduct(uint32_t voices, int from, int to) {
    const uint32_t steps = static_cast<uint32_t>(std::abs(to - from) + 1);
    return static_cast<int32_t>(voices * steps * gf1::kEnvelopeTimeScale);
}

}  // namespace

int32_t envelopeTime(int rate, int from, int to, int voices) {
    const uint32_t increment = rate & 63;
    const int range = (rate >> 6) & 3;
    if (increment == 0) return 0xFFFFFF;  // a stage that never ends
    const int32_t divisor = static_cast<int32_t>(increment << (3 * (3 - range)));
    return envelopeProduct(static_cast<uint32_t>(voices), from, to) / divisor;
}

int envelopeRate(int32_t time, int from, int to) {
    if (time == 0) return 0x3F;
    int32_t increment = static_cast<int32_t>(int64_t{envelopeProduct(gf1::kPatchVoices, from, to)} / time);
    int range = 3;
    while (increment > 63) {
        if (range == 0) return 0x3F;
        increment >>= 3;
        --range;
    }
    return ((range << 6) | (increment & 0xFF)) & 0xFF;
}

uint8_t frequencyKey(uint32_t frequency) {
    if (frequency == 0) return 255;
    int64_t below = keyFrequency(0, 0);
    for (int key = 0; key < kHighestComparableKey; ++key) {
        int64_t above = keyFrequency(key + 1, 0);
        if (frequency <= (below + above) / 2 + 1) return static_cast<uint8_t>(key);
        below = above;
    }
    return kHighestComparableKey;
}

int8_t frequencyFineTune(uint32_t frequency, uint8_t key) {
    // Past the highest comparable key the frequencies leave 32 bits; 255 is "no frequency".
    if (frequency == 0 || key >= kHighestComparableKey) return 0;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    // The nearest key lies within half a semitone: -64..64 covers it.
    for (int fine = -64; fine <= 64; ++fine) {
        const int64_t distance = std::llabs(int64_t{keyFrequency(key, fine)} - frequency);
        if (distance < bestDistance) {
            best = fine;
            bestDistance = distance;
        }
    }
    return static_cast<int8_t>(best);
}

}  // namespace kavu
