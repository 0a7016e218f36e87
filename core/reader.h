// A cursor over a byte range of an open file. It never reads outside its range:
// a short read zero-fills and sets a sticky "failed" flag. Chunk bodies get child
// readers clamped to their parent, so a walk cannot leave its list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace kavu {

class FileReader {
public:
    // The whole file.
    explicit FileReader(File& file);
    // The range [begin, end) of the file, clamped to the file's size.
    FileReader(File& file, uint64_t begin, uint64_t end);

    uint64_t begin() const { return begin_; }
    uint64_t end() const { return end_; }
    uint64_t pos() const { return pos_; }
    uint64_t size() const { return end_ - begin_; }
    uint64_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
    bool atEnd() const { return pos_ >= end_; }
    bool canRead(uint64_t n) const { return n <= remaining(); }
    bool failed() const { return failed_; }

    // Absolute positioning inside the range (clamped to end).
    void seek(uint64_t absolute);
    void skip(uint64_t n);

    // Reads n bytes; beyond the range the rest is zero-filled and failed is set.
    // Returns the count really read.
    size_t read(void* dst, size_t n);

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16le();
    uint16_t u16be();
    uint32_t u24le();
    uint32_t u24be();
    uint32_t u32le();
    uint32_t u32be();
    int16_t i16le() { return static_cast<int16_t>(u16le()); }
    int16_t i16be() { return static_cast<int16_t>(u16be()); }
    int32_t i32le() { return static_cast<int32_t>(u32le()); }
    int32_t i32be() { return static_cast<int32_t>(u32be()); }
    // Reads n bytes of text; the result stops at the first NUL.
    std::string text(size_t n);

    // A child reader over [absolute, absolute + length), clamped to this range.
    FileReader sub(uint64_t absolute, uint64_t length) const;

    File& file() const { return *file_; }

private:
    // A range already inside the file: no need to ask for its size again.
    struct Inside {};
    FileReader(File& file, uint64_t begin, uint64_t end, Inside)
        : file_(&file), begin_(begin), end_(end), pos_(begin) {}

    File* file_;
    uint64_t begin_;
    uint64_t end_;
    uint64_t pos_;
    bool failed_ = false;
};

}  // namespace kavu
