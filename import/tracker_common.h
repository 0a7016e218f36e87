// Small rules shared by the tracker module readers (mod, 669, mtm, stm, s3m, psm, ult).
#pragma once

#include <cstdint>

#include "core/settle.h"
#include "core/wavestore.h"
#include "formats/loop_conventions.h"

namespace kavu::tracker {

// A tracker volume (0..64) on the store's 0..127 scale, kept to its low 8 bits as the
// trackers' own players did with out-of-range bytes.
inline uint8_t trackerVolume(uint32_t v) { return static_cast<uint8_t>((v * 127u) / 64u); }

// A tracker plays a sample without a rate of its own at this rate for its middle C
// (MIDI key 60): ProTracker's C-2 (NTSC), FastTracker 2's C-4, Scream Tracker's C-4.
constexpr uint32_t kMiddleCRate = 8363;

// A loop from start to the stored end, converted by the format's convention.
inline void setLoop(Wavesample& w, LoopFormat format, uint32_t start, uint64_t storedEnd) {
    w.loopStart = start;
    w.loopEnd = loopEndFromFile(format, storedEnd);
    w.loopFlags |= kLoopEnabled;
}

// Where a sample's data lies and how it is stored.
struct SampleData {
    uint64_t offset;
    uint32_t length;  // frames
    bool wide;        // 16-bit samples, else 8-bit
    bool isSigned;
};

// A wavesample with the fields every tracker reader sets; the name may be absent. The
// rate is the middle-C rate; readers of formats that store one set it.
inline Wavesample& createTrackerWave(WaveStore& store, uint32_t id, const Decoder* decoder,
                                     const uint8_t* name, int nameLength, const SampleData& data) {
    Wavesample& w = store.createWavesample(id, decoder, reinterpret_cast<const char*>(name), nameLength);
    w.bits = data.wide ? 16 : 8;
    w.bytesPerSample = data.wide ? 2 : 1;
    w.isSigned = data.isSigned ? 1 : 0;
    w.length = data.length;
    w.rate = kMiddleCRate;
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

}  // namespace kavu::tracker
