// Sample import from Farandoyle modules (far), single samples (fsm) and linear v2
// modules (f2r). All three share one sample record; the data follows each record.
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

// Where the fields of the shared sample record lie in each format.
struct SampleLayout {
    size_t name;
    size_t length;
    size_t loopStart;
    size_t loopEnd;
    size_t type;
    int loopMode;  // offset of the loop mode byte, -1 when the format has none
};

constexpr SampleLayout kFarRecord{0, 32, 38, 42, 46, 47};
constexpr SampleLayout kFsmHeader{4, 39, 45, 49, 53, 54};
constexpr SampleLayout kF2rRecord{0, 32, 38, 42, 46, -1};

constexpr size_t kFarHeaderSize = 98;
constexpr size_t kFarSongSize = 771;
constexpr size_t kFarPatternSizes = 259;
constexpr size_t kFarPatterns = 256;
constexpr size_t kFarRecordSize = 48;
constexpr int kFarSamples = 64;
constexpr size_t kFsmHeaderSize = 55;
constexpr size_t kF2rHeaderSize = 48;
constexpr size_t kF2rRecordSize = 47;

bool isFar(const uint8_t* p) { return std::memcmp(p, "FAR\xFE", 4) == 0; }
bool isFsm(const uint8_t* p) { return std::memcmp(p, "FSM\xFE", 4) == 0; }
bool isF2r(const uint8_t* p) { return std::memcmp(p, "F2R", 3) == 0; }

// Loop on as the format says: the loop mode's bit 3, or for F2R (which has no mode
// byte) an end past the start that is not the sample's own end.
bool farLoopOn(const uint8_t* rec, const SampleLayout& layout) {
    if (layout.loopMode >= 0) return (rec[layout.loopMode] & 0x08) != 0;
    uint32_t bytes = u32le(rec + layout.length), start = u32le(rec + layout.loopStart);
    uint32_t end = u32le(rec + layout.loopEnd);
    return end > start && end != bytes;
}

// A wavesample from a record whose data starts at dataOffset; none when the file holds
// none of it.
void farandoyleSample(WaveStore& store, uint32_t id, const uint8_t* rec, const SampleLayout& layout,
                      uint64_t dataOffset, uint64_t fileSize) {
    bool wide = (rec[layout.type] & 1) != 0;
    uint32_t shift = wide ? 1 : 0;
    uint32_t length = u32le(rec + layout.length) >> shift;
    if (length == 0 || framesInFile(fileSize, dataOffset, length, 1u << shift) == 0) return;
    Wavesample& w =
        createTrackerWave(store, id, &std_Copy, rec + layout.name, 32, {dataOffset, length, wide, true});
    w.rate = kMiddleCRate;
    if (farLoopOn(rec, layout)) {
        uint32_t end = u32le(rec + layout.loopEnd) >> shift;
        setLoop(w, LoopFormat::Farandoyle, u32le(rec + layout.loopStart) >> shift, end);
    }
}

}  // namespace

int far_Detect(const uint8_t* head) { return isFar(head) ? 2 : 0; }

int far_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kFarHeaderSize];
    in.read(header, sizeof header);
    if (!isFar(header)) return setError("far_Read", "Not a Farandoyle FAR file!");
    in.skip(u16le(header + 96));
    uint8_t song[kFarSongSize];
    in.read(song, sizeof song);
    store.createBank(reinterpret_cast<const char*>(header + 4), 40);
    uint64_t mapOffset = u16le(header + 47);
    for (size_t i = 0; i < kFarPatterns; ++i) mapOffset += u16le(song + kFarPatternSizes + 2 * i);
    in.seek(mapOffset);
    uint8_t map[kFarSamples / 8];
    in.read(map, sizeof map);
    for (uint32_t i = 0; i < kFarSamples && in.canRead(kFarRecordSize); ++i) {
        if (!(map[i / 8] & (1u << (i % 8)))) continue;
        uint8_t rec[kFarRecordSize];
        in.read(rec, sizeof rec);
        farandoyleSample(store, i, rec, kFarRecord, in.pos(), in.size());
        in.skip(u32le(rec + kFarRecord.length));
    }
    return 1;
}

int fsm_Detect(const uint8_t* head) { return isFsm(head) ? 2 : 0; }

int fsm_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kFsmHeaderSize];
    in.read(header, sizeof header);
    if (!isFsm(header)) return setError("fsm_Read", "Not a Farandoyle FSM file!");
    store.createBank(reinterpret_cast<const char*>(header + kFsmHeader.name), 32);
    farandoyleSample(store, 0, header, kFsmHeader, kFsmHeaderSize, in.size());
    return 1;
}

int f2r_Detect(const uint8_t* head) { return isF2r(head) ? 2 : 0; }

int f2r_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kF2rHeaderSize];
    in.read(header, sizeof header);
    if (!isF2r(header)) return setError("f2r_Read", "Not a Farandoyle F2R file!");
    in.skip(u16le(header + 46));
    uint8_t skip[3];
    in.read(skip, sizeof skip);
    in.skip(skip[1]);
    uint32_t samples = in.u8();
    store.createBank(reinterpret_cast<const char*>(header + 6), 40);
    for (uint32_t i = 0; i < samples && in.canRead(kF2rRecordSize); ++i) {
        uint8_t rec[kF2rRecordSize];
        in.read(rec, sizeof rec);
        farandoyleSample(store, i, rec, kF2rRecord, in.pos(), in.size());
        in.skip(u32le(rec + kF2rRecord.length));
    }
    return 1;
}

}  // namespace kavu
