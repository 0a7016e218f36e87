// Creative Voice sound (voc_Copy): samples spread over the sound blocks of a block list,
// joined again into one stream: 8-bit unsigned, 16-bit signed, mu-law or A-law, mono or
// stereo (layout.vocCoding names the coding).
#include "codecs/voc.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

enum VocBlock : uint8_t {
    kEndBlock = 0,
    kSoundBlock = 1,
    kContinuationBlock = 2,
    kTextBlock = 5,
    kExtendedBlock = 8,
    kTypedSoundBlock = 9,
};

// The codec numbers of a typed sound block (type 9) that are plain samples.
enum VocCodec : uint16_t { kCodecUnsigned8 = 0, kCodecSigned16 = 4, kCodecAlaw = 6, kCodecMulaw = 7 };

constexpr uint32_t kTypedHeaderBytes = 12;  // rate u32, bits, channels, codec u16, 4 reserved

// The reader reports these under the decoder's name too.
int64_t fail(const char* text) {
    setError(voc_Copy.name, text);
    return -1;
}

bool codingOf(uint16_t codec, uint8_t bits, VocCoding& coding) {
    if (codec == kCodecUnsigned8 && bits == 8)
        coding = VocCoding::Unsigned8;
    else if (codec == kCodecSigned16 && bits == 16)
        coding = VocCoding::Signed16;
    else if (codec == kCodecMulaw)
        coding = VocCoding::Mulaw;
    else if (codec == kCodecAlaw)
        coding = VocCoding::Alaw;
    else
        return false;
    return true;
}

}  // namespace

int64_t VocBlockScan::next(Instrument* inst) {
    for (;;) {
        if (in.atEnd()) return 0;
        uint8_t type = in.u8();
        // A block header cut off by the end of the file ends the list too.
        if (type == kEndBlock || !in.canRead(3)) return 0;
        uint32_t length = in.u24le();
        uint64_t body = in.pos();
        // A sound block too short for its header bytes holds no samples: passed over,
        // so its neighbour's bytes are not taken for its header.
        if (type == kSoundBlock && length >= 2) return soundBlock(length);
        if (type == kTypedSoundBlock && length >= kTypedHeaderBytes) return typedSoundBlock(length);
        // A continuation that claims more than the file holds gives what is there.
        if (type == kContinuationBlock) return std::min<uint64_t>(length, in.remaining());
        if (type == kTextBlock && inst) readNotice(*inst, length);
        if (type == kExtendedBlock) readExtended(length);
        in.seek(body + length);
    }
}

// Type 1: a time constant and a packing byte, unless an extended block came first,
// whose rate, channels and packing count instead.
int64_t VocBlockScan::soundBlock(uint32_t length) {
    if (!in.canRead(2)) return 0;
    const uint8_t timeConstant = in.u8();
    uint8_t packing = in.u8();
    if (extendedPending) {
        extendedPending = false;
        format = extended;
        packing = extendedPacking;
    } else {
        if (timeConstant == 0) return fail("Sample rate is zero?");
        format = VocFormat{kVocClock / (256u - timeConstant), 1, VocCoding::Unsigned8};
    }
    if (packing != 0) return fail("Can only handle 8bit VOCs");
    return std::min<uint64_t>(length - 2, in.remaining());
}

// Type 9: rate, bits, channels and codec of its own.
int64_t VocBlockScan::typedSoundBlock(uint32_t length) {
    uint8_t h[kTypedHeaderBytes];
    if (in.read(h, sizeof h) != sizeof h) return 0;
    extendedPending = false;
    VocFormat f{u32le(h), h[5], VocCoding::Unsigned8};
    if (f.rate == 0) return fail("Sample rate is zero?");
    if (f.channels == 0 || !codingOf(u16le(h + 6), h[4], f.coding))
        return fail("Unsupported compression type");
    format = f;
    return std::min<uint64_t>(length - kTypedHeaderBytes, in.remaining());
}

// Type 8: a 16-bit time constant over all channels, the packing and a stereo flag.
void VocBlockScan::readExtended(uint32_t length) {
    if (length < 4 || !in.canRead(4)) return;
    const uint32_t timeConstant = in.u16le();
    extendedPacking = in.u8();
    const uint8_t channels = (in.u8() & 1) ? 2 : 1;
    // Rounded: writers store the constant of 22050 Hz stereo as 59731, 22049.96 Hz.
    const uint32_t divisor = (65536u - timeConstant) * channels;
    extended = VocFormat{(256000000u + divisor / 2) / divisor, channels, VocCoding::Unsigned8};
    extendedPending = true;
}

void VocBlockScan::readNotice(Instrument& inst, uint32_t length) {
    size_t n = std::min<uint32_t>(length, kNameSize - 1);
    in.read(inst.notice, n);
    inst.notice[n] = 0;
}

namespace {

uint32_t decodedSampleBytes(VocCoding coding) { return coding == VocCoding::Unsigned8 ? 1 : 2; }

// The stored samples at out.space() (one or two bytes each) become decoded ones in
// place; G.711 bytes widen to words, from the end so no byte is overwritten unread.
void decodeInPlace(uint8_t* samples, size_t count, VocCoding coding) {
    if (coding != VocCoding::Mulaw && coding != VocCoding::Alaw) return;
    for (size_t i = count; i-- > 0;) {
        const int16_t v = coding == VocCoding::Mulaw ? mulawToLinear(samples[i]) : alawToLinear(samples[i]);
        put16le(samples + 2 * i, static_cast<uint16_t>(v));
    }
}

// Copies up to `frames` frames of the current block into the pieces; returns those copied.
uint32_t copyBlock(FileReader& in, PieceWriter& out, const VocFormat& form, uint32_t frames) {
    const uint32_t storedBytes = form.frameBytes();
    for (uint32_t left = frames, n; left > 0; left -= n) {
        n = std::min(left, out.room());
        in.read(out.space(), size_t(n) * storedBytes);
        decodeInPlace(out.space(), size_t(n) * form.channels, form.coding);
        out.commit(n);
    }
    return frames;
}

// The file may have changed since the import: what the blocks hold beyond length is
// dropped, what is missing is silence. Blocks of another coding or channel count than
// the wavesample's are passed over, as the reader passed over them.
int decodeVoc(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    const VocFormat form{wave.rate, std::max<uint8_t>(wave.channels, 1), wave.layout.vocCoding};
    if (wave.layout.vocCoding > VocCoding::Alaw)
        return setError(voc_Copy.name, "Unsupported compression type");
    File file;
    if (!openSource(file, wave, voc_Copy.name)) return 0;
    FileReader in(file);
    in.seek(wave.dataOffset);
    VocBlockScan scan{in};
    PieceWriter out(request, decodedSampleBytes(form.coding) * form.channels);
    uint32_t remaining = wave.length;
    while (remaining > 0) {
        int64_t count = scan.next(nullptr);
        if (count < 0) return 0;
        if (count == 0) break;
        const uint64_t blockEnd = in.pos() + static_cast<uint64_t>(count);
        if (scan.format.joinsWith(form)) {
            uint64_t frames = static_cast<uint64_t>(count) / form.frameBytes();
            remaining -=
                copyBlock(in, out, form, static_cast<uint32_t>(std::min<uint64_t>(frames, remaining)));
        }
        in.seek(blockEnd);
    }
    const uint8_t silence = form.coding == VocCoding::Unsigned8 ? 0x80 : 0;
    for (uint32_t n; remaining > 0; remaining -= n) {
        n = std::min(remaining, out.room());
        std::memset(out.space(), silence, size_t(n) * decodedSampleBytes(form.coding) * form.channels);
        out.commit(n);
    }
    out.finish();
    return 1;
}

}  // namespace

const Decoder voc_Copy{"voc_Copy", decodeVoc, nullptr, Encoding::VocBlocks};

}  // namespace kavu
