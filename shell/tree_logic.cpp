#include "shell/tree_logic.h"

#include <algorithm>

#include "shell/filedialog_logic.h"

namespace kavu {

const char kDeleteQuestionText[] = "Delete selected item?";

std::string titleForPath(const std::string& path) { return fileNameOf(path); }

bool renameItem(WaveStore& store, ItemKey key, const std::string& text) {
    if (!store.fetch(key)) return false;
    store.rename(key, text.c_str());
    return true;
}

namespace {

// The wavesample leaves its owner's zones; the owner's key map and splits follow, so
// the instrument's other zones (layers the key map does not show) stay.
void removeFromOwner(WaveStore& store, ItemKey waveKey) {
    const Wavesample* wave = store.wave(waveKey);
    if (!wave) return;
    Instrument* inst = store.instrument(wave->owner);
    if (!inst || !inst->layer.layerUsed) return;
    removeZonesOf(store, wave->owner, waveKey);
}

}  // namespace

void deleteItem(WaveStore& store, ItemKey key) {
    if (key & kWaveKind)
        removeFromOwner(store, key);
    else if (key & kInstKind)
        store.unlink(key);
}

}  // namespace kavu
