/*
 * Carries a program through a round trip between the threads. setProgram keeps a reference in
 * held_ and queues the bare pointer; render takes it from the queue and gives it to the sampler.
 * Once replaced, the pointer waits in replaced_ until unused, then returns through the second
 * queue to collect, which drops the reference.
 */
#include "sampler/realtime_sampler.h"

#include <algorithm>

namespace kavu {

bool RealtimeSampler::post(uint32_t message) { return events_.push({nullptr, message, -1}); }

bool RealtimeSampler::setProgram(int channel, std::shared_ptr<const SamplerProgram> program) {
    if (channel < 0 || channel >= kSamplerChannels) return false;
    // Queued before it is held, so a full queue leaves no reference behind. A null program passes
    // too and silences the channel for new notes.
    if (!events_.push({program.get(), 0, static_cast<int8_t>(channel)})) return false;
    if (program) held_.push_back(std::move(program));
    return true;
}

// Each returned pointer drops one reference, so a program handed to three channels counts three
// times in the result.
size_t RealtimeSampler::collect() {
    const SamplerProgram* program = nullptr;
    while (returned_.pop(&program)) {
        auto it =
            std::find_if(held_.begin(), held_.end(), [program](const auto& p) { return p.get() == program; });
        if (it != held_.end()) held_.erase(it);
    }
    return held_.size();
}

void RealtimeSampler::takeEvents() {
    Event e{};
    while (events_.pop(&e)) {
        if (e.channel < 0) {
            sampler_.midi(e.message);
            continue;
        }
        // The program the channel played until now waits for its last voice. With no room
        // to wait in, it stays held by the user-interface side until this object goes.
        const SamplerProgram* previous = sampler_.program(e.channel);
        sampler_.setProgram(e.channel, e.program);
        if (!previous) continue;
        auto slot = std::find(replaced_.begin(), replaced_.end(), nullptr);
        if (slot != replaced_.end()) *slot = previous;
    }
}

void RealtimeSampler::giveBack() {
    // A program still in use, or one the full queue refused, keeps its slot and is tried again at
    // the next render.
    for (const SamplerProgram*& p : replaced_)
        if (p && !sampler_.uses(p) && returned_.push(p)) p = nullptr;
}

void RealtimeSampler::render(int16_t* frames, size_t count) {
    // Everything queued so far takes effect at the first frame of this request, even when it is
    // split into blocks.
    takeEvents();
    while (count > 0) {
        const size_t n = std::min(count, kBlockFrames);
        sampler_.render(left_.data(), right_.data(), n);
        for (size_t i = 0; i < n; ++i) {
            frames[2 * i] = clippedPcm16(left_[i]);
            frames[2 * i + 1] = clippedPcm16(right_[i]);
        }
        frames += 2 * n;
        count -= n;
    }
    giveBack();
}

}  // namespace kavu
