// Text formatted audio data: one integer per sample. The reader scans the whole text
// once for the count and the range of the numbers, which give the sample width.
#include <algorithm>

#include "codecs/decoders.h"
#include "codecs/textaudio.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr uint32_t kTxtRate = 22050;

int bitsOf(int64_t m) {
    int bits = 0;
    while (m > 0) ++bits, m >>= 1;
    return bits;
}

// The first kDetectSize bytes start with a number.
bool startsWithNumber(const uint8_t* head) {
    const uint8_t* cursor = head;
    int64_t value;
    return txt_Number(cursor, head + kDetectSize, value) == kTxtNumber;
}
}  // namespace

int txt_Detect(const uint8_t* head) { return startsWithNumber(head) ? 1 : 0; }

int txt_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[kDetectSize];
    in.read(head, sizeof head);
    if (!startsWithNumber(head)) return setError("txt_Read", "Not a Text formatted data file");
    in.seek(0);
    TxtNumbers text(in);
    uint32_t count = 0;
    int64_t minimum = 0, maximum = 0, value = 0;
    int result;
    while ((result = text.next(value)) == kTxtNumber) {
        if (count < 0xFFFFFFFFu) ++count;
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    if (result == kTxtNotText) return setError("txt_Read", "Not a Text formatted data file");
    store.createBank(nullptr, 0);
    Wavesample& w = store.createWavesample(1, &txt_Copy, nullptr, 0);
    w.isSigned = minimum < 0 ? 1 : 0;
    w.bits = static_cast<uint8_t>(w.isSigned + bitsOf(std::max(-minimum, maximum)));
    w.rate = kTxtRate;
    w.length = count;
    w.dataOffset = 0;
    return 1;
}

}  // namespace kavu
