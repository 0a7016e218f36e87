#include "shell/features.h"

#include "core/errors.h"
#include "core/formats.h"

namespace kavu {

const char kPlayUnavailableTitle[] = "Run Audio Player";
const char kPlayUnavailableText[] = "Playback is not available in this build of KAVU.";
const char kCopyUnavailableTitle[] = "Copy to Clipboard";
const char kCopyUnavailableText[] = "Copying to the clipboard is not available in this build of KAVU.";

const char kPlayerPath[] = ".'DAC'";
const char kClipboardPath[] = ".'CLIP'";

bool playbackAvailable() { return exportRowAvailable(findExportFormat(kPlayerPath)); }
bool clipboardAvailable() { return exportRowAvailable(findExportFormat(kClipboardPath)); }

int playItem(WaveStore& store, ItemKey key) {
    if (!playbackAvailable()) return setError(kPlayUnavailableTitle, kPlayUnavailableText);
    return store.Exp(kPlayerPath, key);
}

int copyItem(WaveStore& store, ItemKey key) {
    if (!clipboardAvailable()) return setError(kCopyUnavailableTitle, kCopyUnavailableText);
    return store.Exp(kClipboardPath, key);
}

}  // namespace kavu
