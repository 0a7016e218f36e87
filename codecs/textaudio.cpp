// Text formatted audio data: the number scanner and txt_Copy, which delivers one
// sample per number, left-justified in 8 or 16 bits.
#include "codecs/textaudio.h"

#include <algorithm>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr int kEndOfText = -1;
constexpr int kMaxDigits = 10;

// Characters of a buffer.
struct BufferText {
    const uint8_t* cursor;
    const uint8_t* end;
    int nextChar() { return cursor < end ? *cursor++ : kEndOfText; }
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
        int c = text.nextChar();
        // The end of the text, also inside a comment, ends a number begun before it.
        if (c == kEndOfText) return digits ? finish() : kTxtEnd;
        if (c == ';') {
            do c = text.nextChar();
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

}  // namespace

int TxtNumbers::nextChar() {
    if (at_ == filled_) {
        // Only what the reader really read counts, not the zeros it fills in.
        filled_ = in_.read(block_.data(), block_.size());
        at_ = 0;
        if (filled_ == 0) return kEndOfText;
    }
    return block_[at_++];
}

int TxtNumbers::next(int64_t& value) { return scanNumber(*this, value); }

int txt_Number(const uint8_t*& cursor, const uint8_t* end, int64_t& value) {
    BufferText text{cursor, end};
    int result = scanNumber(text, value);
    cursor = text.cursor;
    return result;
}

namespace {

// A value of bits significant bits, left-justified in the decoded sample.
uint32_t alignSample(int64_t v, int bits) {
    if (bits <= 8) return static_cast<uint32_t>(uint64_t(v) << (8 - bits));
    if (bits <= 16) return static_cast<uint32_t>(uint64_t(v) << (16 - bits));
    // A record can claim any width; past 63 bits every value has shifted out.
    return static_cast<uint32_t>(v >> std::min(bits - 16, 63));
}

int decodeTxt(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, txt_Copy.name)) return 0;
    FileReader in(file);
    in.seek(wave.dataOffset);
    TxtNumbers text(in);
    const bool wide = wave.bits > 8;
    PieceWriter out(request, wide ? 2 : 1);
    bool ended = false;
    for (uint32_t n, remaining = wave.length; remaining > 0; remaining -= n) {
        n = std::min(remaining, out.room());
        uint8_t* dst = out.space();
        for (uint32_t i = 0; i < n; ++i) {
            int64_t v = 0;
            // A number missing (the file changed since the import) is 0.
            if (!ended && text.next(v) != kTxtNumber) v = 0, ended = true;
            uint32_t sample = alignSample(v, wave.bits);
            if (wide)
                put16le(dst + size_t{2} * i, sample);
            else
                dst[i] = static_cast<uint8_t>(sample);
        }
        out.commit(n);
    }
    out.finish();
    return 1;
}

}  // namespace

const Decoder txt_Copy{"txt_Copy", decodeTxt, nullptr, Encoding::TextNumbers};

}  // namespace kavu
