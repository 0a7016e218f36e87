// What the IMA and Microsoft ADPCM decoders share.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

constexpr const char* kAdpcmReadError = "File read error";

// The import cuts ADPCM lengths to an upper bound that holds for any block layout: every
// code yields one frame, and every block header (headerBytes a channel: 4 for IMA, 7 for
// Microsoft) at most two more.
uint64_t adpcmFramesBound(const Wavesample& wave, uint64_t fileSize, uint32_t headerBytes);

}  // namespace kavu
