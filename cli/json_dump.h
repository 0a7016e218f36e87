// The whole store as JSON, every record under its own field names (kavu-convert --json).
#pragma once

#include <cstdio>
#include <string>

#include "core/json_text.h"
#include "core/tree.h"
#include "core/wavestore.h"

namespace kavu {

// Writes the store to out item by item; false when the stream failed.
bool writeStoreJson(std::FILE* out, WaveStore& store, const std::string& path);

}  // namespace kavu
