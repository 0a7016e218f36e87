// Creative Voice files: sound split over data blocks (8-bit unsigned, 16-bit signed,
// mu-law or A-law, mono or stereo). The wavesample points at the block list and
// voc_Copy joins the blocks' data again.
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/voc.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr char kVocSignature[] = "Creative Voice File";
constexpr size_t kSignatureSize = 19;

bool isVoc(const uint8_t* head) { return std::memcmp(head, kVocSignature, kSignatureSize) == 0; }

}  // namespace

int voc_Detect(const uint8_t* head) { return isVoc(head) ? 2 : 0; }

namespace {

// The wavesample takes the form of the first sound block.
void setVocFormat(Wavesample& w, const VocFormat& form) {
    const bool companded = form.coding == VocCoding::Mulaw || form.coding == VocCoding::Alaw;
    w.bits = form.coding == VocCoding::Signed16 ? 16 : 8;
    w.bytesPerSample = w.bits == 16 || companded ? 2 : 1;
    w.isSigned = form.coding == VocCoding::Unsigned8 ? 0 : 1;
    w.channels = form.channels;
    w.rate = form.rate;
    w.layout.vocCoding = form.coding;
}

}  // namespace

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
    w.dataOffset = static_cast<uint32_t>(in.pos());
    VocBlockScan scan{in};
    int64_t count = scan.next(&inst);
    if (count < 0) return 0;
    const VocFormat first = scan.format;
    setVocFormat(w, first);
    uint64_t frames = 0;
    bool skipped = false;
    while (count > 0) {
        // Blocks that cannot join the first one's stream are passed over, with a word.
        if (scan.format.joinsWith(first))
            frames += static_cast<uint64_t>(count) / first.frameBytes();
        else
            skipped = true;
        in.skip(static_cast<uint64_t>(count));
        count = scan.next(&inst);
        if (count < 0) return 0;
    }
    w.length = clampToU32(frames);
    if (skipped) store.conversion.host().showMessage("Skipping sound blocks of another format", "Attention!");
    return 1;
}

}  // namespace kavu
