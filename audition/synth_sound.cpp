/*
 * Passes MIDI messages and selected programs to a sampler whose frames an open wave output stream
 * pulls through render. A select looks for an already prepared program of the same file,
 * instrument and modification time, and prepares one only when none is still alive. The sampler
 * must outlive the stream, so closing starts with the stream.
 */
#include "audition/synth_sound.h"

#include <algorithm>
#include <filesystem>

namespace kavu {

namespace {

int64_t modifiedTime(const std::string& file) {
    std::error_code ec;
    auto time = std::filesystem::last_write_time(file, ec);
    return ec ? -1 : static_cast<int64_t>(time.time_since_epoch().count());
}

}  // namespace

std::unique_ptr<SynthSound> SynthSound::open(unsigned device) {
    // The constructor is private, so make_unique cannot reach it. The object is on the heap before
    // the stream opens because the stream keeps referring to it as its source.
    std::unique_ptr<SynthSound> sound(new SynthSound());
    if (waveOutBackend().openRealtime(device, kSynthSoundFormat, *sound, &sound->stream_) != kWaveOutOk)
        return nullptr;
    return sound;
}

SynthSound::~SynthSound() { stream_.reset(); }

void SynthSound::message(uint32_t message) {
    sampler_.collect();
    sampler_.post(message);  // a message that finds the queue full is dropped, never waited for
}

std::shared_ptr<const SamplerProgram> SynthSound::prepared(const SynthProgram& program) {
    // A loader can replace a file under the same name, so the time is part of the match: a newly
    // loaded bank-005.sbk is prepared afresh.
    const int64_t modified = modifiedTime(program.file);
    std::erase_if(prepared_, [](const Prepared& p) { return p.program.expired(); });
    for (const Prepared& p : prepared_)
        if (p.file == program.file && p.instrument == program.instrument && p.modified == modified)
            if (auto shared = p.program.lock()) return shared;
    std::string error;
    std::shared_ptr<const SamplerProgram> made =
        prepareSamplerProgram(*program.store, program.instrument, &error);
    // A failure is not remembered, so the next select tries again.
    if (made) prepared_.push_back({program.file, program.instrument, modified, made});
    return made;
}

void SynthSound::select(int channel, const SynthProgram* program) {
    sampler_.collect();
    // An instrument that cannot be played leaves the channel silent.
    sampler_.setProgram(channel, program && program->store ? prepared(*program) : nullptr);
}

}  // namespace kavu
