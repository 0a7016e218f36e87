// The layout of headerless sample data as the user describes it: the raw-data
// ("Advanced") page of a wavesample, the generic reader and kavu-convert's --raw.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

enum class RawEncoding : uint8_t {
    Keep,   // no data type chosen: decoder, bits and bytesPerSample stay
    Pcm8,   // 8-bit linear
    Pcm16,  // 16-bit linear, little-endian unless byteSwap
    MuLaw,  // G.711 mu-law bytes
    ALaw,   // G.711 A-law bytes
};

// Data size that means "from dataOffset to the end of the file".
constexpr uint32_t kRawToEnd = 0xFFFFFFFFu;

struct RawLayout {
    RawEncoding encoding = RawEncoding::Keep;
    bool byteSwap = false;  // with Pcm16: the data is big-endian
    bool isSigned = true;
    bool stereo = false;
    uint32_t rate = 22050;
    uint32_t dataOffset = 0;
    uint32_t dataSize = kRawToEnd;  // bytes; cut so that offset + size stays in the file
};

// What the page shows for a wavesample: the data type from its description (Keep for
// data other than interleaved linear PCM, mu-law and A-law), and the data size its length covers.
RawLayout rawLayoutOf(const Wavesample& wave);

// The page's confirm step: writes decoder, bits, bytesPerSample, isSigned, channels,
// rate and dataOffset, cuts the size at the end of the file (store.fileSize) and sets
// length = size * 8 / (bits * channels), then settles the wavesample (loop points
// inside the new length).
void applyRawLayout(const WaveStore& store, Wavesample& wave, const RawLayout& layout);

}  // namespace kavu
