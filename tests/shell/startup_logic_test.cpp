// Command-line forms and the order of the start-up and shutdown steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "shell/features.h"
#include "shell/startup_logic.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Stands in for the whole program around runProgram: each call is logged in steps, and the flags
// and lists choose which calls fail. Comparing steps as a whole checks the order and also that
// nothing extra was called.
class RecordingStartup : public StartupPort {
public:
    std::vector<std::string> steps;
    // Paths listed here fail by exact match. playBank receives no path, so it goes by current, the
    // file last passed to importFile, even if that import failed.
    std::vector<std::string> failingImports, failingPlays;
    bool windowOk = true, auditionOk = true;
    int loopResult = 0;
    std::string current;

    void loadSettings() override { steps.push_back("loadSettings"); }
    void saveSettings() override { steps.push_back("saveSettings"); }
    int importFile(const std::string& path) override {
        steps.push_back("import " + path);
        current = path;
        for (const auto& f : failingImports)
            if (f == path) return setError("WaveStore::Imp", ("Couldn't open " + path).c_str());
        return 1;
    }
    int playBank() override {
        steps.push_back("play");
        for (const auto& f : failingPlays)
            if (f == current) return setError("Play", "Device busy");
        return 1;
    }
    int openAudition() override {
        steps.push_back("openAudition");
        // The two arguments of setError turn up later as the title and the text of the message
        // that runProgram shows.
        return auditionOk ? 1 : setError("Play::DevOpen", "No MIDI input");
    }
    void closeAudition() override { steps.push_back("closeAudition"); }
    bool createMainWindow() override {
        steps.push_back("createMainWindow");
        return windowOk;
    }
    void loadFile(const std::string& path) override { steps.push_back("loadFile " + path); }
    bool spawnInstance(const std::string& program, const std::string& file) override {
        steps.push_back("spawn " + program + " " + file);
        return false;  // not reported either way
    }
    int runMessageLoop() override {
        steps.push_back("loop");
        return loopResult;
    }
    void quitHelp() override { steps.push_back("quitHelp"); }
};

// The switch counts only as the first argument and as a whole word, in either case: "-APX" is
// taken as a file name, and so is "-AP" after a file. The converter loads its first file itself
// and leaves the rest in otherFiles, while the player puts all of its files there.
TEST(ShellStartup, CommandLineForms) {
    const struct {
        std::vector<std::string> args;
        StartMode mode;
        std::string load;
        std::vector<std::string> others;
    } cases[] = {
        {{"kavu"}, StartMode::Converter, "", {}},
        {{"kavu", "song.wav"}, StartMode::Converter, "song.wav", {}},
        {{"kavu", "a.wav", "b.wav", "c.wav"}, StartMode::Converter, "a.wav", {"b.wav", "c.wav"}},
        {{"kavu", "-AP", "song.wav"}, StartMode::Player, "", {"song.wav"}},
        {{"kavu", "-ap", "song.wav", "x.voc"}, StartMode::Player, "", {"song.wav", "x.voc"}},
        {{"kavu", "-aP"}, StartMode::Player, "", {}},
        {{"kavu", "-APX", "song.wav"}, StartMode::Converter, "-APX", {"song.wav"}},
        {{"kavu", "song.wav", "-AP"}, StartMode::Converter, "song.wav", {"-AP"}},
        {{"kavu", "my song.wav", "tab\there.wav"}, StartMode::Converter, "my song.wav", {"tab\there.wav"}},
    };
    for (const auto& c : cases) {
        StartPlan plan = planStart(c.args);
        // The modulo picks the argument after the program name as the label, or the program name
        // itself when it stands alone, since 1 % 1 is 0.
        EXPECT_EQ(plan.mode, c.mode) << c.args[1 % c.args.size()];
        EXPECT_EQ(plan.programPath, "kavu");
        EXPECT_EQ(plan.fileToLoad, c.load);
        EXPECT_EQ(plan.otherFiles, c.others);
    }
}

// The first file is loaded once the window exists, and each further file gets its own instance
// before the loop starts. The exit code is the loop's result, here 3.
TEST(ShellStartup, ConverterOrderWithFurtherFiles) {
    test::RecordingHost host;
    RecordingStartup port;
    port.loopResult = 3;
    int code = runProgram(planStart({"/opt/kavu/kavu", "a.wav", "b.wav", "c d.wav"}), port);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(port.steps,
              (std::vector<std::string>{"loadSettings", "openAudition", "createMainWindow", "loadFile a.wav",
                                        "spawn /opt/kavu/kavu b.wav", "spawn /opt/kavu/kavu c d.wav", "loop",
                                        "closeAudition", "saveSettings", "quitHelp"}));
    // Both spawn calls returned false, so this also shows that a failed spawn is not reported.
    EXPECT_TRUE(host.messages.empty());
}

// A failure to open the audition is shown to the user but does not stop the start. closeAudition
// is still called at the end, so a port has to accept that call without a successful open.
TEST(ShellStartup, ConverterWithoutFilesAndWithoutAuditioning) {
    test::RecordingHost host;
    RecordingStartup port;
    port.auditionOk = false;
    EXPECT_EQ(runProgram(planStart({"kavu"}), port), 0);
    EXPECT_EQ(port.steps, (std::vector<std::string>{"loadSettings", "openAudition", "createMainWindow",
                                                    "loop", "closeAudition", "saveSettings", "quitHelp"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No MIDI input");
    EXPECT_EQ(host.messages[0].title, "Play::DevOpen");
}

// This path returns 1 at once: the file is not loaded, and neither closeAudition, saveSettings nor
// quitHelp runs.
TEST(ShellStartup, NoMainWindowIsFatal) {
    test::RecordingHost host;
    RecordingStartup port;
    port.windowOk = false;
    EXPECT_EQ(runProgram(planStart({"kavu", "a.wav"}), port), 1);
    EXPECT_EQ(port.steps, (std::vector<std::string>{"loadSettings", "openAudition", "createMainWindow"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "EXIT: Couldn't create main window!");
    EXPECT_EQ(host.messages[0].title, "QUIT!");
}

// The player opens no window and no audition. With nothing to play it shows the syntax, yet it
// still saves the settings and returns 0.
TEST(ShellStartup, PlayerWithoutFilesShowsTheSyntax) {
    test::RecordingHost host;
    RecordingStartup port;
    EXPECT_EQ(runProgram(planStart({"kavu", "-AP"}), port), 0);
    EXPECT_EQ(port.steps, (std::vector<std::string>{"loadSettings", "saveSettings", "quitHelp"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "KAVU Audio Player\n\nSYNTAX: KAVU -AP FileName [MoreFileNames]");
    EXPECT_EQ(host.messages[0].title, "Attention!");
}

// The files cover the three outcomes in turn: a failed import skips play for that file, a failed
// play is reported after the attempt, and the last file still gets both steps. Each failure shows
// one message, and the exit code stays 0.
TEST(ShellStartup, PlayerGoesOnAfterAFailedFile) {
    test::RecordingHost host;
    RecordingStartup port;
    port.failingImports = {"bad.wav"};
    port.failingPlays = {"busy.wav"};
    EXPECT_EQ(runProgram(planStart({"kavu", "-Ap", "bad.wav", "busy.wav", "good.wav"}), port), 0);
    EXPECT_EQ(port.steps,
              (std::vector<std::string>{"loadSettings", "import bad.wav", "import busy.wav", "play",
                                        "import good.wav", "play", "saveSettings", "quitHelp"}));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "Couldn't open bad.wav");
    EXPECT_EQ(host.messages[0].title, "WaveStore::Imp");
    EXPECT_EQ(host.messages[1].text, "Device busy");
}

}  // namespace
}  // namespace kavu
