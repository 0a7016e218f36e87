// Sample import from digital sound modules (dsm): a RIFF form "DSMF" whose "INST"
// chunks each hold a sample record and, right after it, the sample's data.
#include <array>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/chunks.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

constexpr size_t kDsmSongSize = 192;
constexpr int kDsmTitleSize = 28;
constexpr size_t kDsmInstSize = 64;
// Lists inside lists are skipped past this depth; the form holds one level.
constexpr int kDsmMaxDepth = 4;

bool isDsm(const uint8_t* head) { return isTag(head, "RIFF") && isTag(head + 8, "DSMF"); }

struct DsmState {
    WaveStore& store;
    uint32_t counter = 0;
    bool form = false;  // a "DSMF" form was entered
};

int dsmRiff(DsmState& s, ChunkWalker& walker, Chunk& chunk) {
    uint8_t type[4] = {};
    chunk.body.read(type, sizeof type);
    if (!isTag(type, "DSMF")) return setError("dsm_Read", "Not a DSM module file");
    s.counter = 0;
    s.form = true;
    return walker.enterList(chunk);
}

int dsmList(DsmState&, ChunkWalker& walker, Chunk& chunk) { return walker.enterList(chunk); }

int dsmSong(DsmState& s, ChunkWalker&, Chunk& chunk) {
    uint8_t song[kDsmSongSize];
    chunk.body.read(song, sizeof song);
    s.store.createBank(reinterpret_cast<const char*>(song), kDsmTitleSize);
    return 1;
}

// An instrument and its wavesample, both numbered by the count of records before it.
int dsmInst(DsmState& s, ChunkWalker&, Chunk& chunk) {
    uint8_t rec[kDsmInstSize];
    chunk.body.read(rec, sizeof rec);
    uint32_t id = s.counter++;
    s.store.createInstrument(id, id, reinterpret_cast<const char*>(rec + 36), 28);
    uint32_t length = u32le(rec + 16);
    if (length == 0) return 1;
    uint16_t flags = u16le(rec + 13);
    uint64_t dataOffset = chunk.body.begin() + kDsmInstSize;
    Wavesample& w =
        createTrackerWave(s.store, id, &std_Copy, rec, 13, {dataOffset, length, false, (flags & 2) != 0});
    w.volume = trackerVolume(rec[15]);
    w.rate = u32le(rec + 32);
    if (w.rate == 0) w.rate = kMiddleCRate;
    if (flags & 1) setLoop(w, LoopFormat::Dsm, u32le(rec + 20), u32le(rec + 24));
    return 1;
}

constexpr std::array<ChunkHandler<DsmState>, 4> kDsmChunks{{
    {"RIFF", dsmRiff},
    {"LIST", dsmList},
    {"SONG", dsmSong},
    {"INST", dsmInst},
}};

// Chunks follow one another without the RIFF pad byte after an odd size: the tracker
// that writes these files leaves it out (real modules have chunks at odd offsets).
constexpr ChunkRules kDsmRules{ByteOrder::Little, false, kDsmMaxDepth};

}  // namespace

int dsm_Detect(const uint8_t* head) { return isDsm(head) ? 2 : 0; }

int dsm_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[12] = {};
    in.read(head, sizeof head);
    if (!isDsm(head)) return setError("dsm_Read", "Not a DSM module file");
    DsmState state{store};
    in.seek(0);
    return walkChunks<DsmState>(kDsmRules, in, state, kDsmChunks);
}

}  // namespace kavu
