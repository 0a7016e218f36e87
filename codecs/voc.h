// Creative Voice block lists: the walk from one block of samples to the next that the
// reader (counting the frames) and voc_Copy (joining the blocks' samples) share.
#pragma once

#include <cstdint>

#include "core/reader.h"
#include "core/wavestore.h"

namespace kavu {

// Walks the block list from the reader's position to the next block of samples.
// The time constant of the last sound block met stays in timeConstant.
struct VocBlockScan {
    FileReader& in;
    uint8_t timeConstant = 1;

    // Sample bytes of the next sound block, the reader at its samples; 0 at the end of
    // the list. -1 on a block this program cannot decode (lastError set under
    // voc_Copy's name). Text blocks met on the way go to inst's notice when given.
    int64_t next(Instrument* inst);

private:
    int64_t soundBlock(uint32_t length);
    void readNotice(Instrument& inst, uint32_t length);
};

}  // namespace kavu
