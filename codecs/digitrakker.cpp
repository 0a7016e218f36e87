// Digitrakker sample data (spl_Copy): plain little-endian PCM, or 8-bit samples
// packed as a bit stream of deltas (Packing::DigitrakkerDeltas).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kInputBlock = 65536;
// The fewest bits one packed sample takes: a sign, the form bit and 3 bits.
constexpr uint64_t kFewestBitsPerSample = 5;

// Bits least significant first from the source file, read in blocks; it never reads
// past the end of the file and reports the end instead.
class BitInput {
public:
    BitInput(File& file, uint64_t begin, uint64_t end) : file_(file), next_(begin), end_(end) {}

    // The next bit, or false in *ok when the input has ended.
    uint32_t bit(bool* ok) {
        if (bitsLeft_ == 0 && !refill()) {
            *ok = false;
            return 0;
        }
        uint32_t b = current_ & 1u;
        current_ >>= 1;
        --bitsLeft_;
        return b;
    }

    uint32_t bits(int n, bool* ok) {
        uint32_t v = 0;
        for (int i = 0; i < n && *ok; ++i) v |= bit(ok) << i;
        return v;
    }

private:
    bool refill() {
        if (at_ == block_.size()) {
            if (next_ >= end_) return false;
            block_.resize(static_cast<size_t>(std::min<uint64_t>(kInputBlock, end_ - next_)));
            block_.resize(file_.readAt(next_, block_.data(), block_.size()));
            next_ += block_.size();
            at_ = 0;
            if (block_.empty()) {
                next_ = end_;
                return false;
            }
        }
        current_ = block_[at_++];
        bitsLeft_ = 8;
        return true;
    }

    File& file_;
    uint64_t next_;
    uint64_t end_;
    std::vector<uint8_t> block_;
    size_t at_ = 0;
    uint32_t current_ = 0;
    int bitsLeft_ = 0;
};

// One packed value: a sign bit, then either 1 and three bits, or zeros adding 16 each
// to a start of 8 up to a 1 and four more bits. A negative value is stored inverted.
uint8_t unpackValue(BitInput& in, bool* ok) {
    uint32_t sign = in.bit(ok);
    uint32_t value;
    if (in.bit(ok)) {
        value = in.bits(3, ok);
    } else {
        value = 8;
        while (*ok && in.bit(ok) == 0) value += 16;
        value += in.bits(4, ok);
    }
    if (sign) value ^= 0xFF;
    return static_cast<uint8_t>(value);
}

// The unpacked values are deltas: each sample is the previous one plus the value. A
// stream that ends early leaves the rest of the sample silent.
int decodePacked(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, spl_Copy.name)) return 0;
    BitInput in(file, wave.dataOffset, file.size());
    PieceWriter out(request, 1);
    uint8_t previous = 0;
    bool ok = true;
    uint32_t done = 0;
    while (done < wave.length && ok) {
        uint32_t n = std::min(wave.length - done, out.room());
        uint8_t* pcm = out.space();
        uint32_t made = 0;
        for (; made < n; ++made) {
            uint8_t value = unpackValue(in, &ok);
            if (!ok) break;
            previous = static_cast<uint8_t>(previous + value);
            pcm[made] = previous;
        }
        out.commit(made);
        done += made;
    }
    out.appendZeros(wave.length - done);
    out.finish();
    return 1;
}

void keepAsStored(uint8_t*, size_t, void*) {}

int decodeDigitrakker(const DecodeRequest& request) {
    const Wavesample& wave = request.wave;
    if (wave.layout.packing == Packing::DigitrakkerDeltas) return decodePacked(request);
    uint32_t width = wave.bits > 8 ? 2 : 1;
    StoredPcm pcm{spl_Copy.name, width,  width, uint64_t(wave.length) * std::max<uint32_t>(wave.channels, 1),
                  keepAsStored,  nullptr};
    return decodeStoredPcm(request, pcm);
}

uint64_t digitrakkerFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    if (wave.layout.packing == Packing::DigitrakkerDeltas) return bytes * 8 / kFewestBitsPerSample;
    return bytes / (uint64_t{wave.bits > 8 ? 2u : 1u} * std::max<uint32_t>(wave.channels, 1));
}

}  // namespace

const Decoder spl_Copy{"spl_Copy", decodeDigitrakker, digitrakkerFramesHeld, Encoding::Digitrakker};

}  // namespace kavu
