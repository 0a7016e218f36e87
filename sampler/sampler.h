// The sampler: sixteen MIDI channels, each playing the program it was given, over a
// fixed pool of voices with voice stealing. It understands note on and off, pitch
// bend, and the controllers volume (7), pan (10), expression (11), sustain (64), all
// sound off (120), reset (121) and all notes off (123 to 127). Program and bank
// changes are its owner's to map: the owner hands the chosen program to setProgram.
//
// It is not thread-aware: one thread calls everything (see RealtimeSampler for the
// audio thread's use). Rendering and MIDI allocate nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/rounding.h"
#include "sampler/sampler_program.h"
#include "sampler/sampler_voice.h"

namespace kavu {

constexpr int kSamplerVoices = 64;
constexpr int kSamplerChannels = 16;
// The pitch bend range, in semitones each way.
constexpr double kBendRange = 2.0;

// A mixed sample as 16-bit PCM, clipped at ±1.0 and rounded to the nearest value (ties
// to even); NaN is silence.
inline int16_t clippedPcm16(float sample) {
    return static_cast<int16_t>(roundedToNearest(clippedToMagnitude(sample, 1.0F) * 32767.0F));
}

class Sampler {
public:
    explicit Sampler(double outputRate) : rate_(outputRate) {}

    double rate() const { return rate_; }
    // What channel (0 = MIDI channel 1) plays from now on; nullptr for nothing. Notes
    // already sounding keep their program.
    void setProgram(int channel, const SamplerProgram* program);
    const SamplerProgram* program(int channel) const {
        return channels_[static_cast<size_t>(channel & 15)].program;
    }
    // One short message: status in the lowest byte, then data 1 and data 2.
    void midi(uint32_t message);
    // Writes frames frames of the mix into left and right.
    void render(float* left, float* right, size_t frames);

    // True while a channel or a sounding voice uses program.
    bool uses(const SamplerProgram* program) const;
    int activeVoices() const;

private:
    struct Channel {
        const SamplerProgram* program = nullptr;
        uint8_t volume = 100;
        uint8_t expression = 127;
        uint8_t pan = 64;
        bool sustain = false;
        double bend = 0;
    };

    void noteOn(int channel, int key, int velocity);
    void noteOff(int channel, int key);
    void controller(int channel, int number, int value);
    void releaseAll(int channel);
    SamplerVoice& freeVoice();
    VoiceChannel mixOf(const Channel& c) const;

    double rate_;
    uint64_t notes_ = 0;
    std::array<Channel, kSamplerChannels> channels_{};
    std::array<SamplerVoice, kSamplerVoices> voices_{};
};

}  // namespace kavu
