// Header bytes of a file being written, built in file order in memory and written in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace kavu {

class File;

class HeaderBuilder {
public:
    explicit HeaderBuilder(ByteOrder order) : order_(order) {}

    // Four characters as they stand.
    HeaderBuilder& tag(const char* four) { return field(four, 4); }
    // A chunk header: its tag and its 32-bit size.
    HeaderBuilder& chunk(const char* four, uint32_t size) { return tag(four).u32(size); }
    // Numbers in the builder's byte order, cut to their width.
    HeaderBuilder& u8(uint32_t v);
    HeaderBuilder& u16(uint32_t v);
    HeaderBuilder& u32(uint32_t v);
    // The first width bytes at p, as they stand (a fixed field copied whole).
    HeaderBuilder& field(const void* p, size_t width);
    // A text up to its zero, cut to width or padded with zeros to it.
    HeaderBuilder& text(const char* s, size_t width);
    HeaderBuilder& zeros(size_t n);
    // A sample rate as an 80-bit extended float, big-endian whatever the builder's order.
    HeaderBuilder& f80(double rate);
    // A number as three 7-bit groups, least significant first, held at 0x1FFFFF.
    HeaderBuilder& midi7x3(uint32_t v);

    // A 32-bit size field to be filled in later: its position.
    size_t sizeField();
    // Fills the size field at pos with the count of the bytes after it, plus the bytes
    // written apart that the field also counts (sample data between header and trailer).
    // The caller has made sure the count fits 32 bits.
    void closeSize(size_t pos, uint64_t apart = 0);

    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    // Appends the bytes to file; false when the write failed.
    bool writeTo(File& file) const;

private:
    void put32At(size_t pos, uint32_t v);

    ByteOrder order_;
    std::vector<uint8_t> bytes_;
};

}  // namespace kavu
