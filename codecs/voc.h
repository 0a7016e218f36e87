// Creative Voice block lists: the walk from one block of samples to the next that the
// reader (counting the frames) and voc_Copy (joining the blocks' samples) share.
#pragma once

#include <cstdint>

#include "core/reader.h"
#include "core/wavestore.h"

namespace kavu {

// A sound block's time constant counts ticks of this clock: its rate is
// kVocClock / (256 - constant), truncated, as sox, libsndfile and ffmpeg read it.
constexpr uint32_t kVocClock = 1000000;

// The form of a sound block's samples.
struct VocFormat {
    uint32_t rate = kVocClock / 255;  // what a file without sound blocks reports
    uint8_t channels = 1;
    VocCoding coding = VocCoding::Unsigned8;

    // Bytes of one stored frame.
    uint32_t frameBytes() const { return (coding == VocCoding::Signed16 ? 2u : 1u) * channels; }
    // Blocks of the same coding and channels join into one stream (the rate may differ).
    bool joinsWith(const VocFormat& other) const {
        return coding == other.coding && channels == other.channels;
    }
};

// Walks the block list from the reader's position to the next block of samples.
class VocBlockScan {
public:
    explicit VocBlockScan(FileReader& reader) : in(reader) {}

    FileReader& in;
    // The form of the last sound block met; a continuation block keeps it.
    VocFormat format;

    // Sample bytes of the next sound block, the reader at its samples; 0 at the end of
    // the list. -1 on a block this program cannot decode (lastError set under
    // voc_Copy's name). Text blocks met on the way go to inst's notice when given.
    int64_t next(Instrument* inst);

private:
    // An extended block (type 8) sets rate and channels of the sound block after it.
    bool extendedPending = false;
    VocFormat extended;
    uint8_t extendedPacking = 0;

    int64_t soundBlock(uint32_t length);
    int64_t typedSoundBlock(uint32_t length);
    void readExtended(uint32_t length);
    void readNotice(Instrument& inst, uint32_t length);
};

}  // namespace kavu
