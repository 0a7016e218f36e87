// Sample import from Oktalyzer modules (okt): big-endian IFF-style chunks after
// "OKTASONG"; one "SAMP" chunk of sample records and one "SBOD" chunk per sample.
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

constexpr size_t kOktMagicSize = 8;
constexpr size_t kOktRecordSize = 32;
// A repeat of one word is Paula's way of playing no loop.
constexpr uint32_t kOktNoLoopWords = 1;

bool isOkta(const uint8_t* p) { return isTag(p, "OKTA"); }
bool isOktSong(const uint8_t* p) { return isOkta(p) && isTag(p + 4, "SONG"); }

struct OktState {
    WaveStore& store;
    uint32_t created = 0;  // wavesamples the records made, numbered from 0
    uint32_t bodies = 0;   // "SBOD" chunks seen
};

// The record's 32-bit length counts bytes; the machine plays whole words.
void oktSample(OktState& s, const uint8_t* rec) {
    uint32_t length = u32be(rec + 20) & ~1u;
    if (length == 0) return;
    Wavesample& w = createTrackerWave(s.store, s.created++, &mms_Copy, rec, 20, {0, length, false, true});
    w.rate = kMiddleCRate;
    w.volume = trackerVolume(rec[29]);
    uint32_t repeatStart = u16be(rec + 24) * 2u, repeatWords = u16be(rec + 26);
    if (repeatWords > kOktNoLoopWords) {
        setLoop(w, LoopFormat::Okt, repeatStart, repeatStart + repeatWords * 2u);
    }
}

int oktSamp(OktState& s, ChunkWalker&, Chunk& chunk) {
    FileReader& in = chunk.body;
    while (in.canRead(kOktRecordSize)) {
        uint8_t rec[kOktRecordSize];
        in.read(rec, sizeof rec);
        oktSample(s, rec);
    }
    return 1;
}

// The n-th body holds the data of the n-th wavesample the records made.
int oktSbod(OktState& s, ChunkWalker&, Chunk& chunk) {
    if (Wavesample* w = s.store.wave(kWaveKind | s.bodies++)) w->dataOffset = clampToU32(chunk.body.begin());
    return 1;
}

constexpr std::array<ChunkHandler<OktState>, 2> kOktChunks{{
    {"SAMP", oktSamp},
    {"SBOD", oktSbod},
}};

constexpr ChunkRules kOktRules{ByteOrder::Big, false, 0};

}  // namespace

int okt_Detect(const uint8_t* head) {
    if (!isOkta(head)) return 0;
    return isOktSong(head) ? 2 : 1;
}

int okt_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t magic[kOktMagicSize];
    in.read(magic, sizeof magic);
    if (!isOkta(magic)) return setError("okt_Read", "Not an Oktalyzer file");
    if (!isOktSong(magic)) return setError("okt_Read", "Not an Oktalyzer song module");
    store.createBank(nullptr, 0);
    OktState state{store};
    walkChunks<OktState>(kOktRules, in.sub(kOktMagicSize, in.size()), state, kOktChunks);
    // Records whose body never came have no data in the file.
    for (uint32_t id = state.bodies; id < state.created; ++id) store.unlink(kWaveKind | id);
    return 1;
}

}  // namespace kavu
