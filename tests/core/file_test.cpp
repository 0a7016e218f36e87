// The file layer's position keeping: a seek to where the stream already is is skipped,
// so every path that moves the stream must leave the known position right.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

std::string pattern(size_t n, char seed) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = char(seed + char(i % 23));
    return s;
}

std::string contents(const std::string& path) {
    std::vector<uint8_t> bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Small writes are gathered and go out with the next large one; what was written,
// patched and moved lands where it was written, at any size.
TEST(File, GatheredAndLargeWritesLandInOrder) {
    test::TempDir dir;
    const std::string path = dir.file("mixed.bin");
    const std::string big = pattern(File::kWriteBuffer * 3 + 5, 'a');
    const std::string fill = pattern(File::kWriteBuffer - 2, 'A');
    File w;
    ASSERT_TRUE(w.create(path));
    ASSERT_TRUE(w.write("HEAD", 4));
    EXPECT_EQ(w.size(), 4u);
    ASSERT_TRUE(w.write(big.data(), big.size()));  // with the gathered header
    ASSERT_TRUE(w.write("mid", 3));
    ASSERT_TRUE(w.write(fill.data(), fill.size()));  // fills the gathering buffer exactly
    ASSERT_TRUE(w.write("x", 1));                    // one byte more sends the gathered bytes
    const uint64_t end = 4 + big.size() + 3 + fill.size() + 1;
    EXPECT_EQ(w.size(), end);
    EXPECT_EQ(w.tell(), end);
    ASSERT_TRUE(w.seek(2));
    ASSERT_TRUE(w.write("ad", 2));
    ASSERT_TRUE(w.seek(end));
    ASSERT_TRUE(w.write("END", 3));
    File moved(std::move(w));  // with its gathered bytes
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(moved.writeFailed());
    EXPECT_EQ(contents(path), "HEad" + big + "mid" + fill + "x" + "END");
}

// A file system that takes part of a write and then refuses the rest (here: the
// size limit of the process): the part lands, the failure is kept and named.
TEST(File, WriteTakenInPartThenRefusedFails) {
    test::TempDir dir;
    const std::string path = dir.file("limited.bin");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const std::string body = pattern(200000, '0');
    File w;
    bool created = w.create(path);
    bool headerWritten = w.write("HDR", 3);
    bool bodyWritten = w.write(body.data(), body.size());
    w.close();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(created);
    EXPECT_TRUE(headerWritten);  // gathered: nothing has gone out yet
    EXPECT_FALSE(bodyWritten);
    EXPECT_TRUE(w.writeFailed());
    EXPECT_EQ(w.error(), EFBIG);
    EXPECT_EQ(contents(path), ("HDR" + body).substr(0, 100000));
}

void ignoreSignal(int) {}

// A signal that interrupts a write blocked on a full pipe makes the system take only
// part of it (or none): the rest still goes, every byte once and in order.
TEST(File, InterruptedWritesGoOnWhereTheyStopped) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: the write returns early
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);

    File w;
    ASSERT_TRUE(w.openForWriting("/proc/self/fd/" + std::to_string(fds[1])));
    const std::string body = pattern(size_t(1) << 20, 'k');
    const pthread_t writer = pthread_self();
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(writer, SIGUSR1);
            ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) received.append(buffer, size_t(n));
        }
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    });
    EXPECT_TRUE(w.write("HDR", 3));
    EXPECT_TRUE(w.write(body.data(), body.size()));
    EXPECT_TRUE(w.close());
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(received == "HDR" + body) << received.size() << " bytes received";
}

// Conversions on many threads each open outputs at once: 256 temporary files, all
// under different names, are opened, written and committed from 8 threads.
TEST(OutputFile, ManyOpenAtOnceOnSeveralThreads) {
    test::TempDir dir;
    constexpr size_t kThreads = 8, kEach = 32;
    std::vector<std::unique_ptr<OutputFile>> outputs(kThreads * kEach);
    std::vector<int> opened(outputs.size(), 0);
    auto onThreads = [&](auto work) {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (size_t i = t * kEach; i < (t + 1) * kEach; ++i) work(i);
            });
        for (auto& thread : threads) thread.join();
    };
    onThreads([&](size_t i) {
        outputs[i] = std::make_unique<OutputFile>();
        opened[i] = outputs[i]->open(dir.file("out" + std::to_string(i) + ".txt"));
    });
    std::set<std::string> temporaries;
    for (size_t i = 0; i < outputs.size(); ++i) {
        ASSERT_TRUE(opened[i]) << i << ": errno " << outputs[i]->error();
        temporaries.insert(outputs[i]->temporaryPath());
    }
    EXPECT_EQ(temporaries.size(), outputs.size());

    onThreads([&](size_t i) {
        const std::string text = "file " + std::to_string(i);
        opened[i] = outputs[i]->file().write(text.data(), text.size()) && outputs[i]->commit();
    });
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_TRUE(opened[i]) << i;
        EXPECT_EQ(contents(dir.file("out" + std::to_string(i) + ".txt")), "file " + std::to_string(i));
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, outputs.size());  // no temporary file is left
}

// A temporary file's name with one of its parts (0: where it was written, 1: the
// writer's pid, 2: the random part) replaced.
std::string withNamePart(const std::string& path, int part, const std::string& value) {
    const size_t mark = path.rfind(".kavu-") + 6;
    std::vector<std::string> parts;
    for (size_t at = mark, dash = 0; at <= path.size(); at = dash + 1) {
        dash = std::min(path.find('-', at), path.size());
        parts.push_back(path.substr(at, dash - at));
    }
    parts.at(static_cast<size_t>(part)) = value;
    return path.substr(0, mark) + parts[0] + "-" + parts[1] + "-" + parts[2];
}

// The pid of a process that has ended.
std::string endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
}

TEST(OutputFile, TemporaryFilesOfWritersThatAreGoneAreRemovedAndTheOthersStay) {
    test::TempDir dir;
    OutputFile out;
    ASSERT_TRUE(out.open(dir.file("song.wav")));
    const std::string mine = out.temporaryPath();
    ASSERT_EQ(mine.rfind(dir.file(".song.wav.kavu-"), 0), 0u) << mine;
    struct Case {
        std::string path;
        bool stays;
    } cases[] = {
        {withNamePart(mine, 1, endedPid()), false},
        // This pid's, not being written: an earlier process had the same pid.
        {withNamePart(mine, 2, "000000000000"), false},
        {withNamePart(withNamePart(mine, 1, endedPid()), 0, "00000000"), true},  // another machine's
        {withNamePart(mine, 1, "1"), true},                                      // a running writer's
        {withNamePart(mine, 1, "0"), true},
        {withNamePart(mine, 2, "00000000000"), true},  // a name of another shape
        {dir.file(".song.wav.kavu-0123456789abcdef"), true},
    };
    for (const Case& c : cases) test::writeFile(c.path, {1, 2, 3});
    // Named as a left file but no file: a link, a folder.
    const std::string link = withNamePart(mine, 2, "111111111111");
    std::filesystem::create_symlink(cases[0].path, link);
    const std::string folder = withNamePart(mine, 2, "222222222222");
    std::filesystem::create_directory(folder);

    removeStaleTemporaries(dir.path());
    EXPECT_TRUE(std::filesystem::exists(mine));
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(c.path), c.stays) << c.path;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    out.file().write("x", 1);
    EXPECT_TRUE(out.commit());
    EXPECT_EQ(contents(dir.file("song.wav")), "x");
}

}  // namespace
}  // namespace kavu
