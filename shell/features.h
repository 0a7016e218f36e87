// Commands that reach the player and the clipboard export.
#pragma once

#include <string>

#include "core/wavestore.h"

namespace kavu {

// The export paths that reach the player and the clipboard instead of a file.
extern const char kPlayerPath[];     // ".'DAC'"
extern const char kClipboardPath[];  // ".'CLIP'"

// The player with the device of the program options, and the clipboard export.
int playItem(WaveStore& store, ItemKey key);
int copyItem(WaveStore& store, ItemKey key);

// The player and the clipboard sit above the export table, which cannot name their
// writers: their two rows are reached here, every other row through WaveStore::Exp.
bool exportRowReachable(int row);
int exportItem(WaveStore& store, const std::string& path, ItemKey key);

}  // namespace kavu
