/*
 * Supplies the command-line player's start-up steps on a given WaveStore, and decides from three
 * environment variables whether there is a display to use. The overloads without arguments read
 * the environment and pass it to those with arguments, which hold the rules. An empty variable
 * counts as unset.
 */
#include "shell/player_startup.h"

#include <cstdlib>
#include <cstring>

#include "shell/features.h"
#include "shell/settings.h"

namespace kavu {

void PlayerStartup::loadSettings() { kavu::loadSettings(); }
void PlayerStartup::saveSettings() { kavu::saveSettings(); }

// The last file is remembered only after a successful import, so a failed one leaves the setting
// alone.
int PlayerStartup::importFile(const std::string& path) {
    if (!store_.Imp(path)) return 0;
    programSettings().szLastFile = store_.lastFile;
    return 1;
}

int PlayerStartup::playBank() { return playItem(store_, kBankKey); }

namespace {

bool isSet(const char* value) { return value && *value; }

}  // namespace

bool playerUsesTerminal(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
    // Compares the beginning only, so "wayland-egl" matches "wayland". The name must not be null,
    // which is why the lambda is first called after the isSet test.
    auto platformIs = [qpaPlatform](const char* name) {
        return std::strncmp(qpaPlatform, name, std::strlen(name)) == 0;
    };
    if (!isSet(qpaPlatform)) return !isSet(display) && !isSet(waylandDisplay);
    // Platforms that draw nowhere a user can see, and window systems that are not there.
    if (platformIs("offscreen") || platformIs("minimal")) return true;
    if (platformIs("xcb")) return !isSet(display);
    if (platformIs("wayland")) return !isSet(waylandDisplay);
    return false;  // a framebuffer or a remote display of Qt's own
}

bool playerUsesTerminal() {
    return playerUsesTerminal(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                              std::getenv("WAYLAND_DISPLAY"));
}

// Differs from playerUsesTerminal for "offscreen" and "minimal": those give false here but true
// there.
bool windowSystemMissing(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
    if (!isSet(qpaPlatform)) return !isSet(display) && !isSet(waylandDisplay);
    if (std::strncmp(qpaPlatform, "xcb", 3) == 0) return !isSet(display);
    if (std::strncmp(qpaPlatform, "wayland", 7) == 0) return !isSet(waylandDisplay);
    return false;
}

bool windowSystemMissing() {
    return windowSystemMissing(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                               std::getenv("WAYLAND_DISPLAY"));
}

int runTerminalPlayer(const StartPlan& plan, WaveStore& store) {
    PlayerStartup port(store);
    return runProgram(plan, port);
}

}  // namespace kavu
