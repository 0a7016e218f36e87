// One sounding note of the sampler: a wave read at the note's pitch with linear
// interpolation, through its loop, shaped by its envelope (the wave's own, or a short
// attack and release) and mixed to stereo. Everything is fixed-size: starting,
// rendering and stopping a voice allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sampler/sampler_program.h"

namespace kavu {

// What the voice's channel adds at the moment: pitch bend and the mix.
struct VoiceChannel {
    double bend = 0;    // semitones
    float gain = 1;     // the channel's volume and expression
    int panOffset = 0;  // added to the wave's pan, -64 to 63
};

class SamplerVoice {
public:
    void start(const SamplerProgram* program, const SamplerWave* wave, int channel, int key, int velocity,
               uint64_t order, double outputRate);
    // The key went up (and no pedal holds it): the release begins.
    void release();
    void stop() { active_ = false; }
    // Adds frames of this voice into left and right.
    void render(float* left, float* right, size_t frames, const VoiceChannel& channel);

    bool active() const { return active_; }
    bool released() const { return released_; }
    int channel() const { return channel_; }
    int key() const { return key_; }
    uint64_t order() const { return order_; }
    const SamplerProgram* program() const { return program_; }
    // How loud the voice is now (0 to 1), for choosing one to take over.
    float loudness() const { return amplitude_; }
    // Held by the sustain pedal after its key went up.
    bool pedalHeld = false;

private:
    double step(const VoiceChannel& channel) const;
    bool loopActive() const;
    // Moves the read position one step and through the loop; false past the data's end.
    bool advance(double step);
    // Runs the envelope for frames frames; false when it has ended the note.
    bool runEnvelope(size_t frames);
    void targetGains(const VoiceChannel& channel, float* left, float* right) const;

    const SamplerProgram* program_ = nullptr;
    const SamplerWave* wave_ = nullptr;
    bool active_ = false;
    bool released_ = false;
    int channel_ = 0;
    int key_ = 0;
    uint64_t order_ = 0;
    double outputRate_ = 48000;
    double position_ = 0;
    int direction_ = 1;
    float velocityGain_ = 1;
    // Envelope: the wave's stages in levels, or the simple one in amplitude.
    int stage_ = 0;
    float level_ = 0;
    float amplitude_ = 0;
    float fade_ = 1;  // the release of an envelope that ended above silence
    float gainLeft_ = 0;
    float gainRight_ = 0;
};

}  // namespace kavu
