// What the sampler plays: an instrument or a wavesample of a store, prepared once on
// the caller's thread (sample data decoded to 16-bit PCM, every zone's loop points,
// pitch, level, pan and envelope worked out), so that the audio thread only reads it.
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

// The decoded data of one wavesample, shared by the zones that play it.
using SamplerPcm = std::vector<int16_t>;  // frames × channels, interleaved, then one silent guard frame

// One zone as it sounds: its wavesample's data with the zone's values where it sets them.
struct SamplerWave {
    std::shared_ptr<const SamplerPcm> pcm;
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
    float pan = 64;                // 0 left, 64 centre, 127 right
    bool hasEnvelope = false;
    bool holdsAtSustain = false;  // the envelope waits after its first stages until release
    std::array<EnvelopeStage, kEnvelopeStages> envelope{};
};

// The keys and velocities a wave sounds on.
struct SamplerZone {
    uint8_t lowKey = 0, highKey = 127;
    uint8_t lowVel = 0, highVel = 127;
    int16_t wave = 0;  // index into waves
};

struct SamplerProgram {
    std::vector<SamplerWave> waves;
    std::vector<SamplerZone> zones;
    // What a key plays when no zone covers it and the velocity: patches whose players
    // take the sample nearest in pitch name it here; -1 plays nothing.
    std::array<int16_t, 128> fallbackOfKey{};

    // Calls play with the index of each wave key sounds at velocity: every zone that
    // covers both, else the key's fallback. Allocates nothing.
    template <typename Play>
    int forEachWave(int key, int velocity, Play&& play) const {
        int played = 0;
        for (const SamplerZone& z : zones) {
            if (key < z.lowKey || key > z.highKey || velocity < z.lowVel || velocity > z.highVel) continue;
            play(static_cast<size_t>(z.wave));
            ++played;
        }
        const int fallback = fallbackOfKey[static_cast<size_t>(key & 127)];
        if (played == 0 && fallback >= 0) {
            play(static_cast<size_t>(fallback));
            ++played;
        }
        return played;
    }
};

// Prepares the instrument or wavesample key of store; nullptr with *error set when the
// item is neither, holds no playable wave or its data cannot be decoded.
std::shared_ptr<const SamplerProgram> prepareSamplerProgram(WaveStore& store, ItemKey key,
                                                            std::string* error);

// The envelope a wavesample's stored stages give, or false when it has none.
bool samplerEnvelope(const Wavesample& wave, std::array<EnvelopeStage, kEnvelopeStages>* stages);

}  // namespace kavu
