#include "sampler/sampler_program.h"

#include <algorithm>
#include <cmath>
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

bool decodeInto(Wavesample& wave, SamplerWave* out, std::string* error) {
    const size_t samples = size_t{wave.length} * wave.channels;
    out->pcm.reserve(samples + wave.channels);
    DecodeTarget target(&out->pcm, samples);
    clearError();
    if (!decodeWave({wave, target})) {
        *error = lastErrorText[0] ? lastErrorText : "The sample data could not be decoded";
        return false;
    }
    // What the decoder did not deliver stays silent; the guard frame ends the data.
    out->pcm.resize(samples + wave.channels, 0);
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

SamplerWave describeWave(const Wavesample& wave, uint8_t layerVolume) {
    SamplerWave out;
    out.frames = wave.length;
    out.channels = wave.channels;
    out.rate = wave.rate;
    // A root key beyond the keyboard (a patch without a root frequency) plays as middle C.
    // The fine tune says how sharp the wave is: it sounds its root key that much higher.
    out.rootKey = (wave.rootKey > 127 ? 60 : wave.rootKey) + wave.fineTune / 128.0;
    out.scaleKey = wave.scaleKey > 127 ? 60 : wave.scaleKey;
    out.keyScale = wave.scaleFactor / 1024.0;
    setLoop(wave, &out);
    out.gain = static_cast<float>(std::min<int>(wave.volume, 127) / kFullVolume *
                                  (std::min<int>(layerVolume, 127) / kFullVolume));
    out.pan = std::min<uint8_t>(wave.pan, 127);
    out.hasEnvelope = samplerEnvelope(wave, &out.envelope);
    out.holdsAtSustain = (wave.loopFlags & kLoopSustain) != 0;
    return out;
}

// Adds the wavesample waveKey once; its index in the program, -1 when it cannot play.
int addWave(WaveStore& store, ItemKey waveKey, uint8_t layerVolume, SamplerProgram* program,
            std::map<ItemKey, int>* added, uint64_t* samples, std::string* error) {
    if (auto it = added->find(waveKey); it != added->end()) return it->second;
    Wavesample* wave = store.wave(waveKey);
    int index = -1;
    if (wave && wave->length > 0 && wave->rate > 0 && wave->channels >= 1 && wave->channels <= 2 &&
        wave->bytesPerSample <= 2) {
        *samples += uint64_t{wave->length} * wave->channels;
        if (*samples > kMaxProgramSamples) {
            *error = "The sample data is too large to play";
            return -1;
        }
        SamplerWave prepared = describeWave(*wave, layerVolume);
        if (!decodeInto(*wave, &prepared, error)) return -1;
        index = static_cast<int>(program->waves.size());
        program->waves.push_back(std::move(prepared));
    }
    (*added)[waveKey] = index;
    return index;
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
    program->waveOfKey.fill(-1);
    std::map<ItemKey, int> added;
    uint64_t samples = 0;
    error->clear();
    if (isWaveKey(key)) {
        // A wavesample on its own plays on every key.
        int index = addWave(store, key, 127, program.get(), &added, &samples, error);
        if (index >= 0) program->waveOfKey.fill(static_cast<int16_t>(index));
    } else if (const Instrument* inst = store.instrument(key)) {
        const Layer& layer = inst->layer;
        const int splits = std::clamp(layer.splitCount, 0, 128);
        for (int s = 0; s < splits && error->empty(); ++s) {
            const Split& split = layer.splits[s];
            int index =
                addWave(store, split.waveKey, layer.layerVolume, program.get(), &added, &samples, error);
            for (int k = split.lowKey; index >= 0 && k <= split.highKey && k < 128; ++k)
                program->waveOfKey[static_cast<size_t>(k)] = static_cast<int16_t>(index);
        }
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
