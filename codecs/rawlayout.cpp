// Reinterpreting a wavesample's stored data from a user-supplied layout.
#include "codecs/rawlayout.h"

#include <algorithm>

#include "codecs/decoders.h"
#include "core/settle.h"

namespace kavu {

RawLayout rawLayoutOf(const Wavesample& wave) {
    RawLayout layout;
    const Encoding encoding = wave.decode ? wave.decode->encoding : Encoding::Other;
    if (encoding == Encoding::MuLaw) {
        layout.encoding = RawEncoding::MuLaw;
    } else if (encoding == Encoding::ALaw) {
        layout.encoding = RawEncoding::ALaw;
    } else if (encoding == Encoding::Pcm && wave.layout.arrangement == ChannelArrangement::Interleaved) {
        if (wave.bytesPerSample == 1) layout.encoding = RawEncoding::Pcm8;
        if (wave.bytesPerSample == 2) {
            layout.encoding = RawEncoding::Pcm16;
            layout.byteSwap = wave.layout.byteOrder == ByteOrder::Big;
        }
    }
    layout.isSigned = wave.isSigned != 0;
    layout.stereo = wave.channels == 2;
    layout.rate = wave.rate;
    layout.dataOffset = wave.dataOffset;
    // 64-bit so that a large wavesample does not show a wrapped size.
    uint64_t bytes = (uint64_t(wave.bits) * wave.channels * wave.length + 7) / 8;
    layout.dataSize = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    return layout;
}

namespace {

void applyEncoding(Wavesample& wave, const RawLayout& layout) {
    switch (layout.encoding) {
        case RawEncoding::MuLaw:
            setDecoder(wave, &mulaw_Copy), wave.bits = 8, wave.bytesPerSample = 2;
            break;
        case RawEncoding::ALaw:
            setDecoder(wave, &alaw_Copy), wave.bits = 8, wave.bytesPerSample = 2;
            break;
        case RawEncoding::Pcm8:
            setDecoder(wave, &std_Copy), wave.bits = 8, wave.bytesPerSample = 1;
            break;
        case RawEncoding::Pcm16:
            setDecoder(wave, layout.byteSwap ? &mms_Copy : &std_Copy);
            wave.bits = 16, wave.bytesPerSample = 2;
            break;
        case RawEncoding::Keep:
            return;
    }
    wave.isFloat = false;  // every encoding the page offers is integer
}

}  // namespace

void applyRawLayout(const WaveStore& store, Wavesample& wave, const RawLayout& layout) {
    applyEncoding(wave, layout);
    wave.isSigned = layout.isSigned ? 1 : 0;
    wave.channels = layout.stereo ? 2 : 1;
    wave.rate = layout.rate;
    wave.dataOffset = layout.dataOffset;
    // In 64 bits: offset + size must not wrap past the file's end, and an offset
    // beyond the end leaves no data rather than a wrapped size.
    uint64_t available = store.fileSize > layout.dataOffset ? store.fileSize - layout.dataOffset : 0;
    uint64_t size = std::min<uint64_t>(layout.dataSize, available);
    uint64_t bitsPerFrame = uint64_t(wave.bits) * wave.channels;
    if (bitsPerFrame != 0) wave.length = static_cast<uint32_t>(size * 8 / bitsPerFrame);
    settleWavesample(wave);
}

}  // namespace kavu
