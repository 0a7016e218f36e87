// Text formatted audio data: integers separated by commas or line ends, with ';'
// comments. The number scanner serves the detector, the reader (which counts the
// numbers and finds their range) and txt_Copy (which delivers them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/reader.h"

namespace kavu {

enum TxtScan : int { kTxtNumber = 0, kTxtEnd = 1, kTxtNotText = 2 };

// Scans the next number of the text from cursor (advanced past what was read).
// kTxtNumber with value set, kTxtEnd at the end of the text, kTxtNotText on a
// character that no text of numbers holds.
int txt_Number(const uint8_t*& cursor, const uint8_t* end, int64_t& value);

// The numbers of a text read from the reader's position in blocks, never held whole,
// so that a file of any size scans in bounded memory.
class TxtNumbers {
public:
    explicit TxtNumbers(FileReader& in) : in_(in) {}
    // The next number, with txt_Number's results.
    int next(int64_t& value);
    // The next character of the text, or -1 at its end.
    int nextChar();

private:
    FileReader& in_;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(size_t{64} * 1024);
    size_t at_ = 0;
    size_t filled_ = 0;
};

}  // namespace kavu
