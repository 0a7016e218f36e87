// RIFF WAVE export: one wavesample as 8-bit unsigned or 16-bit signed PCM, with its
// name (INFO list), its loop (cue points with labels, and a sampler loop) and its tuning.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/encode.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr uint32_t kIsftBytes = 48;
constexpr uint32_t kLoopChunkBytes = 84 + 110;  // "cue " chunk and "adtl" list
constexpr uint32_t kLoopTypeForward = 0;
constexpr uint32_t kLoopTypeBidi = 1;
constexpr uint32_t kLoopTypeOff = 255;

// The ISFT text: the program's title, then who made it.
constexpr char kMakerNotice[] = ", free sample library converter";
static_assert(sizeof "KAVU v2.0" - 1 + sizeof kMakerNotice < kIsftBytes, "ISFT text must end in a zero");

// Little-endian chunk bytes, built in memory and written in one go.
class ChunkBytes {
public:
    void tag(const char* four) { bytes_.insert(bytes_.end(), four, four + 4); }
    void u8(uint32_t v) { put(v, 1); }
    void u16(uint32_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    // text, then zeros up to width bytes
    void text(const char* s, size_t width) {
        size_t n = std::strlen(s);
        bytes_.insert(bytes_.end(), s, s + std::min(n, width));
        bytes_.insert(bytes_.end(), width > n ? width - n : 0, 0);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

// The values of the layout, derived from the wavesample before anything is written.
struct WavLayout {
    uint32_t wide;
    uint32_t stereo;
    uint32_t blockAlign;
    uint64_t sampleBytes;
    uint64_t dataSize;  // D: sample bytes rounded up to even, as the RIFF size counts them
    uint32_t nameSize;  // N: the name, its zero, and a zero more when its length is even
    uint32_t infoSize;  // L
    bool loopOn;
    uint32_t loopType;
    uint32_t loopFraction;
    uint32_t pitchFraction;
    uint32_t samplePeriod;
    uint64_t riffSize;
};

WavLayout layoutOf(const Wavesample& w) {
    WavLayout l{};
    l.wide = w.bytesPerSample > 1 ? 1 : 0;
    l.stereo = w.channels > 1 ? 1 : 0;
    l.blockAlign = (l.wide + 1) * (l.stereo + 1);
    l.sampleBytes = uint64_t(w.length) << (l.wide + l.stereo);
    l.dataSize = (l.sampleBytes + 1) & ~uint64_t(1);
    l.nameSize = static_cast<uint32_t>((std::strlen(w.name) + 2) & ~size_t(1));
    l.infoSize = 2 * l.nameSize + 48 + 28;
    l.loopOn = (w.loopFlags & kLoopEnabled) != 0;
    l.loopType = !l.loopOn ? kLoopTypeOff : (w.loopFlags & kLoopBidi) ? kLoopTypeBidi : kLoopTypeForward;
    l.loopFraction = w.loopEndFrac >= w.loopStartFrac ? uint32_t(w.loopEndFrac - w.loopStartFrac) << 24 : 0;
    l.pitchFraction = w.fineTune > 0 ? uint32_t(w.fineTune) << 25 : 0;
    // A rate of 0 has no period; 0 is the field's "not given", and readers keep the
    // format chunk's rate then.
    l.samplePeriod = w.rate ? 1000000000u / w.rate : 0;
    l.riffSize = l.dataSize + l.infoSize + 112 + (l.loopOn ? kLoopChunkBytes : 0);
    return l;
}

void putHeader(ChunkBytes& out, const Wavesample& w, const WavLayout& l) {
    out.tag("RIFF");
    out.u32(static_cast<uint32_t>(l.riffSize));
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1);  // PCM
    out.u16(l.stereo + 1);
    out.u32(w.rate);
    out.u32(w.rate * l.blockAlign);
    out.u16(l.blockAlign);
    out.u16(l.wide ? 16 : 8);
    out.tag("data");
    // The pad byte after odd sample data is not part of the chunk: counting it would
    // give every reader one frame more than the wavesample has.
    out.u32(static_cast<uint32_t>(l.sampleBytes));
}

void putInfoList(ChunkBytes& out, const Wavesample& w, const WavLayout& l) {
    out.tag("LIST");
    out.u32(l.infoSize);
    out.tag("INFO");
    out.tag("INAM");
    out.u32(l.nameSize);
    out.text(w.name, l.nameSize);
    out.tag("ICMT");
    out.u32(l.nameSize);
    out.text(w.name, l.nameSize);
    out.tag("ISFT");
    out.u32(kIsftBytes);
    char software[kIsftBytes] = {};
    std::strcat(software, kProgramTitle);
    std::strcat(software, kMakerNotice);
    out.text(software, kIsftBytes);
}

void putCuePoint(ChunkBytes& out, uint32_t id, uint32_t sampleOffset) {
    out.u32(id);
    out.u32(id);  // position
    out.tag("data");
    out.u32(0);  // chunk start
    out.u32(0);  // block start
    out.u32(sampleOffset);
}

void putLabel(ChunkBytes& out, uint32_t cueId, const char* text, uint32_t size) {
    out.tag("labl");
    out.u32(size);
    out.u32(cueId);
    out.text(text, size - 4);
}

// Loop as cue points with labels: readers that know no sampler chunk still find it.
void putCueChunks(ChunkBytes& out, const Wavesample& w) {
    out.tag("cue ");
    out.u32(76);
    out.u32(3);
    putCuePoint(out, 0, w.loopStart);
    putCuePoint(out, 1, w.loopStart);
    putCuePoint(out, 2, w.loopEnd);
    out.tag("LIST");
    out.u32(102);
    out.tag("adtl");
    out.tag("ltxt");
    out.u32(20);
    out.u32(0);
    out.u32(w.loopEnd - w.loopStart);
    out.tag("mark");
    for (int i = 0; i < 4; ++i) out.u16(0);  // country, language, dialect, code page
    putLabel(out, 0, "Loop Range", 16);
    putLabel(out, 1, "Loop Start", 16);
    putLabel(out, 2, "Loop End", 14);
}

void putSamplerChunk(ChunkBytes& out, const Wavesample& w, const WavLayout& l) {
    out.tag("smpl");
    out.u32(60);
    out.u32(0);  // manufacturer
    out.u32(0);  // product
    out.u32(l.samplePeriod);
    out.u32(w.rootKey);
    out.u32(l.pitchFraction);
    out.u32(0);  // SMPTE format
    out.u32(0);  // SMPTE offset
    out.u32(1);  // loop count: the loop record is written even when the loop is off
    out.u32(0);  // sampler data
    out.u32(0);  // loop id
    out.u32(l.loopType);
    out.u32(w.loopStart);
    out.u32(w.loopEnd);
    out.u32(l.loopFraction);
    out.u32(0);  // play count: endless
}

bool writeBytes(File& file, const ChunkBytes& out) {
    return file.write(out.bytes().data(), out.bytes().size());
}

}  // namespace

int wav_Write(WaveStore& store, File* file, ItemKey key) {
    Wavesample* w = wavesampleToExport(store, file, key, "wav_Write", "Export type not supported by .WAV");
    if (!w) return 0;
    const WavLayout l = layoutOf(*w);
    // A RIFF file counts its size in 32 bits.
    if (l.riffSize > 0xFFFFFFFFu) return setError("wav_Write", "Wavesample too large for a WAV file");

    ChunkBytes header;
    putHeader(header, *w, l);
    writeBytes(*file, header);
    SampleSink sink = l.wide ? putSignedLittleAll : putUnsignedLittleAll;
    if (!writeSampleData(store, *file, *w, sink, "wav_Write")) return 0;

    ChunkBytes trailer;
    if (l.sampleBytes & 1) trailer.u8(0x80);  // the pad byte, unsigned silence
    putInfoList(trailer, *w, l);
    if (l.loopOn) putCueChunks(trailer, *w);
    putSamplerChunk(trailer, *w, l);
    bool written = writeBytes(*file, trailer);
    // Flush here: a full disk often shows only when the buffered tail goes out.
    written = file->flush() && written;
    if (!written || file->writeFailed()) return setError("wav_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
