// RIFF WAVE export: one wavesample as 8-bit unsigned, 16-, 24- or 32-bit signed PCM or
// 32-bit float, with its name (INFO list), its loop (cue points with labels, and a
// sampler loop) and its tuning.
#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/encode.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "formats/sample_period.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr uint32_t kIsftBytes = 48;
constexpr uint32_t kLoopTypeForward = 0;
constexpr uint32_t kLoopTypeBidi = 1;
constexpr uint32_t kLoopTypeOff = 255;

// The ISFT text: the program's title, then who made it.
constexpr char kMakerNotice[] = ", free sample library converter";
static_assert(sizeof "KAVU v2.0" - 1 + sizeof kMakerNotice < kIsftBytes, "ISFT text must end in a zero");

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;

// The values of the layout, derived from the wavesample before anything is written.
struct WavLayout {
    SampleFormat format;   // what the sample writer takes
    uint32_t sampleBytes;  // of one written sample: 1 to 4
    bool floats;
    uint32_t stereo;
    uint32_t blockAlign;
    uint64_t dataBytes;
    uint32_t nameSize;  // N: the name, its zero, and a zero more when its length is even
    bool loopOn;
    uint32_t loopType;
    uint32_t loopFraction;
    uint32_t unityNote;
    uint32_t pitchFraction;
    uint32_t samplePeriod;
};

WavLayout layoutOf(const Wavesample& w) {
    WavLayout l{};
    l.format = keptFormat(w, 32, true);
    l.sampleBytes = sinkSampleBytes(l.format, w);
    l.floats = l.format == SampleFormat::Float32;
    l.stereo = w.channels > 1 ? 1 : 0;
    l.blockAlign = l.sampleBytes * (l.stereo + 1);
    l.dataBytes = uint64_t(w.length) * l.blockAlign;
    l.nameSize = static_cast<uint32_t>((std::strlen(w.name) + 2) & ~size_t(1));
    l.loopOn = (w.loopFlags & kLoopEnabled) != 0;
    l.loopType = !l.loopOn ? kLoopTypeOff : (w.loopFlags & kLoopBidi) ? kLoopTypeBidi : kLoopTypeForward;
    l.loopFraction = w.loopEndFrac >= w.loopStartFrac ? uint32_t(w.loopEndFrac - w.loopStartFrac) << 24 : 0;
    // The pitch fraction only raises the unity note: a sample tuned flat names the key
    // below and the fraction up from it.
    const bool flat = w.fineTune < 0 && w.rootKey > 0;
    l.unityNote = flat ? w.rootKey - 1u : w.rootKey;
    l.pitchFraction = flat             ? uint32_t(128 + w.fineTune) << 25
                      : w.fineTune > 0 ? uint32_t(w.fineTune) << 25
                                       : 0;
    // A rate of 0 has no period; 0 is the field's "not given", and readers keep the
    // format chunk's rate then.
    l.samplePeriod = samplePeriodOf(w.rate);
    return l;
}

// Bytes of "WAVE", the format chunk, the fact chunk of float data and the data chunk's
// header: what the RIFF size counts before the sample data.
uint64_t headerAfterSize(const WavLayout& l) { return l.floats ? 50 : 36; }

// The RIFF size counts everything after its field: the rest of this header, the sample
// data with its pad byte, and the trailer (which holds the pad byte). Float data take the
// format chunk with its (empty) extension size and a fact chunk, as non-PCM formats do.
void putHeader(HeaderBuilder& out, const Wavesample& w, const WavLayout& l, uint32_t riffSize) {
    out.tag("RIFF");
    out.u32(riffSize);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(l.floats ? 18 : 16);
    out.u16(l.floats ? kTagFloat : kTagPcm);
    out.u16(l.stereo + 1);
    out.u32(w.rate);
    out.u32(w.rate * l.blockAlign);
    out.u16(l.blockAlign);
    out.u16(l.sampleBytes * 8);
    if (l.floats) {
        out.u16(0);
        out.tag("fact");
        out.u32(4);
        out.u32(w.length);
    }
    out.tag("data");
    // The pad byte after odd sample data is not part of the chunk: counting it would
    // give every reader one frame more than the wavesample has.
    out.u32(static_cast<uint32_t>(l.dataBytes));
}

void putInfoList(HeaderBuilder& out, const Wavesample& w, const WavLayout& l) {
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("INFO");
    out.tag("INAM");
    out.u32(l.nameSize);
    out.text(w.name, l.nameSize);
    out.tag("ICMT");
    out.u32(l.nameSize);
    out.text(w.name, l.nameSize);
    out.tag("ISFT");
    out.u32(kIsftBytes);
    out.text((std::string(kProgramTitle) + kMakerNotice).c_str(), kIsftBytes);
    out.closeSize(listSize);
}

void putCuePoint(HeaderBuilder& out, uint32_t id, uint32_t sampleOffset) {
    out.u32(id);
    out.u32(id);  // position
    out.tag("data");
    out.u32(0);  // chunk start
    out.u32(0);  // block start
    out.u32(sampleOffset);
}

void putLabel(HeaderBuilder& out, uint32_t cueId, const char* text, uint32_t size) {
    out.tag("labl");
    out.u32(size);
    out.u32(cueId);
    out.text(text, size - 4);
}

// Loop as cue points with labels: readers that know no sampler chunk still find it.
void putCueChunks(HeaderBuilder& out, const Wavesample& w) {
    out.tag("cue ");
    const size_t cueSize = out.sizeField();
    out.u32(3);
    putCuePoint(out, 0, w.loopStart);
    putCuePoint(out, 1, w.loopStart);
    putCuePoint(out, 2, loopEndToFile(LoopFormat::WavCue, w.loopEnd));
    out.closeSize(cueSize);
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("adtl");
    out.tag("ltxt");
    out.u32(20);
    out.u32(0);
    out.u32(loopEndToFile(LoopFormat::WavRegion, w.loopEnd) - w.loopStart);
    out.tag("mark");
    for (int i = 0; i < 4; ++i) out.u16(0);  // country, language, dialect, code page
    putLabel(out, 0, "Loop Range", 16);
    putLabel(out, 1, "Loop Start", 16);
    putLabel(out, 2, "Loop End", 14);
    out.closeSize(listSize);
}

void putSamplerChunk(HeaderBuilder& out, const Wavesample& w, const WavLayout& l) {
    out.tag("smpl");
    out.u32(60);
    out.u32(0);  // manufacturer
    out.u32(0);  // product
    out.u32(l.samplePeriod);
    out.u32(l.unityNote);
    out.u32(l.pitchFraction);
    out.u32(0);  // SMPTE format
    out.u32(0);  // SMPTE offset
    out.u32(1);  // loop count: the loop record is written even when the loop is off
    out.u32(0);  // sampler data
    out.u32(0);  // loop id
    out.u32(l.loopType);
    out.u32(w.loopStart);
    out.u32(loopEndToFile(LoopFormat::WavSmpl, w.loopEnd));
    out.u32(l.loopFraction);
    out.u32(0);  // play count: endless
}

}  // namespace

int wav_Write(WaveStore& store, File* file, ItemKey key) {
    Wavesample* w = wavesampleToExport(store, file, key, "wav_Write", "Export type not supported by .WAV");
    if (!w) return 0;
    const WavLayout l = layoutOf(*w);
    // The byte rate (rate × block size) has 32 bits, and readers take the rate as signed.
    const uint64_t maxRate = std::min<uint64_t>(0x7FFFFFFFu, 0xFFFFFFFFu / l.blockAlign);
    if (w->rate > maxRate)
        return refuseValue("wav_Write", "Rate of %llu Hz too high for a WAV file (at most %llu Hz)", w->rate,
                           maxRate);
    // The chunks after the data depend on no sample: built first, they give the RIFF size.
    HeaderBuilder trailer(ByteOrder::Little);
    if (l.dataBytes & 1) trailer.u8(0x80);  // the pad byte, unsigned silence
    putInfoList(trailer, *w, l);
    if (l.loopOn) putCueChunks(trailer, *w);
    putSamplerChunk(trailer, *w, l);
    const uint64_t riffSize = headerAfterSize(l) + l.dataBytes + trailer.size();
    // A RIFF file counts its size in 32 bits.
    if (riffSize > 0xFFFFFFFFu) return setError("wav_Write", "Wavesample too large for a WAV file");

    HeaderBuilder header(ByteOrder::Little);
    putHeader(header, *w, l, static_cast<uint32_t>(riffSize));
    header.writeTo(*file);
    // 8-bit WAV data are unsigned, every wider kind signed.
    SampleWriter sink = l.sampleBytes > 1 ? putSignedLittleAll(file, l.format) : putUnsignedLittleAll(file);
    if (!writeSampleData(*file, *w, sink, "wav_Write")) return 0;
    bool written = trailer.writeTo(*file);
    // Flush here: a full disk often shows only when the buffered tail goes out.
    written = file->flush() && written;
    if (!written || file->writeFailed()) return setError("wav_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
