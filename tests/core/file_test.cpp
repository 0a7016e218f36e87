// The file layer's position keeping: a seek to where the stream already is is skipped,
// so every path that moves the stream must leave the known position right.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "support/test_support.h"

namespace kavu {
namespace {

std::string bytesAt(File& f, uint64_t offset, size_t n) {
    std::string out(n, '?');
    f.readAt(offset, out.data(), n);
    return out;
}

TEST(File, ReadsInAnyOrderAfterSequentialAndShortReads) {
    test::TempDir dir;
    std::string path = dir.file("abc.bin");
    File w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.write("0123456789", 10));
    w.close();

    File f;
    ASSERT_TRUE(f.openRead(path));
    EXPECT_EQ(bytesAt(f, 0, 3), "012");
    EXPECT_EQ(bytesAt(f, 3, 3), "345");                     // goes on where the last read stopped
    EXPECT_EQ(bytesAt(f, 8, 4), std::string("89\0\0", 4));  // short read at the end
    EXPECT_EQ(f.tell(), 10u);
    EXPECT_EQ(bytesAt(f, 10, 2), std::string("\0\0", 2));  // at the end, again
    EXPECT_EQ(bytesAt(f, 1, 2), "12");                     // back after the end was reached
    EXPECT_EQ(bytesAt(f, 3, 1), "3");
    EXPECT_FALSE(f.seek(UINT64_MAX));
    EXPECT_EQ(bytesAt(f, 4, 2), "45");  // a refused seek leaves reading intact
}

TEST(File, WritesBackAndForthLandWhereSought) {
    test::TempDir dir;
    std::string path = dir.file("patch.bin");
    File w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.write("xxxxBODY", 8));
    ASSERT_TRUE(w.seek(0));
    ASSERT_TRUE(w.write("HEAD", 4));  // a header patched after the body
    ASSERT_TRUE(w.seek(8));
    ASSERT_TRUE(w.seek(8));
    ASSERT_TRUE(w.write("TAIL", 4));
    w.close();

    File f;
    ASSERT_TRUE(f.openRead(path));
    EXPECT_EQ(bytesAt(f, 0, 12), "HEADBODYTAIL");
}

// A file being written is sized as it grows; one opened for reading once, at its opening
// (readers ask at every chunk, and a system call each time made long walks slow).
TEST(File, SizeOfAWrittenFileGrowsAndOfAReadFileIsKnownAtOpening) {
    test::TempDir dir;
    std::string path = dir.file("grow.bin");
    File w;
    ASSERT_TRUE(w.create(path));
    EXPECT_EQ(w.size(), 0u);
    ASSERT_TRUE(w.write("12345", 5));
    EXPECT_EQ(w.size(), 5u);  // buffered bytes count too
    ASSERT_TRUE(w.write("678", 3));
    EXPECT_EQ(w.size(), 8u);
    w.close();

    File r;
    ASSERT_TRUE(r.openRead(path));
    EXPECT_EQ(r.size(), 8u);
    File moved(std::move(r));
    EXPECT_EQ(moved.size(), 8u);
    EXPECT_EQ(bytesAt(moved, 6, 2), "78");
    EXPECT_FALSE(moved.openRead(dir.file("missing.bin")));
    EXPECT_EQ(moved.size(), 0u);
}

}  // namespace
}  // namespace kavu
