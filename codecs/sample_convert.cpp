// The conversion of decoded samples into the format a sink declared.
#include "codecs/sample_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/bytes.h"
#include "core/rounding.h"

namespace kavu {

namespace {

// Any odd constant would do: what matters is that every converter starts from it.
constexpr uint32_t kDitherSeed = 0x2545F491u;

constexpr double kScale16 = 32768.0;
constexpr double kScale24 = 8388608.0;
constexpr double kScale32 = 2147483648.0;
constexpr double kDitherStep = 1.0 / 65536.0;  // one dither unit, in 16-bit steps

// A float scaled to full scale at scale, clipped to the integers the width holds and
// rounded to the nearest (ties to even). Worked in double: the widest scale needs more
// than a float's precision to round.
int32_t roundedSample(double scaled, double scale) {
    const double rounded = roundedToNearest(clippedToMagnitude(scaled, scale));
    return static_cast<int32_t>(std::min(rounded, scale - 1.0));
}

void put24le(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

}  // namespace

uint32_t decodedSampleBytes(DecodedForm form, const Wavesample& wave) {
    switch (form) {
        case DecodedForm::Own:
            return sinkSampleBytes(SampleFormat::Pcm16, wave);
        case DecodedForm::Int32:
        case DecodedForm::Float32:
            return 4;
        case DecodedForm::Float64:
            return 8;
    }
    return 1;
}

SampleConverter::SampleConverter(const Wavesample& wave, DecodedForm from, SampleFormat to)
    : from_(from),
      to_(to),
      isSigned_(wave.isSigned != 0),
      ownBytes_(sinkSampleBytes(SampleFormat::Pcm16, wave)),
      fromBytes_(decodedSampleBytes(from, wave)),
      toBytes_(sinkSampleBytes(to, wave)),
      noise_(kDitherSeed) {}

int32_t SampleConverter::dither() {
    // xorshift32: the two halves of each value are the two uniform draws.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    return static_cast<int32_t>(noise_ & 0xFFFF) - static_cast<int32_t>(noise_ >> 16);
}

// Integers of every width in one scale: the most significant bit at bit 31, signed.
int32_t SampleConverter::readInteger(const uint8_t* in) const {
    uint32_t v = 0;
    if (from_ == DecodedForm::Int32) {
        v = u32le(in);
    } else if (ownBytes_ == 2) {
        v = uint32_t{u16le(in)} << 16;
    } else {
        v = uint32_t{in[0]} << 24;
    }
    if (!isSigned_) v ^= 0x80000000u;
    return static_cast<int32_t>(v);
}

double SampleConverter::readFloat(const uint8_t* in) const {
    if (from_ == DecodedForm::Float32) return std::bit_cast<float>(u32le(in));
    return std::bit_cast<double>(uint64_t{u32le(in)} | uint64_t{u32le(in + 4)} << 32);
}

// A 16-bit value in the sink's own form: isSigned's sign, one byte when the wavesample's
// own samples have one.
void SampleConverter::writePcm16(int32_t value, uint8_t* out) const {
    auto v = static_cast<uint16_t>(value);
    if (!isSigned_) v ^= 0x8000;
    if (ownBytes_ == 2) {
        put16le(out, v);
    } else {
        out[0] = static_cast<uint8_t>(v >> 8);
    }
}

void SampleConverter::writeInteger(int32_t value, uint8_t* out) {
    const int64_t v = value;
    switch (to_) {
        case SampleFormat::Pcm16:
            writePcm16(
                static_cast<int32_t>(std::clamp<int64_t>((v + dither() + 0x8000) >> 16, -32768, 32767)), out);
            return;
        case SampleFormat::Pcm24:
            put24le(out, static_cast<uint32_t>(std::clamp<int64_t>((v + 0x80) >> 8, -0x800000, 0x7FFFFF)));
            return;
        case SampleFormat::Pcm32:
            put32le(out, static_cast<uint32_t>(value));
            return;
        case SampleFormat::Float32:
            put32le(out, std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(value) / kScale32)));
            return;
    }
}

void SampleConverter::writeFloat(double value, uint8_t* out) {
    switch (to_) {
        case SampleFormat::Pcm16:
            writePcm16(roundedSample(value * kScale16 + dither() * kDitherStep, kScale16), out);
            return;
        case SampleFormat::Pcm24:
            put24le(out, static_cast<uint32_t>(roundedSample(value * kScale24, kScale24)));
            return;
        case SampleFormat::Pcm32:
            put32le(out, static_cast<uint32_t>(roundedSample(value * kScale32, kScale32)));
            return;
        case SampleFormat::Float32:
            put32le(out, std::bit_cast<uint32_t>(static_cast<float>(value)));
            return;
    }
}

void SampleConverter::convert(const uint8_t* in, uint8_t* out, size_t count) {
    if (passesThrough() || (from_ == DecodedForm::Float32 && to_ == SampleFormat::Float32)) {
        // Every bit kept, NaN payloads too.
        std::memcpy(out, in, count * toBytes_);
        return;
    }
    const bool floats = from_ == DecodedForm::Float32 || from_ == DecodedForm::Float64;
    for (size_t i = 0; i < count; ++i, in += fromBytes_, out += toBytes_) {
        if (floats) {
            writeFloat(readFloat(in), out);
        } else {
            writeInteger(readInteger(in), out);
        }
    }
}

}  // namespace kavu
