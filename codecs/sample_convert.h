// Decoded samples in the form a decoder makes -> the sample format a sink declared: the one
// place where sound changes its width on the way out of a decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// What a decoder writes into a piece: samples little-endian, channels interleaved.
enum class DecodedForm : uint8_t {
    Own,      // 8- or 16-bit samples as a Pcm16 sink takes them (bytesPerSample, isSigned)
    Int32,    // wider integers, most significant bit at bit 31, signed as isSigned says
    Float32,  // IEEE single
    Float64,  // IEEE double
};

// Bytes of one sample of the form (Own: as the wavesample's own form has it).
uint32_t decodedSampleBytes(DecodedForm form, const Wavesample& wave);

// Converts samples of one decoded form into one sink format. Narrowing rounds to the
// nearest value; a float that runs past full scale clips, and NaN becomes 0. Reducing a
// wider source to 16 bits adds triangular dither of ±1 step of the result, from a small
// generator that starts from the same seed in every converter: the same decode gives the
// same samples every time. Own data reach a Pcm16 sink as they are.
class SampleConverter {
public:
    SampleConverter(const Wavesample& wave, DecodedForm from, SampleFormat to);

    // The decoded bytes are already the sink's: no conversion is needed.
    bool passesThrough() const { return from_ == DecodedForm::Own && to_ == SampleFormat::Pcm16; }
    uint32_t fromBytes() const { return fromBytes_; }
    uint32_t toBytes() const { return toBytes_; }

    // count samples at in (fromBytes() each) into out (toBytes() each); the buffers do
    // not overlap.
    void convert(const uint8_t* in, uint8_t* out, size_t count);

private:
    int32_t readInteger(const uint8_t* in) const;
    double readFloat(const uint8_t* in) const;
    void writeInteger(int32_t value, uint8_t* out);
    void writeFloat(double value, uint8_t* out);
    void writePcm16(int32_t value, uint8_t* out) const;
    // Triangular dither in 1/65536 steps of a 16-bit sample: the difference of two
    // uniform values, in (-65536, 65536).
    int32_t dither();

    DecodedForm from_;
    SampleFormat to_;
    bool isSigned_;
    uint32_t ownBytes_;  // 1 or 2: the wavesample's own sample width
    uint32_t fromBytes_;
    uint32_t toBytes_;
    uint32_t noise_;  // the dither generator's state
};

}  // namespace kavu
