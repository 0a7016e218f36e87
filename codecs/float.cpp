// IEEE float wave data (float_Copy): 32- or 64-bit floats, little-endian unless codecParam
// says big-endian, full scale ±1.0, delivered as 16-bit signed PCM.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"

namespace kavu {

namespace {

struct FloatForm {
    unsigned storedBytes;  // 4 or 8
    bool bigEndian;
};

// 32- or 64-bit IEEE float sample i of a stored piece.
double storedFloat(const uint8_t* stored, size_t i, const FloatForm& form) {
    if (form.storedBytes == 4) {
        const uint8_t* p = stored + i * 4;
        uint32_t bits = form.bigEndian ? u32be(p) : u32le(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const uint8_t* p = stored + i * 8;
    uint64_t bits = form.bigEndian ? (uint64_t(u32be(p)) << 32) | u32be(p + 4)
                                   : u32le(p) | (uint64_t(u32le(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Full scale is ±1.0; outside it the signal clips, and NaN becomes silence.
int16_t floatToPcm16(double x) {
    if (std::isnan(x)) return 0;
    double scaled = x * 32768.0;
    if (scaled <= -32768.0) return -32768;
    if (scaled >= 32767.0) return 32767;
    return static_cast<int16_t>(std::lrint(scaled));
}

// Each stored float becomes one 16-bit sample at the start of the same buffer; the
// stored form is wider, so no sample is overwritten before it is read.
void floatsToPcm16(uint8_t* buffer, size_t count, void* state) {
    const FloatForm& form = *static_cast<const FloatForm*>(state);
    for (size_t i = 0; i < count; ++i)
        put16le(buffer + i * 2, static_cast<uint16_t>(floatToPcm16(storedFloat(buffer, i, form))));
}

int floatCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    FloatForm form{wave.bits / 8u, wave.codecParam == kFloatBigEndian};
    if ((form.storedBytes != 4 && form.storedBytes != 8) || wave.channels == 0 || wave.channels > 2)
        return setError(float_Copy.name, "Unsupported compression type");
    StoredPcm pcm{
        float_Copy.name, form.storedBytes, 2, uint64_t(wave.length) * wave.channels, floatsToPcm16, &form};
    return decodeStoredPcm(request, pcm);
}

uint64_t floatFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / (uint64_t(std::max(wave.bits / 8u, 1u)) * std::max<uint32_t>(wave.channels, 1));
}

}  // namespace

const Decoder float_Copy{"float_Copy", floatCopy, floatFramesHeld};

}  // namespace kavu
