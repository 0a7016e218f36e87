// Runs kavu-convert (the build's, KAVU_CONVERT) as a program, for the tests of its
// command line.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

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

}  // namespace kavu::test
