// Creative Voice files: 8-bit unsigned mono sound split over data blocks. The
// wavesample points at the block list and voc_Copy joins the blocks' data again.
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/voc.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr char kVocSignature[] = "Creative Voice File";
constexpr size_t kSignatureSize = 19;

bool isVoc(const uint8_t* head) { return std::memcmp(head, kVocSignature, kSignatureSize) == 0; }

}  // namespace

int voc_Detect(const uint8_t* head) { return isVoc(head) ? 2 : 0; }

int voc_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[22];
    in.read(head, sizeof head);
    if (!isVoc(head)) return setError("voc_Read", "Not a VOC file!");
    store.createBank(reinterpret_cast<const char*>(head), kSignatureSize);
    // The byte at 22 is the low byte of the version; 0x0D puts the blocks at 27.
    in.skip(in.u8() == 0x0D ? 4 : 3);
    Wavesample& w = store.createWavesample(1, &voc_Copy, nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWaveKind | 1, nullptr, 0);
    w.bits = 8;
    w.isSigned = 0;
    w.dataOffset = static_cast<uint32_t>(in.pos());
    w.length = 0;
    VocBlockScan scan{in};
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

}  // namespace kavu
