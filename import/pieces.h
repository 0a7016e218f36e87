// Hands decoded PCM to the store's sink in pieces of at most kPieceBytes, so that a
// format decoder's memory stays flat however long the wavesample is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "core/wavestore.h"

namespace kavu {

class PieceSink {
public:
    // frameBytes: decoded bytes of one frame; pieces always hold whole frames.
    PieceSink(WaveStore& store, void* sinkArg, Wavesample& wave, uint32_t frameBytes)
        : store_(store), arg_(sinkArg), wave_(wave), frameBytes_(std::max<uint32_t>(frameBytes, 1)),
          capacity_(kPieceBytes / frameBytes_ * frameBytes_) {
        piece_.reserve(std::min<uint64_t>(uint64_t(wave.length) * frameBytes_, capacity_));
    }

    // Appends n bytes (a multiple of frameBytes) that fill(dst, count) writes.
    template <class Fill>
    void produce(size_t n, Fill fill) {
        while (n > 0) {
            size_t take = std::min(n, capacity_ - piece_.size());
            size_t at = piece_.size();
            piece_.resize(at + take);
            fill(piece_.data() + at, take);
            n -= take;
            if (piece_.size() == capacity_) flush();
        }
    }

    // Delivers what is left; a wavesample of no frames still reaches the sink once.
    void finish() {
        if (!piece_.empty() || !delivered_) flush();
    }

private:
    void flush() {
        store_.sampleSink(arg_, wave_, piece_.data(), static_cast<uint32_t>(piece_.size() / frameBytes_));
        piece_.clear();
        delivered_ = true;
    }

    WaveStore& store_;
    void* arg_;
    Wavesample& wave_;
    uint32_t frameBytes_;
    size_t capacity_;
    std::vector<uint8_t> piece_;
    bool delivered_ = false;
};

}  // namespace kavu
