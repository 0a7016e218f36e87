// The whole store as JSON, every record under its own field names (kavu-convert --json).
#pragma once

#include <cstdio>
#include <string>

#include "core/wavestore.h"

namespace kavu {

// Writes the store to out item by item; false when the stream failed.
bool writeStoreJson(std::FILE* out, WaveStore& store, const std::string& path);

// A text as a JSON string, bytes outside printable ASCII escaped as Latin-1 code points.
std::string jsonQuoted(const char* s);

// "wavesample", "instrument", "bank", "folder" or "scratch": the kind of a key as
// --list and --json print it.
const char* kindName(ItemKey key);

}  // namespace kavu
