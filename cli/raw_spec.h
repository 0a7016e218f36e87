// --raw SPEC: kavu-convert's answer to the raw-data page for files no reader recognises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/wavestore.h"

namespace kavu {

struct RawSpec {
    enum class Encoding { Pcm8, Pcm16, MuLaw, ALaw };
    Encoding encoding = Encoding::Pcm8;
    bool isSigned = true;
    bool stereo = false;
    bool byteSwap = false;  // 16-bit data stored big-endian
    uint32_t rate = 22050;
    uint32_t offset = 0;
    std::optional<uint32_t> size;  // default: to the end of the file
};

// Parses "enc=16,signed=1,stereo=1,rate=44100,swap=0,offset=0,size=1000".
std::optional<RawSpec> parseRawSpec(const std::string& text, std::string* error);

// Applies the layout to the wavesample as confirming the raw-data page does.
void applyRawSpec(WaveStore& store, Wavesample& wave, const RawSpec& spec);

}  // namespace kavu
