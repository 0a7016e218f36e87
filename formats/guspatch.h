// Sizes of the GF1 1.10 patch headers, shared by the patch reader and the patch writer.
#pragma once

#include <cstddef>

namespace kavu::gf1 {

constexpr size_t kPatchHeaderSize = 129;
constexpr size_t kInstrumentHeaderSize = 63;
constexpr size_t kLayerHeaderSize = 47;
constexpr size_t kWaveHeaderSize = 96;

}  // namespace kavu::gf1
