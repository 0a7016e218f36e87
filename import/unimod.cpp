// Sample import from MikMod Unimod modules (uni): a header, length-prefixed texts,
// instruments with their samples and key maps, patterns and tracks, then the sample
// data in sample order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

constexpr size_t kUniHeaderSize = 304;
constexpr size_t kUniInstSize = 209;
constexpr size_t kUniSampleSize = 19;
constexpr int kUniNotes = 96;
constexpr int kUniFirstKey = 12;
constexpr uint32_t kSamplesPerInstrument = 256;  // wave ids: instrument × 256 + sample

// Sample flags.
constexpr uint16_t kUniWide = 0x01;
constexpr uint16_t kUniSigned = 0x04;
constexpr uint16_t kUniLoop = 0x08;
constexpr uint16_t kUniBidi = 0x10;
constexpr uint16_t kUniDelta = 0x20;

bool isUni(const uint8_t* p) { return std::memcmp(p, "UN0", 3) == 0; }

// A 16-bit length and that many bytes, of which a name keeps the store's 80.
std::string uniText(FileReader& in) {
    uint32_t length = in.u16le();
    uint32_t kept = std::min<uint32_t>(length, kNameSize - 1);
    std::string text = in.text(kept);
    in.skip(length - kept);
    return text;
}

void uniSample(WaveStore& store, FileReader& in, uint32_t id) {
    uint8_t rec[kUniSampleSize];
    in.read(rec, sizeof rec);
    std::string name = uniText(in);
    uint32_t length = u32le(rec + 5);
    if (length == 0) return;
    uint16_t flags = u16le(rec + 17);
    const Decoder* decoder = (flags & kUniDelta) ? &delta_Copy : &std_Copy;
    Wavesample& w = createTrackerWave(store, id, decoder, reinterpret_cast<const uint8_t*>(name.c_str()),
                                      static_cast<int>(name.size()),
                                      {0, length, (flags & kUniWide) != 0, (flags & kUniSigned) != 0});
    w.rate = u16le(rec);
    if (w.rate == 0) w.rate = kMiddleCRate;
    w.volume = trackerVolume(rec[3]);
    w.pan = rec[4] / 2;
    if (flags & kUniLoop) {
        setLoop(w, LoopFormat::Uni, u32le(rec + 9), u32le(rec + 13));
        if (flags & kUniBidi) w.loopFlags |= kLoopBidi;
    }
}

// An instrument record, its name, then its samples; the 96 notes from key 12 on name
// samples of this instrument.
void uniInstrument(WaveStore& store, FileReader& in, uint32_t i) {
    uint8_t rec[kUniInstSize];
    in.read(rec, sizeof rec);
    std::string name = uniText(in);
    uint32_t samples = rec[0];
    if (samples == 0) return;
    uint32_t base = i * kSamplesPerInstrument;
    Instrument& inst = store.createInstrument(i, kNoItem, name.c_str(), static_cast<int>(name.size()));
    for (int k = 0; k < kUniNotes; ++k) inst.layer.keyMap[kUniFirstKey + k] = (base + rec[1 + k]) | kWaveKind;
    for (uint32_t j = 0; j < samples && !in.atEnd(); ++j) uniSample(store, in, base + j);
}

// Patterns and tracks lie between the instruments and the sample data.
void uniSkipSong(FileReader& in, const uint8_t* header) {
    uint64_t patterns = u16le(header + 7), tracks = u16le(header + 9);
    in.skip(patterns * 2);
    in.skip(uint64_t(header[4]) * patterns * 2);
    for (uint64_t t = 0; t < tracks && !in.atEnd(); ++t) in.skip(in.u16le());
}

void uniPlaceData(WaveStore& store, uint64_t offset) {
    for (auto& [key, record] : store.items()) {
        Wavesample* w = store.wave(static_cast<ItemKey>(key));
        if (!w) continue;
        w->dataOffset = clampToU32(offset);
        offset += uint64_t(w->length) * w->bytesPerSample;
    }
}

}  // namespace

int uni_Detect(const uint8_t* head) { return isUni(head) ? 2 : 0; }

int uni_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kUniHeaderSize];
    in.read(header, sizeof header);
    if (!isUni(header)) return setError("uni_Read", "Not an Mikmod (Unimod) .UNI module file");
    if (header[3] > '4')
        store.conversion.host().showMessage("Warning! unimod later than v04, don't know if it'll work...",
                                            "Attention!");
    std::string title = uniText(in);
    store.createBank(title.c_str(), static_cast<int>(title.size()));
    uniText(in);
    if (header[3] >= '1') uniText(in);
    uint32_t instruments = u16le(header + 11);
    for (uint32_t i = 0; i < instruments && !in.atEnd(); ++i) uniInstrument(store, in, i);
    uniSkipSong(in, header);
    uniPlaceData(store, in.pos());
    return 1;
}

}  // namespace kavu
