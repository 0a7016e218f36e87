// The clipboard export of the 'CLIP' row: one wavesample as the whole RIFF WAVE file
// that the WAV export writes, put on the desktop's clipboard.
#pragma once

#include <cstdint>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

extern const char kClipFileName[];  // "KAVUCLIP.WAV"

// The desktop's clipboard, as the export needs it.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    virtual bool open() = 0;
    // Empties the clipboard and puts the wave file on it; false when it refused.
    virtual bool setWave(const std::vector<uint8_t>& file) = 0;
    virtual void close() = 0;
};

// The installed clipboard; without one, the clipboard cannot be opened.
ClipboardPort* clipboardPort();
// Installs a clipboard (nullptr: none); returns the previous one.
ClipboardPort* setClipboardPort(ClipboardPort* port);

// The export writer of the 'CLIP' row: file is not used. 1 when the clipboard holds
// the wave; 0 with the error texts set.
int clip_Write(WaveStore& store, File* file, ItemKey key);

}  // namespace kavu
