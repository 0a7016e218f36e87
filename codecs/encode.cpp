// Decoded samples in a sink's format rewritten for a target (signedness, byte order,
// channels, width), and the sample writers that put them into an output file.
#include "codecs/encode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/file.h"

namespace kavu {

namespace {

// (left + right) / 2 of every frame, read in the buffer's own signedness and
// truncated toward zero, written in place from the start of the buffer.
void mixFramesToMono16(uint8_t* buffer, size_t frames, bool isSigned) {
    // Mixing in place works because frame k is read from bytes 4k to 4k+3 before its result goes
    // to 2k and 2k+1, which never reaches a later frame. The loop must therefore run forward.
    for (size_t k = 0; k < frames; ++k) {
        const uint8_t* frame = buffer + 4 * k;
        int32_t left = frame[0] | (frame[1] << 8);
        int32_t right = frame[2] | (frame[3] << 8);
        // The bytes were assembled as 0..65535, so signed data needs its sign back before the sum.
        // Stored FF FF and 01 00 are -1 and 1 and mix to 0; left unsigned they would give 32768,
        // which reads back as -32768.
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
    // Only the high byte, at the odd offset of a little-endian sample, holds the sign bit, so this
    // has to run before any byte swap.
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

// The order of steps matters: mixing needs the stored signedness, and the sign flip needs
// little-endian bytes. Returns bytes, not samples: 100 stereo 16-bit frames give 400 bytes, or 200
// when mixed to mono.
uint32_t convertOwnSamples(const Wavesample& wave, uint8_t* buffer, uint32_t frames, const SampleForm& form) {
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
            // From here on count is in samples, not frames; every wave with more than one channel
            // is taken as stereo.
            count = size_t(frames) * 2;
        }
    }
    // Toggling the top bit is its own inverse, so the same flip serves signed to unsigned and
    // back.
    if (isSigned != form.isSigned) {
        if (wide) {
            flipSign16(buffer, count);
        } else {
            flipSign8(buffer, count);
        }
    }
    // For 8-bit samples the sample count is already the byte count, and byte order and keep16 do
    // not apply.
    if (!wide) return uint32_t(count);
    if (form.bigEndian) swapBytePairs(buffer, count);
    if (form.keep16) return uint32_t(count * 2);
    keepHighBytes(buffer, count);
    return uint32_t(count);
}

// Signed integers of Width (3 or 4) bytes, little-endian.
template <size_t Width>
int64_t readWide(const uint8_t* p) {
    static_assert(Width == 3 || Width == 4);
    uint32_t v = 0;
    // The bytes are packed against the top of the word so that the sample's sign bit lands in bit
    // 31, and the right shift then extends it. For Width 3, bytes 00 00 80 become 0x80000000 and
    // then -8388608.
    for (size_t k = 0; k < Width; ++k) v |= uint32_t{p[k]} << (8 * (4 - Width + k));
    return static_cast<int32_t>(v) >> (8 * (4 - Width));
}

template <size_t Width>
void writeWide(uint8_t* p, int64_t value) {
    for (size_t k = 0; k < Width; ++k) p[k] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
}

template <size_t Width>
void mixFramesToMonoWide(uint8_t* buffer, size_t frames) {
    for (size_t k = 0; k < frames; ++k) {
        const uint8_t* frame = buffer + 2 * Width * k;
        // The 64-bit sum cannot overflow even for two full-scale 32-bit samples, and the mean lies
        // between its inputs, so it fits Width bytes again.
        writeWide<Width>(buffer + Width * k, (readWide<Width>(frame) + readWide<Width>(frame + Width)) / 2);
    }
}

void mixFramesToMonoFloat(uint8_t* buffer, size_t frames) {
    for (size_t k = 0; k < frames; ++k) {
        float left = 0, right = 0;
        // Both channels are copied out before the write, since frame 0's result overlaps its own
        // left sample. memcpy also avoids any demand on the buffer's alignment.
        std::memcpy(&left, buffer + 8 * k, 4);
        std::memcpy(&right, buffer + 8 * k + 4, 4);
        const float mixed = (left + right) * 0.5f;
        std::memcpy(buffer + 4 * k, &mixed, 4);
    }
}

// Samples of 24 and 32 bits and floats: signed and little-endian as the sink took them.
uint32_t convertWideSamples(const Wavesample& wave, SampleFormat format, uint8_t* buffer, uint32_t frames,
                            const SampleForm& form) {
    const uint32_t width = sinkSampleBytes(format, wave);
    const bool floats = format == SampleFormat::Float32;
    size_t count = frames;
    if (wave.channels > 1) {
        if (!form.mono) {
            count = size_t(frames) * 2;
        } else if (floats) {
            mixFramesToMonoFloat(buffer, frames);
        } else if (width == 3) {
            mixFramesToMonoWide<3>(buffer, frames);
        } else {
            mixFramesToMonoWide<4>(buffer, frames);
        }
    }
    // Floats have no offset form, so isSigned is ignored for them. The sign sits in the last byte
    // only until the reversal below.
    if (!form.isSigned && !floats)
        for (size_t i = 0; i < count; ++i) buffer[width * i + width - 1] ^= 0x80;
    if (form.bigEndian)
        for (size_t i = 0; i < count; ++i) std::reverse(buffer + width * i, buffer + width * (i + 1));
    return uint32_t(count * width);
}

}  // namespace

uint32_t convertSamples(const Wavesample& wave, uint8_t* buffer, uint32_t frames, const SampleForm& form,
                        SampleFormat format) {
    if (format == SampleFormat::Pcm16) return convertOwnSamples(wave, buffer, frames, form);
    return convertWideSamples(wave, format, buffer, frames, form);
}

// Tests run from best fit to fallback. A 20-bit wave gets Pcm24 if maxBits is 24 or 32, and Pcm16
// if it is 16; a float wave without holdsFloat counts as 32 bits and gets the widest integers
// allowed.
SampleFormat keptFormat(const Wavesample& wave, uint32_t maxBits, bool holdsFloat) {
    if (wave.isFloat && holdsFloat) return SampleFormat::Float32;
    const uint32_t bits = wave.isFloat ? 32 : wave.bits;
    if (bits <= 16 && !wave.isFloat) return SampleFormat::Pcm16;
    if (bits <= 24 && maxBits >= 24) return SampleFormat::Pcm24;
    if (maxBits >= 32) return SampleFormat::Pcm32;
    return maxBits >= 24 ? SampleFormat::Pcm24 : SampleFormat::Pcm16;
}

// The caller's piece is converted in place, so its contents are changed even when there is no file
// to write to.
void SampleWriter::take(const Wavesample& wave, uint8_t* frames, uint32_t count) {
    const uint32_t bytes = convertSamples(wave, frames, count, form_, format());
    // After a failed write the export is lost anyway; the flag stays set for the
    // writer, which then fails with "File Write Error".
    if (file_ && !file_->writeFailed()) file_->write(frames, bytes);
}

// An empty form means the SampleForm defaults: signed, little-endian, channels kept, 16-bit
// samples kept whole.
SampleWriter putSignedLittleAll(File* file, SampleFormat format) { return {file, format, {}}; }

SampleWriter putUnsignedLittleAll(File* file, SampleFormat format) {
    return {file, format, {.isSigned = false}};
}

SampleWriter putSignedBigAll(File* file, SampleFormat format) { return {file, format, {.bigEndian = true}}; }

// A wave with one channel passes through unmixed, because the conversions mix only when channels
// exceeds 1.
SampleWriter putSignedLittleMix(File* file, SampleFormat format) { return {file, format, {.mono = true}}; }

SampleWriter putUnsignedLittleMix(File* file, SampleFormat format) {
    return {file, format, {.isSigned = false, .mono = true}};
}

}  // namespace kavu
