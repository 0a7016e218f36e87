// Sample import from Digitrakker modules (mdl) and sample files (spl). A module is a
// list of chunks with 2-byte identifiers; its sample records ("IS") come before one
// chunk that holds all sample data ("SA"), 8-bit samples often packed.
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

// The sample record of format version 0 (and of sample files), and the one of version
// 1 on, whose C-4 rate has 32 bits and whose volume moved to the instruments.
struct SampleRecordLayout {
    size_t size;
    size_t rate;
    bool wideRate;
    size_t length;  // loop start and loop length follow
    int volume;     // -1: none
    size_t flags;
};

constexpr SampleRecordLayout kSampleRecordV0{56, 40, false, 42, 54, 55};
constexpr SampleRecordLayout kSampleRecordV1{58, 40, true, 44, -1, 57};
constexpr size_t kLargestRecord = 58;
constexpr uint8_t kFirstVersion1 = 0x10;

constexpr size_t kMdlMagicSize = 5;
constexpr size_t kChunkHeader = 6;
constexpr size_t kMdlTitleSize = 32;
constexpr size_t kSplHeaderSize = 61;

// Record flags.
constexpr uint8_t kFlagWide = 0x01;
constexpr uint8_t kFlagBidi = 0x02;

bool isMdl(const uint8_t* p) { return isTag(p, "DMDL"); }
bool isSpl(const uint8_t* p) { return isTag(p, "DSPL"); }

// Items of one sample record: an instrument and a wavesample of the same id. A packing
// the decoder has no unpacking for fails, under the name of the reader that asked.
int mdl_SampleRead(WaveStore& store, const uint8_t* rec, uint32_t id, const SampleRecordLayout& layout,
                   const char* where) {
    uint8_t flags = rec[layout.flags];
    uint32_t packing = (flags >> 2) & 3;
    if (packing >= 2) return setError(where, "Unknown packing method");
    bool wide = (flags & kFlagWide) != 0;
    Wavesample& w = store.createWavesample(id, &spl_Copy, reinterpret_cast<const char*>(rec + 32), 8);
    store.createInstrument(id, id, reinterpret_cast<const char*>(rec), 32);
    w.bits = wide ? 16 : 8;
    w.bytesPerSample = wide ? 2 : 1;
    w.isSigned = 1;
    w.rate = layout.wideRate ? u32le(rec + layout.rate) : u16le(rec + layout.rate);
    uint32_t shift = wide ? 1 : 0;
    const uint8_t* sizes = rec + layout.length;
    w.length = u32le(sizes) >> shift;
    uint32_t loopStart = u32le(sizes + 4) >> shift, loopLength = u32le(sizes + 8) >> shift;
    if (loopLength != 0) {
        setLoop(w, LoopFormat::Mdl, loopStart, loopStart + loopLength);
        if (flags & kFlagBidi) w.loopFlags |= kLoopBidi;
    }
    if (layout.volume >= 0) w.volume = rec[layout.volume] / 2;
    if (packing == 1 && wide) return setError(where, "Unsupported packmethode");
    if (packing == 1) w.layout.packing = Packing::DigitrakkerDeltas;
    return 1;
}

struct MdlState {
    WaveStore& store;
    const SampleRecordLayout& layout;
    std::vector<uint32_t> ids;  // the records' sample numbers, in record order
};

int mdlSampleRecords(MdlState& s, FileReader& in) {
    uint32_t count = in.u8();
    for (uint32_t i = 0; i < count && in.canRead(1 + s.layout.size); ++i) {
        uint32_t id = in.u8();
        uint8_t rec[kLargestRecord];
        in.read(rec, s.layout.size);
        if (!mdl_SampleRead(s.store, rec, id, s.layout, "mdl_Read")) return 0;
        s.ids.push_back(id);
    }
    return 1;
}

// The data of the records, one after the other in record order: plain samples at
// their stored size, packed ones as a 32-bit size and that many bytes.
void mdlSampleData(MdlState& s, FileReader& in) {
    for (uint32_t id : s.ids) {
        Wavesample* w = s.store.wave(kWaveKind | id);
        if (!w || in.atEnd()) continue;
        if (w->layout.packing == Packing::None) {
            w->dataOffset = clampToU32(in.pos());
            in.skip(uint64_t(w->length) * w->bytesPerSample);
        } else {
            uint32_t packedBytes = in.u32le();
            w->dataOffset = clampToU32(in.pos());
            in.skip(packedBytes);
        }
    }
}

// Chunks until the end of the file; each step moves past the 6-byte header at least.
int mdlWalk(MdlState& s, FileReader& in) {
    for (uint64_t pos = kMdlMagicSize; pos + kChunkHeader <= in.size();) {
        in.seek(pos);
        uint8_t id[2];
        in.read(id, sizeof id);
        uint64_t size = in.u32le();
        FileReader body = in.sub(pos + kChunkHeader, size);
        if (std::memcmp(id, "IN", 2) == 0) {
            s.store.createBank(body.text(kMdlTitleSize).c_str(), kMdlTitleSize);
        } else if (std::memcmp(id, "IS", 2) == 0) {
            if (!mdlSampleRecords(s, body)) return 0;
        } else if (std::memcmp(id, "SA", 2) == 0) {
            mdlSampleData(s, body);
        }
        pos += kChunkHeader + size;
    }
    return 1;
}

}  // namespace

int mdl_Detect(const uint8_t* head) { return isMdl(head) ? 2 : 0; }

int mdl_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t magic[kMdlMagicSize];
    in.read(magic, sizeof magic);
    if (!isMdl(magic)) return setError("mdl_Read", "Not a Digitrakker Module (.MDL) file");
    MdlState state{store, magic[4] >= kFirstVersion1 ? kSampleRecordV1 : kSampleRecordV0, {}};
    if (!mdlWalk(state, in)) return 0;
    // Records the data chunk never placed have no data.
    for (uint32_t id : state.ids)
        if (Wavesample* w = store.wave(kWaveKind | id); w && w->dataOffset == 0) store.unlink(kWaveKind | id);
    return 1;
}

int spl_Detect(const uint8_t* head) { return isSpl(head) ? 2 : 0; }

int spl_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kSplHeaderSize];
    in.read(header, sizeof header);
    if (!isSpl(header)) return setError("spl_Read", "Not a Digitrakker Sample (.SPL) file");
    store.createBank(nullptr, 0);
    if (!mdl_SampleRead(store, header + 5, 0, kSampleRecordV0, "spl_Read")) return 0;
    store.wave(kWaveKind)->dataOffset = kSplHeaderSize;
    return 1;
}

}  // namespace kavu
