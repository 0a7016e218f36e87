// AIFF and IFF 8SVX/16SV export of one wavesample: header chunks, then the sample data
// (AIFF: 8 to 32 bits, as wide as the wavesample; IFF: 8 or 16).
#include <cstring>

#include "codecs/encode.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Sizes and loop state shared by both layouts.
struct Layout {
    SampleFormat format;   // what the sample writer takes
    uint32_t sampleBytes;  // of one written sample
    uint32_t dataBytes;    // D
    uint32_t pad;          // one zero byte after odd sample data
    uint32_t nameSize;     // N: the text, its zero, and a zero more when the text's length is even
    bool loopOn;
    bool bidirectional;
};

Layout layoutOf(const Wavesample& w, uint32_t maxBits) {
    Layout l;
    l.format = keptFormat(w, maxBits, false);
    l.sampleBytes = sinkSampleBytes(l.format, w);
    l.dataBytes = l.sampleBytes * w.length * w.channels;
    l.pad = l.dataBytes & 1;
    l.nameSize = static_cast<uint32_t>(std::strlen(w.name) + 2) & ~1u;
    l.loopOn = (w.loopFlags & kLoopEnabled) != 0;
    l.bidirectional = (w.loopFlags & kLoopBidi) != 0;
    return l;
}

void putNameChunk(HeaderBuilder& h, const Wavesample& w, const Layout& l) {
    h.tag("NAME").u32(l.nameSize).text(w.name, l.nameSize);
}

void putAiffHeader(HeaderBuilder& h, const Wavesample& w, const Layout& l) {
    uint32_t playMode = !l.loopOn ? 0 : l.bidirectional ? 2 : 1;
    int detune = w.fineTune * 100 / 128;  // cents, truncated toward zero
    h.tag("FORM").u32(124 + l.nameSize + l.dataBytes + l.pad).tag("AIFF");
    h.tag("COMM")
        .u32(18)
        .u16(w.channels)
        .u32(w.length)
        .u16(8u * l.sampleBytes)
        .f80(static_cast<double>(w.rate));
    h.tag("MARK").u32(34).u16(2);
    h.u16(1).u32(w.loopStart).u8(9).field("beg loop", 9);
    h.u16(2).u32(loopEndToFile(LoopFormat::Aiff, w.loopEnd)).u8(9).field("end loop", 9);
    h.tag("INST").u32(20).u8(w.rootKey).u8(static_cast<uint8_t>(detune));
    h.u8(0).u8(127).u8(0).u8(127).u16(0);  // notes, velocities, gain
    h.u16(playMode).u16(1).u16(2);         // sustain loop
    h.u16(playMode).u16(1).u16(2);         // release loop
    putNameChunk(h, w, l);
    // The pad byte after odd data follows the chunk: counting it in the chunk size
    // would hand other readers one sample more than there is.
    h.tag("SSND").u32(l.dataBytes + 8).u32(0).u32(0);
}

void putIffHeader(HeaderBuilder& h, const Wavesample& w, const Layout& l) {
    // The loop rides in the voice header: the one-shot part ends where it starts,
    // the repeat part runs to the end, and its length is the cycle field.
    uint32_t oneShot = l.loopOn ? w.loopStart : w.length;
    uint32_t repeat = l.loopOn ? w.length - w.loopStart : 0;
    uint32_t cycle = l.loopOn ? loopEndToFile(LoopFormat::Svx, w.loopEnd) - w.loopStart : 0;
    uint32_t volume = uint32_t(w.volume) * 65536 / 127;
    h.tag("FORM").u32(60 + l.nameSize + l.dataBytes + l.pad).tag(w.bytesPerSample > 1 ? "16SV" : "8SVX");
    h.tag("VHDR").u32(20).u32(oneShot).u32(repeat).u32(cycle).u16(w.rate).u8(1).u8(0).u32(volume);
    putNameChunk(h, w, l);
    h.tag("CHAN").u32(4).u32(w.channels > 1 ? 6 : 1);
    h.tag("BODY").u32(l.dataBytes);
}

struct IffFlavour {
    const char* writerName;
    const char* refusal;
    void (*putHeader)(HeaderBuilder&, const Wavesample&, const Layout&);
    SampleWriter (*sink)(File* file, SampleFormat format);
    uint32_t maxBits;         // the widest samples the layout holds
    uint32_t formFixedBytes;  // the FORM size without the name and the sample data
    uint32_t maxRate;         // what the header's rate field holds
    const char* tooLarge;
    const char* rateTooHigh;
};

// AIFF samples are big-endian; 16SV bodies stay little-endian and stereo stays
// interleaved in both IFF kinds, the way our reader takes them back.
constexpr IffFlavour kAiffFlavour{
    "aiff_Write",
    "Export type not supported by .AIFF",
    putAiffHeader,
    putSignedBigAll,
    32,
    124,
    0xFFFFFFFFu,
    "Wavesample too large for an AIFF file (%llu bytes; a FORM holds at most %llu)",
    nullptr};
constexpr IffFlavour kIffFlavour{
    "iff_Write",
    "Export type not supported by .IFF",
    putIffHeader,
    putSignedLittleAll,
    16,
    60,
    0xFFFFu,
    "Wavesample too large for an IFF file (%llu bytes; a FORM holds at most %llu)",
    "Rate of %llu Hz too high for an IFF file (at most %llu Hz)"};

// A value the flavour's fields cannot hold is refused, never written wrapped.
bool fitsFlavour(const Wavesample& w, const Layout& l, const IffFlavour& flavour) {
    const uint64_t dataBytes = uint64_t(l.sampleBytes) * w.length * w.channels;
    const uint64_t form = uint64_t(flavour.formFixedBytes) + l.nameSize + dataBytes + (dataBytes & 1);
    if (form > 0xFFFFFFFFu) return refuseValue(flavour.writerName, flavour.tooLarge, form, 0xFFFFFFFFu) != 0;
    if (w.rate > flavour.maxRate)
        return refuseValue(flavour.writerName, flavour.rateTooHigh, w.rate, flavour.maxRate) != 0;
    return true;
}

int writeIffFile(WaveStore& store, File* file, ItemKey key, const IffFlavour& flavour) {
    Wavesample* w = wavesampleToExport(store, file, key, flavour.writerName, flavour.refusal);
    if (!w) return 0;
    Layout l = layoutOf(*w, flavour.maxBits);
    if (!fitsFlavour(*w, l, flavour)) return 0;
    HeaderBuilder h(ByteOrder::Big);
    flavour.putHeader(h, *w, l);
    h.writeTo(*file);
    SampleWriter sink = flavour.sink(file, l.format);
    if (!writeSampleData(*file, *w, sink, flavour.writerName)) return 0;
    const uint8_t zero = 0;
    if (l.pad && !file->write(&zero, 1)) return setError(flavour.writerName, "File Write Error");
    return 1;
}

}  // namespace

int aiff_Write(WaveStore& store, File* file, ItemKey key) {
    return writeIffFile(store, file, key, kAiffFlavour);
}

int iff_Write(WaveStore& store, File* file, ItemKey key) {
    return writeIffFile(store, file, key, kIffFlavour);
}

}  // namespace kavu
