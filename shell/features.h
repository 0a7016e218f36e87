// Commands whose feature lives in a later layer (player, clipboard,
// auditioning): they stay in the menus and say plainly when this build lacks them.
#pragma once

#include "core/wavestore.h"

namespace kavu {

extern const char kPlayUnavailableTitle[];
extern const char kPlayUnavailableText[];
extern const char kCopyUnavailableTitle[];
extern const char kCopyUnavailableText[];

// The export paths that reach the player and the clipboard instead of a file.
extern const char kPlayerPath[];     // ".'DAC'"
extern const char kClipboardPath[];  // ".'CLIP'"

bool playbackAvailable();
bool clipboardAvailable();

// WaveStore::Exp through the player or the clipboard; when this build has no such
// writer the result is 0 with the "not available" texts as the error.
int playItem(WaveStore& store, ItemKey key);
int copyItem(WaveStore& store, ItemKey key);

}  // namespace kavu
