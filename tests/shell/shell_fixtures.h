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

// A RIFF WAVE file of PCM samples (interleaved, 8-bit ones unsigned as the format
// stores them), with a forward loop and root key in a `smpl` chunk when loopEnd >= 0.
struct WavLayout {
    int channels = 1;
    int bits = 16;
    uint32_t rate = 22050;
    std::vector<int> samples;
    int loopStart = 0, loopEnd = -1;
    int rootKey = 60;
};
std::vector<uint8_t> wavBytes(const WavLayout& layout);
// An XM module: instrument "Strings" of three looped 8-bit samples split at notes 36
// and 60 of the module's keyboard, and instrument "Bass" of one sample.
std::vector<uint8_t> trackerModuleBytes();

// Frames of a square wave: `period` frames, the first half at +level, the rest at -level.
std::vector<int> squareWave(size_t frames, size_t period, int level);

}  // namespace kavu::test
