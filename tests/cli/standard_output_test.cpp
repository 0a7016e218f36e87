// Standard output that cannot be written (a full device): every command that prints
// there fails and says so, whatever else it did.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_convert.h"
#include "support/test_support.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;

struct Ended {
    int status;
    std::string err;
};

// Runs kavu-convert with standard output on /dev/full.
Ended convertIntoFullDevice(const std::vector<std::string>& args, const test::TempDir& dir) {
    const std::string errPath = dir.file("stderr.txt");
    const pid_t pid = test::startConvert(args, errPath, "/dev/full");
    Ended ended{-1, ""};
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    const std::vector<uint8_t> err = test::readFile(errPath);
    ended.err.assign(err.begin(), err.end());
    return ended;
}

TEST(StandardOutput, AFullDeviceFailsEveryCommandThatPrints) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::TempDir dir;
    const std::string in = dir.file("in.wav");
    test::writeFile(in, test::pcmWave(8000, 100));
    const std::string failed = "kavu-convert: Couldn't write to standard output";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string lastLine;              // the start of stderr's last line
        std::vector<std::string> written;  // files the command still writes
    } cases[] = {
        {"--help", {"--help"}, failed, {}},
        {"--version", {"--version"}, failed, {}},
        {"--formats", {"--formats"}, failed, {}},
        {"--formats --json", {"--formats", "--json"}, failed, {}},
        {"--list", {"--list", in}, "kavu-convert: Couldn't write the listing (No space left on device)", {}},
        {"export --json", {"--json", in, dir.file("one.wav")}, failed, {"one.wav"}},
        {"--all --json", {"--all", dir.file("all"), "--json", in}, failed, {"all"}},
        {"--batch --json", {"--batch", dir.file("batch"), "--json", in}, failed, {"batch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ended r = convertIntoFullDevice(c.args, dir);
        EXPECT_EQ(r.status, 1);
        const size_t last = r.err.rfind('\n', r.err.size() - 2);
        EXPECT_EQ(r.err.substr(last == std::string::npos ? 0 : last + 1, c.lastLine.size()), c.lastLine)
            << r.err;
        EXPECT_EQ(r.err.find(failed, r.err.find(failed) + 1), std::string::npos) << "said once: " << r.err;
        // The files are written all the same; only what went to standard output is lost.
        for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    }
    // Where standard output takes what is printed, the same commands succeed.
    EXPECT_EQ(test::convert({"--version"}).status, 0);
    EXPECT_EQ(test::convert({"--formats", "--json"}).status, 0);
}

}  // namespace
}  // namespace kavu
