#include "sampler/sampler_program.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "codecs/encode.h"
#include "core/errors.h"
#include "formats/guspatch.h"

namespace kavu {

namespace {

// More frames than this in one program are not held in memory (about half a gigabyte).
constexpr uint64_t kMaxProgramSamples = uint64_t{1} << 28;
constexpr double kFullVolume = 127.0;

// The sampler plays 16-bit sound: pieces come in the wave's own form up to 16 bits (wider
// sound made 16-bit) and are kept as signed 16-bit.
class DecodeTarget : public SampleSink {
public:
    DecodeTarget(std::vector<int16_t>* pcm, size_t capacity)
        : SampleSink(SampleFormat::Pcm16), pcm_(pcm), capacity_(capacity) {}

    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override {
        const bool wide = wave.bytesPerSample == 2;
        const uint32_t bytes = convertSamples(wave, frames, count, SampleForm{});
        const size_t samples = wide ? bytes / 2 : bytes;
        std::vector<int16_t>& pcm = *pcm_;
        for (size_t i = 0; i < samples && pcm.size() < capacity_; ++i) {
            if (wide) {
                pcm.push_back(static_cast<int16_t>(frames[2 * i] | (frames[2 * i + 1] << 8)));
            } else {
                pcm.push_back(static_cast<int16_t>(static_cast<int8_t>(frames[i]) * 256));
            }
        }
    }

private:
    std::vector<int16_t>* pcm_;
    size_t capacity_;  // samples the wave's length allows
};

bool decodeInto(Wavesample& wave, SamplerPcm* pcm, std::string* error) {
    const size_t samples = size_t{wave.length} * wave.channels;
    pcm->reserve(samples + wave.channels);
    DecodeTarget target(pcm, samples);
    clearError();
    if (!decodeWave({wave, target})) {
        *error = lastErrorText[0] ? lastErrorText : "The sample data could not be decoded";
        return false;
    }
    // What the decoder did not deliver stays silent; the guard frame ends the data.
    pcm->resize(samples + wave.channels, 0);
    return true;
}

void setLoop(const Wavesample& wave, SamplerWave* out) {
    out->bidirectional = (wave.loopFlags & kLoopBidi) != 0;
    out->releaseInSample = (wave.loopFlags & kLoopRelease) != 0;
    out->loopStart = wave.loopStart + wave.loopStartFrac / 256.0;
    // loopEnd is the last looped frame: the loop wraps after it.
    out->loopEnd = std::min<double>(wave.loopEnd + 1.0 + wave.loopEndFrac / 256.0, wave.length);
    out->loop = (wave.loopFlags & kLoopEnabled) != 0 && out->loopEnd - out->loopStart >= 1.0;
}

// The wavesample's fields with the loop a zone sets in their place.
Wavesample zoneLoop(const Wavesample& wave, const ZoneValues* values) {
    Wavesample w = wave;
    if (!values) return w;
    if (values->loopFlags) w.loopFlags = *values->loopFlags;
    if (values->loopStart && values->loopEnd) {
        w.loopStart = *values->loopStart;
        w.loopEnd = *values->loopEnd;
        w.loopStartFrac = w.loopEndFrac = 0;
    }
    return w;
}

SamplerWave describeWave(const Wavesample& stored, const ZoneValues* values, uint8_t layerVolume) {
    const Wavesample wave = zoneLoop(stored, values);
    const ZoneValues none{};
    const ZoneValues& v = values ? *values : none;
    SamplerWave out;
    out.frames = wave.length;
    out.channels = wave.channels;
    out.rate = wave.rate;
    // A root key beyond the keyboard (a patch without a root frequency) plays as middle C.
    // The fine tune says how sharp the wave is: it sounds its root key that much higher;
    // the zone's tuning raises what it plays.
    const int root = v.rootKey.value_or(wave.rootKey);
    out.rootKey = (root > 127 ? 60 : root) + wave.fineTune / 128.0 - v.tuning.value_or(0.0F) / 100.0;
    out.scaleKey = wave.scaleKey > 127 ? 60 : wave.scaleKey;
    out.keyScale = v.scaleTuning ? *v.scaleTuning / 100.0 : wave.scaleFactor / 1024.0;
    setLoop(wave, &out);
    const double level =
        v.level ? std::pow(10.0, *v.level / 20.0) : std::min<int>(wave.volume, 127) / kFullVolume;
    out.gain = static_cast<float>(level * (std::min<int>(layerVolume, 127) / kFullVolume));
    out.pan = v.pan ? std::clamp(64.0F + *v.pan * 0.64F, 0.0F, 127.0F)
                    : static_cast<float>(std::min<uint8_t>(wave.pan, 127));
    out.hasEnvelope = samplerEnvelope(wave, &out.envelope);
    out.holdsAtSustain = (wave.loopFlags & kLoopSustain) != 0;
    return out;
}

bool playable(const Wavesample* wave) {
    return wave && wave->length > 0 && wave->rate > 0 && wave->channels >= 1 && wave->channels <= 2 &&
           wave->bytesPerSample <= 2;
}

// Builds a program zone by zone; each wavesample is decoded once, whatever plays it.
class ProgramBuilder {
public:
    ProgramBuilder(WaveStore& store, SamplerProgram* program, std::string* error)
        : store_(store), program_(program), error_(error) {}

    // Adds a zone playing waveKey with values; false on an error that ends the program.
    bool addZone(ItemKey waveKey, const ZoneValues* values, uint8_t layerVolume, SamplerZone zone) {
        std::shared_ptr<const SamplerPcm> pcm = decoded(waveKey);
        if (!error_->empty()) return false;
        if (!pcm || program_->waves.size() >= kMaxWaves) return true;
        const Wavesample& wave = *store_.wave(waveKey);
        patchEnvelopes_ = patchEnvelopes_ || wave.hasEnvelope != 0;
        SamplerWave prepared = describeWave(wave, values, layerVolume);
        prepared.pcm = std::move(pcm);
        zone.wave = static_cast<int16_t>(program_->waves.size());
        program_->waves.push_back(std::move(prepared));
        program_->zones.push_back(zone);
        return true;
    }

    // Waves with the patch envelope come from patches, whose players sound the wave
    // nearest in pitch on a key no range covers.
    void setFallbacks() {
        if (!patchEnvelopes_) return;
        for (size_t key = 0; key < 128; ++key) {
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t i = 0; i < program_->waves.size(); ++i) {
                const SamplerWave& w = program_->waves[i];
                const double scaled =
                    static_cast<double>(key) + (static_cast<double>(key) - w.scaleKey) * (w.keyScale - 1);
                const double distance = std::abs(keyFrequency(w.rootKey) - keyFrequency(scaled));
                if (distance < nearest) {
                    nearest = distance;
                    program_->fallbackOfKey[key] = static_cast<int16_t>(i);
                }
            }
        }
    }

private:
    // Players compare pitches in hertz, so the nearest is the nearest in frequency.
    static double keyFrequency(double key) { return 440.0 * std::exp2((key - 69.0) / 12.0); }

    std::shared_ptr<const SamplerPcm> decoded(ItemKey waveKey) {
        if (auto it = decoded_.find(waveKey); it != decoded_.end()) return it->second;
        std::shared_ptr<SamplerPcm> pcm;
        Wavesample* wave = store_.wave(waveKey);
        if (playable(wave)) {
            samples_ += uint64_t{wave->length} * wave->channels;
            if (samples_ > kMaxProgramSamples) {
                *error_ = "The sample data is too large to play";
                return nullptr;
            }
            pcm = std::make_shared<SamplerPcm>();
            if (!decodeInto(*wave, pcm.get(), error_)) return nullptr;
        }
        decoded_[waveKey] = pcm;
        return pcm;
    }

    // Zone indices are 16-bit.
    static constexpr size_t kMaxWaves = 32767;

    WaveStore& store_;
    SamplerProgram* program_;
    std::string* error_;
    std::map<ItemKey, std::shared_ptr<const SamplerPcm>> decoded_;
    uint64_t samples_ = 0;
    bool patchEnvelopes_ = false;
};

SamplerZone keyRange(int lowKey, int highKey) {
    SamplerZone z;
    z.lowKey = static_cast<uint8_t>(std::clamp(lowKey, 0, 127));
    z.highKey = static_cast<uint8_t>(std::clamp(highKey, 0, 127));
    return z;
}

void addInstrument(const Instrument& inst, ProgramBuilder* builder) {
    const Layer& layer = inst.layer;
    // An instrument a reader gave only splits plays them as its zones.
    if (inst.zones.empty()) {
        const int splits = std::clamp(layer.splitCount, 0, 128);
        for (int s = 0; s < splits; ++s) {
            const Split& split = layer.splits[s];
            if (!builder->addZone(split.waveKey, nullptr, layer.layerVolume,
                                  keyRange(split.lowKey, split.highKey)))
                return;
        }
        return;
    }
    for (const Zone& zone : inst.zones) {
        SamplerZone z = keyRange(zone.lowKey, zone.highKey);
        z.lowVel = zone.lowVel;
        z.highVel = zone.highVel;
        if (!builder->addZone(zone.wave, zone.values(), layer.layerVolume, z)) return;
    }
}

}  // namespace

bool samplerEnvelope(const Wavesample& wave, std::array<EnvelopeStage, kEnvelopeStages>* stages) {
    // A wave whose release is in its sample plays without one.
    if (!wave.hasEnvelope || (wave.loopFlags & kLoopRelease)) return false;
    const uint8_t* level = wave.envelopeLevels;
    const uint32_t* time = wave.envelopeTimes;
    // The stored segments hold a zero-time marker after the second stage: folded back,
    // they are the six ramps of the patch, each a ramp rate from level to level.
    struct Ramp {
        uint32_t time;
        int from, to;
    };
    const Ramp ramps[kEnvelopeStages] = {
        {time[0], 0, level[1]},        {time[1] + time[2], level[1], level[3]},
        {time[3], level[3], level[4]}, {time[4], level[4], level[5]},
        {time[5], level[5], level[6]}, {time[6], level[6], level[7]}};
    for (int i = 0; i < kEnvelopeStages; ++i) {
        const Ramp& r = ramps[i];
        const int rate = envelopeRate(static_cast<int32_t>(r.time), r.from, r.to);
        // The increment moves the 12-bit volume (16 steps a level) once every 8^range frames.
        const int increment = rate & 63;
        const int range = (rate >> 6) & 3;
        (*stages)[static_cast<size_t>(i)].target = static_cast<float>(r.to);
        (*stages)[static_cast<size_t>(i)].step = static_cast<float>(increment / (16.0 * (1 << (3 * range))));
    }
    return true;
}

std::shared_ptr<const SamplerProgram> prepareSamplerProgram(WaveStore& store, ItemKey key,
                                                            std::string* error) {
    auto program = std::make_shared<SamplerProgram>();
    program->fallbackOfKey.fill(-1);
    error->clear();
    ProgramBuilder builder(store, program.get(), error);
    if (isWaveKey(key)) {
        // A wavesample on its own plays on every key.
        builder.addZone(key, nullptr, 127, SamplerZone{});
    } else if (const Instrument* inst = store.instrument(key)) {
        addInstrument(*inst, &builder);
        builder.setFallbacks();
    } else {
        *error = "Only wavesamples and instruments can be played";
        return nullptr;
    }
    if (!error->empty()) return nullptr;
    if (program->waves.empty()) {
        *error = "The item holds no wavesample that can be played";
        return nullptr;
    }
    return program;
}

}  // namespace kavu
