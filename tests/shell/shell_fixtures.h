// Stores built in code for the shell's tests: what a reader would leave after the
// completion pass, without needing any reader.
#pragma once

#include <vector>

#include "core/wavestore.h"

namespace kavu::test {

struct SplitSpec {
    ItemKey wave;
    int low, high;
};

// A wavesample of 16-bit mono data, length frames at rate Hz.
Wavesample& addWave(WaveStore& store, uint32_t id, const char* name, uint32_t length = 22050,
                    uint32_t rate = 22050);
// An instrument whose key map and splits cover the given ranges; it owns their waves
// (the last instrument that uses a wave owns it) and counts them.
Instrument& addInstrument(WaveStore& store, uint32_t id, const char* name,
                          const std::vector<SplitSpec>& splits);

// "Test Bank": waves 1 "Piano C", 2 "Piano G", 3 "Strings", 4 "Loose" (no owner);
// instrument 1 "Piano" with splits Piano C, Piano G, Piano C; instrument 2
// "Strings" with Strings. With oneInstrument only Piano and its waves plus Loose.
void makeBank(WaveStore& store, bool oneInstrument = false);

constexpr ItemKey kPianoC = 0x80000001u, kPianoG = 0x80000002u, kStringsWave = 0x80000003u,
                  kLooseWave = 0x80000004u, kPiano = 0x40000001u, kStrings = 0x40000002u;

}  // namespace kavu::test
