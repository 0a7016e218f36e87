// Plain PCM decoders: little-endian (std_Copy), big-endian (mms_Copy) and delta-coded
// (delta_Copy) samples of 1 to 32 bits, delivered at their width.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"

namespace kavu {

namespace {

// Bytes that hold one stored sample of the given width. Widths outside 1..32 come
// only from a damaged record; they are held to a container the code can address.
uint32_t storedSampleBytes(uint8_t bits) { return std::clamp((bits + 7u) / 8u, 1u, 4u); }

// Samples of 3 or 4 bytes become 32-bit little-endian words with the most significant
// stored bit at bit 31, so that every bit reaches the sink. Worked from the last sample
// back: the words are wider than 3-byte samples, and each lands on bytes already read.
template <uint32_t Width, bool BigEndian>
void leftJustified(uint8_t* buffer, size_t count) {
    for (size_t i = count; i-- > 0;) {
        const uint8_t* stored = buffer + i * Width;
        uint32_t word = 0;
        for (uint32_t k = 0; k < Width; ++k)
            word |= uint32_t{stored[BigEndian ? k : Width - 1 - k]} << (24 - 8 * k);
        put32le(buffer + 4 * i, word);
    }
}

// Big-endian 16-bit samples become little-endian ones.
void swapWords(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) std::swap(buffer[2 * i], buffer[2 * i + 1]);
}

void passThrough(uint8_t*, size_t, void*) {}

using Convert = void (*)(uint8_t*, size_t, void*);

template <void (*Fn)(uint8_t*, size_t)>
void stateless(uint8_t* buffer, size_t count, void*) {
    Fn(buffer, count);
}

template <bool BigEndian>
Convert plainConvert(uint32_t width) {
    switch (width) {
        case 2:
            return BigEndian ? stateless<swapWords> : passThrough;
        case 3:
            return stateless<leftJustified<3, BigEndian>>;
        case 4:
            return stateless<leftJustified<4, BigEndian>>;
        default:
            return passThrough;
    }
}

// Samples of one or two bytes are decoded in the wavesample's own form, wider ones as
// 32-bit words.
template <bool BigEndian>
int decodePlain(const DecodeRequest& request, const char* name) {
    const Wavesample& wave = request.wave;
    const uint32_t width = storedSampleBytes(wave.bits);
    const bool wide = width > 2;
    StoredPcm pcm{name,
                  width,
                  wide ? 4u : width,
                  uint64_t(wave.length) * std::max<uint32_t>(wave.channels, 1),
                  plainConvert<BigEndian>(width),
                  nullptr,
                  wide ? DecodedForm::Int32 : DecodedForm::Own};
    return decodeStoredPcm(request, pcm);
}

int stdCopy(const DecodeRequest& request) { return decodePlain<false>(request, std_Copy.name); }

int mmsCopy(const DecodeRequest& request) { return decodePlain<true>(request, mms_Copy.name); }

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
