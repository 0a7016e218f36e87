// Decoded PCM in the wavesample's own form rewritten for a target (signedness, byte
// order, channels, width), and the sample writers that put it into an output file.
#include "codecs/encode.h"

#include <cstddef>

#include "platform/file.h"

namespace kavu {

namespace {

// (left + right) / 2 of every frame, read in the buffer's own signedness and
// truncated toward zero, written in place from the start of the buffer.
void mixFramesToMono16(uint8_t* buffer, size_t frames, bool isSigned) {
    for (size_t k = 0; k < frames; ++k) {
        const uint8_t* frame = buffer + 4 * k;
        int32_t left = frame[0] | (frame[1] << 8);
        int32_t right = frame[2] | (frame[3] << 8);
        if (isSigned) {
            left = int16_t(left);
            right = int16_t(right);
        }
        uint16_t mixed = uint16_t((left + right) / 2);
        buffer[2 * k] = uint8_t(mixed);
        buffer[2 * k + 1] = uint8_t(mixed >> 8);
    }
}

void mixFramesToMono8(uint8_t* buffer, size_t frames, bool isSigned) {
    for (size_t k = 0; k < frames; ++k) {
        int32_t left = buffer[2 * k];
        int32_t right = buffer[2 * k + 1];
        if (isSigned) {  // two's complement bytes
            left = left >= 128 ? left - 256 : left;
            right = right >= 128 ? right - 256 : right;
        }
        buffer[k] = uint8_t((left + right) / 2);
    }
}

void flipSign16(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[2 * i + 1] ^= 0x80;  // + 0x8000 modulo 65536
}

void flipSign8(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[i] ^= 0x80;  // + 0x80 modulo 256
}

void swapBytePairs(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t low = buffer[2 * i];
        buffer[2 * i] = buffer[2 * i + 1];
        buffer[2 * i + 1] = low;
    }
}

// Each 16-bit sample becomes its most significant byte.
void keepHighBytes(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[i] = buffer[2 * i + 1];
}

int writeConverted(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames,
                   const SampleForm& form) {
    auto* file = static_cast<File*>(sinkArg);
    uint32_t bytes = convertSamples(wave, buffer, frames, form);
    // After a failed write the export is lost anyway; the flag stays set for the
    // writer, which then fails with "File Write Error".
    if (file && !file->writeFailed()) file->write(buffer, bytes);
    return 1;
}

}  // namespace

uint32_t convertSamples(const Wavesample& wave, uint8_t* buffer, uint32_t frames, const SampleForm& form) {
    const bool wide = wave.bytesPerSample == 2;
    const bool isSigned = wave.isSigned != 0;
    size_t count = frames;
    if (wave.channels > 1) {
        if (form.mono) {
            if (wide) {
                mixFramesToMono16(buffer, frames, isSigned);
            } else {
                mixFramesToMono8(buffer, frames, isSigned);
            }
        } else {
            count = size_t(frames) * 2;
        }
    }
    if (isSigned != form.isSigned) {
        if (wide) {
            flipSign16(buffer, count);
        } else {
            flipSign8(buffer, count);
        }
    }
    if (!wide) return uint32_t(count);
    if (form.bigEndian) swapBytePairs(buffer, count);
    if (form.keep16) return uint32_t(count * 2);
    keepHighBytes(buffer, count);
    return uint32_t(count);
}

int putSignedLittleAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    return writeConverted(sinkArg, wave, buffer, frames, {});
}

int putUnsignedLittleAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    return writeConverted(sinkArg, wave, buffer, frames, {.isSigned = false});
}

int putSignedBigAll(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    return writeConverted(sinkArg, wave, buffer, frames, {.bigEndian = true});
}

int putSignedLittleMix(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    return writeConverted(sinkArg, wave, buffer, frames, {.mono = true});
}

int putUnsignedLittleMix(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    return writeConverted(sinkArg, wave, buffer, frames, {.isSigned = false, .mono = true});
}

}  // namespace kavu
