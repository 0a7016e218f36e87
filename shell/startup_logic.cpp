/*
 * Turns the command line into a plan and carries it out step by step through a port. Settings are
 * loaded before the two modes part. Player mode imports and plays each file in turn, while
 * converter mode opens the window, hands further files to new instances and runs the message loop.
 * Both finish by saving the settings and closing the help.
 */
#include "shell/startup_logic.h"

#include "core/errors.h"
#include "core/formats.h"
#include "core/host.h"

namespace kavu {

const char kPlayerSyntaxText[] = "KAVU Audio Player\n\nSYNTAX: KAVU -AP FileName [MoreFileNames]";
const char kFatalMainWindowText[] = "EXIT: Couldn't create main window!";
const char kFatalTitle[] = "QUIT!";
const char kAttentionTitle[] = "Attention!";

bool isPlayerSwitch(const std::string& argument) { return equalsNoCase(argument, "-AP"); }

StartPlan planStart(const std::vector<std::string>& args) {
    StartPlan plan;
    if (args.empty()) return plan;
    plan.programPath = args[0];
    // The switch counts only as the first argument; later on it is taken as a file name. "-AP a b"
    // plays a and b, while "a b c" loads a and gives b and c to new instances.
    if (args.size() >= 2 && isPlayerSwitch(args[1])) {
        plan.mode = StartMode::Player;
        plan.otherFiles.assign(args.begin() + 2, args.end());
        return plan;
    }
    if (args.size() >= 2) plan.fileToLoad = args[1];
    if (args.size() >= 3) plan.otherFiles.assign(args.begin() + 2, args.end());
    return plan;
}

namespace {

void showError() { host().showMessage(lastErrorMessage(), lastErrorWhere); }

void shutdown(StartupPort& port) {
    port.saveSettings();
    port.quitHelp();
}

int runPlayer(const StartPlan& plan, StartupPort& port) {
    if (plan.otherFiles.empty()) host().showMessage(kPlayerSyntaxText, kAttentionTitle);
    for (const std::string& file : plan.otherFiles) {
        // A failed import skips the playing, since the bank would not hold this file. The error is
        // shown and the next file still gets its turn.
        if (!port.importFile(file) || !port.playBank()) showError();
    }
    shutdown(port);
    return 0;
}

}  // namespace

int runProgram(const StartPlan& plan, StartupPort& port) {
    port.loadSettings();
    if (plan.mode == StartMode::Player) return runPlayer(plan, port);

    // Not fatal: the converter goes on after the message.
    if (!port.openAudition()) showError();
    if (!port.createMainWindow()) {
        host().showMessage(kFatalMainWindowText, kFatalTitle);
        return 1;
    }
    if (!plan.fileToLoad.empty()) port.loadFile(plan.fileToLoad);
    // A further instance that cannot be started is not reported.
    for (const std::string& file : plan.otherFiles) port.spawnInstance(plan.programPath, file);
    int exitCode = port.runMessageLoop();
    port.closeAudition();
    shutdown(port);
    return exitCode;
}

}  // namespace kavu
