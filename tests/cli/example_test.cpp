// The README's demo file stays reproducible: the program that made it still makes it.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace kavu {
namespace {

TEST(ExampleFile, MakeExampleWritesExamplesLoopWavByteForByte) {
    test::TempDir dir;
    const std::string made = dir.file("loop.wav");
    std::string err;
    ASSERT_EQ(test::runProgram({KAVU_MAKE_EXAMPLE, made}, nullptr, &err), 0) << err;
    const auto expected = test::readFile(std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(test::readFile(made), expected);
}

}  // namespace
}  // namespace kavu
