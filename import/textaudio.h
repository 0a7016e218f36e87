// Text formatted audio data: one integer per sample.
#pragma once

#include <cstdint>

namespace kavu {

enum TxtScan : int { kTxtNumber = 0, kTxtEnd = 1, kTxtNotText = 2 };

// Scans the next number of the text from cursor (advanced past what was read).
// kTxtNumber with value set, kTxtEnd at the end of the text, kTxtNotText on a
// character that no text of numbers holds.
int txt_Number(const uint8_t*& cursor, const uint8_t* end, int64_t& value);

}  // namespace kavu
