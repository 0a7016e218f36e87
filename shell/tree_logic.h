// What the main window's tree shows of the store, the status text of an item, and
// what renaming and deleting an item do to the store.
#pragma once

#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

// Images of the tree, in the order of the image strip (image 4 is not used).
enum TreeImage { kImageWave = 0, kImageInstrument = 1, kImageFolder = 2, kImageBank = 3 };

extern const char kAllWavesamplesName[];  // "All Wavesamples"

struct TreeNode {
    std::string text;
    int image = kImageWave;
    bool hasChildren = false;  // shows an expand mark even before it is opened
    ItemKey key = kNoItem;
    std::vector<TreeNode> children;
};

// The tree of a freshly loaded store: the bank item at the root; under it every
// instrument (with the wavesample of each split, so a wavesample with two splits
// appears twice), then the wavesamples no instrument owns, then, when there is more
// than one instrument, the "All Wavesamples" folder, which this creates in the store.
TreeNode buildTree(WaveStore& store);

// True when key names an item kind (a selection).
inline bool isItemSelected(ItemKey key) { return (key & kKindMask) != 0; }

// The status bar text of an item; empty when its record is missing.
std::string statusTextFor(WaveStore& store, ItemKey key);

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
