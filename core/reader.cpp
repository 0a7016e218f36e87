/*
 * Positions are absolute file offsets, held to begin_ <= pos_ <= end_. The number and text readers
 * all go through read(), which zero-fills what is missing, so a caller can read a run of fields
 * and check failed() once afterwards. A reader from sub() has its own position and failed flag but
 * shares the File, which must outlive it.
 */
#include "core/reader.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace kavu {

FileReader::FileReader(File& file) : FileReader(file, 0, file.size()) {}

FileReader::FileReader(File& file, uint64_t begin, uint64_t end) : file_(&file), begin_(0), end_(0), pos_(0) {
    uint64_t fileSize = file.size();
    // end_ is cut first and begin_ then held to it, so a range starting past the file becomes
    // empty, not inverted.
    end_ = std::min(end, fileSize);
    begin_ = std::min(begin, end_);
    pos_ = begin_;
}

void FileReader::seek(uint64_t absolute) { pos_ = std::clamp(absolute, begin_, end_); }

// Comparing before adding keeps a huge n from wrapping around.
void FileReader::skip(uint64_t n) { pos_ = n > remaining() ? end_ : pos_ + n; }

size_t FileReader::read(void* dst, size_t n) {
    if (pos_ + n > file_->size()) file_->markReadPastEnd();
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, remaining()));
    size_t got = want ? file_->readAt(pos_, dst, want) : 0;
    if (got < n) {
        std::memset(static_cast<uint8_t*>(dst) + got, 0, n - got);
        failed_ = true;
    }
    pos_ += got;
    return got;
}

uint8_t FileReader::u8() {
    uint8_t b[1];
    read(b, 1);
    return b[0];
}
uint16_t FileReader::u16le() {
    uint8_t b[2];
    read(b, 2);
    return kavu::u16le(b);
}
uint16_t FileReader::u16be() {
    uint8_t b[2];
    read(b, 2);
    return kavu::u16be(b);
}
uint32_t FileReader::u24le() {
    uint8_t b[3];
    read(b, 3);
    return kavu::u24le(b);
}
uint32_t FileReader::u24be() {
    uint8_t b[3];
    read(b, 3);
    return kavu::u24be(b);
}
uint32_t FileReader::u32le() {
    uint8_t b[4];
    read(b, 4);
    return kavu::u32le(b);
}
uint32_t FileReader::u32be() {
    uint8_t b[4];
    read(b, 4);
    return kavu::u32be(b);
}

std::string FileReader::text(size_t n) {
    std::string s(n, '\0');
    read(s.data(), n);
    // Cuts the string at its first NUL; the cursor has already moved over the whole field.
    s.resize(std::strlen(s.c_str()));
    return s;
}

FileReader FileReader::sub(uint64_t absolute, uint64_t length) const {
    uint64_t start = std::clamp(absolute, begin_, end_);
    // The length is weighed against the room left, so start + length cannot overflow.
    uint64_t stop = length > end_ - start ? end_ : start + length;
    return FileReader(*file_, start, stop, Inside{});
}

}  // namespace kavu
