// Small rules shared by the tracker module readers (mod, 669, mtm, stm, s3m, psm, ult).
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu::tracker {

// A tracker volume (0..64) on the store's 0..127 scale, kept to its low 8 bits as the
// trackers' own players did with out-of-range bytes.
inline uint8_t trackerVolume(uint32_t v) { return static_cast<uint8_t>((v * 127u) / 64u); }

// How a format stores the end of a loop, with where that is known from. The store's
// loopEnd is the last looped frame; an exclusive end is the first frame after the loop.
enum class LoopEndForm { Inclusive, Exclusive };
struct LoopEndConvention {
    const char* format;
    LoopEndForm form;
    const char* source;
};

// A loop end as the format stores it, in the store's inclusive meaning.
constexpr uint32_t storeLoopEnd(const LoopEndConvention& convention, uint32_t end) {
    return convention.form == LoopEndForm::Exclusive && end > 0 ? end - 1 : end;
}

// The rate of a tracker's middle C where a format stores none: C-4 of the PC trackers
// and C-2 of the Amiga ones (NTSC period 428).
constexpr uint32_t kMiddleCRate = 8363;

inline void setLoop(Wavesample& w, uint32_t start, uint32_t end) {
    w.loopStart = start;
    w.loopEnd = end;
    w.loopFlags |= kLoopEnabled;
}

// Where a sample's data lies and how it is stored.
struct SampleData {
    uint64_t offset;
    uint32_t length;  // frames
    bool wide;        // 16-bit samples, else 8-bit
    bool isSigned;
};

// A wavesample with the fields every tracker reader sets; the name may be absent.
inline Wavesample& createTrackerWave(WaveStore& store, uint32_t id, const Decoder* decoder,
                                     const uint8_t* name, int nameLength, const SampleData& data) {
    Wavesample& w = store.createWavesample(id, decoder, reinterpret_cast<const char*>(name), nameLength);
    w.bits = data.wide ? 16 : 8;
    w.bytesPerSample = data.wide ? 2 : 1;
    w.isSigned = data.isSigned ? 1 : 0;
    w.length = data.length;
    w.dataOffset = static_cast<uint32_t>(data.offset);
    return w;
}

// How many of `frames` frames of `frameBytes` bytes starting at `offset` the file
// really holds: modules are often cut short, and hostile ones declare samples far
// beyond their end. 0 when the data starts at or past the end of the file.
inline uint32_t framesInFile(uint64_t fileSize, uint64_t offset, uint32_t frames, uint32_t frameBytes) {
    if (offset >= fileSize || frameBytes == 0) return 0;
    uint64_t held = (fileSize - offset) / frameBytes;
    return held < frames ? static_cast<uint32_t>(held) : frames;
}

// Sets the length a sample keeps after the cut to the file; a loop that reached past
// the cut ends with the data, and one that started past it is switched off.
inline void cutToFile(Wavesample& w, uint32_t frames) {
    if (frames >= w.length) return;
    w.length = frames;
    if (w.loopEnd > frames) w.loopEnd = frames;
    if (w.loopStart >= w.loopEnd) {
        w.loopStart = w.loopEnd = 0;
        w.loopFlags &= static_cast<uint8_t>(~(kLoopEnabled | kLoopBidi | kLoopReverse));
    }
}

}  // namespace kavu::tracker
