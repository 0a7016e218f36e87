// IFF-container sound files: AIFF, uncompressed AIFC, 8SVX and 16SV (big-endian chunk sizes).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/chunks.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr const char* kWhere = "xiff_Read";

enum FormKind { kAiff, kAifc, k8svx, k16sv, kFormKinds };

struct FormType {
    const char* id;
    const Decoder* decoder;
};

// AIFF and AIFC store big-endian samples; 8-bit 8SVX bytes pass through mms_Copy
// unchanged; 16SV bodies are little-endian, the way our own IFF writer lays them out.
const FormType kFormTypes[kFormKinds] = {
    {"AIFF", &mms_Copy},
    {"AIFC", &mms_Copy},
    {"8SVX", &mms_Copy},
    {"16SV", &std_Copy},
};

// The form kind named by the first 12 bytes, or kFormKinds when they do not start
// a FORM of one of our types. Shared by the detectors and the reader.
int formKindOf(const uint8_t* head) {
    if (!isTag(head, "FORM")) return kFormKinds;
    for (int kind = 0; kind < kFormKinds; ++kind)
        if (isTag(head + 8, kFormTypes[kind].id)) return kind;
    return kFormKinds;
}

// The integer part of an 80-bit extended rate, from the top 32 mantissa bits.
// Infinity and NaN give 0xFFFFFFFF; magnitudes of 2^32 and above saturate to the
// same value, magnitudes below 1 give 0, so a shift never leaves its range.
uint32_t extendedRate(const uint8_t* p) {
    int exponent = ((p[0] & 0x7F) << 8) | p[1];
    if (exponent == 0x7FFF) return 0xFFFFFFFFu;
    uint64_t mantissa = u32be(p + 2);
    int shift = exponent - 16414;
    uint64_t magnitude = 0;
    if (shift >= 32)
        magnitude = mantissa ? 0x100000000u : 0;
    else if (shift > 0)
        magnitude = mantissa << shift;
    else if (shift > -32)
        magnitude = mantissa >> -shift;
    uint32_t value = clampToU32(magnitude);
    return (p[0] & 0x80) ? 0u - value : value;
}

struct IffTarget {
    WaveStore& store;
    Wavesample& wave;
    Instrument& inst;
    ItemKey instKey;
    BankItem& bank;
    bool sixteenBit;
    bool aiffForm;  // AIFF or AIFC: a CHAN chunk there is a channel layout, not speaker bits
};

// The walk is flat (no list of the form is entered), so the depth limit never applies.
constexpr ChunkRules kIffChunks{ByteOrder::Big, true, 0};

// The first min(size, 80) bytes of a text chunk, ended after them.
std::string chunkText(Chunk& chunk) {
    return chunk.body.text(std::min<uint32_t>(chunk.declaredSize, kNameSize - 1));
}

// AIFC compression types read through the existing decoders. No decoder keeps the form's
// own, bits 0 the COMM's sample size; floats are big-endian, "sowt" is little-endian
// PCM, "raw " offset binary.
struct AifcCoding {
    const char* type;
    const Decoder* decoder;
    uint8_t bits;
    uint8_t bytesPerSample;  // 0: from bits after the import
    bool isSigned;
};

const AifcCoding kAifcCodings[] = {
    {"NONE", nullptr, 0, 0, true},      {"twos", &mms_Copy, 0, 0, true},
    {"sowt", &std_Copy, 0, 0, true},    {"raw ", &std_Copy, 8, 0, false},
    {"in24", &mms_Copy, 24, 0, true},   {"in32", &mms_Copy, 32, 0, true},
    {"ulaw", &mulaw_Copy, 8, 2, true},  {"ULAW", &mulaw_Copy, 8, 2, true},
    {"alaw", &alaw_Copy, 8, 2, true},   {"ALAW", &alaw_Copy, 8, 2, true},
    {"fl32", &float_Copy, 32, 2, true}, {"FL32", &float_Copy, 32, 2, true},
    {"fl64", &float_Copy, 64, 2, true}, {"FL64", &float_Copy, 64, 2, true},
};

// Sets the decoder of a compression type; false for a type this program cannot decode.
bool setAifcCoding(Wavesample& w, const uint8_t* type) {
    for (const AifcCoding& c : kAifcCodings) {
        if (!isTag(type, c.type)) continue;
        if (c.decoder) setDecoder(w, c.decoder);
        if (c.bits) w.bits = c.bits;
        w.bytesPerSample = c.bytesPerSample;
        w.isSigned = c.isSigned ? 1 : 0;
        w.isFloat = c.decoder && c.decoder->encoding == Encoding::Float;
        if (w.isFloat) w.layout.byteOrder = ByteOrder::Big;
        return true;
    }
    return false;
}

int readComm(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    // An AIFF COMM has 18 bytes and no compression fields: it stays "NONE".
    uint8_t c[23] = {};
    const uint8_t none[4] = {'N', 'O', 'N', 'E'};
    std::memcpy(c + 18, none, sizeof none);
    chunk.body.read(c, static_cast<size_t>(std::min<uint64_t>(sizeof c, chunk.body.size())));
    uint16_t channels = u16be(c);
    if (channels > 2) return setError(kWhere, "Can't handle > 2 channel files");
    t.wave.bits = c[7];
    t.wave.length = u32be(c + 2);
    t.wave.rate = extendedRate(c + 8);
    t.wave.isSigned = 1;
    t.wave.channels = static_cast<uint8_t>(channels);
    if (!setAifcCoding(t.wave, c + 18)) {
        std::string name = chunk.body.text(std::min<size_t>(c[22], 96));
        // Some writers leave the name empty (or blank): the type names the compression then.
        if (name.find_first_not_of(' ') == std::string::npos)
            name.assign(reinterpret_cast<const char*>(c + 18), 4);
        return setError(kWhere, ("Can't handle compression: " + name).c_str());
    }
    return 1;
}

int readSsnd(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    uint32_t offset = chunk.body.u32be();
    chunk.body.u32be();  // block size
    t.wave.dataOffset = clampToU32(chunk.body.begin() + 8 + offset);
    return 1;
}

// A marker name of length L matches when its L bytes are the first L of the word
// and its terminating zero (our writer stores the eight letters and the zero).
bool markerNameIs(const uint8_t* name, uint8_t length, const char* word) {
    return length <= 9 && std::memcmp(name, word, length) == 0;
}

int readMark(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    uint16_t count = chunk.body.u16be();
    // Records of a fixed 16 bytes; a count beyond what the chunk holds stops at its end.
    for (uint32_t i = 0; i < count && chunk.body.canRead(16); ++i) {
        uint8_t r[16];
        chunk.body.read(r, sizeof r);
        uint32_t position = u32be(r + 2);
        if (markerNameIs(r + 7, r[6], "beg loop"))
            t.wave.loopStart = position;
        else if (markerNameIs(r + 7, r[6], "end loop"))
            t.wave.loopEnd = loopEndFromFile(LoopFormat::Aiff, position);
    }
    return 1;
}

int readInst(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    uint8_t r[20];
    chunk.body.read(r, sizeof r);
    t.wave.rootKey = r[0];
    // Detune is in cents; a value beyond the format's +-50 must not wrap the fine tune.
    int fine = static_cast<int8_t>(r[1]) * 128 / 100;
    t.wave.fineTune = static_cast<int8_t>(std::clamp(fine, -128, 127));
    uint16_t playMode = u16be(r + 8);
    if (playMode == 1) t.wave.loopFlags |= kLoopEnabled;
    if (playMode == 2) t.wave.loopFlags |= kLoopEnabled | kLoopBidi;
    return 1;
}

int readVhdr(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    uint8_t v[20];
    chunk.body.read(v, sizeof v);
    if (v[15] != 0) return setError(kWhere, "Can't handle compressed IFF:8SVX");
    uint32_t oneShot = u32be(v), repeat = u32be(v + 4), cycle = u32be(v + 8);
    Wavesample& w = t.wave;
    w.bits = t.sixteenBit ? 16 : 8;
    w.isSigned = 1;
    w.length = oneShot + repeat;
    w.loopStart = oneShot;
    const uint64_t storedEnd = uint64_t{oneShot} + cycle;
    w.loopEnd = loopEndFromFile(LoopFormat::Svx, storedEnd);
    if (storedEnd > w.loopStart + 1 && w.loopStart < w.length - 1) w.loopFlags = kLoopEnabled;
    w.rate = u16be(v + 12);
    // Volume is 16.16 fixed point with 1.0 the loudest; louder values must not wrap.
    uint64_t volume = (uint64_t(u32be(v + 16)) * 127) >> 16;
    t.inst.layer.layerVolume = static_cast<uint8_t>(std::min<uint64_t>(volume, 127));
    return 1;
}

int readChan(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    // The channel count of an AIFF comes from COMM; its CHAN chunk (a layout tag that
    // libsndfile writes) would count as 4 or 5 speaker bits.
    if (t.aiffForm) return 1;
    // Speaker bits: 2 left, 4 right, 6 both.
    t.wave.channels = static_cast<uint8_t>(std::popcount(chunk.body.u32be()));
    return 1;
}

int readBody(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    t.wave.dataOffset = clampToU32(chunk.body.begin());
    return 1;
}

int readName(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    t.store.rename(t.instKey, chunkText(chunk).c_str());
    return 1;
}

int readAuthor(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    copyName(t.bank.name, chunkText(chunk).c_str());
    return 1;
}

int readAnnotation(IffTarget& t, ChunkWalker&, Chunk& chunk) {
    copyName(t.inst.notice, chunkText(chunk).c_str());
    return 1;
}

const ChunkHandler<IffTarget> kIffHandlers[] = {
    {"COMM", readComm},   {"SSND", readSsnd},   {"MARK", readMark},       {"INST", readInst},
    {"VHDR", readVhdr},   {"CHAN", readChan},   {"BODY", readBody},       {"NAME", readName},
    {"AUTH", readAuthor}, {"(c) ", readAuthor}, {"ANNO", readAnnotation},
};

}  // namespace

int aiff_Detect(const uint8_t* head) { return formKindOf(head) == kAiff ? 2 : 0; }

int aifc_Detect(const uint8_t* head) { return formKindOf(head) == kAifc ? 2 : 0; }

int iff_Detect(const uint8_t* head) {
    int kind = formKindOf(head);
    return kind == k8svx || kind == k16sv ? 2 : 0;
}

int xiff_Read(WaveStore& store, File& file) {
    FileReader whole(file);
    uint8_t head[12];
    whole.read(head, sizeof head);
    if (!isTag(head, "FORM")) return setError(kWhere, "No FORM starting IFF file");
    int kind = formKindOf(head);
    if (kind == kFormKinds) return setError(kWhere, "Not an AIFF, AIFC, 8SVX or 16SV type FORM IFF");

    BankItem& bank = store.createBank(nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWaveKind | 1, nullptr, 0);
    Wavesample& wave = store.createWavesample(1, kFormTypes[kind].decoder, nullptr, 0);
    IffTarget target{store, wave, inst, kInstKind | 1, bank, kind == k16sv, kind == kAiff || kind == kAifc};

    // A flat walk over the whole file after the form header: the form size is not trusted.
    return walkChunks<IffTarget>(kIffChunks, whole.sub(12, whole.size()), target, kIffHandlers);
}

}  // namespace kavu
