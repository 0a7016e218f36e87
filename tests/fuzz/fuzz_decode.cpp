// One decoder with its wavesample fields taken from the input: the first 24 bytes
// give the fields, the rest is the source file (whose first bytes also give the
// ADPCM coefficient pairs).
#include <cstdint>
#include <cstring>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "fuzz_support.h"
#include "platform/file.h"

using namespace kavu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    static fuzz::QuietHost quiet;
    setHost(&quiet);
    std::string path = fuzz::scratchPath("decode.bin");
    if (!fuzz::writeScratch(path, data + 24, size - 24)) return 0;
    WaveStore store;
    Wavesample& w = store.createWavesample(1, &KAVU_FUZZ_DECODER, nullptr, 0);
    w.source = store.keepSource(path);
    w.bits = data[0];
    w.channels = static_cast<uint8_t>(1 + (data[1] & 1));
    w.bytesPerSample = static_cast<uint8_t>(1 + ((data[2] & 1) || w.bits > 8));
    w.isSigned = data[3] & 1;
    // Up to 16 K frames: every decoder loops once per frame, so the length sets the
    // cost of a run, and with the fuzz build's 4 KiB pieces that crosses pieces at
    // every frame size. Past the end of the file the decoders must deliver zeros.
    w.length = u32le(data + 4) & 0x3FFFu;
    w.dataOffset = u32le(data + 8);
    // Bytes 12..15 are the ADPCM data size and, for the split arrangement, the second
    // channel's offset; bytes 16..19 the ADPCM block fields and the offset of the sm24 low
    // bytes; byte 21 picks byte order, packing and VOC coding (out-of-range codings
    // included), byte 22 the arrangement.
    StoredLayout& l = w.layout;
    l.adpcm.dataBytes = u32le(data + 12);
    l.secondChannelOffset = u32le(data + 12);
    l.adpcm.blockBytes = u16le(data + 16);
    l.adpcm.framesPerBlock = u16le(data + 18);
    l.lowByteOffset = u32le(data + 16);
    l.adpcm.pairCount = data[20];
    l.byteOrder = (data[21] & 1) ? ByteOrder::Big : ByteOrder::Little;
    l.packing = (data[21] & 2) ? Packing::DigitrakkerDeltas : Packing::None;
    l.vocCoding = static_cast<VocCoding>(data[21] >> 2);
    if (data[22] & 1) l.arrangement = ChannelArrangement::Split;
    for (size_t i = 0; i < 2 * kAdpcmMaxPairs && 24 + 2 * i + 1 < size; ++i)
        l.adpcm.coefficients[i / 2][i % 2] = i16le(data + 24 + 2 * i);
    // The sink's format from the bits data[1] leaves: every conversion gets its turn.
    fuzz::DiscardSink sink(static_cast<SampleFormat>((data[1] >> 1) & 3));
    decodeWave({w, sink});
    removeFile(path);
    return 0;
}
