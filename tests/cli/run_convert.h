// Runs kavu-convert (the build's, KAVU_CONVERT) as a program, for the tests of its
// command line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace kavu::test {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome convert(std::vector<std::string> args) {
    args.insert(args.begin(), KAVU_CONVERT);
    Outcome r;
    r.status = runProgram(args, &r.out, &r.err);
    return r;
}

// Starts kavu-convert without waiting, SIGINT, SIGTERM and SIGHUP at their defaults
// (whatever the tests were started with), its output into outPath (nowhere unless given)
// and its stderr into errPath.
inline pid_t startConvert(const std::vector<std::string>& args, const std::string& errPath = "/dev/null",
                          const std::string& outPath = "/dev/null") {
    std::vector<std::string> all = {KAVU_CONVERT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace kavu::test
