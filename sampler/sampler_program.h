// What the sampler plays: an instrument or a wavesample of a store, prepared once on
// the caller's thread (sample data decoded to 16-bit PCM, loop points, pitch and
// envelope worked out), so that the audio thread only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

// One stage of a wave's own volume envelope: ramp to target (0 to 255, in steps of
// 1/16 octave of amplitude) at step levels per frame of the 44.1 kHz envelope clock.
struct EnvelopeStage {
    float target = 0;
    float step = 0;
};
constexpr int kEnvelopeStages = 6;
// Stages before the hold point; the release starts at the stage after them.
constexpr int kEnvelopeHoldStage = 3;

struct SamplerWave {
    std::vector<int16_t> pcm;  // frames × channels, interleaved, then one silent guard frame
    uint32_t frames = 0;
    uint8_t channels = 1;
    double rate = 0;
    double rootKey = 60;   // with the fine tune in it
    double scaleKey = 60;  // keys scale around this one
    double keyScale = 1;   // semitones per key (1 for most; 0 plays every key alike)
    bool loop = false;
    bool bidirectional = false;
    bool releaseInSample = false;  // the loop is left at release and the sample plays out
    double loopStart = 0;          // first frame of the loop, with its fraction
    double loopEnd = 0;            // where the loop wraps: one past its last frame, with fraction
    float gain = 1;                // the wave's volume and its instrument's
    uint8_t pan = 64;              // 0 left, 64 centre, 127 right
    bool hasEnvelope = false;
    bool holdsAtSustain = false;  // the envelope waits after its first stages until release
    std::array<EnvelopeStage, kEnvelopeStages> envelope{};
};

struct SamplerProgram {
    std::vector<SamplerWave> waves;
    std::array<int16_t, 128> waveOfKey{};  // index into waves, -1 for a key without one
};

// Prepares the instrument or wavesample key of store; nullptr with *error set when the
// item is neither, holds no playable wave or its data cannot be decoded.
std::shared_ptr<const SamplerProgram> prepareSamplerProgram(WaveStore& store, ItemKey key,
                                                            std::string* error);

// The envelope a wavesample's stored stages give, or false when it has none.
bool samplerEnvelope(const Wavesample& wave, std::array<EnvelopeStage, kEnvelopeStages>* stages);

}  // namespace kavu
