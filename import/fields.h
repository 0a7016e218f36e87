// Small helpers of the single-sample readers: header texts, and lengths cut to
// what the file can hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace kavu {

// Frames of bytesPerFrame bytes that fit between offset and the end of the file,
// at most declared. A length larger than the file would only make decoders
// hand out silence (or allocate for it).
inline uint32_t framesThatFit(uint32_t fileSize, uint32_t offset, uint32_t bytesPerFrame,
                              uint32_t declared) {
    if (bytesPerFrame == 0) return declared;
    uint32_t available = fileSize > offset ? (fileSize - offset) / bytesPerFrame : 0;
    return std::min(declared, available);
}

// A fixed-width text field of a header: up to its first NUL, at most n bytes.
inline std::string fieldText(const uint8_t* p, size_t n) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, n));
}

}  // namespace kavu
