// Gravis UltraSound GF1 1.10 patch export: one instrument of one layer, one wave per split.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/encode.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "export/writers.h"
#include "formats/guspatch.h"
#include "platform/file.h"

namespace kavu {

namespace {

using namespace gf1;

constexpr uint8_t kPatchVoices = 14;
// Keys above this one do not fit the GF1 driver's frequency tables.
constexpr int kHighestPatchKey = 119;

struct PatchWave {
    Wavesample* wave;
    int lowKey;
    int highKey;
};

// One sample of the wave as written: the patch holds single-channel data.
uint32_t sampleShift(const Wavesample& w) { return w.bytesPerSample >= 2 ? 1 : 0; }

bool loopOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }

// The sizes of the three headers that lead the file.
struct PatchSizes {
    uint32_t waveCount;
    uint32_t dataBytes;  // T: sample bytes before any extra loop frame
    uint32_t layerSize;
};

void writeHeaders(File& file, const PatchSizes& sizes, const char* name, const char* description,
                  uint32_t masterVolume) {
    uint8_t h[kPatchHeaderSize + kInstrumentHeaderSize + kLayerHeaderSize] = {};
    std::memcpy(h, "GF1PATCH110", 12);
    std::memcpy(h + 12, "ID#000002", 10);
    std::memcpy(h + 22, description, 60);
    h[82] = 1;
    h[83] = kPatchVoices;
    h[84] = 1;
    put16le(h + 85, sizes.waveCount);
    put16le(h + 87, masterVolume);
    put32le(h + 89, (sizes.dataBytes + 31) & ~0x1Fu & 0x7FFFFFFFu);
    uint8_t* inst = h + kPatchHeaderSize;
    std::memcpy(inst + 2, name, 16);
    put32le(inst + 18, sizes.layerSize + kInstrumentHeaderSize + kLayerHeaderSize);
    inst[22] = 1;
    uint8_t* layer = inst + kInstrumentHeaderSize;
    put32le(layer + 2, sizes.layerSize);
    layer[6] = static_cast<uint8_t>(sizes.waveCount);
    file.write(h, sizeof h);
}

// The import inserted a zero-time segment after the second stage; it folds back into stage 1.
void envelopeStages(const Wavesample& w, uint8_t* rates, uint8_t* offsets) {
    static constexpr uint8_t kLoopOffRates[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    static constexpr uint8_t kLoopOffOffsets[6] = {0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6};
    static constexpr uint8_t kLoopOnRates[6] = {0x3F, 0x3F, 0x3F, 0xD0, 0x3F, 0x3F};
    static constexpr uint8_t kLoopOnOffsets[6] = {0xF6, 0xF6, 0xF6, 0x08, 0x08, 0x08};
    if (!loopOn(w)) {
        std::memcpy(rates, kLoopOffRates, 6);
        std::memcpy(offsets, kLoopOffOffsets, 6);
        return;
    }
    if (!w.hasEnvelope) {
        std::memcpy(rates, kLoopOnRates, 6);
        std::memcpy(offsets, kLoopOnOffsets, 6);
        return;
    }
    const uint8_t* lv = w.envelopeLevels;
    const uint32_t* t = w.envelopeTimes;
    auto time = [](uint32_t v) { return static_cast<int32_t>(v); };
    rates[0] = static_cast<uint8_t>(envelopeRate(time(t[0]), 0, lv[1]));
    offsets[0] = lv[1];
    rates[1] = static_cast<uint8_t>(envelopeRate(time(t[1] + t[2]), lv[1], lv[3]));
    offsets[1] = lv[3];
    for (int stage = 2; stage < 6; ++stage) {
        rates[stage] = static_cast<uint8_t>(envelopeRate(time(t[stage + 1]), lv[stage + 1], lv[stage + 2]));
        offsets[stage] = lv[stage + 2];
    }
}

// Frames written for a wave: a loop that runs to the end gets one more frame after the data
// (a copy of the first), so that the GF1's interpolation past the loop end has a sample.
struct WaveFrames {
    uint32_t loopEnd;
    uint32_t frames;
};

WaveFrames waveFrames(const Wavesample& w) {
    if (loopOn(w) && w.loopEnd >= w.length) return {w.length, w.length + 1};
    return {w.loopEnd, w.length};
}

void fillWaveHeader(uint8_t* h, const PatchWave& pw, const WaveFrames& wf) {
    const Wavesample& w = *pw.wave;
    const uint32_t s = sampleShift(w);
    std::memcpy(h, w.name, 7);
    h[7] = static_cast<uint8_t>((w.loopStartFrac >> 4) | (w.loopEndFrac & 0xF0));
    const uint32_t waveSize = wf.frames << s;
    put32le(h + 8, waveSize);
    put32le(h + 12, w.loopStart << s);
    uint32_t loopEnd = wf.loopEnd << s;
    if (loopOn(w) && loopEnd <= 2) loopEnd = waveSize;
    put32le(h + 16, loopEnd);
    put16le(h + 20, w.rate);
    put32le(h + 22, static_cast<uint32_t>(keyFrequency(pw.lowKey, 0)));
    put32le(h + 26, static_cast<uint32_t>(keyFrequency(pw.highKey, 0)));
    put32le(h + 30, static_cast<uint32_t>(keyFrequency(w.rootKey, w.fineTune)));
    put16le(h + 34, 1);
    h[36] = static_cast<uint8_t>(w.pan >> 3);
    envelopeStages(w, h + 37, h + 43);
    uint8_t modes = static_cast<uint8_t>(w.loopFlags ^ kLoopRelease);
    if (s) modes |= kLoop16Bit;
    if (!w.isSigned) modes |= kLoopUnsigned;
    h[55] = modes;
    put16le(h + 56, w.scaleKey);
    put16le(h + 58, w.scaleFactor);
}

// Passes every piece on to the sample writer and keeps the first frame as it is written.
struct FirstFrameCapture {
    File* file;
    SampleSink writer;
    bool captured = false;
    uint8_t frame[4] = {};
};

int captureFirstFrame(void* arg, Wavesample& w, uint8_t* buffer, uint32_t frames) {
    auto* capture = static_cast<FirstFrameCapture*>(arg);
    if (!capture->captured && frames > 0) {
        const uint32_t bytes = (w.channels > 1 ? 2u : 1u) * (w.bytesPerSample >= 2 ? 2u : 1u);
        std::memcpy(capture->frame, buffer, bytes);
        // The same conversion the writer applies: mixed to one channel, signedness kept.
        convertSamples(w, capture->frame, 1, {.isSigned = w.isSigned != 0, .mono = true});
        capture->captured = true;
    }
    return capture->writer(capture->file, w, buffer, frames);
}

int writeWave(WaveStore& store, File& file, const PatchWave& pw) {
    Wavesample& w = *pw.wave;
    const WaveFrames wf = waveFrames(w);
    uint8_t h[kWaveHeaderSize] = {};
    fillWaveHeader(h, pw, wf);
    file.write(h, sizeof h);
    FirstFrameCapture capture{&file, w.isSigned ? putSignedLittleMix : putUnsignedLittleMix};
    if (!store.decode(w, captureFirstFrame, &capture)) {
        if (!w.decode) setError("pat_Write", "No decoder for wavesample");
        return 0;
    }
    if (wf.frames > w.length) file.write(capture.frame, sampleShift(w) + 1);
    if (file.writeFailed()) return setError("pat_Write", "File Write Error");
    return 1;
}

}  // namespace

int envelopeRate(int32_t time, int from, int to) {
    if (time == 0) return 0x3F;
    const uint32_t steps = static_cast<uint32_t>(std::abs(to - from) + 1);
    // The import's arithmetic (14 voices × 3355000): a 32-bit product read as signed.
    const int32_t product = static_cast<int32_t>(steps * 46970000u);
    int32_t increment = static_cast<int32_t>(int64_t{product} / time);
    int range = 3;
    while (increment > 63) {
        if (range == 0) return 0x3F;
        increment >>= 3;
        --range;
    }
    return ((range << 6) | (increment & 0xFF)) & 0xFF;
}

int pat_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind) || !file)
        return setError("pat_Write", "Export type not supported by .PAT");
    std::vector<PatchWave> waves;
    PatchSizes sizes{};
    char description[60] = {};
    const char* name;
    uint32_t masterVolume;
    if (kind == kWaveKind) {
        Wavesample* w = store.wave(key);
        if (!w) return setError("pat_Write", "No such item");
        waves.push_back({w, 0, kHighestPatchKey});
        sizes = {1, w->length << sampleShift(*w), (w->length << sampleShift(*w)) + 96};
        std::memcpy(description, kProductBanner, std::min(std::strlen(kProductBanner), sizeof description));
        name = w->name;
        masterVolume = w->volume;
    } else {
        Instrument* inst = store.instrument(key);
        if (!inst) return setError("pat_Write", "No such item");
        const Layer& layer = inst->layer;
        const int splitCount = layer.splitCount < 0 ? 0 : layer.splitCount > 128 ? 128 : layer.splitCount;
        for (int i = 0; i < splitCount; ++i) {
            const Split& split = layer.splits[i];
            Wavesample* w = store.wave(split.waveKey);
            if (!w) return setError("pat_Write", "Wavesample of a split is missing");
            int high = split.highKey + 1;
            waves.push_back({w, split.lowKey, high >= 120 ? kHighestPatchKey : high});
        }
        sizes = {static_cast<uint32_t>(splitCount), layer.layerBytes,
                 static_cast<uint32_t>(splitCount) * 96 + layer.layerBytes};
        std::memcpy(description, inst->notice, sizeof description);
        name = inst->name;
        masterVolume = layer.layerVolume;
    }
    writeHeaders(*file, sizes, name, description, masterVolume);
    for (const PatchWave& pw : waves)
        if (!writeWave(store, *file, pw)) return 0;
    // Buffered bytes count too: a full disk shows at the flush.
    if (!file->flush() || file->writeFailed()) return setError("pat_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
