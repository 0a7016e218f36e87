// --raw SPEC: kavu-convert's answer to the raw-data page for files no reader recognises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codecs/rawlayout.h"
#include "core/wavestore.h"

namespace kavu {

// The settings the user gave; the others keep what the page shows.
struct RawSpec {
    std::optional<RawEncoding> encoding;
    std::optional<bool> isSigned, stereo, byteSwap;
    std::optional<uint32_t> rate, offset, size;

    RawLayout over(RawLayout layout) const;
};

// Parses "enc=16,signed=1,stereo=1,rate=44100,swap=0,offset=0,size=1000".
std::optional<RawSpec> parseRawSpec(const std::string& text, std::string* error);

// A host's answer to the raw-data page from the settings the user gave: applies them
// to the wavesample; false without settings.
bool answerRawDataPage(const std::optional<RawSpec>& raw, WaveStore& store, uint32_t waveKey);

}  // namespace kavu
