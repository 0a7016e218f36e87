// Start-up and shutdown of the program: the command-line forms, the order of the
// steps, and the messages. The platform side of each step is a StartupPort.
#pragma once

#include <string>
#include <vector>

namespace kavu {

extern const char kPlayerSyntaxText[];
extern const char kFatalMainWindowText[];  // "EXIT: Couldn't create main window!"
extern const char kFatalTitle[];           // "QUIT!"
extern const char kAttentionTitle[];       // "Attention!"

// True for "-AP" in any letter case.
bool isPlayerSwitch(const std::string& argument);

enum class StartMode { Converter, Player };

struct StartPlan {
    StartMode mode = StartMode::Converter;
    std::string programPath;              // argument 0 as it was started
    std::string fileToLoad;               // converter: argument 1, empty when none
    std::vector<std::string> otherFiles;  // converter: each goes to a new instance; player: files to play
};

// args[0] is the program path; the platform has already split the arguments.
StartPlan planStart(const std::vector<std::string>& args);

// What each step does on the platform. Messages go through host().
class StartupPort {
public:
    virtual ~StartupPort() = default;
    virtual void loadSettings() = 0;
    virtual void saveSettings() = 0;
    // Imports a file into the store (player mode); 0 with the error texts set.
    virtual int importFile(const std::string& path) = 0;
    // Plays every wavesample of the bank item; 0 with the error texts set.
    virtual int playBank() = 0;
    virtual int openAudition() = 0;
    virtual void closeAudition() = 0;
    virtual bool createMainWindow() = 0;
    // The shell's file load into the store and the tree.
    virtual void loadFile(const std::string& path) = 0;
    virtual bool spawnInstance(const std::string& program, const std::string& file) = 0;
    // Runs until the main window is gone; returns the exit code.
    virtual int runMessageLoop() = 0;
    virtual void quitHelp() = 0;
};

// The whole run from parsed arguments to the exit code.
int runProgram(const StartPlan& plan, StartupPort& port);

}  // namespace kavu
