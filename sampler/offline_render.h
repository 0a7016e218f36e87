// The sampler without a device: timed MIDI messages rendered into memory and written
// as a 16-bit stereo WAVE file (tests, and kavu-convert's note rendering).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sampler/sampler_program.h"

namespace kavu {

struct TimedMessage {
    double seconds;
    uint32_t message;  // a short message as the MIDI layer packs it
};

struct RenderedAudio {
    uint32_t rate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Plays events (in time order) with program on every channel, until the last event and
// then until every voice has ended, at most tailSeconds longer.
RenderedAudio renderOffline(const SamplerProgram& program, const std::vector<TimedMessage>& events,
                            uint32_t rate, double tailSeconds);

// One held note: on at 0 s, off after holdSeconds.
std::vector<TimedMessage> noteEvents(int key, int velocity, double holdSeconds);

// Writes audio as 16-bit stereo PCM; false with *error set when the file cannot be written.
bool writeRenderedWave(const std::string& path, const RenderedAudio& audio, std::string* error);

}  // namespace kavu
