// What renaming and deleting an item in the main window's tree do to the store. The
// tree's contents and the status texts come from core/tree.h.
#pragma once

#include <string>

#include "core/tree.h"
#include "core/wavestore.h"

namespace kavu {

// True when key names an item kind (a selection).
inline bool isItemSelected(ItemKey key) { return (key & kKindMask) != 0; }

// The window title after a load: the file name of path.
std::string titleForPath(const std::string& path);

// A label edit: the record's name becomes text (cut to 80 characters, neither
// trimmed nor made unique). Returns false when there is no such record.
bool renameItem(WaveStore& store, ItemKey key, const std::string& text);

// What the Delete key does to the store. A wavesample leaves the splits and key map
// of the instrument that owns it but stays in the store; an instrument is unlinked;
// the bank item and the folder leave the store as it is.
void deleteItem(WaveStore& store, ItemKey key);

extern const char kDeleteQuestionText[];  // "Delete selected item?"

}  // namespace kavu
