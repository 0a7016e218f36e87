// JSON string literals for kavu-convert's machine-readable output.
#pragma once

#include <string>

namespace kavu {

// s as a JSON string. Names are bytes from old files: anything outside printable
// ASCII is escaped as the Latin-1 code point it would be, so the output is always
// valid JSON.
std::string jsonQuoted(const char* s);

}  // namespace kavu
