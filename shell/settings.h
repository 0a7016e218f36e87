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
    uint32_t dacOutDev = 0;  // 0xFFFFFFFF (-1): no device chosen, the default one
    // The main window's size and the details pane beside the tree (0: none remembered).
    uint32_t wndWidth = 0;
    uint32_t wndHeight = 0;
    uint32_t paneWidth = 0;
    uint32_t paneHidden = 0;  // nonzero: the pane is hidden
    // The save filter of wavesamples is remembered for the run only, never stored.
    uint32_t waveExpIndex = 0;
};

// The one current instance.
ProgramSettings& programSettings();
// Set by the uninstall: nothing is read or written for the rest of the run.
bool registryRemoved();

// Start-up and shutdown halves of the settings store (the first-run and version
// checks and the file association run at start-up).
void loadSettings();
void saveSettings();
// Removes the program's settings, document type and file associations.
void uninstall();

}  // namespace kavu
