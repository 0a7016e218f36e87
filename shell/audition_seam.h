// The shell's calls into auditioning (MIDI thru and synth upload).
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// Opens the MIDI input and the synthesizer chosen in the settings; 0 with the
// error texts set on failure.
int auditionOpen(WaveStore& store, int32_t inDevice, int32_t outDevice);
// Uploads the item to the synthesizer when auditioning is on; 1 on success or
// when nothing is to be done.
int auditionLoad(WaveStore& store, ItemKey key);
void auditionClose();

}  // namespace kavu
