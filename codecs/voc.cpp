// Creative Voice sound (voc_Copy): 8-bit unsigned mono samples spread over the data
// blocks of a block list, joined again into one stream.
#include "codecs/voc.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

enum VocBlock : uint8_t { kEndBlock = 0, kSoundBlock = 1, kContinuationBlock = 2, kTextBlock = 5 };

// The reader reports these under the decoder's name too.
int64_t fail(const char* text) {
    setError(voc_Copy.name, text);
    return -1;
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
        // A sound block too short for its two header bytes holds no samples:
        // passed over, so its neighbour's bytes are not taken for its header.
        if (type == kSoundBlock && length >= 2) return soundBlock(length);
        // A continuation that claims more than the file holds gives what is there.
        if (type == kContinuationBlock) return std::min<uint64_t>(length, in.remaining());
        if (type == kTextBlock && inst) readNotice(*inst, length);
        in.seek(body + length);
    }
}

int64_t VocBlockScan::soundBlock(uint32_t length) {
    if (!in.canRead(2)) return 0;
    timeConstant = in.u8();
    if (timeConstant == 0) return fail("Sample rate is zero?");
    if (in.u8() != 0) return fail("Can only handle 8bit VOCs");
    return std::min<uint64_t>(length - 2, in.remaining());
}

void VocBlockScan::readNotice(Instrument& inst, uint32_t length) {
    size_t n = std::min<uint32_t>(length, kNameSize - 1);
    in.read(inst.notice, n);
    inst.notice[n] = 0;
}

namespace {

// The file may have changed since the import: what the blocks hold beyond length is
// dropped, what is missing is silence (0x80).
int decodeVoc(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, voc_Copy.name)) return 0;
    FileReader in(file);
    in.seek(wave.dataOffset);
    VocBlockScan scan{in};
    PieceWriter out(request, 1);
    uint32_t remaining = wave.length;
    while (remaining > 0) {
        int64_t count = scan.next(nullptr);
        if (count < 0) return 0;
        if (count == 0) break;
        uint32_t take = static_cast<uint32_t>(std::min<int64_t>(count, remaining));
        remaining -= take;
        for (uint32_t n; take > 0; take -= n) {
            n = std::min(take, out.room());
            in.read(out.space(), n);
            out.commit(n);
            count -= n;
        }
        in.skip(static_cast<uint64_t>(count));
    }
    for (uint32_t n; remaining > 0; remaining -= n) {
        n = std::min(remaining, out.room());
        std::memset(out.space(), 0x80, n);
        out.commit(n);
    }
    out.finish();
    return 1;
}

}  // namespace

const Decoder voc_Copy{"voc_Copy", decodeVoc};

}  // namespace kavu
