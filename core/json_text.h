// Texts as JSON strings, for every program that prints JSON.
#pragma once

#include <string>

namespace kavu {

// A text as a JSON string, bytes outside printable ASCII escaped as Latin-1 code points.
std::string jsonQuoted(const char* s);

// A text of this system's own (a path, a message) as a JSON string: well-formed UTF-8
// stays as it is, other bytes outside printable ASCII are escaped as Latin-1 code points.
std::string jsonQuotedText(const std::string& s);

}  // namespace kavu
