// kavu-convert run as a program: usage, exit codes, messages.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace kavu {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome convert(std::vector<std::string> args) {
    args.insert(args.begin(), KAVU_CONVERT);
    Outcome r;
    r.status = test::runProgram(args, &r.out, &r.err);
    return r;
}

TEST(KavuConvert, HelpAndVersion) {
    Outcome help = convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("kavu-convert --list [--json] FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--raw SPEC"), std::string::npos);
    Outcome version = convert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("KAVU v2.0"), std::string::npos);
}

TEST(KavuConvert, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "a.wav"},
        {"only-one-file.wav"},
        {"--list"},
        {"--list", "a", "b"},
        {"--json", "a.wav", "b.wav"},
        {"--item"},
        {"--raw", "enc=12", "a", "b"},
        {"--raw", "colour=blue", "a", "b"},
        {"--list", "--all", "d", "a"},
    };
    for (const auto& args : cases) {
        Outcome r = convert(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << joined;
    }
}

TEST(KavuConvert, FailureReportsWhereAndTextAndExitsOne) {
    test::TempDir dir;
    Outcome r = convert({"--list", dir.file("missing.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "WaveStore::Imp: Couldn't open input file\n");
    Outcome e = convert({dir.file("missing.wav"), dir.file("out.txt")});
    EXPECT_EQ(e.status, 1);
}

}  // namespace
}  // namespace kavu
