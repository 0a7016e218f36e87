// The data areas of a Kurzweil object file and of a set of numbered floppy files
// (.kr1, .kr2, ...): what the reader and krz_Copy agree on about where a sample lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavu {

// The 32-byte file header: "PRAM", then (at 4, big-endian) where the data area starts.
constexpr size_t kKrzHeaderSize = 32;

// The data area of one file: from the offset its header names to the end of the file.
struct KrzArea {
    uint64_t start = 0;
    uint64_t bytes = 0;
};

// The files of a floppy set, from the one a sample names on. The next file has the
// last character of the path counted up (a name ending in kr1 is followed by one
// ending in kr2), so the set is only looked for beside the first file; a path that
// does not end in a digit is a set of one file.
class KrzFloppySet {
public:
    // The most files a set has: the last digit counts up to 9.
    static constexpr size_t kMaxFiles = 9;

    explicit KrzFloppySet(std::string firstPath) : first_(std::move(firstPath)) {}

    // The path of file i of the set (0: the first); empty when the numbering has none.
    std::string path(size_t i) const;
    // The data area of file i; false when that file does not exist or cannot be opened.
    bool area(size_t i, KrzArea* out);

    // Where byte pos of the first file's data area lies: a position past a file's area
    // moves on to the next file. False when it lies past the files the set has.
    bool locate(uint64_t pos, size_t* file, uint64_t* within);
    // Bytes of sample data held from byte pos on: the rest of the area it lies in and
    // the whole area of the file after it (data runs over one file boundary at most).
    uint64_t bytesHeld(uint64_t pos);

private:
    std::string first_;
    std::vector<KrzArea> areas_;  // of files 0, 1, ... found so far
    bool complete_ = false;       // areas_ holds every file the set has
};

}  // namespace kavu
