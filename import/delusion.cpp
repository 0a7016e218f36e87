// Sample import from Delusion/XTracker sample files (dsf) and modules (dmf). A module
// is a list of chunks: sample headers (SMPI), the sample data blocks in the same order
// (SMPD) and instruments with key ranges (INST).
#include <algorithm>
#include <array>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/chunks.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

constexpr size_t kDsfHeaderSize = 51;
constexpr size_t kDmfHeaderSize = 66;
constexpr size_t kDmfNameMax = 128;
// The sample header: 22 bytes, and from version 8 on an 8-byte library name after the type.
constexpr size_t kDmfSampleHeader = 22;
constexpr size_t kDmfLibraryName = 8;
constexpr uint8_t kDmfLibraryVersion = 8;
constexpr size_t kDmfInstHeader = 33;
constexpr int kDmfFirstKey = 12;

bool isDsf(const uint8_t* p) { return isTag(p, "DDSF"); }
bool isDmf(const uint8_t* p) { return isTag(p, "DDMF"); }

// Type bits of a sample header.
constexpr uint8_t kTypeLoop = 0x01;
constexpr uint8_t kTypeWide = 0x02;
constexpr uint8_t kTypePacking = 0x0C;
constexpr uint8_t kTypeNotInFile = 0x80;

// A volume of 0 means full volume.
uint8_t delusionVolume(uint8_t v) { return v == 0 ? 127 : static_cast<uint8_t>(v / 2); }

// The fields a sample header holds from its length on: length, loop start, loop end
// (32 bits each), rate (16 bits), volume, type.
void delusionFields(Wavesample& w, const uint8_t* h) {
    bool wide = (h[15] & kTypeWide) != 0;
    w.bits = wide ? 16 : 8;
    w.bytesPerSample = wide ? 2 : 1;
    w.isSigned = 1;
    w.length = u32le(h);
    w.rate = u16le(h + 12);
    w.volume = delusionVolume(h[14]);
    if (h[15] & kTypeLoop) setLoop(w, LoopFormat::Delusion, u32le(h + 4), u32le(h + 8));
}

// ---- the module's chunks ----

struct DmfState {
    WaveStore& store;
    uint8_t version;
    uint32_t samples = 0;  // headers the SMPI chunk held; SMPD holds a block for each
};

// One sample header at the reader's position; a wavesample when the data is in the file.
void dmfSampleHeader(DmfState& s, FileReader& in, uint32_t id) {
    uint32_t nameLength = in.u8();
    uint8_t name[kDmfNameMax];
    in.read(name, std::min<size_t>(nameLength, kDmfNameMax));
    if (nameLength > kDmfNameMax) in.skip(nameLength - kDmfNameMax);
    uint8_t h[kDmfSampleHeader];
    in.read(h, 16);
    if (s.version >= kDmfLibraryVersion) in.skip(kDmfLibraryName);
    in.read(h + 16, kDmfSampleHeader - 16);
    if ((h[15] & kTypeNotInFile) || u32le(h) == 0) return;
    Wavesample& w = s.store.createWavesample(id, &std_Copy, reinterpret_cast<const char*>(name),
                                             static_cast<int>(std::min<size_t>(nameLength, kDmfNameMax)));
    delusionFields(w, h);
    if (h[15] & kTypePacking) w.layout.packing = Packing::Delusion;
}

int dmfSmpi(DmfState& s, ChunkWalker&, Chunk& chunk) {
    FileReader& in = chunk.body;
    uint32_t count = in.u8();
    for (uint32_t i = 0; i < count && !in.atEnd(); ++i) dmfSampleHeader(s, in, i);
    s.samples = count;
    return 1;
}

// A block for every sample header, in order; packed data is announced and dropped.
int dmfSmpd(DmfState& s, ChunkWalker&, Chunk& chunk) {
    FileReader& in = chunk.body;
    for (uint32_t i = 0; i < s.samples && in.canRead(4); ++i) {
        uint32_t blockSize = in.u32le();
        uint64_t dataOffset = in.pos();
        in.skip(blockSize);
        Wavesample* w = s.store.wave(kWaveKind | i);
        if (!w) continue;
        if (w->layout.packing != Packing::None) {
            s.store.conversion.host().showMessage("Can't handle packed DMF samples", "Attention!");
            s.store.unlink(kWaveKind | i);
            continue;
        }
        w->dataOffset = clampToU32(dataOffset);
    }
    return 1;
}

// An instrument whose ranges give consecutive keys from key 12 on to one sample each;
// ranges are cut at key 127.
int dmfInst(DmfState& s, ChunkWalker&, Chunk& chunk) {
    FileReader& in = chunk.body;
    uint8_t h[kDmfInstHeader];
    in.read(h, sizeof h);
    if ((h[31] & 3) != 0) return 1;
    Instrument& inst = s.store.createInstrument(h[0], kNoItem, reinterpret_cast<const char*>(h + 1), 30);
    int key = kDmfFirstKey;
    for (uint32_t r = 0; r < h[32] && key < 128 && in.canRead(2); ++r) {
        uint32_t sample = in.u8();
        uint32_t keys = in.u8();
        for (uint32_t k = 0; k < keys && key < 128; ++k) inst.layer.keyMap[key++] = sample | kWaveKind;
    }
    return 1;
}

constexpr std::array<ChunkHandler<DmfState>, 3> kDmfChunks{{
    {"SMPI", dmfSmpi},
    {"SMPD", dmfSmpd},
    {"INST", dmfInst},
}};

// The walk ends at "ENDE": nothing after it belongs to the module.
struct DmfVisitor final : ChunkVisitor {
    explicit DmfVisitor(DmfState& s) : state(s), table(s, kDmfChunks) {}
    int visit(ChunkWalker& walker, Chunk& chunk) override {
        if (chunk.is("ENDE")) {
            ended = true;
            return 0;
        }
        return table.visit(walker, chunk);
    }
    DmfState& state;
    ChunkTable<DmfState> table;
    bool ended = false;
};

constexpr ChunkRules kDmfRules{ByteOrder::Little, false, 0};

}  // namespace

int dsf_Detect(const uint8_t* head) { return isDsf(head) ? 2 : 0; }

int dsf_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t h[kDsfHeaderSize];
    in.read(h, sizeof h);
    if (!isDsf(h)) return setError("dsf_Read", "Not a Delusion/XTracker Digital Sample File");
    if (h[50] & kTypePacking) return setError("dsf_Read", "Can't handle packed DSF samples");
    if (h[50] & kTypeNotInFile) return setError("dsf_Read", "Sampledata not stored in DSF file");
    store.createBank(nullptr, 0);
    Wavesample& w = store.createWavesample(1, &std_Copy, reinterpret_cast<const char*>(h + 5), 30);
    delusionFields(w, h + 35);
    w.dataOffset = kDsfHeaderSize;
    return 1;
}

int dmf_Detect(const uint8_t* head) { return isDmf(head) ? 2 : 0; }

int dmf_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t h[kDmfHeaderSize];
    in.read(h, sizeof h);
    if (!isDmf(h)) return setError("dmf_Read", "Not a Delusion/XTracker Digital Module File");
    store.createBank(reinterpret_cast<const char*>(h + 13), 30);
    DmfState state{store, h[4]};
    DmfVisitor visitor(state);
    ChunkWalker walker(kDmfRules, visitor);
    if (!walker.walk(in.sub(kDmfHeaderSize, in.size())) && !visitor.ended) return 0;
    // Samples the data chunk never placed have no data.
    std::vector<ItemKey> unplaced;
    for (const auto& [key, record] : store.items())
        if (const auto* w = std::get_if<Wavesample>(&record); w && w->dataOffset == 0)
            unplaced.push_back(static_cast<ItemKey>(key));
    for (ItemKey key : unplaced) store.unlink(key);
    return 1;
}

}  // namespace kavu
