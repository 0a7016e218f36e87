// The player in a terminal, and the command-line player "kavu -AP" without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "import/guspatch_fixture.h"
#include "playback/terminal_player.h"
#include "playback_fixture.h"

namespace kavu {
namespace {

using test::pcm16;
using test::rawWave;

class TerminalPlayer : public test::ScriptedPlayerTest {
protected:
    TerminalPlayer() { backend.devices.push_back(test::scriptedDevice(test::kAllFormats, 2)); }

    // Plays wave 1 with the terminal view reading input; returns what it printed.
    std::string playWith(const std::string& input, int* result) {
        std::istringstream in(input);
        std::ostringstream out;
        TerminalPlayerView terminal(in, out);
        PlayerView* previous = setPlayerView(&terminal);
        dac_Write(store, nullptr, kBankKey);
        *result = PlayWave(store, 0x80000001u);
        setPlayerView(previous);
        return out.str();
    }
};

TEST_F(TerminalPlayer, ShowsTheDialogTextsAndTakesItsAnswers) {
    Wavesample& w = rawWave(store, dir, 1, pcm16({1, 2, 3}), 16, 1, true, "Piano C");
    w.rate = 3;
    store.lastFile = "/music/grand.pat";
    int result = 0;
    // In the bank walk: "r" plays again, other words are ignored, Enter goes on.
    std::string out = playWith("r\nwhat\n \n", &result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("grand.pat - KAVU Audio Player\nWave: Piano C\n3 samples, 1 s\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(">\n"), std::string::npos);
    EXPECT_NE(out.find(">> Next >>\n"), std::string::npos);
    // Bank walk: start and again; then the lone PlayWave at the end of the input.
    ASSERT_EQ(backend.played.size(), 3u);
    for (const auto& p : backend.played) EXPECT_EQ(p.bytes, pcm16({1, 2, 3}));
    EXPECT_TRUE(host.messages.empty());
}

std::vector<uint8_t> unsignedOf(const std::vector<uint8_t>& signed8) {
    std::vector<uint8_t> out;
    for (uint8_t b : signed8) out.push_back(b ^ 0x80);
    return out;
}

// The command line player runs as a program, with no display in its environment.
class CommandLinePlayer : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KAVU_PROGRAM
        GTEST_SKIP() << "the desktop program is not built";
#endif
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        // The first run in this HOME records the installation (with its welcome);
        // the tests see the runs after it.
        std::string out, err;
        runKavu({"-AP"}, "", &out, &err);
    }
    int runKavu(const std::vector<std::string>& args, const std::string& input, std::string* out,
                std::string* err) {
#ifdef KAVU_PROGRAM
        std::vector<std::string> argv{KAVU_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProgram(argv, out, err, &input);
#else
        (void)args, (void)input, (void)out, (void)err;
        return -1;
#endif
    }
    // The file plugin of HOME's .asoundrc (written for the whole test program, see
    // alsa_test.cpp) records the last wave played: each open starts the file anew.
    std::vector<uint8_t> lastPlayed() const {
        return test::readFile(std::string(getenv("HOME")) + "/played.raw");
    }

    test::TempDir dir;
};

std::string threeWavePatch(const test::TempDir& dir, const std::vector<std::vector<uint8_t>>& data) {
    test::PatFile patch;
    patch.instruments.resize(1);
    patch.instruments[0].layers.resize(1);
    const char* names[] = {"First", "Second", "Third"};
    for (size_t i = 0; i < 3; ++i) {
        test::PatWave w;
        w.name = names[i];
        w.data = data[i];
        patch.instruments[0].layers[0].waves.push_back(w);
    }
    std::string path = dir.file("three.pat");
    test::writeFile(path, test::buildPatch(patch));
    return path;
}

TEST_F(CommandLinePlayer, PlaysEveryWaveOfTheFileInStoreOrder) {
    const std::vector<std::vector<uint8_t>> data{{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}, {0x80, 0xFF, 0x00, 0x7F}};
    std::string path = threeWavePatch(dir, data);
    std::string out, err;
    EXPECT_EQ(runKavu({"-ap", path}, "\nr\n\n\n", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    size_t first = out.find("Wave: First\n");
    size_t second = out.find("Wave: Second\n");
    size_t third = out.find("Wave: Third\n");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(third, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(out.find("three.pat - KAVU Audio Player\n"), std::string::npos);
    // The second wave was played again before the third came.
    EXPECT_NE(out.find("Wave: Second\n6 samples, 0 s\n[>] r, Enter   [>> Next >>] Enter\n>\n>> Next >>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(lastPlayed(), unsignedOf(data[2]));
}

TEST_F(CommandLinePlayer, WithoutInputEveryWavePlaysToItsEnd) {
    std::string path = threeWavePatch(dir, {{1}, {2}, {3, 4, 5}});
    std::string out, err;
    // Qt told to draw off screen has no display either, whatever DISPLAY says.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DISPLAY", ":987", 1);
    EXPECT_EQ(runKavu({"-AP", path}, "", &out, &err), 0) << err;
    EXPECT_NE(out.find("Wave: Third\n"), std::string::npos) << out;
    EXPECT_EQ(lastPlayed(), unsignedOf({3, 4, 5}));
}

TEST_F(CommandLinePlayer, FileThatCannotBeImportedIsReportedAndTheNextPlays) {
    std::string path = threeWavePatch(dir, {{1}, {2}, {9, 9}});
    std::string out, err;
    EXPECT_EQ(runKavu({"-AP", dir.file("missing.wav"), path}, "", &out, &err), 0);
    EXPECT_NE(err.find("WaveStore::Imp: "), std::string::npos) << err;
    EXPECT_NE(out.find("Wave: Third\n"), std::string::npos) << out;
    EXPECT_EQ(lastPlayed(), unsignedOf({9, 9}));
}

TEST_F(CommandLinePlayer, WithoutFilesShowsTheSyntax) {
    std::string out, err;
    EXPECT_EQ(runKavu({"-AP"}, "", &out, &err), 0);
    EXPECT_EQ(err, "Attention!: KAVU Audio Player\n\nSYNTAX: KAVU -AP FileName [MoreFileNames]\n");
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kavu
