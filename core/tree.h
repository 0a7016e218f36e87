// What the main window's tree shows for a store, and the status texts of its items:
// shared by the desktop shell and kavu-convert --list.
#pragma once

#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

enum class TreeImage { Wavesample = 0, Instrument = 1, Folder = 2, Bank = 3 };

struct TreeNode {
    int depth;  // 0 bank item, 1 its children, 2 splits and folder contents
    ItemKey key;
    TreeImage image;
    std::string text;
    bool hasChildren;
};

// The tree of the loaded store: bank item, its instruments with their splits, the
// wavesamples no instrument owns, and the "All Wavesamples" folder when there is more
// than one instrument (created in the store here, as loading a file does).
std::vector<TreeNode> buildTree(WaveStore& store);

// The status bar text for an item; empty when the record is missing.
std::string statusTextFor(WaveStore& store, ItemKey key);

// The save dialog's default file name: the item name without control bytes, '.', '/',
// ':' and '\'; "unnamed" when nothing remains.
std::string defaultSaveName(const char* name);

// A MIDI key as a note name with its octave, middle C (60) being "C4"; key 0 is "C-1".
std::string noteName(int key);

// "wavesample", "instrument", "folder" or "bank file", as the save dialog names the kind.
const char* kindWord(ItemKey key);

// "wavesample", "instrument", "bank", "folder" or "scratch": the kind of a key as
// --list and --json print it.
const char* kindName(ItemKey key);

}  // namespace kavu
