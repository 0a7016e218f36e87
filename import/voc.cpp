// Creative Voice files: 8-bit unsigned mono sound split over data blocks. The
// wavesample points at the block list and voc_Copy joins the blocks' data again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr char kVocSignature[] = "Creative Voice File";
constexpr size_t kSignatureSize = 19;

enum VocBlock : uint8_t { kEndBlock = 0, kSoundBlock = 1, kContinuationBlock = 2, kTextBlock = 5 };

// Walks the block list from the reader's position to the next block of samples.
// The time constant of the last sound block met stays in timeConstant.
struct BlockScan {
    FileReader& in;
    uint8_t timeConstant = 1;

    // Sample bytes of the next sound block, the reader at its samples; 0 at the end of
    // the list. -1 on a block this program cannot decode (lastError set).
    int64_t next(Instrument* inst) {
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

private:
    int64_t soundBlock(uint32_t length) {
        if (!in.canRead(2)) return 0;
        timeConstant = in.u8();
        if (timeConstant == 0) return fail("Sample rate is zero?");
        if (in.u8() != 0) return fail("Can only handle 8bit VOCs");
        return std::min<uint64_t>(length - 2, in.remaining());
    }

    // The reader reports these under the decoder's name too.
    static int64_t fail(const char* text) {
        setError("voc_Copy", text);
        return -1;
    }

    void readNotice(Instrument& inst, uint32_t length) {
        size_t n = std::min<uint32_t>(length, kNameSize - 1);
        in.read(inst.notice, n);
        inst.notice[n] = 0;
    }
};

}  // namespace

int voc_Detect(const uint8_t* head) { return std::memcmp(head, kVocSignature, kSignatureSize) == 0 ? 2 : 0; }

namespace {
int decodeVoc(WaveStore& store, void* sinkArg, Wavesample& wave);
}  // namespace

const Decoder voc_Copy{"voc_Copy", decodeVoc};

int voc_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[22];
    in.read(head, sizeof head);
    if (std::memcmp(head, kVocSignature, kSignatureSize) != 0) return setError("voc_Read", "Not a VOC file!");
    store.createBank(reinterpret_cast<const char*>(head), kSignatureSize);
    // The byte at 22 is the low byte of the version; 0x0D puts the blocks at 27.
    in.skip(in.u8() == 0x0D ? 4 : 3);
    Wavesample& w = store.createWavesample(1, &voc_Copy, nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWaveKind | 1, nullptr, 0);
    w.bits = 8;
    w.isSigned = 0;
    w.dataOffset = static_cast<uint32_t>(in.pos());
    w.length = 0;
    BlockScan scan{in};
    int64_t count = scan.next(&inst);
    if (count < 0) return 0;
    w.rate = 992250 / (256 - scan.timeConstant);
    while (count > 0) {
        w.length += static_cast<uint32_t>(count);
        in.skip(static_cast<uint64_t>(count));
        count = scan.next(&inst);
        if (count < 0) return 0;
    }
    return 1;
}

namespace {

// The file may have changed since the import: what the blocks hold beyond length is
// dropped, what is missing is silence (0x80).
int decodeVoc(WaveStore& store, void* sinkArg, Wavesample& wave) {
    File file;
    if (!openSource(file, wave, "voc_Copy")) return 0;
    FileReader in(file);
    in.seek(wave.dataOffset);
    BlockScan scan{in};
    PieceWriter out(store, sinkArg, wave, 1);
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

}  // namespace kavu
