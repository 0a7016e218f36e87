// Disk images of the Roland 12-bit samplers (S-550, S-50, S-330; extension sdk): a
// 16-byte header, the system area with the disk name, and 32 wave parameter records;
// the 12-bit sample data follows in segments of 18432 bytes. Images of the 16-bit
// samplers are recognised and refused. Multi-byte fields are big-endian.
//
// Loop-end convention:
// | format             | loop end                       | source                          |
// |--------------------|--------------------------------|---------------------------------|
// | Roland 12-bit wave | inclusive: the record's end    | the wave parameter record (the  |
// |                    | address is the last sample     | loop ends at the wave's end)    |
#include <cstdint>
#include <cstring>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kSdkHeaderSize = 16;
constexpr uint64_t kSystemAreaAt = 0x10C00;
constexpr size_t kSystemAreaSize = 256;
constexpr uint64_t kWaveRecordsAt = 0x10E00;
constexpr size_t kWaveRecordSize = 128;
constexpr int kWaveRecords = 32;
constexpr uint64_t kSegmentBytes = 18432;
constexpr uint64_t kSegmentsPerBank = 18;
constexpr uint64_t kSampleDataAt = 0x12000;

uint8_t rolandLoopFlags(uint8_t mode) {
    switch (mode & 3) {
        case 0:
            return kLoopEnabled;
        case 1:
            return kLoopEnabled | kLoopBidi;
        case 3:
            return kLoopEnabled | kLoopReverse;
        default:
            return 0;
    }
}

// The disk name of the system area: bytes 51 to 62 and then every fourth byte from 63,
// when any of the first twelve is more than padding.
void nameBankFromSystemArea(WaveStore& store, const uint8_t* area) {
    bool named = false;
    for (int i = 51; i <= 62; ++i) named = named || (area[i] != 0 && area[i] != ' ');
    if (!named) return;
    char name[25] = {};
    std::memcpy(name, area + 51, 12);
    for (int i = 0; i < 12; ++i) name[12 + i] = static_cast<char>(area[63 + 4 * i]);
    store.createBank(name, 24);
}

void readWaveRecord(WaveStore& store, const uint8_t* r, uint32_t index) {
    const uint32_t start = u24be(r + 16), end = u24be(r + 19);
    if (end <= start) return;
    const uint32_t s = start & ~1u;
    Wavesample& w = store.createWavesample(index, &sdk12_Copy, reinterpret_cast<const char*>(r), 8);
    w.bits = 12;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.rate = (r[11] & 1) ? 15000 : 30000;
    w.rootKey = static_cast<uint8_t>(r[12] - 12);
    w.fineTune = static_cast<int8_t>(r[37] * 2);
    w.length = end - s + 1;
    w.loopStart = u24be(r + 22) - s;
    w.loopEnd = end - s;
    w.loopFlags = rolandLoopFlags(r[25]);
    const uint64_t segment = uint64_t(r[13]) * kSegmentsPerBank + r[14];
    w.dataOffset = clampToU32(segment * kSegmentBytes + uint64_t(s) * 3 / 2 + kSampleDataAt);
}

int sdk12_Read(WaveStore& store, FileReader& in) {
    uint8_t area[kSystemAreaSize];
    in.seek(kSystemAreaAt);
    in.read(area, sizeof area);
    nameBankFromSystemArea(store, area);
    uint8_t record[kWaveRecordSize];
    for (int i = 0; i < kWaveRecords; ++i) {
        in.seek(kWaveRecordsAt + uint64_t(i) * kWaveRecordSize);
        in.read(record, sizeof record);
        readWaveRecord(store, record, static_cast<uint32_t>(i));
    }
    return 1;
}

int sdk16_Read() {
    return setError("sdk16_Read",
                    "Sorry, don't understand disk images of the 16bit Roland samplers (S-770, S-70...)");
}

bool modelIs(const uint8_t* h, const char* model) { return std::memcmp(h + 4, model, 4) == 0; }

}  // namespace

int sdk_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t h[kSdkHeaderSize];
    in.read(h, sizeof h);
    if (u32be(h) != 0) return setError("sdk_Read", "Not an .SDK file");
    store.createBank(reinterpret_cast<const char*>(h + 4), 11);
    if (modelIs(h, "S550") || modelIs(h, "S-50") || modelIs(h, "S330")) return sdk12_Read(store, in);
    if (modelIs(h, "S770") || modelIs(h, "S-70")) return sdk16_Read();
    return setError("sdk_Read", "Not a supported .SDK file");
}

}  // namespace kavu
