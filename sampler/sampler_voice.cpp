/*
 * Mixes one note into stereo buffers. render() works in short blocks: runEnvelope() moves
 * amplitude_, targetGains() turns it into a left and right gain, and the block ramps to these from
 * the gains the previous one ended on. Within a block each output frame is interpolated at
 * position_, which advance() then moves by the step that step() derived from key and bend.
 * release() only changes state that later blocks act on. start() has to come first, since the
 * others follow wave_ without a null check.
 */
#include "sampler/sampler_voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavu {

namespace {

// The envelope and the mix move once every this many frames, linearly in between.
constexpr size_t kControlFrames = 16;
// The wave envelopes' clock: their ramp rates count frames of it.
constexpr double kEnvelopeClock = 44100.0;
// Level 255 gives amplitude 1 and every 16 levels below halve it, so 239 gives 0.5. Level 0 still
// gives about 0.000016, not zero.
constexpr float kTopLevel = 255.0F;
constexpr float kLevelsPerOctave = 16.0F;
// The simple envelope of waves without their own: a declicking attack, and a release
// that falls to kSilence in kReleaseSeconds.
constexpr double kAttackSeconds = 0.001;
constexpr double kReleaseSeconds = 0.3;
constexpr float kSilence = 1e-4F;
// Steps beyond this (more than nine octaves up) are held here.
constexpr double kMaxStep = 512.0;
constexpr float kSampleScale = 1.0F / 32768.0F;

float levelAmplitude(float level) { return std::exp2((level - kTopLevel) / kLevelsPerOctave); }

}  // namespace

void SamplerVoice::start(const SamplerProgram* program, const SamplerWave* wave, int channel, int key,
                         int velocity, uint64_t order, double outputRate) {
    program_ = program;
    wave_ = wave;
    // A wave without frames leaves the voice inactive, so render() never enters its loop.
    active_ = wave->frames > 0;
    released_ = false;
    pedalHeld = false;
    channel_ = channel;
    key_ = key;
    order_ = order;
    outputRate_ = outputRate;
    position_ = 0;
    direction_ = 1;
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0F;
    // Squaring makes soft notes fall off faster: velocity 64 gives about 0.25, not 0.5.
    velocityGain_ = v * v;
    stage_ = 0;
    level_ = 0;
    amplitude_ = 0;
    fade_ = 1;
    // Zero gains make the first block ramp up from silence.
    gainLeft_ = 0;
    gainRight_ = 0;
}

void SamplerVoice::release() {
    if (released_) return;
    released_ = true;
    pedalHeld = false;
    if (wave_->hasEnvelope) {
        // Skips any ramps still pending before the hold stage but keeps level_, so the sound moves
        // on without a jump. max() keeps a stage already past the hold from being run again.
        stage_ = std::max(stage_, kEnvelopeHoldStage);
    } else if (!wave_->releaseInSample) {
        stage_ = 2;  // the simple envelope's release
    }
}

double SamplerVoice::step(const VoiceChannel& channel) const {
    const SamplerWave& w = *wave_;
    // keyScale stretches distances from scaleKey: with scaleKey 60 and keyScale 0.5, key 72 plays
    // as 66.
    const double key = w.scaleKey + (key_ - w.scaleKey) * w.keyScale;
    const double semitones = key - w.rootKey + channel.bend;
    // Wave frames per output frame: an octave above the root, a 22050 Hz wave at 44100 Hz output
    // gives 2 * 0.5 = 1.
    const double s = std::exp2(semitones / 12.0) * w.rate / outputRate_;
    return std::clamp(s, 0.0, kMaxStep);
}

// A wave with its release in the sample leaves the loop on release and plays the data behind it.
bool SamplerVoice::loopActive() const { return wave_->loop && !(released_ && wave_->releaseInSample); }

bool SamplerVoice::advance(double step) {
    const SamplerWave& w = *wave_;
    position_ += direction_ * step;
    const double length = w.loopEnd - w.loopStart;
    if (loopActive()) {
        if (!w.bidirectional) {
            // Keeps the overshoot, even over several loop lengths: in a loop from 100 to 110,
            // 112.5 becomes 102.5.
            if (position_ >= w.loopEnd) position_ = w.loopStart + std::fmod(position_ - w.loopStart, length);
        } else if (position_ >= w.loopEnd) {
            // u is the place on a round trip of two lengths, the second half running backward. In
            // a loop from 100 to 110, 113 gives u = 13, so 107 going backward.
            const double u = std::fmod(position_ - w.loopStart, 2 * length);
            direction_ = u < length ? 1 : -1;
            position_ = u < length ? w.loopStart + u : w.loopEnd - (u - length);
        } else if (direction_ < 0 && position_ < w.loopStart) {
            // The same round trip measured from the loop's end: 97 gives u = 13, so 103 going
            // forward.
            const double u = std::fmod(w.loopEnd - position_, 2 * length);
            direction_ = u < length ? -1 : 1;
            position_ = u < length ? w.loopEnd - u : w.loopStart + (u - length);
        }
        return true;
    }
    // Left on its way back, a bidirectional loop turns once more and plays out forward.
    if (direction_ < 0 && position_ < w.loopStart) {
        position_ = std::max(0.0, 2 * w.loopStart - position_);
        direction_ = 1;
    }
    return position_ < w.frames;
}

bool SamplerVoice::runEnvelope(size_t frames) {
    const SamplerWave& w = *wave_;
    if (!w.hasEnvelope) {
        if (stage_ == 0) {
            // At 48000 Hz a block of 16 frames adds a third.
            amplitude_ += static_cast<float>(frames / (kAttackSeconds * outputRate_));
            if (amplitude_ >= 1) {
                amplitude_ = 1;
                stage_ = 1;
            }
        } else if (stage_ == 2) {
            // Over kReleaseSeconds the factors multiply to kSilence, whatever the block sizes. A
            // voice released before its first block has amplitude 0 and ends at once.
            amplitude_ *=
                static_cast<float>(std::exp(std::log(kSilence) * frames / (kReleaseSeconds * outputRate_)));
            return amplitude_ > kSilence;
        }
        return true;
    }
    // 16 frames at 48000 Hz are 14.7 clock frames.
    auto left = static_cast<float>(frames * kEnvelopeClock / outputRate_);  // envelope clock frames
    // One block may finish several stages; each takes only the time it needs and leaves the rest
    // to the next.
    while (left > 0 && stage_ < kEnvelopeStages) {
        if (stage_ == kEnvelopeHoldStage && w.holdsAtSustain && !released_) break;
        const EnvelopeStage& s = w.envelope[static_cast<size_t>(stage_)];
        if (s.step <= 0) break;  // a stage that never ends
        const float distance = std::abs(s.target - level_);
        if (distance > s.step * left) {
            level_ += std::copysign(s.step * left, s.target - level_);
            left = 0;
        } else {
            left -= distance / s.step;
            level_ = s.target;
            ++stage_;
        }
    }
    amplitude_ = levelAmplitude(level_);
    if (stage_ < kEnvelopeStages) return true;
    // An envelope whose last stage ends above silence holds that level until release,
    // then falls as the simple envelope's release does.
    if (level_ <= 0) return false;
    if (!released_) return true;
    // The fall accumulates in fade_ because amplitude_ is computed afresh from level_ on each
    // call.
    fade_ *= static_cast<float>(std::exp(std::log(kSilence) * frames / (kReleaseSeconds * outputRate_)));
    amplitude_ *= fade_;
    return fade_ > kSilence;
}

void SamplerVoice::targetGains(const VoiceChannel& channel, float* left, float* right) const {
    const float pan = std::clamp(wave_->pan + static_cast<float>(channel.panOffset), 0.0F, 127.0F);
    // Maps pan 0 to 127 onto a quarter circle, so the squares of the two gains have a constant sum
    // and loudness holds across the pan range.
    const double angle = pan / 127.0 * std::numbers::pi / 2;
    const float gain = wave_->gain * velocityGain_ * channel.gain * amplitude_;
    *left = gain * static_cast<float>(std::cos(angle));
    *right = gain * static_cast<float>(std::sin(angle));
}

void SamplerVoice::render(float* left, float* right, size_t frames, const VoiceChannel& channel) {
    const SamplerWave& w = *wave_;
    // Taken once per call, so a pitch bend is heard from the next render() on.
    const double st = step(channel);
    const int16_t* pcm = w.pcm->data();
    const size_t lastFrame = w.frames - 1;
    for (size_t done = 0; done < frames && active_;) {
        const size_t n = std::min(kControlFrames, frames - done);
        const float fromLeft = gainLeft_;
        const float fromRight = gainRight_;
        const bool sounding = runEnvelope(n);
        targetGains(channel, &gainLeft_, &gainRight_);
        // An ended envelope still gets this block to ramp to zero, which avoids a click; the voice
        // goes inactive after it.
        if (!sounding) gainLeft_ = gainRight_ = 0;
        const float stepLeft = (gainLeft_ - fromLeft) / static_cast<float>(n);
        const float stepRight = (gainRight_ - fromRight) / static_cast<float>(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = std::min(static_cast<size_t>(position_), lastFrame);
            const auto frac = static_cast<float>(position_ - static_cast<double>(at));
            float l;
            float r;
            if (w.channels == 1) {
                // At the last frame this reads the one after it, so pcm has to hold one frame more
                // than w.frames.
                l = r = pcm[at] + (pcm[at + 1] - pcm[at]) * frac;
            } else {
                const int16_t* p = pcm + 2 * at;
                l = p[0] + (p[2] - p[0]) * frac;
                r = p[1] + (p[3] - p[1]) * frac;
            }
            // Counting from 1 lands the block's last frame exactly on the new gain, where the next
            // block starts.
            const auto k = static_cast<float>(i + 1);
            left[done + i] += l * (fromLeft + stepLeft * k) * kSampleScale;
            right[done + i] += r * (fromRight + stepRight * k) * kSampleScale;
            if (!advance(st)) {
                active_ = false;
                break;
            }
        }
        if (!sounding) active_ = false;
        done += n;
    }
}

}  // namespace kavu
