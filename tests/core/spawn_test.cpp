// Starting a program leaves the process's signal dispositions as they were and no
// zombie behind once the program has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/file.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Children of this process the kernel lists as zombies (state Z in /proc/PID/stat).
int zombieChildren() {
    int zombies = 0;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // pid (comm) state ppid ...: comm may hold blanks, so parse after the last ')'.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == self && state == 'Z') ++zombies;
    }
    return zombies;
}

bool noZombieWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (zombieChildren() != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct sigaction childDisposition() {
    struct sigaction now {};
    ::sigaction(SIGCHLD, nullptr, &now);
    return now;
}

TEST(Spawn, LeavesSigchldAloneAndReapsItsChildren) {
    if (!test::haveProgram("true") || !test::haveProgram("sleep")) GTEST_SKIP() << "no true or sleep";
    const struct sigaction before = childDisposition();
    test::TempDir dir;
    const std::string marker = dir.file("ran");
    // By PATH and by path; one that outlives the call a little.
    ASSERT_TRUE(spawnProgram("true", {}));
    ASSERT_TRUE(spawnProgram("/bin/sh", {"-c", "sleep 0.2; : > \"$0\"", marker}));
    ASSERT_TRUE(spawnProgram("sleep", {"0.1"}));
    const struct sigaction after = childDisposition();
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
    EXPECT_NE(after.sa_handler, SIG_IGN);
    // The program really ran, and every child has been waited for.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fileExists(marker) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fileExists(marker));
    EXPECT_TRUE(noZombieWithin(std::chrono::seconds(10)));
}

TEST(Spawn, MissingProgramFailsAndLeavesNoChild) {
    const struct sigaction before = childDisposition();
    EXPECT_FALSE(spawnProgram("/nonexistent/kavu-no-such-program", {}));
    EXPECT_FALSE(spawnProgram("kavu-no-such-program-on-path", {"x"}));
    EXPECT_EQ(childDisposition().sa_handler, before.sa_handler);
    EXPECT_TRUE(noZombieWithin(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace kavu
