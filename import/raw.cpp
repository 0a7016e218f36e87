// Headerless data: raw signed/unsigned 8-bit, US telephony mu-law, audio-CD data,
// SoundCap instruments, and the generic reader for files nothing else claims.
#include <algorithm>

#include "codecs/decoders.h"
#include "codecs/rawlayout.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

// The rate of the two 8-bit raw rows is 11050 Hz, not 11025.
constexpr uint32_t kRaw8Rate = 11050;

Wavesample& createRawWave(WaveStore& store, const Decoder* decoder) {
    store.createBank(nullptr, 0);
    return store.createWavesample(1, decoder, nullptr, 0);
}

int readRaw8(WaveStore& store, uint32_t isSigned) {
    Wavesample& w = createRawWave(store, &std_Copy);
    w.bits = 8;
    w.rate = kRaw8Rate;
    w.isSigned = isSigned;
    w.length = store.fileSize;
    return 1;
}

}  // namespace

int raw_Read(WaveStore& store, File&) { return readRaw8(store, 1); }

int snd_Read(WaveStore& store, File&) { return readRaw8(store, 0); }

int ul_Read(WaveStore& store, File&) {
    Wavesample& w = createRawWave(store, &mulaw_Copy);
    w.bits = 8;
    w.bytesPerSample = 2;  // mu-law_Copy delivers 16-bit linear
    w.rate = 8000;
    w.isSigned = 1;
    w.length = store.fileSize;
    return 1;
}

int cdr_Read(WaveStore& store, File&) {
    Wavesample& w = createRawWave(store, &std_Copy);
    w.bits = 16;
    w.channels = 2;
    w.rate = 44100;
    w.isSigned = 1;
    w.length = store.fileSize / 4;
    return 1;
}

int dewf_Read(WaveStore& store, File& file) {
    uint8_t h[8];
    FileReader(file).read(h, sizeof h);
    Wavesample& w = createRawWave(store, &mms_Copy);
    w.loopStart = u16be(h);
    w.loopEnd = loopEndFromFile(LoopFormat::Dewf, u16be(h + 2));
    if (h[4] != 0) w.rootKey = static_cast<uint8_t>(h[4] + 23);
    w.bits = 8;
    w.isSigned = 0;
    w.dataOffset = 8;
    w.length = u16be(h + 6);
    if (w.loopStart + 1u < u16be(h + 2)) w.loopFlags |= kLoopEnabled;
    return 1;
}

namespace {

constexpr ItemKey kGenericWaveKey = kWaveKind | 1;

void applyDefaults(const WaveStore& store, Wavesample& w, const RawDefaults& d) {
    w.bits = static_cast<uint8_t>(d.bytesPerSample * 8);
    // Set here, not left to the completion pass: the page shows the data type from it.
    w.bytesPerSample = static_cast<uint8_t>(d.bytesPerSample);
    w.rate = d.rate;
    w.isSigned = d.isSigned;
    w.channels = static_cast<uint8_t>(d.channels);
    w.dataOffset = d.dataOffset;
    uint32_t frameBytes = d.bytesPerSample * d.channels;
    w.length = frameBytes ? store.fileSize / frameBytes : 0;
}

// A mu-law or A-law choice is not remembered: the next file starts as linear PCM.
void rememberLayout(const Wavesample& w, RawDefaults& d) {
    d.bytesPerSample = w.bits > 8 ? 2 : 1;
    d.rate = w.rate;
    d.isSigned = w.isSigned;
    d.channels = w.channels == 2 ? 2 : 1;
    d.bigEndian = w.layout.byteOrder == ByteOrder::Big ? 1 : 0;
    d.dataOffset = w.dataOffset;
}

}  // namespace

int generic_Read(WaveStore& store, File&) {
    Host& host = store.conversion.host();
    if (!host.askOkCancel("The selected file can not be detected\nas any of the supported import "
                          "types.\n\nSelect OK to manually supply additional\ninformation and "
                          "treat it as raw data.",
                          "Unknown file type!"))
        return setError("*_Read", "Cancelled");
    // The conversion's own: the store's next unknown file starts from this one's layout.
    RawDefaults& defaults = store.conversion.rawDefaults;
    Wavesample& created = createRawWave(store, defaults.bigEndian ? &mms_Copy : &std_Copy);
    applyDefaults(store, created, defaults);
    // Whether the page was confirmed or cancelled, the wavesample holds the layout to keep.
    host.rawDataPage(store, kGenericWaveKey);
    if (Wavesample* w = store.wave(kGenericWaveKey)) rememberLayout(*w, defaults);
    return 1;
}

}  // namespace kavu
