#include "core/json_text.h"

#include <cstdio>

namespace kavu {

// Names are bytes from old files: anything outside printable ASCII is escaped as
// the Latin-1 code point it would be, so the output is always valid JSON.
std::string jsonQuoted(const char* s) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace kavu
