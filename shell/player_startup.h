// The command-line player's side of the start-up (settings, import, play), shared by
// the windowed program and the terminal player that runs where there is no display.
#pragma once

#include <string>

#include "core/wavestore.h"
#include "shell/startup_logic.h"

namespace kavu {

class PlayerStartup : public StartupPort {
public:
    explicit PlayerStartup(WaveStore& store) : store_(store) {}

    void loadSettings() override;
    void saveSettings() override;
    int importFile(const std::string& path) override;
    int playBank() override;

    // The converter's steps, which the player never takes.
    int openAudition() override { return 1; }
    void closeAudition() override {}
    bool createMainWindow() override { return false; }
    void loadFile(const std::string&) override {}
    bool spawnInstance(const std::string&, const std::string&) override { return false; }
    int runMessageLoop() override { return 0; }
    void quitHelp() override {}

protected:
    WaveStore& store_;
};

// True when the player has no display to show its dialogs on and talks to the
// terminal instead: no X11 or Wayland display, or Qt told to draw off screen.
// Null arguments stand for unset variables.
bool playerUsesTerminal(const char* qpaPlatform, const char* display, const char* waylandDisplay);
bool playerUsesTerminal();
// True when the window system Qt would use is not there (no display to open windows
// on); a platform asked for by name that draws nowhere (offscreen) counts as there.
bool windowSystemMissing(const char* qpaPlatform, const char* display, const char* waylandDisplay);
bool windowSystemMissing();

// The command-line player in the terminal: the dialogs as lines on standard output,
// the answers from standard input, the messages on standard error.
int runTerminalPlayer(const StartPlan& plan, WaveStore& store);

}  // namespace kavu
