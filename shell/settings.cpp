// The program's one settings instance and the desktop it records itself on.
#include "shell/settings.h"

#include "platform/xdg_paths.h"
#include "shell/desktop_association.h"
#include "shell/settings_logic.h"

namespace kavu {

namespace {

bool removedFlag = false;

SettingsState state() { return {programSettings(), removedFlag}; }

}  // namespace

ProgramSettings& programSettings() {
    static ProgramSettings settings;
    return settings;
}

bool registryRemoved() { return removedFlag; }

void loadSettings() {
    // The executable itself, wherever it was started from: the desktop entry runs it.
    DesktopAssociation desktop;
    loadSettingsFrom(state(), runningProgramPath(), desktop);
}

void saveSettings() { saveSettingsTo(state()); }

void uninstall() {
    DesktopAssociation desktop;
    uninstallFrom(state(), desktop);
}

}  // namespace kavu
