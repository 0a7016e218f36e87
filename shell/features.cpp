/*
 * Sends an export to the player, the clipboard or the store's own file export, by comparing the
 * row a path resolves to with the rows of the two pseudo-paths.
 */
#include "shell/features.h"

#include "core/errors.h"
#include "playback/clipboard.h"
#include "playback/player.h"
#include "shell/settings.h"
#include "tables/tables.h"

namespace kavu {

const char kPlayerPath[] = ".'DAC'";
const char kClipboardPath[] = ".'CLIP'";

namespace {

// Without the test for a negative row, a failed lookup would match a pseudo-path whose own lookup
// also gave that negative number.
bool isRowOf(int row, const char* path) { return row >= 0 && row == findExportFormat(path); }

}  // namespace

int playItem(WaveStore& store, ItemKey key) {
    // Read at every play, so that a device chosen in the options applies at once.
    setPlayerDevice(programSettings().dacOutDev);
    return dac_Write(store, nullptr, key);
}

int copyItem(WaveStore& store, ItemKey key) { return clip_Write(store, nullptr, key); }

bool exportRowReachable(int row) {
    return exportRowAvailable(row) || isRowOf(row, kPlayerPath) || isRowOf(row, kClipboardPath);
}

int exportItem(WaveStore& store, const std::string& path, ItemKey key) {
    int row = findExportFormat(path);
    if (isRowOf(row, kPlayerPath)) return playItem(store, key);
    if (isRowOf(row, kClipboardPath)) return copyItem(store, key);
    return store.Exp(path, key);
}

}  // namespace kavu
