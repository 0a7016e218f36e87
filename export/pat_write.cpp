// Gravis UltraSound GF1 1.10 patch export: one instrument of one layer, one wave per split.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/encode.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "export/writers.h"
#include "formats/guspatch.h"
#include "formats/loop_conventions.h"
#include "platform/file.h"

namespace kavu {

namespace {

using namespace gf1;

// Keys above this one do not fit the GF1 driver's frequency tables.
constexpr int kHighestPatchKey = 119;
constexpr size_t kDescriptionSize = 60;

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

// The three headers lead the file; fields not set here are reserved and zero.
void writeHeaders(File& file, const PatchSizes& sizes, const char* name, std::string description,
                  uint32_t masterVolume) {
    description.resize(kDescriptionSize, '\0');
    HeaderBuilder h(ByteOrder::Little);
    h.field("GF1PATCH110", 12).field("ID#000002", 10).field(description.data(), kDescriptionSize);
    h.u8(1).u8(kPatchVoices).u8(1);  // instruments, voices, channels
    h.u16(sizes.waveCount).u16(masterVolume).u32((sizes.dataBytes + 31) & ~0x1Fu & 0x7FFFFFFFu);
    h.zeros(kPatchHeaderSize - h.size());
    h.u16(0).field(name, 16);                                                 // instrument number, name
    h.u32(sizes.layerSize + kInstrumentHeaderSize + kLayerHeaderSize).u8(1);  // size, layers
    h.zeros(kPatchHeaderSize + kInstrumentHeaderSize - h.size());
    h.u16(0).u32(sizes.layerSize).u8(static_cast<uint8_t>(sizes.waveCount));  // duplicate, layer, size
    h.zeros(kPatchHeaderSize + kInstrumentHeaderSize + kLayerHeaderSize - h.size());
    h.writeTo(file);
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
    const uint32_t storedEnd = loopEndToFile(LoopFormat::GusPatch, w.loopEnd);
    if (loopOn(w) && storedEnd >= w.length) return {w.length, w.length + 1};
    return {storedEnd, w.length};
}

void putWaveHeader(HeaderBuilder& h, const PatchWave& pw, const WaveFrames& wf) {
    const Wavesample& w = *pw.wave;
    const uint32_t s = sampleShift(w);
    const uint32_t waveSize = wf.frames << s;
    uint32_t loopEnd = wf.loopEnd << s;
    if (loopOn(w) && loopEnd <= 2) loopEnd = waveSize;
    uint8_t rates[6], offsets[6];
    envelopeStages(w, rates, offsets);
    uint8_t modes = static_cast<uint8_t>(w.loopFlags ^ kLoopRelease);
    if (s) modes |= kLoop16Bit;
    if (!w.isSigned) modes |= kLoopUnsigned;
    h.field(w.name, 7).u8((w.loopStartFrac >> 4) | (w.loopEndFrac & 0xF0));
    h.u32(waveSize).u32(w.loopStart << s).u32(loopEnd).u16(w.rate);
    h.u32(static_cast<uint32_t>(keyFrequency(pw.lowKey, 0)));
    h.u32(static_cast<uint32_t>(keyFrequency(pw.highKey, 0)));
    h.u32(static_cast<uint32_t>(keyFrequency(w.rootKey, w.fineTune)));
    h.u16(1).u8(w.pan >> 3);                       // tune, balance
    h.field(rates, 6).field(offsets, 6).zeros(6);  // envelope, then no tremolo and no vibrato
    h.u8(modes).u16(w.scaleKey).u16(w.scaleFactor);
    h.zeros(kWaveHeaderSize - h.size());
}

// Passes every piece on to the sample writer and keeps the first frame as it is written.
class FirstFrameCapture : public SampleSink {
public:
    explicit FirstFrameCapture(SampleWriter writer)
        : SampleSink(writer.format()), writer_(std::move(writer)) {}

    void take(const Wavesample& w, uint8_t* frames, uint32_t count) override {
        if (!captured && count > 0) {
            const uint32_t bytes = (w.channels > 1 ? 2u : 1u) * (w.bytesPerSample >= 2 ? 2u : 1u);
            std::memcpy(frame, frames, bytes);
            // The same conversion the writer applies: mixed to one channel, signedness kept.
            convertSamples(w, frame, 1, {.isSigned = w.isSigned != 0, .mono = true});
            captured = true;
        }
        writer_.take(w, frames, count);
    }

    bool captured = false;
    uint8_t frame[4] = {};

private:
    SampleWriter writer_;
};

// The patch's fields: a 16-bit rate and 32-bit byte counts.
int checkPatchFields(const Wavesample& w) {
    constexpr uint64_t kMaxRate = 0xFFFF, kMaxBytes = 0xFFFFFFFFu;
    if (w.rate > kMaxRate)
        return refuseValue("pat_Write", "Rate of %llu Hz too high for a patch file (at most %llu Hz)", w.rate,
                           kMaxRate);
    const uint64_t bytes = (uint64_t(waveFrames(w).frames) << sampleShift(w)) + kWaveHeaderSize;
    if (bytes > kMaxBytes)
        return refuseValue("pat_Write", "Wavesample too large for a patch file (%llu bytes; at most %llu)",
                           bytes, kMaxBytes);
    return 1;
}

int writeWave(File& file, const PatchWave& pw) {
    Wavesample& w = *pw.wave;
    const WaveFrames wf = waveFrames(w);
    HeaderBuilder h(ByteOrder::Little);
    putWaveHeader(h, pw, wf);
    h.writeTo(file);
    FirstFrameCapture capture(w.isSigned ? putSignedLittleMix(&file) : putUnsignedLittleMix(&file));
    if (!decodeWave({w, capture})) {
        if (!w.decode) setError("pat_Write", "No decoder for wavesample");
        return 0;
    }
    if (wf.frames > w.length) file.write(capture.frame, sampleShift(w) + 1);
    if (file.writeFailed()) return setError("pat_Write", "File Write Error");
    return 1;
}

}  // namespace

int pat_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind) || !file)
        return setError("pat_Write", "Export type not supported by .PAT");
    std::vector<PatchWave> waves;
    PatchSizes sizes{};
    std::string description;  // the header's 60-byte field, as it stands
    const char* name;
    uint32_t masterVolume;
    if (kind == kWaveKind) {
        Wavesample* w = store.wave(key);
        if (!w) return setError("pat_Write", "No such item");
        waves.push_back({w, 0, kHighestPatchKey});
        sizes = {1, w->length << sampleShift(*w), (w->length << sampleShift(*w)) + uint32_t{kWaveHeaderSize}};
        description = kProductBanner;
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
                 static_cast<uint32_t>(splitCount * kWaveHeaderSize) + layer.layerBytes};
        description.assign(inst->notice, kDescriptionSize);
        name = inst->name;
        masterVolume = layer.layerVolume;
    }
    uint64_t allBytes = 0;
    for (const PatchWave& pw : waves) {
        if (!checkPatchFields(*pw.wave)) return 0;
        allBytes += (uint64_t(waveFrames(*pw.wave).frames) << sampleShift(*pw.wave)) + kWaveHeaderSize;
    }
    if (allBytes > 0x7FFFFFFFu)
        return refuseValue("pat_Write", "Too much sample data for a patch file (%llu bytes; at most %llu)",
                           allBytes, 0x7FFFFFFFu);
    writeHeaders(*file, sizes, name, description, masterVolume);
    for (const PatchWave& pw : waves)
        if (!writeWave(*file, pw)) return 0;
    // Buffered bytes count too: a full disk shows at the flush.
    if (!file->flush() || file->writeFailed()) return setError("pat_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
