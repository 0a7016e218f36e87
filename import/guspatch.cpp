// Gravis UltraSound GF1 patches (version 1.10): instruments of layers of waves, each wave
// with its key range as frequencies, loop with fractions, mode bits and a six-stage envelope.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/guspatch.h"
#include "formats/loop_conventions.h"
#include "import/readers.h"

namespace kavu {

namespace {

using namespace gf1;

struct PatchInfo {
    const uint8_t* description;  // 60 bytes
    uint8_t voices;
    uint8_t masterVolume;
};

// The six GUS stages become eight levels and seven times; the zero-time segment after the
// second stage marks the sustain point for the rest of the system.
void fillEnvelope(Wavesample& w, const uint8_t* rates, const uint8_t* offsets, int voices) {
    w.hasEnvelope = 1;
    w.envelopeLevels[0] = 0;
    w.envelopeTimes[0] = static_cast<uint32_t>(envelopeTime(rates[0], 0, offsets[0], voices));
    w.envelopeLevels[1] = offsets[0];
    w.envelopeTimes[1] = static_cast<uint32_t>(envelopeTime(rates[1], offsets[0], offsets[1], voices));
    w.envelopeLevels[2] = offsets[1];
    w.envelopeTimes[2] = 0;
    for (int stage = 2; stage < 6; ++stage) {
        w.envelopeLevels[stage + 1] = offsets[stage - 1];
        w.envelopeTimes[stage + 1] =
            static_cast<uint32_t>(envelopeTime(rates[stage], offsets[stage - 1], offsets[stage], voices));
    }
    w.envelopeLevels[7] = offsets[5];
}

// Fills a wavesample from its 96-byte header; dataBytes is what the file really holds.
void fillWave(Wavesample& w, const uint8_t* h, uint32_t dataOffset, uint64_t dataBytes, int voices) {
    const uint8_t fractions = h[7];
    const uint8_t modes = h[55];
    const int is16 = modes & kLoop16Bit;
    uint32_t waveSize = u32le(h + 8);
    // A patch cut short keeps the part of the wave that is there.
    if (waveSize > dataBytes) waveSize = static_cast<uint32_t>(dataBytes);
    w.dataOffset = dataOffset;
    w.bits = is16 ? 16 : 8;
    w.bytesPerSample = is16 ? 2 : 1;
    w.channels = 1;
    w.length = waveSize >> is16;
    w.rate = u16le(h + 20);
    w.rootKey = frequencyKey(u32le(h + 30));
    w.fineTune = frequencyFineTune(u32le(h + 30), w.rootKey);
    w.loopStart = u32le(h + 12) >> is16;
    w.loopEnd = loopEndFromFile(LoopFormat::GusPatch, u32le(h + 16) >> is16);
    w.loopStartFrac = static_cast<uint8_t>((fractions << 4) + 8);
    w.loopEndFrac = static_cast<uint8_t>((fractions & 0xF0) + 8);
    // The store keeps 0x40 set when the release is in the sample (no envelope).
    w.loopFlags = modes ^ kLoopRelease;
    w.isSigned = (modes & kLoopUnsigned) ? 0 : 1;
    w.pan = static_cast<uint8_t>(h[36] * 8 + 4);
    fillEnvelope(w, h + 37, h + 43, voices);
    w.scaleKey = static_cast<uint8_t>(u16le(h + 56));
    w.scaleFactor = u16le(h + 58);
}

// The keys a wave plays, from its low and high frequencies; false when it plays none
// (a frequency of 0, or one above the highest key, gives no low key).
bool waveKeyRange(const uint8_t* h, uint8_t* low, uint8_t* high) {
    const uint8_t lowKey = frequencyKey(u32le(h + 22));
    const uint8_t highKey = std::min<uint8_t>(frequencyKey(u32le(h + 26)), 127);
    if (lowKey > highKey) return false;
    *low = lowKey;
    *high = highKey;
    return true;
}

// A later wave of a layer takes the keys it shares with an earlier one (the players fill
// their key tables in wave order), so each new zone goes in front: the view picks the
// first of zones that reach equally high, and the earlier waves stay as the layers under it.
void addWaveZone(Instrument& inst, uint32_t waveKey, const uint8_t* h) {
    uint8_t low = 0, high = 0;
    if (waveKeyRange(h, &low, &high)) inst.zones.emplace(inst.zones.begin(), low, high, waveKey);
}

struct Counters {
    uint32_t instrument = 0;
    uint32_t wave = 0;
};

// Reads one layer and its waves; false when the file ends inside it.
bool readLayer(WaveStore& store, FileReader& in, const PatchInfo& patch, const uint8_t* instrumentHeader,
               Counters& counters) {
    uint8_t layer[kLayerHeaderSize];
    in.read(layer, sizeof layer);
    if (in.failed()) return false;
    Instrument& inst = store.createInstrument(++counters.instrument, kNoItem,
                                              reinterpret_cast<const char*>(instrumentHeader + 2), 16);
    std::memcpy(inst.notice, patch.description, 60);
    inst.notice[60] = 0;
    inst.layer.layerVolume = patch.masterVolume;
    const int waves = layer[6];
    // A byte's count, and the waves must be in the file: no more zones than it holds.
    inst.zones.reserve(std::min<uint64_t>(waves, in.remaining() / kWaveHeaderSize));
    for (int i = 0; i < waves; ++i) {
        uint8_t h[kWaveHeaderSize];
        in.read(h, sizeof h);
        if (in.failed()) return false;
        uint32_t id = ++counters.wave;
        Wavesample& w = store.createWavesample(id, &std_Copy, reinterpret_cast<const char*>(h), 7);
        fillWave(w, h, static_cast<uint32_t>(in.pos()), in.remaining(), patch.voices);
        addWaveZone(inst, kWaveKind | id, h);
        in.skip(u32le(h + 8));
    }
    return true;
}

}  // namespace

int pat_Detect(const uint8_t* head) { return std::memcmp(head, "GF1PATCH", 8) == 0 ? 2 : 0; }

int pat_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kPatchHeaderSize];
    in.read(header, sizeof header);
    if (std::memcmp(header, "GF1PATCH110\0", 12) != 0) return setError("pat_Read", "Not a GF1 v1.10 patch");
    store.createBank(nullptr, 0);
    const PatchInfo patch{header + 22, header[83], header[87]};
    Counters counters;
    // The counts are only as good as the file: the walk ends with the last whole header.
    for (int i = 0, instruments = header[82]; i < instruments; ++i) {
        uint8_t instrument[kInstrumentHeaderSize];
        in.read(instrument, sizeof instrument);
        if (in.failed()) break;
        bool complete = true;
        for (int l = 0, layers = instrument[22]; l < layers && complete; ++l)
            complete = readLayer(store, in, patch, instrument, counters);
        if (!complete) break;
    }
    return 1;
}

}  // namespace kavu
