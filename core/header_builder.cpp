/*
 * Appends fields to one growing byte vector and hands the whole to a file at the end. A size not
 * yet known gets a placeholder from sizeField, and closeSize overwrites it once the bytes it
 * counts have been appended. Positions are offsets rather than pointers, because growth may move
 * the bytes.
 */
#include "core/header_builder.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "platform/file.h"

namespace kavu {

HeaderBuilder& HeaderBuilder::u8(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
}

HeaderBuilder& HeaderBuilder::u16(uint32_t v) {
    uint8_t b[2];
    if (order_ == ByteOrder::Little)
        put16le(b, v);
    else
        put16be(b, v);
    return field(b, sizeof b);
}

HeaderBuilder& HeaderBuilder::u32(uint32_t v) {
    const size_t pos = bytes_.size();
    // The four bytes must exist before put32At, which overwrites in place and never grows the
    // vector.
    bytes_.resize(pos + 4);
    put32At(pos, v);
    return *this;
}

HeaderBuilder& HeaderBuilder::field(const void* p, size_t width) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + width);
    return *this;
}

HeaderBuilder& HeaderBuilder::text(const char* s, size_t width) {
    const size_t n = std::min(std::strlen(s), width);
    return field(s, n).zeros(width - n);
}

HeaderBuilder& HeaderBuilder::zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}

HeaderBuilder& HeaderBuilder::f80(double rate) {
    uint8_t b[10];
    putF80be(b, rate);
    return field(b, sizeof b);
}

HeaderBuilder& HeaderBuilder::midi7x3(uint32_t v) {
    uint8_t b[3];
    putMidi7x3(b, v);
    return field(b, sizeof b);
}

size_t HeaderBuilder::sizeField() {
    const size_t pos = bytes_.size();
    u32(0);
    return pos;
}

void HeaderBuilder::closeSize(size_t pos, uint64_t apart) {
    // The 4 leaves out the field itself: a field at 4 in a 12-byte header gets 12 - 4 - 4 = 4, or
    // 104 with apart = 100.
    put32At(pos, static_cast<uint32_t>(bytes_.size() - pos - 4 + apart));
}

bool HeaderBuilder::writeTo(File& file) const { return file.write(bytes_.data(), bytes_.size()); }

void HeaderBuilder::put32At(size_t pos, uint32_t v) {
    if (order_ == ByteOrder::Little)
        put32le(&bytes_[pos], v);
    else
        put32be(&bytes_[pos], v);
}

}  // namespace kavu
