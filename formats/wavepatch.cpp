/*
 * Converts between stored WavePatch fields and plain values; both bias functions use the same rate
 * term, so it cancels when a bias is read at its own rate.
 */
#include "formats/wavepatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavu::wfs {

namespace {

constexpr double kBiasPerOctave = 2048.0;
constexpr double kReferenceRate = 44100.0;

double octavesBelowReference(uint32_t rate) {
    return rate == 0 ? 0.0 : std::log2(kReferenceRate / static_cast<double>(rate));
}

}  // namespace

bool isFileType(const uint8_t* field) {
    // The extra byte compares the terminating zero, so "Bank2" fails.
    for (const char* type : {kTypeBank, kTypeDrumKit, kTypeProgram})
        if (std::memcmp(field, type, std::strlen(type) + 1) == 0) return true;
    return false;
}

uint32_t packPosition(uint32_t frame, uint8_t fraction) {
    // Uncapped, a larger frame would shift into the top byte.
    if (frame > kPositionFrameMask) return (kPositionFrameMask << 4) | 0xF;
    return (frame << 4) | (fraction >> 4);
}

int16_t frequencyBias(uint32_t rate, int rootKey) {
    const double bias = kBiasPerOctave * octavesBelowReference(rate) + rootKey * kBiasPerOctave / 12.0;
    // Clamped first, as an out-of-range cast is undefined.
    return static_cast<int16_t>(std::clamp(std::trunc(bias), -32768.0, 32767.0));
}

uint8_t rootKeyOfBias(int16_t bias, uint32_t rate) {
    const double key = 12.0 * (bias / kBiasPerOctave - octavesBelowReference(rate));
    // One bias step is 12/2048 of a semitone: the most the writer's truncation takes off.
    const double step = 12.0 / kBiasPerOctave;
    // Key 61 at 44100 Hz is stored as 10410, giving 60.996; the added step makes 61.002, which
    // floors to 61.
    return static_cast<uint8_t>(std::clamp(std::floor(key + step * (1.0 + 1e-6)), 0.0, 127.0));
}

}  // namespace kavu::wfs
