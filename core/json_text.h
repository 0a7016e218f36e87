// Texts as JSON strings, for every program that prints JSON.
#pragma once

#include <string>
#include <vector>

namespace kavu {

// A text as a JSON string, bytes outside printable ASCII escaped as Latin-1 code points.
std::string jsonQuoted(const char* s);

// A text of this system's own (a path, a message) as a JSON string: well-formed UTF-8
// stays as it is, other bytes outside printable ASCII are escaped as Latin-1 code points.
std::string jsonQuotedText(const std::string& s);

// Whether s is well-formed UTF-8 throughout.
bool isUtf8(const std::string& s);

// A file name as JSON fields of key: `"key":"name"`, the name as it stands when it is
// UTF-8. A name that is not (a file system holds any bytes) becomes two fields: `key`
// for reading, each byte that is no UTF-8 shown as U+FFFD, and `"key_bytes"`, the name
// with every byte outside printable ASCII (and the backslash) written as \xHH, from
// which the name on disk is made again.
std::string jsonNameFields(const std::string& key, const std::string& name);

// Names as a JSON array under key, and when any of them is no UTF-8, their bytes as a
// second array under "key_bytes" (as jsonNameFields writes one name).
std::string jsonNameArrayFields(const std::string& key, const std::vector<std::string>& names);

}  // namespace kavu
