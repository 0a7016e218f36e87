// The exported chain list, memory and file helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "core/chainlist.h"
#include "core/errors.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Gives each stored value its own number, so a fetch shows which of two blocks stored under one
// key the list kept.
int* block(int v) {
    int* p = static_cast<int*>(M_ALLOC(sizeof(int)));
    *p = v;
    return p;
}

TEST(ChainList, StoresInSignedOrderAndReplacesEqualKeys) {
    CHAIN_LINK* head = C_ALLOC();
    C_STORE(head, 5, block(1));
    C_STORE(head, -3, block(2));
    C_STORE(head, 7, block(3));
    C_STORE(head, 5, block(4));
    // Keys compare as signed 32-bit values: 0x40000001 is 1073741825 and sorts after 7, while
    // 0x80000001 on the next line is -2147483647 and sorts before -3.
    C_STORE(head, static_cast<int32_t>(0x40000001u), block(5));
    C_STORE(head, static_cast<int32_t>(0x80000001u), block(6));
    std::vector<int32_t> keys;
    // The walk starts after the head because the head carries no item. Six stores leave five
    // nodes, since the second store under key 5 replaces the first.
    for (CHAIN_LINK* n = C_NEXT(head); n; n = C_NEXT(n)) keys.push_back(n->key);
    EXPECT_EQ(keys, (std::vector<int32_t>{static_cast<int32_t>(0x80000001u), -3, 5, 7, 0x40000001}));
    EXPECT_EQ(*static_cast<int*>(C_FETCH(head, 5)), 4);
    EXPECT_EQ(C_LENGTH(head), 5);
    EXPECT_EQ(C_UNLINK(head, 99), nullptr);
    EXPECT_EQ(C_FETCH(head, 99), nullptr);
    EXPECT_EQ(C_UNLINK(head, static_cast<int32_t>(0x80000001u)), head) << "first node: returns the head";
    EXPECT_EQ(C_NEXT(nullptr), nullptr);
    C_CLEAR(head);
    EXPECT_EQ(C_LENGTH(head), 0);
    C_FREE(head);
}

TEST(Utilities, SkipLineAndDotPosition) {
    const char a[] = "ab\r\ncd";
    EXPECT_STREQ(M_SKIPLN(a), "cd");
    const char b[] = "ab\n\ncd";
    EXPECT_STREQ(M_SKIPLN(b), "cd");
    const char c[] = "ab\n\r\ncd";
    // At most two line-end characters are skipped, whatever their mix: here \n and \r go and the
    // last \n stays.
    EXPECT_STREQ(M_SKIPLN(c), "\ncd");
    const char d[] = "no line end";
    EXPECT_EQ(M_SKIPLN(d), d + std::strlen(d)) << "stops at the NUL";
    const char path[] = "dir.x/name.wav";
    // The first dot counts, even in a directory name: index 3, not the one at 10 before "wav".
    EXPECT_EQ(F_GETDOTPOS(path), path + 3);
    uint8_t x[3] = {1, 2, 3}, y[3] = {4, 5, 6};
    M_SWAP(x, y, 3);
    EXPECT_EQ(x[0], 4);
    EXPECT_EQ(y[2], 3);
}

TEST(Utilities, ReadLineWriteLineAndLoad) {
    test::TempDir dir;
    std::string p = dir.file("lines.txt");
    test::writeFile(p, {'a', 'b', '\r', '\n'});
    File f;
    ASSERT_TRUE(f.openRead(p));
    char buf[8];
    EXPECT_EQ(F_READLN(f, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(F_READLN(f, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    f.close();

    test::writeFile(p, std::vector<uint8_t>(20, 'x'));
    ASSERT_TRUE(f.openRead(p));
    // Three characters and the NUL fill the buffer of 4. The result is 0 as at the end of the
    // file, so only the buffer tells the two apart.
    EXPECT_EQ(F_READLN(f, buf, 4), 0) << "a long line is cut to the buffer";
    EXPECT_STREQ(buf, "xxx");
    f.close();

    std::string out = dir.file("out.txt");
    File w;
    ASSERT_TRUE(w.create(out));
    F_WRITELN(w, "hi");
    w.close();
    EXPECT_EQ(test::readFile(out), (std::vector<uint8_t>{'h', 'i', '\r', '\n'}));

    char small[2];
    // The file holds 4 bytes, over the limit of 2. The error text is checked before the next
    // failing call replaces it.
    EXPECT_EQ(F_LOAD(out.c_str(), small, 2), 0);
    EXPECT_STREQ(lastErrorText, "File length exceeds MaxLength");
    EXPECT_EQ(F_LOAD(dir.file("none").c_str(), small, 2), 0);
    EXPECT_STREQ(lastErrorWhere, "f_Load");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

TEST(Utilities, MoveAndCopy) {
    test::TempDir dir;
    std::string a = dir.file("a"), b = dir.file("b");
    test::writeFile(a, {1, 2, 3, 4, 5});
    test::writeFile(b, {9});
    // The destination comes first, and its old content {9} is replaced.
    EXPECT_NE(F_MOVE(b.c_str(), a.c_str()), 0);
    EXPECT_FALSE(fileExists(a));
    EXPECT_EQ(test::readFile(b), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    File in, out;
    ASSERT_TRUE(in.openRead(b));
    ASSERT_TRUE(out.create(a));
    in.seek(1);
    // Copying starts at the current position of the input, here offset 1, giving 2, 3, 4; a count
    // of 0 succeeds and adds nothing.
    EXPECT_EQ(F_COPY(out, in, 3), 1);
    EXPECT_EQ(F_COPY(out, in, 0), 1);
    out.close();
    EXPECT_EQ(test::readFile(a), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_GT(F_REPORTFREEDISK(dir.path().c_str()), 0u);
}

TEST(Utilities, SpawnStartsFromAnArgumentVector) {
    test::TempDir dir;
    // A shell would split this name at the spaces and the semicolon, and the marker would not
    // appear under its full name.
    std::string marker = dir.file("it ran; rm -rf x");
    ASSERT_EQ(F_SPAWNEXE("touch", {marker}), 1);
    // The program may still be running after the spawn call returns, so the marker is polled for
    // up to 200 x 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && !fileExists(marker); ++i) usleep(10000);
    EXPECT_TRUE(fileExists(marker)) << "the argument reaches the program as one word";
    EXPECT_EQ(F_SPAWNEXE("/nonexistent/program", {}), 0);
}

}  // namespace
}  // namespace kavu
