// RIFF WAVE: the reader and detector of the "wav" row.
// The chunk walk follows the RIFF form in order and stops at its end (what a file holds
// after it, such as a second file appended, is not read); the first `fmt ` and `data`
// chunks count, as sox and ffmpeg take them. Loops come from `smpl` or from cue points
// labelled "Loop Start" and "Loop End"; a cue point with a region (`ltxt`) or another
// label is a marker, as every other reader takes it. MIDI note data comes from `smpl`
// and `inst`, names from the INFO texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/chunks.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr ItemKey kWaveKey = kWaveKind | 1;
constexpr ItemKey kInstKey = kInstKind | 1;

constexpr int kMaxChunkDepth = 16;
constexpr uint32_t kChunkHeaderBytes = 8;  // id and size
constexpr uint32_t kFormHeaderBytes = 12;  // "RIFF", size and form type
constexpr uint32_t kCueRecordBytes = 24;

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagMsAdpcm = 0x0002;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagAlaw = 0x0006;
constexpr uint16_t kTagMulaw = 0x0007;
constexpr uint16_t kTagOkiAdpcm = 0x0010;
constexpr uint16_t kTagDviAdpcm = 0x0011;
constexpr uint16_t kTagIbmMulaw = 0x0101;
constexpr uint16_t kTagIbmAlaw = 0x0102;
constexpr uint16_t kTagIbmAdpcm = 0x0103;
constexpr uint16_t kTagExtensible = 0xFFFE;

// Bytes 2..15 of every sub-format GUID derived from a plain format tag
// (xxxxxxxx-0000-0010-8000-00AA00389B71, the tag in the first two bytes).
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Bytes 2..15 of the Ambisonic B-format sub-formats (xxxxxxxx-0721-11D3-8644-C8C1CA000000):
// PCM and float samples like the plain ones, their channels the sound field's components.
constexpr uint8_t kAmbisonicTail[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                        0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

struct CuePoint {
    uint32_t id;
    uint32_t sampleOffset;
};

// State of one wav_Read call, shared by every level of the chunk walk.
struct WavWalk {
    WavWalk(WaveStore& s, Wavesample& w, Instrument& i) : store(s), wave(w), inst(i) {}
    WaveStore& store;
    Wavesample& wave;
    Instrument& inst;
    bool formatSeen = false;
    bool dataSeen = false;
    // The length follows from the data chunk's size once format and data are both known;
    // a fact chunk only counts for block-coded data (see frameCount).
    uint64_t dataBytes = 0;
    bool factSeen = false;
    uint32_t factFrames = 0;
    bool samplerLoop = false;  // the loop is the sampler chunk's
    std::vector<CuePoint> cues;
};

bool loopIsOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }

uint32_t bytesPerFrame(const Wavesample& w) { return ((w.bits + 7u) >> 3) * w.channels; }

const CuePoint* findCue(const WavWalk& walk, uint32_t id) {
    for (const CuePoint& c : walk.cues)
        if (c.id == id) return &c;
    return nullptr;
}

// Reads a fixed record from the chunk; a record that the chunk does not hold in
// full is ignored rather than taken with zeros in its missing fields.
bool readRecord(FileReader& chunk, uint8_t* record, size_t n) { return chunk.read(record, n) == n; }

// Reads the first min(size, 80) bytes of a text chunk.
std::string readName(FileReader& chunk) {
    return chunk.text(static_cast<size_t>(std::min<uint64_t>(chunk.size(), kNameSize - 1)));
}

// A WAVE_FORMAT_EXTENSIBLE block names its real format by a GUID; the plain
// formats among them, and the Ambisonic PCM and float ones, are read as their own tag
// (as libsndfile and sox read them), everything else is refused.
uint16_t subFormatTag(const uint8_t* fmt) {
    const uint8_t* guid = fmt + 24;
    const uint16_t tag = u16le(guid);
    if (std::memcmp(guid + 2, kAmbisonicTail, sizeof kAmbisonicTail) == 0)
        return tag == kTagPcm || tag == kTagFloat ? tag : kTagExtensible;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) return kTagExtensible;
    bool plain = tag == kTagPcm || tag == kTagFloat || tag == kTagAlaw || tag == kTagMulaw;
    return plain ? tag : kTagExtensible;
}

void setCodec(Wavesample& w, const Decoder* decoder, uint8_t bits, uint8_t bytesPerSample) {
    setDecoder(w, decoder);
    w.bits = bits;
    w.bytesPerSample = bytesPerSample;
    w.isSigned = 1;
}

// The ADPCM block layout from the format header; fields the chunk does not hold
// read as 0.
void recordBlockLayout(Wavesample& w, const uint8_t* fmt) {
    w.layout.adpcm.blockBytes = u16le(fmt + 12);
    w.layout.adpcm.framesPerBlock = u16le(fmt + 18);
}

// Microsoft ADPCM adds its table of predictor coefficient pairs.
void recordCoefficients(Wavesample& w, const uint8_t* fmt) {
    w.layout.adpcm.pairCount = u16le(fmt + 20);
    for (size_t i = 0; i < kAdpcmMaxPairs; ++i) {
        w.layout.adpcm.coefficients[i][0] = i16le(fmt + 22 + 4 * i);
        w.layout.adpcm.coefficients[i][1] = i16le(fmt + 24 + 4 * i);
    }
}

int setCodecByTag(Wavesample& w, uint16_t tag, const uint8_t* fmt) {
    const uint16_t bits = u16le(fmt + 14);
    switch (tag) {
        case kTagPcm:
            // Samples of no bits hold no sound, and every frame would have no bytes.
            if (bits == 0) return setError("wav_Read", "Zero bits per sample!");
            setDecoder(w, &std_Copy);
            w.bits = static_cast<uint8_t>(bits);
            w.isSigned = w.bits > 8 ? 1 : 0;
            return 1;
        case kTagMsAdpcm:
            if (bits != 4) return setError("wav_Read", "Unsupported or invalid MS ADPCM file");
            setCodec(w, &msadpcm_Copy, 4, 2);
            recordBlockLayout(w, fmt);
            recordCoefficients(w, fmt);
            return 1;
        case kTagFloat:
            if (bits != 32 && bits != 64) return setError("wav_Read", "Unsupported compression type");
            setCodec(w, &float_Copy, static_cast<uint8_t>(bits), 2);
            w.isFloat = true;
            return 1;
        case kTagAlaw:
        case kTagIbmAlaw:
            setCodec(w, &alaw_Copy, 8, 2);
            return 1;
        case kTagMulaw:
        case kTagIbmMulaw:
            setCodec(w, &mulaw_Copy, 8, 2);
            return 1;
        case kTagOkiAdpcm:
        case kTagIbmAdpcm:
            return setError("wav_Read", "Unsupported ADPCM compression type");
        case kTagDviAdpcm:
            if (bits < 2 || bits > 4)
                return setError("wav_Read", "Unsupported or invalid Intel DVI/IMA ADPCM file");
            setCodec(w, &dviadpcm_Copy, static_cast<uint8_t>(bits), 2);
            recordBlockLayout(w, fmt);
            return 1;
        default:
            return setError("wav_Read", "Unsupported compression type");
    }
}

int readFormat(WavWalk& walk, FileReader& chunk) {
    // The largest block looked at: 14 bytes, then 36 more for MS ADPCM. Bytes the
    // chunk does not hold read as zeros, which the checks below then refuse.
    uint8_t fmt[50];
    chunk.read(fmt, sizeof fmt);
    uint16_t tag = u16le(fmt);
    if (tag == kTagExtensible) tag = subFormatTag(fmt);
    Wavesample& w = walk.wave;
    if (!setCodecByTag(w, tag, fmt)) return 0;
    uint16_t channels = u16le(fmt + 2);
    if (channels == 0) return setError("wav_Read", "Zero channels!");
    if (channels > 2) return setError("wav_Read", "Can't handle > 2 channels!");
    w.channels = static_cast<uint8_t>(channels);
    w.rate = u32le(fmt + 4);
    // No writer's rate fields (nor the byte rate beside this one) hold more.
    if (w.rate > 0x7FFFFFFFu) return setError("wav_Read", "Sample rate of 2^31 Hz or more");
    walk.formatSeen = true;
    return 1;
}

void readFact(WavWalk& walk, FileReader& chunk) {
    uint8_t fact[4];
    if (!readRecord(chunk, fact, sizeof fact)) return;
    walk.factSeen = true;
    walk.factFrames = u32le(fact);
}

// A size that runs past the file is taken as declared: the import's completion cuts
// the length to the frames the file holds.
void readData(WavWalk& walk, const FileReader& chunk, uint32_t dataBytes) {
    Wavesample& w = walk.wave;
    w.dataOffset = static_cast<uint32_t>(chunk.begin());
    w.layout.adpcm.dataBytes = dataBytes;  // where Microsoft ADPCM blocks end
    walk.dataBytes = dataBytes;
    walk.dataSeen = true;
}

// Frames of block-coded data: the fact chunk's count when it ends inside the last block
// the data holds (the last block is often only partly used), else every frame of the
// blocks. Writers disagree on fact: some count one block, some write garbage.
uint64_t blockCodedFrames(const WavWalk& walk) {
    const Wavesample& w = walk.wave;
    // What a whole block really yields: a header may promise more frames than fit.
    const uint64_t blockBytes = w.layout.adpcm.blockBytes,
                   perBlock = adpcmFramesInBlock(w, w.layout.adpcm.blockBytes);
    const uint64_t whole = walk.dataBytes / blockBytes, partBytes = walk.dataBytes % blockBytes;
    const uint64_t held = whole * perBlock + (partBytes ? adpcmFramesInBlock(w, uint32_t(partBytes)) : 0);
    const uint64_t lastBlockStart = partBytes ? whole * perBlock : (whole ? (whole - 1) * perBlock : 0);
    if (walk.factSeen && walk.factFrames > lastBlockStart && walk.factFrames <= held) return walk.factFrames;
    return held;
}

// The frames the data chunk holds. PCM and the other sample-per-byte-group codings
// take them from its size alone, whatever a fact chunk says.
void deriveLength(WavWalk& walk) {
    Wavesample& w = walk.wave;
    if (!walk.formatSeen || !walk.dataSeen) return;
    const bool blockCoded =
        w.decode->encoding == Encoding::ImaAdpcm || w.decode->encoding == Encoding::MsAdpcm;
    uint64_t frames = 0;
    if (blockCoded && w.layout.adpcm.blockBytes != 0 && w.layout.adpcm.framesPerBlock != 0)
        frames = blockCodedFrames(walk);
    else if (blockCoded && walk.factSeen)
        frames = walk.factFrames;  // no usable block layout: the decoder refuses it anyway
    else if (bytesPerFrame(w) != 0)
        frames = walk.dataBytes / bytesPerFrame(w);
    w.length = clampToU32(frames);
}

void setLoopFromSampler(WavWalk& walk, const uint8_t* loop) {
    Wavesample& w = walk.wave;
    w.loopStart = u32le(loop + 8);
    w.loopEnd = loopEndFromFile(LoopFormat::WavSmpl, u32le(loop + 12));
    w.loopStartFrac = 0;
    w.loopEndFrac = static_cast<uint8_t>(u32le(loop + 16) >> 24);
    switch (u32le(loop + 4)) {
        case 0:
            w.loopFlags = kLoopEnabled;
            break;
        case 1:
            w.loopFlags = kLoopEnabled | kLoopBidi;
            break;
        case 255:
            w.loopFlags = 0;
            break;
        default:
            break;  // other types keep whatever loop mode was set
    }
    // Cue labels set a loop only while none is on, so an enabled loop now is this one.
    walk.samplerLoop = loopIsOn(w);
}

// A sampler loop that ends past the data stays on, as libsndfile keeps it, with its end
// held to the last frame; one that starts past the data too keeps its length. An end one
// past the data is a writer's exclusive end: held without a word, nothing is lost.
void holdSamplerLoop(WavWalk& walk) {
    Wavesample& w = walk.wave;
    if (!walk.samplerLoop || !loopIsOn(w) || w.length == 0 || w.loopEnd <= w.length - 1) return;
    if (w.loopStart > w.loopEnd) return;  // no loop at all: settling switches it off
    const uint32_t last = w.length - 1, storedStart = w.loopStart, storedEnd = w.loopEnd;
    std::string text;
    if (storedStart > last) {
        w.loopStart = last - std::min(last, storedEnd - storedStart);
        w.loopStartFrac = 0;
        text = "Sampler loop " + std::to_string(storedStart) + "-" + std::to_string(storedEnd) +
               " lies past the last frame (" + std::to_string(last) +
               "): it keeps its length and ends with the last frame";
    } else if (storedEnd > w.length) {
        text = "Sampler loop ends at frame " + std::to_string(storedEnd) + ", past the last frame (" +
               std::to_string(last) + "): it ends with the last frame";
    }
    w.loopEnd = last;
    w.loopEndFrac = 0;
    if (!text.empty()) walk.store.conversion.host().showMessage(text, "Attention!");
}

void readSampler(WavWalk& walk, FileReader& chunk) {
    uint8_t smpl[36];
    if (!readRecord(chunk, smpl, sizeof smpl)) return;
    Wavesample& w = walk.wave;
    // The sample period (smpl + 8) is not read: the format chunk's rate is the one the
    // data plays at, and game files carry periods of other rates (22,676 ns beside
    // 22,050 Hz) that every other reader ignores too.
    w.rootKey = smpl[12];
    w.fineTune = static_cast<int8_t>(u32le(smpl + 16) >> 25);
    uint8_t loop[24];
    if (u32le(smpl + 28) > 0 && readRecord(chunk, loop, sizeof loop)) setLoopFromSampler(walk, loop);
}

// The inst chunk's gain is in decibels; volume is a 0..127 level where 127 is unity.
uint8_t volumeFromGain(int8_t gainDb) {
    double level = 127.0 * std::pow(10.0, gainDb / 20.0);
    return static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 127L));
}

void readInstrumentChunk(WavWalk& walk, FileReader& chunk) {
    uint8_t inst[7];
    if (!readRecord(chunk, inst, sizeof inst)) return;
    Wavesample& w = walk.wave;
    w.rootKey = inst[0];
    w.fineTune = static_cast<int8_t>(inst[1]);
    w.volume = volumeFromGain(static_cast<int8_t>(inst[2]));
    const uint8_t lowNote = inst[3], highNote = inst[4];
    for (int key = 0; key < 128; ++key)
        if (key < lowNote || key > highNote) walk.inst.layer.keyMap[key] = kNoItem;
}

void readCues(WavWalk& walk, FileReader& chunk) {
    walk.cues.clear();
    uint8_t countField[4];
    if (!readRecord(chunk, countField, sizeof countField)) return;
    // Keep only the records the chunk really holds, whatever the count says.
    uint64_t fit = chunk.remaining() / kCueRecordBytes;
    uint64_t count = std::min<uint64_t>(u32le(countField), fit);
    walk.cues.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t cue[kCueRecordBytes];
        chunk.read(cue, sizeof cue);
        walk.cues.push_back({u32le(cue), u32le(cue + 20)});
    }
}

void readLabel(WavWalk& walk, FileReader& chunk) {
    Wavesample& w = walk.wave;
    if (loopIsOn(w)) return;
    uint8_t idField[4];
    if (!readRecord(chunk, idField, sizeof idField)) return;
    std::string text = chunk.text(static_cast<size_t>(std::min<uint64_t>(chunk.remaining(), 16)));
    const CuePoint* cue = findCue(walk, u32le(idField));
    if (!cue) return;
    if (text == "Loop Start") {
        w.loopStart = cue->sampleOffset;
    } else if (text == "Loop End") {
        w.loopEnd = loopEndFromFile(LoopFormat::WavCue, cue->sampleOffset);
        w.loopFlags |= kLoopEnabled;
    }
}

// LIST and RIFF chunks may nest; deeper ones are skipped.
constexpr ChunkRules kWavChunks{ByteOrder::Little, true, kMaxChunkDepth};

// Any list type: INFO, adtl or other; a RIFF chunk inside the form is walked alike.
int readList(WavWalk&, ChunkWalker& walker, Chunk& chunk) { return walker.enterList(chunk); }

// A second format chunk would describe data it does not belong to: the first counts.
int readFormatChunk(WavWalk& walk, ChunkWalker&, Chunk& chunk) {
    return walk.formatSeen ? 1 : readFormat(walk, chunk.body);
}

int readDataChunk(WavWalk& walk, ChunkWalker&, Chunk& chunk) {
    if (!walk.dataSeen) readData(walk, chunk.body, chunk.declaredSize);
    return 1;
}

// A handler of a chunk that cannot fail the read.
template <void (*Read)(WavWalk&, FileReader&)>
int alwaysRead(WavWalk& walk, ChunkWalker&, Chunk& chunk) {
    Read(walk, chunk.body);
    return 1;
}

void readWaveName(WavWalk& walk, FileReader& chunk) { walk.store.rename(kWaveKey, readName(chunk).c_str()); }
void readComment(WavWalk& walk, FileReader& chunk) { walk.store.rename(kInstKey, readName(chunk).c_str()); }
void readSoftware(WavWalk& walk, FileReader& chunk) { copyName(walk.inst.notice, readName(chunk).c_str()); }

const ChunkHandler<WavWalk> kWavHandlers[] = {
    {"RIFF", readList},
    {"LIST", readList},
    {"fmt ", readFormatChunk},
    {"fact", alwaysRead<readFact>},
    {"data", readDataChunk},
    {"smpl", alwaysRead<readSampler>},
    {"inst", alwaysRead<readInstrumentChunk>},
    {"cue ", alwaysRead<readCues>},
    {"labl", alwaysRead<readLabel>},
    {"INAM", alwaysRead<readWaveName>},
    {"ICMT", alwaysRead<readComment>},
    {"ISFT", alwaysRead<readSoftware>},
};

}  // namespace

// Any RIFF form is read (its chunks are walked alike); a WAVE one scores higher.
int wav_Detect(const uint8_t* head) {
    if (!isTag(head, "RIFF")) return 0;
    return isTag(head + 8, "WAVE") ? 2 : 1;
}

namespace {

// The chunks of the form. One that begins inside it is read whole, up to the end of
// the file (game files whose form size stops short of their last chunk); one that begins
// after it is not read: what follows the form is another file's.
class FormChunks final : public ChunkVisitor {
public:
    FormChunks(WavWalk& walk, uint64_t formEnd) : table_(walk, kWavHandlers), formEnd_(formEnd) {}

    int visit(ChunkWalker& walker, Chunk& chunk) override {
        const uint64_t start = chunk.body.begin() - kChunkHeaderBytes;
        return start < formEnd_ ? table_.visit(walker, chunk) : 1;
    }

private:
    ChunkTable<WavWalk> table_;
    uint64_t formEnd_;
};

// Walks the form whose header is head. The form type is not compared: any RIFF form is
// walked like a WAVE one. A form of size 0 (a writer that never came back to fill the
// size in) runs to the end of the file.
int walkForm(WavWalk& walk, File& file, const uint8_t* head) {
    const FileReader whole(file);
    const uint32_t size = u32le(head + 4);
    FormChunks visitor(walk, size == 0 ? whole.size() : uint64_t{kChunkHeaderBytes} + size);
    ChunkWalker walker(kWavChunks, visitor);
    if (!walker.walk(whole.sub(kFormHeaderBytes, whole.size()))) return 0;
    if (!walk.formatSeen || !walk.dataSeen) return setError("wav_Read", "No wave data found!");
    deriveLength(walk);
    holdSamplerLoop(walk);
    return 1;
}

}  // namespace

int wav_Read(WaveStore& store, File& file) {
    uint8_t head[kChunkHeaderBytes];
    FileReader(file).read(head, sizeof head);
    if (!isTag(head, "RIFF")) return setError("wav_Read", "Not a RIFF file!");
    store.createBank(nullptr, 0);
    Wavesample& wave = store.createWavesample(1, &std_Copy, nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWaveKey, nullptr, 0);
    WavWalk walk(store, wave, inst);
    if (!walkForm(walk, file, head)) {
        store.unlink(kBankKey);
        store.unlink(kInstKey);
        store.unlink(kWaveKey);
        return 0;
    }
    return 1;
}

}  // namespace kavu
