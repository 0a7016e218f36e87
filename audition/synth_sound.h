// What an emulated synthesizer sounds through: the software sampler fed from the wave
// output's real-time thread. The user-interface thread prepares each selected program
// (decoding its sample data) and hands it over with the MIDI messages; the audio thread
// only renders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audition/synth_storage.h"
#include "platform/wave_out.h"
#include "sampler/realtime_sampler.h"

namespace kavu {

// 48 kHz in periods of 128 frames, three to the device buffer: about 8 ms of buffer
// and at most one period more before a message takes effect.
constexpr RealtimeFormat kSynthSoundFormat{48000, 2, 128, 3};

class SynthSound final : public WaveOutSource {
public:
    // Sound on wave output device device; nullptr when the device cannot be had (the
    // synthesizer then takes its messages silently).
    static std::unique_ptr<SynthSound> open(unsigned device);
    ~SynthSound() override;
    SynthSound(const SynthSound&) = delete;
    SynthSound& operator=(const SynthSound&) = delete;

    // A channel message (program changes are the device's to map: see select).
    void message(uint32_t message);
    // What channel plays from now on; nullptr for nothing.
    void select(int channel, const SynthProgram* program);
    uint32_t latencyFrames() const { return stream_ ? stream_->latencyFrames() : 0; }

    void render(int16_t* frames, size_t count) override { sampler_.render(frames, count); }

private:
    SynthSound() : sampler_(kSynthSoundFormat.rate) {}
    std::shared_ptr<const SamplerProgram> prepared(const SynthProgram& program);

    // A program prepared from a file's instrument, kept while some channel plays it, so
    // that channels selecting the same instrument share one copy of its samples.
    struct Prepared {
        std::string file;
        ItemKey instrument;
        int64_t modified;
        std::weak_ptr<const SamplerProgram> program;
    };

    RealtimeSampler sampler_;
    std::vector<Prepared> prepared_;
    std::unique_ptr<WaveOutRealtime> stream_;  // last: it stops before the rest goes
};

}  // namespace kavu
