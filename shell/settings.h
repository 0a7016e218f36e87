// The program settings kept between runs (last file, last save directory, the save
// dialog's filter per kind, player and auditioning devices).
#pragma once

#include <cstdint>
#include <string>

namespace kavu {

struct ProgramSettings {
    std::string szLastFile;           // last file imported; the open dialog starts in its directory
    std::string szLastOutDir;         // directory of the last saved item
    uint32_t LastExp[3] = {0, 0, 0};  // save filter index (1-based, 0 none): bank, folder, instrument
    uint32_t mtEnable = 0;
    int32_t mtInDev = 0;
    int32_t mtOutDev = 0;
    uint32_t dacOutDev = 0;
    // The save filter of wavesamples is remembered for the run only, never stored.
    uint32_t waveExpIndex = 0;
    bool registryRemoved = false;
};

// The one current instance.
ProgramSettings& programSettings();

// Start-up and shutdown halves of the settings store.
void loadSettings();
void saveSettings();

// The options sheet ("KAVU Program"): returns when it is closed.
void showOptions();

}  // namespace kavu
