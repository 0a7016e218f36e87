// The sampler between two threads: the user interface posts MIDI messages and hands
// over programs, the audio thread renders. They meet only in two lock-free queues, so
// the audio side never waits for the user interface, never allocates and never frees:
// a program given up on is handed back once no voice plays it any more, and freed by
// the user-interface side in collect().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sampler/sampler.h"
#include "sampler/spsc_queue.h"

namespace kavu {

class RealtimeSampler {
public:
    // Frames the audio side renders at most in one go (longer requests are split).
    static constexpr size_t kBlockFrames = 256;

    explicit RealtimeSampler(double outputRate) : sampler_(outputRate) {}
    double rate() const { return sampler_.rate(); }

    // User-interface side. post is false when the message could not be queued.
    bool post(uint32_t message);
    bool setProgram(int channel, std::shared_ptr<const SamplerProgram> program);
    // Frees what the audio side gave back; returns how many programs are still held.
    size_t collect();

    // Audio side: count frames of interleaved 16-bit stereo.
    void render(int16_t* frames, size_t count);

private:
    struct Event {
        const SamplerProgram* program;
        uint32_t message;
        int8_t channel;  // >= 0: a program hand-over for that channel, else a message
    };

    void takeEvents();
    void giveBack();

    Sampler sampler_;
    SpscQueue<Event, 1024> events_;
    SpscQueue<const SamplerProgram*, 256> returned_;
    // Audio side: programs no channel plays any more, until their last voice ends.
    std::array<const SamplerProgram*, 64> replaced_{};
    std::array<float, kBlockFrames> left_{};
    std::array<float, kBlockFrames> right_{};
    // User-interface side: one reference per program handed over and not yet given back.
    std::vector<std::shared_ptr<const SamplerProgram>> held_;
};

}  // namespace kavu
