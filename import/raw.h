// The generic reader's remembered layout of raw data.
#pragma once

#include <cstdint>

namespace kavu {

// What the generic reader offers for the next unknown file: the values the user last
// accepted. One instance per thread for the run of the program (never saved).
struct RawDefaults {
    uint32_t bytesPerSample = 1;  // 1 or 2; bits = bytesPerSample * 8
    uint32_t rate = 22050;
    uint32_t isSigned = 1;
    uint32_t channels = 1;   // 1 or 2
    uint32_t bigEndian = 0;  // nonzero: mms_Copy, else std_Copy
    uint32_t dataOffset = 0;
};

RawDefaults& rawDefaults();

}  // namespace kavu
