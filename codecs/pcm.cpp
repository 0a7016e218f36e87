// Plain PCM decoders: little-endian (std_Copy), big-endian (mms_Copy) and delta-coded
// (delta_Copy) samples of 1 to 32 bits, delivered as 8- or 16-bit PCM.
#include <algorithm>
#include <cstdint>

#include "codecs/decoders.h"
#include "codecs/pieces.h"

namespace kavu {

namespace {

// Bytes that hold one stored sample of the given width. Widths outside 1..32 come
// only from a damaged record; they are held to a container the code can address.
uint32_t storedSampleBytes(uint8_t bits) { return std::clamp((bits + 7u) / 8u, 1u, 4u); }

// 24- and 32-bit little-endian samples keep their two most significant bytes.
template <uint32_t Width>
void keepTopTwoBytesLittle(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t low = buffer[i * Width + Width - 2];
        uint8_t high = buffer[i * Width + Width - 1];
        buffer[2 * i] = low;
        buffer[2 * i + 1] = high;
    }
}

// Big-endian samples of 2 to 4 bytes: the first two bytes become a little-endian word.
template <uint32_t Width>
void keepTopTwoBytesBig(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t high = buffer[i * Width];
        uint8_t low = buffer[i * Width + 1];
        buffer[2 * i] = low;
        buffer[2 * i + 1] = high;
    }
}

void passThrough(uint8_t*, size_t, void*) {}

using Convert = void (*)(uint8_t*, size_t, void*);

template <void (*Fn)(uint8_t*, size_t)>
void stateless(uint8_t* buffer, size_t count, void*) {
    Fn(buffer, count);
}

Convert littleEndianConvert(uint32_t width) {
    switch (width) {
        case 3:
            return stateless<keepTopTwoBytesLittle<3>>;
        case 4:
            return stateless<keepTopTwoBytesLittle<4>>;
        default:
            return passThrough;
    }
}

Convert bigEndianConvert(uint32_t width) {
    switch (width) {
        case 2:
            return stateless<keepTopTwoBytesBig<2>>;
        case 3:
            return stateless<keepTopTwoBytesBig<3>>;
        case 4:
            return stateless<keepTopTwoBytesBig<4>>;
        default:
            return passThrough;
    }
}

int decodePlain(const DecodeRequest& request, const char* name, Convert convert) {
    const Wavesample& wave = request.wave;
    uint32_t width = storedSampleBytes(wave.bits);
    StoredPcm pcm{
        name,    width,  width > 1 ? 2u : 1u, uint64_t(wave.length) * std::max<uint32_t>(wave.channels, 1),
        convert, nullptr};
    return decodeStoredPcm(request, pcm);
}

int stdCopy(const DecodeRequest& request) {
    return decodePlain(request, std_Copy.name, littleEndianConvert(storedSampleBytes(request.wave.bits)));
}

int mmsCopy(const DecodeRequest& request) {
    return decodePlain(request, mms_Copy.name, bigEndianConvert(storedSampleBytes(request.wave.bits)));
}

// Running sums with wrap-around; the previous value carries over between pieces.
void integrateBytes(uint8_t* buffer, size_t count, void* state) {
    auto& previous = *static_cast<uint32_t*>(state);
    for (size_t i = 0; i < count; ++i) {
        previous = (previous + buffer[i]) & 0xFF;
        buffer[i] = uint8_t(previous);
    }
}

void integrateWords(uint8_t* buffer, size_t count, void* state) {
    auto& previous = *static_cast<uint32_t*>(state);
    for (size_t i = 0; i < count; ++i) {
        previous = (previous + (buffer[2 * i] | (buffer[2 * i + 1] << 8))) & 0xFFFF;
        buffer[2 * i] = uint8_t(previous);
        buffer[2 * i + 1] = uint8_t(previous >> 8);
    }
}

int deltaCopy(const DecodeRequest& request) {
    const Wavesample& wave = request.wave;
    bool wide = wave.bits > 8;
    uint32_t previous = 0;
    // Delta data is one channel: the stored stream holds length samples whatever
    // channels says; a record that claims more channels gets zeros for the rest.
    StoredPcm pcm{
        delta_Copy.name, wide ? 2u : 1u, wide ? 2u : 1u, wave.length, wide ? integrateWords : integrateBytes,
        &previous};
    return decodeStoredPcm(request, pcm);
}

uint64_t bytesFromOffset(const Wavesample& wave, uint64_t fileSize) {
    return fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
}

uint64_t plainFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return bytesFromOffset(wave, fileSize) /
           (uint64_t(storedSampleBytes(wave.bits)) * std::max<uint32_t>(wave.channels, 1));
}

uint64_t deltaFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return bytesFromOffset(wave, fileSize) / (wave.bits > 8 ? 2 : 1);
}

}  // namespace

const Decoder std_Copy{"std_Copy", stdCopy, plainFramesHeld, Encoding::Pcm};
const Decoder mms_Copy{"mms_Copy", mmsCopy, plainFramesHeld, Encoding::Pcm, ByteOrder::Big};
const Decoder delta_Copy{"delta_Copy", deltaCopy, deltaFramesHeld, Encoding::Delta};

}  // namespace kavu
