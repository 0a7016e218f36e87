// STUB: stands in for the settings store and the options sheet until they are built.
// Settings live for the run only: nothing is read at start-up or written at shutdown,
// and the Options command tells the user that it is not available.
#include "shell/settings.h"

#include "core/host.h"
#include "shell/features.h"

namespace kavu {

ProgramSettings& programSettings() {
    static ProgramSettings settings;
    return settings;
}

void loadSettings() {}
void saveSettings() {}

void showOptions() { host().showMessage(kOptionsUnavailableText, kOptionsUnavailableTitle); }

}  // namespace kavu
