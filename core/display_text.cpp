/*
 * Two passes over a text: one overwrites control bytes in place, so the length stays, the other
 * builds a new string in which a control byte grows to four characters.
 */
#include "core/display_text.h"

#include <cstdint>

namespace kavu {

namespace {

bool isControl(uint8_t c) { return c < 0x20 || c == 0x7F; }

void appendEscaped(std::string& out, uint8_t c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string withControlsReplaced(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (isControl(static_cast<uint8_t>(c))) c = '_';
    return out;
}

std::string withControlsEscaped(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        // U+009B, stored as C2 9B, comes out as \xC2\x9B, both bytes consumed at once. A C2 that
        // ends the text sees next as 0 and is copied as it is.
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendEscaped(out, c);
            appendEscaped(out, next);
            ++i;
        } else if (isControl(c) && !(keepLineBreaks && c == '\n')) {
            appendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace kavu
