// Texts as JSON strings, for every program that prints JSON.
#pragma once

#include <string>

namespace kavu {

// A text as a JSON string, bytes outside printable ASCII escaped as Latin-1 code points.
std::string jsonQuoted(const char* s);

}  // namespace kavu
