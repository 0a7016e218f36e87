// Small helpers of the single-sample readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kavu {

// A fixed-width text field of a header: up to its first NUL, at most n bytes.
inline std::string fieldText(const uint8_t* p, size_t n) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, n));
}

}  // namespace kavu
