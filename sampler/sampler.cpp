/*
 * Turns short MIDI messages into voices and mixes them into two float buffers. midi() splits a
 * message and sends it to the note or controller code, which changes either a channel's settings
 * or the voices in the shared pool. A note claims a voice for each wave its program selects, and
 * render() later combines each active voice with its channel's current settings. Messages
 * therefore take effect at the next render() call, and programs are held as plain pointers that
 * the owner must keep alive while uses() is true.
 */
#include "sampler/sampler.h"

#include <algorithm>

namespace kavu {

namespace {

constexpr int kPedalDown = 64;
constexpr int kBendCentre = 8192;

}  // namespace

// A channel outside 0 to 15 is ignored here; midi() needs no such check because its mask cannot
// give one.
void Sampler::setProgram(int channel, const SamplerProgram* program) {
    if (channel >= 0 && channel < kSamplerChannels) channels_[static_cast<size_t>(channel)].program = program;
}

void Sampler::midi(uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    // Masking to seven bits keeps keys and velocities within 0 to 127, whatever the sender packed.
    const int data1 = static_cast<int>(message >> 8 & 0x7F);
    const int data2 = static_cast<int>(message >> 16 & 0x7F);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80:
            noteOff(channel, data1);
            break;
        case 0x90:
            if (data2 == 0) {
                noteOff(channel, data1);
            } else {
                noteOn(channel, data1, data2);
            }
            break;
        case 0xB0:
            controller(channel, data1, data2);
            break;
        case 0xE0:
            // The two data bytes form a 14-bit value, low seven bits first: 12288 less the centre
            // is 4096, which the next line scales to 1.0 semitone.
            channels_[static_cast<size_t>(channel)].bend = (data1 | data2 << 7) - kBendCentre;
            channels_[static_cast<size_t>(channel)].bend *= kBendRange / kBendCentre;
            break;
        default:  // program changes are the owner's; system messages mean nothing here
            break;
    }
}

SamplerVoice& Sampler::freeVoice() {
    SamplerVoice* chosen = nullptr;
    for (SamplerVoice& v : voices_)
        if (!v.active()) return v;
    // All sound: the quietest released voice goes, else the oldest.
    for (SamplerVoice& v : voices_)
        if (v.released() && (!chosen || v.loudness() < chosen->loudness())) chosen = &v;
    if (chosen) return *chosen;
    // Reached only when no voice is released. Voices held by the pedal count as unreleased, so
    // they can be taken here too.
    chosen = &voices_[0];
    for (SamplerVoice& v : voices_)
        if (v.order() < chosen->order()) chosen = &v;
    return *chosen;
}

void Sampler::noteOn(int channel, int key, int velocity) {
    const SamplerProgram* program = channels_[static_cast<size_t>(channel)].program;
    if (!program) return;
    // A key struck again lets go of its earlier note.
    for (SamplerVoice& v : voices_)
        if (v.active() && v.channel() == channel && v.key() == key) v.release();
    // Every zone the key and velocity select sounds, as one note.
    const uint64_t order = ++notes_;
    // All waves of the note share one order number, so stealing by age treats them as equally old.
    // A key matched by three zones takes three voices.
    program->forEachWave(key, velocity, [&](size_t wave) {
        freeVoice().start(program, &program->waves[wave], channel, key, velocity, order, rate_);
    });
}

void Sampler::noteOff(int channel, int key) {
    const bool pedal = channels_[static_cast<size_t>(channel)].sustain;
    for (SamplerVoice& v : voices_) {
        if (!v.active() || v.released() || v.channel() != channel || v.key() != key) continue;
        if (pedal) {
            // The voice sounds on until controller 64 falls below 64 and releases it.
            v.pedalHeld = true;
        } else {
            v.release();
        }
    }
}

// Going through noteOff keeps the pedal's effect: with sustain down, the notes are only marked and
// end when it lifts.
void Sampler::releaseAll(int channel) {
    for (int key = 0; key < 128; ++key) noteOff(channel, key);
}

void Sampler::controller(int channel, int number, int value) {
    Channel& c = channels_[static_cast<size_t>(channel)];
    switch (number) {
        case 7:
            c.volume = static_cast<uint8_t>(value);
            break;
        case 10:
            c.pan = static_cast<uint8_t>(value);
            break;
        case 11:
            c.expression = static_cast<uint8_t>(value);
            break;
        case 64:
            c.sustain = value >= kPedalDown;
            if (!c.sustain)
                for (SamplerVoice& v : voices_)
                    if (v.active() && v.channel() == channel && v.pedalHeld) v.release();
            break;
        case 120:
            // Stops the voices at once, without a release and regardless of the pedal.
            for (SamplerVoice& v : voices_)
                if (v.channel() == channel) v.stop();
            break;
        case 121:
            c.expression = 127;
            c.bend = 0;
            // Lifting the pedal through its own controller also releases the notes it held.
            // Volume, pan and program stay as they were.
            controller(channel, 64, 0);
            break;
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
            releaseAll(channel);
            break;
        default:
            break;
    }
}

VoiceChannel Sampler::mixOf(const Channel& c) const {
    const float volume = c.volume / 127.0F;
    const float expression = c.expression / 127.0F;
    // Squaring makes the controls act more gently at the top: volume 100 with full expression
    // gives about 0.62. Pan becomes -64 to 63 around the centre.
    return VoiceChannel{c.bend, volume * volume * expression * expression, c.pan - 64};
}

void Sampler::render(float* left, float* right, size_t frames) {
    std::fill(left, left + frames, 0.0F);
    std::fill(right, right + frames, 0.0F);
    for (SamplerVoice& v : voices_)
        if (v.active()) v.render(left, right, frames, mixOf(channels_[static_cast<size_t>(v.channel())]));
}

bool Sampler::uses(const SamplerProgram* program) const {
    for (const Channel& c : channels_)
        if (c.program == program) return true;
    return std::any_of(voices_.begin(), voices_.end(),
                       [program](const SamplerVoice& v) { return v.active() && v.program() == program; });
}

int Sampler::activeVoices() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const SamplerVoice& v) { return v.active(); }));
}

}  // namespace kavu
