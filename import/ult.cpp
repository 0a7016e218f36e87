// Sample import from UltraTracker modules (ult) and wave files (uwf).
#include <cstring>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

constexpr size_t kUltHeaderSize = 48;
constexpr size_t kUltTextLine = 32;
constexpr size_t kUltRecordSize = 64;
// From version 4 on the word at 62 is the middle-C rate and the fine tune follows the record.
constexpr size_t kUltRecordTail = 2;
constexpr size_t kUltRateOffset = 62;
constexpr uint32_t kUltMaxSamples = 255;

constexpr size_t kUwfHeaderSize = 66;

bool isUwf(const uint8_t* head) { return isTag(head + 34, "MUWF"); }

bool isUlt(const uint8_t* p) { return std::memcmp(p, "MAS", 3) == 0; }

// Loop bits of a record: 0x08 loop, 0x10 loop played backwards.
uint8_t ultLoopFlags(uint32_t flags) {
    uint8_t loop = 0;
    if (flags & 0x08) loop |= kLoopEnabled;
    if (flags & 0x10) loop |= kLoopEnabled | kLoopReverse;
    return loop;
}

struct UltSample {
    uint32_t id;
    uint8_t record[kUltRecordSize];
    uint32_t length;
    bool wide;
    uint64_t bytes() const { return uint64_t(length) << (wide ? 1 : 0); }
};

// The fine tune word beside the rate is not applied: UltraTracker's own replay and libxmp
// take the pitch from the rate alone.
void createUltSample(WaveStore& store, const UltSample& s, bool storesRate, uint64_t offset,
                     uint64_t fileSize) {
    uint32_t held = framesInFile(fileSize, offset, s.length, s.wide ? 2 : 1);
    if (held == 0) return;
    const uint8_t* rec = s.record;
    uint32_t shift = s.wide ? 1 : 0;
    store.createInstrument(s.id, s.id, reinterpret_cast<const char*>(rec), 32);
    Wavesample& w = createTrackerWave(store, s.id, &std_Copy, rec + 32, 6, {offset, s.length, s.wide, true});
    w.loopStart = u32le(rec + 44) >> shift;
    w.loopEnd = loopEndFromFile(LoopFormat::Ult, u32le(rec + 48) >> shift);
    if (storesRate && u16le(rec + kUltRateOffset)) w.rate = u16le(rec + kUltRateOffset);
    w.volume = rec[60] / 2;
    w.loopFlags = ultLoopFlags(rec[61]);
    settleWavesample(w, held);
}

}  // namespace

int ult_Detect(const uint8_t* head) { return isUlt(head) ? 2 : 0; }

int ult_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kUltHeaderSize];
    in.read(header, sizeof header);
    if (!isUlt(header)) return setError("ult_Read", "Not a UltraTracker Module!");
    store.createBank(reinterpret_cast<const char*>(header + 15), 32);
    in.skip(kUltTextLine * header[47]);
    uint32_t count = in.u8();
    const bool storesRate = header[14] >= '4';
    size_t tail = storesRate ? kUltRecordTail : 0;

    UltSample samples[kUltMaxSamples];
    uint32_t used = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count && in.canRead(kUltRecordSize); ++i) {
        UltSample& s = samples[used];
        in.read(s.record, kUltRecordSize);
        in.skip(tail);
        uint32_t sizeStart = u32le(s.record + 52), sizeEnd = u32le(s.record + 56);
        if (sizeEnd <= sizeStart) continue;
        s.id = i;
        s.length = sizeEnd - sizeStart;
        s.wide = s.record[61] & 0x04;
        total += s.bytes();
        ++used;
    }

    // The sample data fills the end of the file, in record order. When the records
    // declare more than the file holds after them, the file was cut: the data can
    // start no earlier than right after the records.
    uint64_t offset = in.size() - in.pos() >= total ? in.size() - total : in.pos();
    for (uint32_t i = 0; i < used; ++i) {
        createUltSample(store, samples[i], storesRate, offset, in.size());
        offset += samples[i].bytes();
    }
    return 1;
}

int uwf_Detect(const uint8_t* head) { return isUwf(head) ? 2 : 0; }

int uwf_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kUwfHeaderSize];
    in.read(header, sizeof header);
    if (!isUwf(header)) return setError("uwf_Read", "Not an UltraTracker Wave File!");
    store.createBank(reinterpret_cast<const char*>(header), 32);
    uint32_t flags = u16le(header + 60);
    bool wide = flags & 2;
    uint32_t length = u32le(header + 46);
    uint32_t held = framesInFile(in.size(), kUwfHeaderSize, length, wide ? 2 : 1);
    if (held == 0) return 1;
    Wavesample& w = createTrackerWave(store, 1, &std_Copy, header, 32, {kUwfHeaderSize, length, wide, true});
    uint32_t shift = wide ? 1 : 0;
    w.loopStart = u32le(header + 50) >> shift;
    w.loopEnd = loopEndFromFile(LoopFormat::Ult, u32le(header + 54) >> shift);
    // Only a plain loop (5) or a backwards one (9) among the bits 0, 2 and 3 counts.
    if ((flags & 13) == 5) w.loopFlags = kLoopEnabled;
    if ((flags & 13) == 9) w.loopFlags = kLoopEnabled | kLoopReverse;
    settleWavesample(w, held);
    return 1;
}

}  // namespace kavu
