// Every detector of the import table over the same head; a detector must read only
// its 512 bytes and never crash.
#include <cstdint>
#include <cstring>

#include "tables/tables.h"

using namespace kavu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A heap copy of exactly 512 bytes, so that any read beyond it is caught.
    uint8_t* head = new uint8_t[kDetectSize];
    std::memset(head, 0, kDetectSize);
    std::memcpy(head, data, size < kDetectSize ? size : kDetectSize);
    int sum = 0;
    for (int row = 0; row < importRowCount(); ++row) {
        const ImportFormat& f = importFormat(row);
        if (!f.detect) continue;
        int score = f.detect(head);
        if (score < 0 || score > 2) __builtin_trap();
        sum += score;
    }
    delete[] head;
    return sum < 0;
}
