// IEEE float wave data (float_Copy): 32- or 64-bit floats, in the byte order of the
// wavesample's layout, full scale ±1.0, delivered as floats (the sink's format takes them on).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/errors.h"

namespace kavu {

namespace {

struct FloatForm {
    unsigned storedBytes;  // 4 or 8
    bool bigEndian;
};

// Big-endian floats are swapped in place into the little-endian form the sink's
// conversion reads; little-endian ones already are it.
template <size_t Width>
void swapFloats(uint8_t* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) std::reverse(buffer + i * Width, buffer + (i + 1) * Width);
}

void storedFloatsToLittle(uint8_t* buffer, size_t count, void* state) {
    const FloatForm& form = *static_cast<const FloatForm*>(state);
    if (!form.bigEndian) return;
    if (form.storedBytes == 4) {
        swapFloats<4>(buffer, count);
    } else {
        swapFloats<8>(buffer, count);
    }
}

int floatCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    FloatForm form{wave.bits / 8u, wave.layout.byteOrder == ByteOrder::Big};
    if ((form.storedBytes != 4 && form.storedBytes != 8) || wave.channels == 0 || wave.channels > 2)
        return setError(float_Copy.name, "Unsupported compression type");
    StoredPcm pcm{float_Copy.name,
                  form.storedBytes,
                  form.storedBytes,
                  uint64_t(wave.length) * wave.channels,
                  storedFloatsToLittle,
                  &form,
                  form.storedBytes == 4 ? DecodedForm::Float32 : DecodedForm::Float64};
    return decodeStoredPcm(request, pcm);
}

uint64_t floatFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / (uint64_t(std::max(wave.bits / 8u, 1u)) * std::max<uint32_t>(wave.channels, 1));
}

}  // namespace

const Decoder float_Copy{"float_Copy", floatCopy, floatFramesHeld, Encoding::Float};

}  // namespace kavu
