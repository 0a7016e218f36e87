// IEEE float wave data (float_Copy): 32- or 64-bit floats, in the byte order of the
// wavesample's layout, full scale ±1.0, delivered as 16-bit signed PCM.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/rounding.h"

namespace kavu {

namespace {

struct FloatForm {
    unsigned storedBytes;  // 4 or 8
    bool bigEndian;
};

// Full scale is ±1.0; outside it the signal clips, and NaN becomes silence. Values
// round to the nearest sample, ties to even. Scaling by a power of two is exact, so
// floats need no widening to double.
template <typename T>
inline int16_t floatToPcm16(T x) {
    const auto rounded = static_cast<int32_t>(roundedToNearest(clippedToMagnitude(x * T(32768), T(32768))));
    return static_cast<int16_t>(rounded > 32767 ? 32767 : rounded);
}

template <typename Bits>
Bits byteSwapped(Bits v) {
    Bits swapped = 0;
    for (size_t i = 0; i < sizeof v; ++i) swapped |= Bits((v >> (8 * i)) & 0xFF) << (8 * (sizeof v - 1 - i));
    return swapped;
}

// Each stored float (T, stored as the unsigned Bits) becomes one 16-bit sample at the
// start of the same buffer. A chunk is copied out before its samples are written over
// the stored bytes (which are wider, so no unread sample is overwritten), and the
// loop over a chunk has no branch: the compiler vectorises it.
template <typename T, typename Bits>
void floatsToPcm16(uint8_t* buffer, size_t count, bool bigEndian) {
    static_assert(sizeof(T) == sizeof(Bits));
    constexpr size_t kChunk = 256;
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    Bits stored[kChunk] = {};
    int16_t pcm[kChunk];
    for (size_t done = 0; done < count; done += kChunk) {
        const size_t n = std::min(kChunk, count - done);
        std::memcpy(stored, buffer + done * sizeof(T), n * sizeof(T));
        if (swap)
            for (size_t i = 0; i < n; ++i) stored[i] = byteSwapped(stored[i]);
        // Whole chunks, the last one's unused end included: a loop of a fixed count
        // needs no scalar remainder, which the compiler's cheapest vectorisation wants.
        for (size_t i = 0; i < kChunk; ++i) pcm[i] = floatToPcm16(std::bit_cast<T>(stored[i]));
        uint8_t* out = buffer + done * 2;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, pcm, n * 2);
        } else {
            for (size_t i = 0; i < n; ++i) put16le(out + 2 * i, static_cast<uint16_t>(pcm[i]));
        }
    }
}

void storedFloatsToPcm16(uint8_t* buffer, size_t count, void* state) {
    const FloatForm& form = *static_cast<const FloatForm*>(state);
    if (form.storedBytes == 4) {
        floatsToPcm16<float, uint32_t>(buffer, count, form.bigEndian);
    } else {
        floatsToPcm16<double, uint64_t>(buffer, count, form.bigEndian);
    }
}

int floatCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    FloatForm form{wave.bits / 8u, wave.layout.byteOrder == ByteOrder::Big};
    if ((form.storedBytes != 4 && form.storedBytes != 8) || wave.channels == 0 || wave.channels > 2)
        return setError(float_Copy.name, "Unsupported compression type");
    StoredPcm pcm{float_Copy.name,
                  form.storedBytes,
                  2,
                  uint64_t(wave.length) * wave.channels,
                  storedFloatsToPcm16,
                  &form};
    return decodeStoredPcm(request, pcm);
}

uint64_t floatFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / (uint64_t(std::max(wave.bits / 8u, 1u)) * std::max<uint32_t>(wave.channels, 1));
}

}  // namespace

const Decoder float_Copy{"float_Copy", floatCopy, floatFramesHeld, Encoding::Float};

}  // namespace kavu
