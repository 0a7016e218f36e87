/*
 * Builds small wave stores, WAV files and a tracker module in memory, with contents simple enough
 * for a test to predict exactly. makeBank fills a store by adding waves first and then the
 * instruments that refer to them by key, because addInstrument looks each wave up to set its owner
 * and count its bytes. The byte builders are separate from the store: they return complete file
 * images that a test can write out and feed to a reader.
 */
#include "shell/shell_fixtures.h"

#include <cmath>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "import/fasttracker_files.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu::test {

// The channel count is left as createWavesample set it. The length must be at least 1, because
// loopEnd names the last frame of the loop: 22050 frames give 22049.
Wavesample& addWave(WaveStore& store, uint32_t id, const char* name, uint32_t length, uint32_t rate) {
    Wavesample& w = store.createWavesample(id, &std_Copy, name, static_cast<int>(std::strlen(name)));
    w.bits = 16;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.length = length;
    w.rate = rate;
    w.loopEnd = length - 1;
    return w;
}

// A split whose wave is not in the store still enters the split list and key map, but adds no
// bytes and sets no owner.
Instrument& addInstrument(WaveStore& store, uint32_t id, const char* name,
                          const std::vector<SplitSpec>& splits) {
    Instrument& inst = store.createInstrument(id, kNoItem, name, static_cast<int>(std::strlen(name)));
    ItemKey key = kInstKind | id;
    Layer& layer = inst.layer;
    layer.splitCount = 0;
    for (const SplitSpec& s : splits) {
        layer.splits[layer.splitCount++] = {s.wave, static_cast<uint8_t>(s.low),
                                            static_cast<uint8_t>(s.high)};
        // Where ranges overlap, the later split wins in the key map.
        for (int k = s.low; k <= s.high; ++k) layer.keyMap[k] = s.wave;
        if (Wavesample* w = store.wave(s.wave)) {
            w->owner = key;
            // Bytes and waveCount go by split, not by distinct wave: Piano uses Piano C twice, so
            // its three splits count three waves and 3 * 44100 = 132300 bytes.
            layer.layerBytes += w->length * w->bytesPerSample * w->channels;
        }
    }
    inst.waveCount = static_cast<uint32_t>(layer.splitCount);
    inst.totalBytes = layer.layerBytes;
    return inst;
}

void makeBank(WaveStore& store, bool oneInstrument) {
    store.clear();
    setSourceFormat(store, importRowOf("wav"));
    store.fileSize = 1000000;
    BankItem& bank = store.createBank("Test Bank", 9);
    bank.source = store.keepSource("/samples/test bank.wav");
    addWave(store, 1, "Piano C");
    addWave(store, 2, "Piano G");
    // Loose keeps id 4 even when this wave is left out, so kLooseWave is valid for both forms of
    // the bank.
    if (!oneInstrument) addWave(store, 3, "Strings");
    addWave(store, 4, "Loose");
    addInstrument(store, 1, "Piano", {{kPianoC, 0, 59}, {kPianoG, 60, 100}, {kPianoC, 101, 127}});
    if (!oneInstrument) addInstrument(store, 2, "Strings", {{kStringsWave, 0, 127}});
}

std::vector<uint8_t> wavBytes(const WavLayout& layout) {
    const uint32_t bytes = layout.bits / 8;
    Bytes data;
    for (int v : layout.samples) {
        // Samples are given as signed values; 8-bit ones are shifted by 128, so -128, 0 and 127
        // are stored as 0, 128 and 255.
        if (bytes == 1)
            data.u8(static_cast<uint32_t>(v + 128) & 0xFF);
        else
            data.u16le(static_cast<uint32_t>(v) & 0xFFFF);
    }
    Bytes smpl;
    if (layout.loopEnd >= 0) {
        // The body is 36 bytes of fixed fields plus 24 for one loop. The last field on this line
        // is the sample period in nanoseconds, 45351 at 22050 Hz.
        smpl.tag("smpl").u32le(36 + 24).u32le(0).u32le(0).u32le(1000000000u / layout.rate);
        smpl.u32le(static_cast<uint32_t>(layout.rootKey)).u32le(0).u32le(0).u32le(0).u32le(1).u32le(0);
        smpl.u32le(0).u32le(0).u32le(static_cast<uint32_t>(layout.loopStart));
        smpl.u32le(static_cast<uint32_t>(layout.loopEnd)).u32le(0).u32le(0);
    }
    Bytes b;
    // Counts "WAVE", the 24-byte fmt chunk, the optional smpl chunk, and the data header with its
    // samples. Two 16-bit mono samples without a loop give 4 + 24 + 0 + 8 + 4 = 40.
    uint32_t riffSize = 4 + 24 + static_cast<uint32_t>(smpl.size()) + 8 + static_cast<uint32_t>(data.size());
    b.tag("RIFF").u32le(riffSize).tag("WAVE");
    b.tag("fmt ").u32le(16).u16le(1).u16le(static_cast<uint32_t>(layout.channels)).u32le(layout.rate);
    b.u32le(layout.rate * bytes * layout.channels)
        .u16le(bytes * layout.channels)
        .u16le(static_cast<uint32_t>(layout.bits));
    b.raw(smpl.data);
    b.tag("data").u32le(static_cast<uint32_t>(data.size())).raw(data.data);
    if (data.size() % 2) b.u8(0);
    return b.data;
}

std::vector<int> squareWave(size_t frames, size_t period, int level) {
    std::vector<int> out(frames);
    // An odd period has the longer part low: with period 5, two frames are high and three low. The
    // period must not be 0.
    for (size_t i = 0; i < frames; ++i) out[i] = (i % period) < period / 2 ? level : -level;
    return out;
}

namespace {

// A decaying tone of `frames` 8-bit frames, `period` frames per cycle.
std::vector<int> decayingTone(int frames, int period, int level) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
        // The envelope falls from 1.0 to about 0.3. Dividing by 1.3, the most the two sines can
        // add up to, keeps each value within level.
        double envelope = 1.0 - 0.7 * i / frames;
        double phase = 2.0 * 3.14159265358979 * i / period;
        out.push_back(
            static_cast<int>(level * envelope * (std::sin(phase) + 0.3 * std::sin(3 * phase)) / 1.3));
    }
    return out;
}

// The relative note cancels the difference in period: 80 frames is an octave below 40 and gets
// +12, 20 is an octave above and gets -12. The loop ends at 2800, inside the 3000 frames.
FtSample toneSample(const char* name, int period, int relativeNote) {
    FtSample s;
    s.data = deltaEncode8(decayingTone(3000, period, 120));
    s.type = 1;  // forward loop
    s.loopStart = 1800;
    s.loopLength = 1000;
    s.relativeNote = static_cast<int8_t>(relativeNote);
    s.name = name;
    return s;
}

}  // namespace

std::vector<uint8_t> trackerModuleBytes() {
    FtModule module;
    module.name = "pane demo";
    module.patterns = {FtPattern{}};
    FtInstrument strings;
    strings.name = "Strings";
    strings.samples = {toneSample("Strings low", 80, 12), toneSample("Strings mid", 40, 0),
                       toneSample("Strings high", 20, -12)};
    // Indexes 0 to 35 play the low sample, 36 to 59 the middle one, and the rest the high one.
    for (size_t n = 0; n < strings.notes.size(); ++n) strings.notes[n] = n < 36 ? 0 : n < 60 ? 1 : 2;
    FtInstrument bass;
    bass.name = "Bass";
    bass.samples = {toneSample("Bass", 160, 24)};
    module.instruments = {strings, bass};
    return buildXm(module);
}

}  // namespace kavu::test
