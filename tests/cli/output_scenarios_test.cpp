// What kavu-convert leaves on disk when an export cannot succeed: each scenario checks the
// exit code, the message and the bytes of every file in the folder afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_convert.h"
#include "import/tracker_fixtures.h"
#include "support/test_support.h"

extern char** environ;

namespace kavu {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";
const std::vector<uint8_t> kKeep = {'K', 'E', 'E', 'P'};

using test::convert;
using test::Outcome;

// Every entry of a folder (symbolic links as links) with the bytes of the regular files.
std::map<std::string, std::vector<uint8_t>> folderContents(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> entries;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        entries[name] =
            e.is_symlink() || !e.is_regular_file() ? std::vector<uint8_t>{} : test::readFile(e.path());
    }
    return entries;
}

// A PCM wave file: 16-bit mono at rate, frames frames of a ramp.
std::vector<uint8_t> waveFile(uint32_t rate, uint32_t frames, int bits = 16) {
    const uint32_t bytes = frames * uint32_t(bits / 8);
    test::Bytes b;
    b.tag("RIFF").u32le(36 + bytes).tag("WAVE");
    b.tag("fmt ")
        .u32le(16)
        .u16le(1)
        .u16le(1)
        .u32le(rate)
        .u32le(rate * (bits / 8))
        .u16le(bits / 8)
        .u16le(bits);
    b.tag("data").u32le(bytes);
    for (uint32_t i = 0; i < bytes; ++i) b.u8(i * 7);
    return b.data;
}

// An AIFF file of 4 frames of 16-bit mono whose rate is 2^31 Hz.
std::vector<uint8_t> aiffAtTwoToThe31() {
    test::Bytes b;
    b.tag("FORM").u32be(4 + 26 + 16 + 8).tag("AIFF");
    b.tag("COMM").u32be(18).u16be(1).u32be(4).u16be(16);
    b.u16be(0x3FFF + 31).u32be(0x80000000u).u32be(0);  // 2^31 as an 80-bit float
    b.tag("SSND").u32be(16).u32be(0).u32be(0).zeros(8);
    return b.data;
}

TEST(OutputScenarios, ARefusedKindOntoAnExistingFileLeavesIt) {
    test::TempDir dir;
    const std::string out = dir.file("inst.wav");
    test::writeFile(out, kKeep);
    Outcome r = convert({"--item", "0x40000001", kExample, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kavu-convert: '" + out + "': Export type not supported by .WAV\n");
    EXPECT_EQ(folderContents(dir.path()), (std::map<std::string, std::vector<uint8_t>>{{"inst.wav", kKeep}}));
}

TEST(OutputScenarios, AFullDeviceAndAFileSizeLimitFailTheExportAndKeepTheOldFile) {
    test::TempDir dir;
    // Through a link to the device: a device is written in place, and fills up.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir.file("full.wav"));
        Outcome full = convert({kExample, dir.file("full.wav")});
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("File Write Error (No space left on device)"), std::string::npos) << full.err;
        fs::remove(dir.file("full.wav"));
    }
    // A file system that fills in the last bytes: a size limit below the file's size.
    const std::string out = dir.file("out.wav");
    test::writeFile(out, kKeep);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 3000;  // the example's file is 4406 bytes
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Outcome r = convert({kExample, out});
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + out + "': File Write Error (File too large)"), std::string::npos) << r.err;
    EXPECT_EQ(folderContents(dir.path()), (std::map<std::string, std::vector<uint8_t>>{{"out.wav", kKeep}}))
        << "no temporary file is left, and the old file is whole";
}

using test::startConvert;

TEST(OutputScenarios, SigtermDuringALongExportRemovesTheTemporaryFile) {
    test::TempDir dir;
    // A long wave: its data is a hole in the file, so it costs no disk to make.
    const uint32_t dataBytes = 600u << 20;
    test::Bytes head;
    head.tag("RIFF").u32le(36 + dataBytes).tag("WAVE");
    head.tag("fmt ").u32le(16).u16le(1).u16le(2).u32le(44100).u32le(44100 * 4).u16le(4).u16le(16);
    head.tag("data").u32le(dataBytes);
    const std::string in = dir.file("long.wav");
    test::writeFile(in, head.data);
    fs::resize_file(in, head.size() + dataBytes);
    fs::create_directory(dir.file("out"));
    const std::string out = dir.file("out/long.aif");
    test::writeFile(out, kKeep);

    pid_t pid = startConvert({in, out});
    ASSERT_GT(pid, 0);
    // Signalled once its temporary file is there, well before the export can end.
    bool sawTemporary = false;
    for (int i = 0; i < 5000 && !sawTemporary; ++i) {
        sawTemporary = folderContents(dir.file("out")).size() > 1;
        if (!sawTemporary) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(sawTemporary);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(folderContents(dir.file("out")),
              (std::map<std::string, std::vector<uint8_t>>{{"long.aif", kKeep}}));
}

TEST(OutputScenarios, NoClobberRefusesAnExistingFileAndOtherwiseItIsReplaced) {
    test::TempDir dir;
    const std::string out = dir.file("out.wav");
    test::writeFile(out, kKeep);
    for (const char* flag : {"-n", "--no-clobber"}) {
        Outcome r = convert({flag, kExample, out});
        EXPECT_EQ(r.status, 1) << flag;
        EXPECT_EQ(r.err, "kavu-convert: '" + out + "': Couldn't create output file (File exists)\n");
        EXPECT_EQ(test::readFile(out), kKeep);
    }
    Outcome replaced = convert({kExample, out});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::vector<uint8_t>>{{"out.wav", test::readFile(kExample)}}));
}

TEST(OutputScenarios, AllNeverFollowsALinkAndNeverLeavesItsDirectory) {
    test::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    // A dangling link under the name the first export would take.
    fs::create_symlink(dir.file("elsewhere.txt"), out + "/Sine A4.txt");
    Outcome r = convert({"--all", out, "--format", "txt", kExample});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "/Sine A4 (2).txt\n");
    EXPECT_FALSE(fs::exists(dir.file("elsewhere.txt"))) << "nothing was written through the link";
    EXPECT_TRUE(fs::is_symlink(out + "/Sine A4.txt"));
    Outcome again = convert({"--all", out, "--format", "txt", kExample});
    EXPECT_EQ(again.out, out + "/Sine A4 (3).txt\n");

    for (const char* format : {"txt/../../x.txt", "../x", "t.xt", ""}) {
        Outcome bad = convert({"--all", out, "--format", format, kExample});
        EXPECT_EQ(bad.status, 2) << format;
        EXPECT_NE(bad.err.find("--format takes a plain extension"), std::string::npos) << bad.err;
    }
    EXPECT_EQ(folderContents(dir.path()).size(), 1u) << "only out/ stands beside it";
    EXPECT_EQ(folderContents(out).size(), 3u);

    // A file-system error is a message and exit 1, not an uncaught exception.
    test::writeFile(dir.file("plain"), kKeep);
    Outcome notDir = convert({"--all", dir.file("plain/sub"), kExample});
    EXPECT_EQ(notDir.status, 1);
    EXPECT_EQ(
        notDir.err.rfind("kavu-convert: '" + dir.file("plain/sub") + "': Couldn't create directory (", 0), 0u)
        << notDir.err;
}

TEST(OutputScenarios, ManyNamesThatCleanToTheSameBaseStayQuick) {
    test::TempDir dir;
    // 31 wavesamples all named alike: each gets the next number at the first look.
    std::vector<test::trackers::ModRecord> records(31, {"same", 4});
    test::Bytes mod = test::trackers::modHeader(records, 1, {0}, "M.K.");
    mod.zeros(1024);
    for (int i = 0; i < 31; ++i) mod.zeros(8);
    test::writeFile(dir.file("same.mod"), mod.data);
    Outcome r = convert({"--all", dir.file("out"), "--format", "raw", dir.file("same.mod")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folderContents(dir.file("out")).size(), 31u);
}

TEST(OutputScenarios, ALongPathIsKeptWhole) {
    test::TempDir dir;
    std::string folder = dir.path();
    while (folder.size() < 560) folder += "/" + std::string(60, 'd');
    fs::create_directories(folder);
    const std::string in = folder + "/" + std::string(600 - folder.size() - 5, 'n') + ".wav";
    ASSERT_EQ(in.size(), 600u);
    test::writeFile(in, test::readFile(kExample));
    Outcome same = convert({in, in});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "kavu-convert: '" + in + "': The output file holds the sample data being read\n");
    EXPECT_EQ(test::readFile(in), test::readFile(kExample));
    Outcome copy = convert({in, dir.file("copy.wav")});
    EXPECT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(test::readFile(dir.file("copy.wav")), test::readFile(kExample));
}

TEST(OutputScenarios, ValuesAFormatCannotHoldAreRefusedAndNothingIsCreated) {
    test::TempDir dir;
    test::writeFile(dir.file("96k.wav"), waveFile(96000, 4));
    test::writeFile(dir.file("huge.aif"), aiffAtTwoToThe31());
    test::writeFile(dir.file("huge.wav"), waveFile(0x80000000u, 4));
    test::writeFile(dir.file("long.wav"), waveFile(8000, 2097152, 8));
    const struct {
        std::string in, out, where;
        bool aboutInput;
        std::string text;
    } cases[] = {
        {"96k.wav", "x.iff", "iff_Write", false,
         "Rate of 96000 Hz too high for an IFF file (at most 65535 Hz)"},
        {"96k.wav", "x.pat", "pat_Write", false,
         "Rate of 96000 Hz too high for a patch file (at most 65535 Hz)"},
        // A rate above 1 MHz is a damaged field, refused at the import.
        {"huge.aif", "x.wav", "WaveStore::Imp", true,
         "Sample rate 2147483648 Hz out of range (1 Hz to 1,000,000 Hz)"},
        {"huge.wav", "x.wav", "wav_Read", true, "Sample rate of 2^31 Hz or more"},
        {"long.wav", "x.sds", "sds_Write", false,
         "Wavesample too long for a MIDI sample dump (2097152 words; at most 2097151)"},
    };
    for (const auto& c : cases) {
        const std::string in = dir.file(c.in), out = dir.file(c.out);
        Outcome r = convert({"--verbose", in, out});
        EXPECT_EQ(r.status, 1) << c.in << " " << c.out;
        // The last line: what the export would lose is said before it.
        const size_t last = r.err.rfind('\n', r.err.size() - 2);
        EXPECT_EQ(r.err.substr(last == std::string::npos ? 0 : last + 1),
                  "kavu-convert: " + c.where + ": '" + (c.aboutInput ? in : out) + "': " + c.text + "\n");
        EXPECT_FALSE(fs::exists(out)) << c.out;
    }
    // 96 kHz is no problem where the field holds it.
    EXPECT_EQ(convert({dir.file("96k.wav"), dir.file("x.aif")}).status, 0);
}

// kavu-convert as a user who is not root: as it stands when not run by root, else as
// nobody (with the group nogroup besides its own) through setpriv. "" when neither works.
std::vector<std::string> asPlainUser(uid_t* uid, gid_t* otherGroup) {
    if (geteuid() != 0) {
        *uid = geteuid();
        std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
        getgroups(static_cast<int>(groups.size()), groups.data());
        *otherGroup = getegid();
        for (gid_t g : groups)
            if (g != getegid()) *otherGroup = g;
        return {KAVU_CONVERT};
    }
    if (!test::haveProgram("setpriv")) return {};
    *uid = 65534;
    *otherGroup = 65533;
    return {"setpriv", "--reuid=65534", "--regid=65534", "--groups=65533", KAVU_CONVERT};
}

// A target that the user may not write is refused, as cp refuses it (an export once
// replaced a file of mode 0444 with exit 0); one the user may write is replaced with its
// owner, group and mode kept.
TEST(OutputScenarios, AReadOnlyTargetIsRefusedAndAReplacedOneKeepsOwnerGroupAndMode) {
    test::TempDir dir;
    uid_t user = 0;
    gid_t otherGroup = 0;
    std::vector<std::string> program = asPlainUser(&user, &otherGroup);
    if (program.empty()) GTEST_SKIP() << "no way to run as a user other than root";
    fs::permissions(dir.path(), fs::perms::all);  // the plain user works in it
    const std::string out = dir.file("out.wav");
    struct Case {
        mode_t mode;
        int status;
        std::string err;
    } const cases[] = {
        {0444, 1, "kavu-convert: '" + out + "': Couldn't create output file (Permission denied)\n"},
        {0640, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::writeFile(out, kKeep);
        ASSERT_EQ(chown(out.c_str(), user, otherGroup), 0);
        ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        std::vector<std::string> argv = program;
        argv.insert(argv.end(), {kExample, out});
        std::string stdoutText, stderrText;
        EXPECT_EQ(test::runProgram(argv, &stdoutText, &stderrText), c.status);
        EXPECT_EQ(stderrText, c.err);
        struct stat st {};
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, otherGroup);
        const std::vector<uint8_t> bytes = test::readFile(out);
        if (c.status != 0)
            EXPECT_EQ(bytes, kKeep);
        else
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4)), "RIFF");
    }
    EXPECT_EQ(folderContents(dir.path()).size(), 1u);  // no temporary file left
    // Root may give the owner too: a file it replaces stays the user's.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(out.c_str(), user, otherGroup), 0);
        EXPECT_EQ(convert({kExample, out}).status, 0);
        struct stat st {};
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, otherGroup);
    }
}

}  // namespace
}  // namespace kavu
