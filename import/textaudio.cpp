// Text formatted audio data: integers separated by commas or line ends, with ';'
// comments. The text is streamed, never held whole, so a file of any size reads in
// bounded memory.
#include "import/textaudio.h"

#include <algorithm>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr int kEndOfText = -1;
constexpr int kMaxDigits = 10;
constexpr uint32_t kTxtRate = 22050;

// Characters of a buffer.
struct BufferText {
    const uint8_t* cursor;
    const uint8_t* end;
    int next() { return cursor < end ? *cursor++ : kEndOfText; }
};

// Characters of a file from an offset, read in blocks.
class FileText {
public:
    FileText(File& file, uint64_t offset) : file_(file), pos_(offset) {}
    int next() {
        if (at_ == filled_) {
            filled_ = file_.readAt(pos_, block_.data(), block_.size());
            // readAt zero-fills past the end: only what it really read counts.
            at_ = 0;
            pos_ += filled_;
            if (filled_ == 0) return kEndOfText;
        }
        return block_[at_++];
    }

private:
    File& file_;
    uint64_t pos_;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(64 * 1024);
    size_t at_ = 0;
    size_t filled_ = 0;
};

template <class Text>
int scanNumber(Text& text, int64_t& value) {
    int digits = 0;
    bool negative = false;
    int64_t magnitude = 0;
    auto finish = [&] {
        value = negative ? -magnitude : magnitude;
        return kTxtNumber;
    };
    for (;;) {
        int c = text.next();
        // The end of the text, also inside a comment, ends a number begun before it.
        if (c == kEndOfText) return digits ? finish() : kTxtEnd;
        if (c == ';') {
            do c = text.next();
            while (c != '\n' && c != kEndOfText);
            if (c == kEndOfText) return digits ? finish() : kTxtEnd;
        }
        if (c == '\n' || c == ',') {
            if (digits) return finish();
            negative = false;  // nothing read yet: start afresh
        } else if (c == '-') {
            if (digits) return kTxtNotText;
            negative = !negative;
        } else if (c >= '0' && c <= '9') {
            if (++digits > kMaxDigits) return kTxtNotText;
            magnitude = magnitude * 10 + (c - '0');
        } else if (c != ' ' && c != '\r') {
            return kTxtNotText;
        }
    }
}

int bitsOf(int64_t m) {
    int bits = 0;
    while (m > 0) ++bits, m >>= 1;
    return bits;
}

// A value of bits significant bits, left-justified in the decoded sample.
uint32_t alignSample(int64_t v, int bits) {
    if (bits <= 8) return static_cast<uint32_t>(uint64_t(v) << (8 - bits));
    if (bits <= 16) return static_cast<uint32_t>(uint64_t(v) << (16 - bits));
    // A record can claim any width; past 63 bits every value has shifted out.
    return static_cast<uint32_t>(v >> std::min(bits - 16, 63));
}

int decodeTxt(WaveStore& store, void* sinkArg, Wavesample& wave) {
    File file;
    if (!openSource(file, wave, "txt_Copy")) return 0;
    FileText text(file, wave.dataOffset);
    const bool wide = wave.bits > 8;
    PieceWriter out(store, sinkArg, wave, wide ? 2 : 1);
    bool ended = false;
    for (uint32_t n, remaining = wave.length; remaining > 0; remaining -= n) {
        n = std::min(remaining, out.room());
        uint8_t* dst = out.space();
        for (uint32_t i = 0; i < n; ++i) {
            int64_t v = 0;
            // A number missing (the file changed since the import) is 0.
            if (!ended && scanNumber(text, v) != kTxtNumber) v = 0, ended = true;
            uint32_t sample = alignSample(v, wave.bits);
            if (wide)
                put16le(dst + 2 * i, sample);
            else
                dst[i] = static_cast<uint8_t>(sample);
        }
        out.commit(n);
    }
    out.finish();
    return 1;
}

}  // namespace

const Decoder txt_Copy{"txt_Copy", decodeTxt};

int txt_Number(const uint8_t*& cursor, const uint8_t* end, int64_t& value) {
    BufferText text{cursor, end};
    int result = scanNumber(text, value);
    cursor = text.cursor;
    return result;
}

int txt_Detect(const uint8_t* head) {
    const uint8_t* cursor = head;
    int64_t value;
    return txt_Number(cursor, head + kDetectSize, value) == kTxtNumber ? 1 : 0;
}

int txt_Read(WaveStore& store, File& file) {
    FileText text(file, 0);
    uint32_t count = 0;
    int64_t minimum = 0, maximum = 0, value = 0;
    int result;
    while ((result = scanNumber(text, value)) == kTxtNumber) {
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
