// PCM in the wavesample's own form -> the form a target file needs; the sample writers.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// The form a target wants its samples in.
struct SampleForm {
    bool isSigned = true;    // signed samples, else unsigned (offset binary)
    bool bigEndian = false;  // 16-bit samples high byte first
    bool mono = false;       // stereo frames mixed to one channel
    bool keep16 = true;      // 16-bit samples stay 16-bit, else only their high bytes
};

// Rewrites buffer from the wavesample's own form to form, in place; returns the byte
// count of the converted data.
uint32_t convertSamples(const Wavesample& wave, uint8_t* buffer, uint32_t frames, const SampleForm& form);

// Sample writers: sinks whose sinkArg is the output File. A failed write sets the
// file's writeFailed flag; the export writer then fails with "File Write Error".
int putSignedLittleAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames);
int putUnsignedLittleAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames);
int putSignedBigAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames);
int putSignedLittleMix(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames);
int putUnsignedLittleMix(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames);

}  // namespace kavu
