/*
 * Applies edits made in the item tree to the wave store. Deleting a wavesample edits the
 * instrument that owns it, while deleting an instrument goes through the store's own unlinking.
 */
#include "shell/tree_logic.h"

#include <algorithm>

#include "shell/filedialog_logic.h"

namespace kavu {

const char kDeleteQuestionText[] = "Delete selected item?";

namespace {

// Holds the stored count to 0..128 before it serves as a loop bound.
int splitCountOf(const Layer& layer) { return std::clamp(layer.splitCount, 0, 128); }

}  // namespace

std::string titleForPath(const std::string& path) { return fileNameOf(path); }

bool renameItem(WaveStore& store, ItemKey key, const std::string& text) {
    if (!store.fetch(key)) return false;
    store.rename(key, text.c_str());
    return true;
}

namespace {

void removeFromOwner(WaveStore& store, ItemKey waveKey) {
    const Wavesample* wave = store.wave(waveKey);
    if (!wave) return;
    Instrument* inst = store.instrument(wave->owner);
    if (!inst || !inst->layer.layerUsed) return;
    Layer& layer = inst->layer;
    for (uint32_t& entry : layer.keyMap)
        if (entry == waveKey) entry = kNoItem;
    // Closes the gaps in place and keeps the order: deleting A from splits A, B, A, C leaves B, C
    // and a count of 2. kept never passes i, so no unread split is overwritten.
    int kept = 0;
    int count = splitCountOf(layer);
    for (int i = 0; i < count; ++i)
        if (layer.splits[i].waveKey != waveKey) layer.splits[kept++] = layer.splits[i];
    layer.splitCount = kept;
}

}  // namespace

void deleteItem(WaveStore& store, ItemKey key) {
    if (key & kWaveKind)
        removeFromOwner(store, key);
    else if (key & kInstKind)
        store.unlink(key);
}

}  // namespace kavu
