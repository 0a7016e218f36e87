// kavu-convert --batch and --all over many inputs, run as a program: exit codes, the
// lines it prints, the JSON lines, and what Ctrl-C leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_convert.h"
#include "import/tracker_fixtures.h"
#include "support/test_support.h"

// Each test fills a TempDir with inputs, starts kavu-convert as a separate process and judges it
// by its exit status, its two output streams and the files it leaves. convert() waits for the end
// and returns an Outcome, while startConvert() returns just a pid, so the Ctrl-C tests can send
// signals and then have to reap the process with waitpid(). The expected statuses are 0 for
// success, 1 when a file or the request fails, 2 for wrong usage and 130 after an orderly
// interrupt. The Ctrl-C tests need inputs that take long to convert and a temporary file as proof
// that work has begun.
extern char** environ;

namespace kavu {
namespace {

namespace fs = std::filesystem;

using test::convert;
using test::Outcome;
using test::startConvert;

// A newline at the end of the text adds no empty entry, so the size is the number of lines
// printed. Empty lines in between do count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// Every file below dir by its relative path; hidden temporary files included.
std::set<std::string> filesBelow(const std::string& dir) {
    std::set<std::string> files;
    // awaitTemporary() polls the output folder before the program may have made it, and the
    // iterator would throw on a missing folder.
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).string());
    return files;
}

// in/a.wav, in/b.aif (a wave file by its content), in/sub/c.wav, in/sub/broken.wav,
// in/notes.txt.zz (no reader knows it).
void makeArchive(const test::TempDir& dir) {
    // The tests count on this mix: three files convert, one fails and one is skipped. broken.wav
    // ends after its WAVE tag, so it is recognised but holds no sound, while notes.zz is 64 equal
    // bytes that match no reader.
    fs::create_directories(dir.file("in/sub"));
    test::writeFile(dir.file("in/a.wav"), test::pcmWave(22050, 300, 2, 1));
    test::writeFile(dir.file("in/b.wav"), test::pcmWave(8000, 200, 1, 2));
    test::writeFile(dir.file("in/sub/c.wav"), test::pcmWave(44100, 100, 1, 3));
    test::writeFile(dir.file("in/sub/broken.wav"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    test::writeFile(dir.file("in/notes.zz"), std::vector<uint8_t>(64, 0x8F));
}

TEST(BatchCommand, AFailingFileIsReportedAndTheOthersConvertAsOneByOne) {
    test::TempDir dir;
    makeArchive(dir);
    Outcome r = convert({"--batch", dir.file("out"), "--format", "aif", "-r", "-j", "3", dir.file("in")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(filesBelow(dir.file("out")), (std::set<std::string>{"a.aif", "b.aif", "sub/c.aif"}));
    // One line per file: converted ones on stdout, the failure on stderr, then the summary.
    std::vector<std::string> out = lines(r.out);
    // With three threads the order of the lines is not fixed, so they are compared as a set. The
    // skipped file is reported on stdout, not among the errors.
    EXPECT_EQ(std::set<std::string>(out.begin(), out.end()),
              (std::set<std::string>{dir.file("in/a.wav") + " -> " + dir.file("out/a.aif"),
                                     dir.file("in/b.wav") + " -> " + dir.file("out/b.aif"),
                                     dir.file("in/sub/c.wav") + " -> " + dir.file("out/sub/c.aif"),
                                     "skipped: '" + dir.file("in/notes.zz") +
                                         "': no reader recognises it; describe its layout with --raw SPEC "
                                         "to read it as raw data"}));
    std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0].rfind("kavu-convert: '" + dir.file("in/sub/broken.wav") + "': ", 0), 0u) << err[0];
    // Only the counts are compared; what follows the semicolon is left open.
    EXPECT_EQ(err[1].rfind("kavu-convert: 3 converted, 1 failed, 1 skipped; ", 0), 0u) << err[1];
    // Each output is what the single conversion writes.
    for (const char* name : {"a", "b", "sub/c"}) {
        const std::string in = dir.file(std::string("in/") + name + ".wav");
        // Only the last part of the name is used, so sub/c gives alone-c.aif and needs no
        // subfolder.
        const std::string alone =
            dir.file(std::string("alone-") + fs::path(name).filename().string() + ".aif");
        ASSERT_EQ(convert({in, alone}).status, 0);
        EXPECT_EQ(test::readFile(dir.file(std::string("out/") + name + ".aif")), test::readFile(alone))
            << name;
    }
}

TEST(BatchCommand, ExitCodesAndUsageErrors) {
    test::TempDir dir;
    makeArchive(dir);
    const std::string good = dir.file("in/a.wav");
    // Each case has an output folder of its own, so no name is numbered because of an earlier
    // case. The cases take -j both attached, as in -j2, and as a separate argument, and 0 lies
    // just below the allowed range. For the successful case the first line of stderr is the
    // summary itself.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errorStart;  // of stderr's first line
    } cases[] = {
        {{"--batch", dir.file("o1"), "-j2", good, dir.file("in/b.wav")},
         0,
         "kavu-convert: 2 converted, 0 failed"},
        {{"--batch", dir.file("o0"), "-jx", good}, 2, "kavu-convert: -j needs a number of threads"},
        {{"--batch", dir.file("o2"), good, dir.file("in/nothing.wav")},
         1,
         "kavu-convert: '" + dir.file("in/nothing.wav") +
             "': Couldn't open file (No such file or directory)"},
        {{"--batch", dir.file("o3"), dir.file("in")},
         1,
         "kavu-convert: '" + dir.file("in") + "': is a folder; give -r to convert the files in it"},
        {{"--all", dir.file("o4"), "-r", dir.file("in/sub"), good},
         1,
         "kavu-convert: '" + dir.file("in/sub/broken.wav") + "': "},
        {{"--batch", dir.file("o5"), "--format", "xyz", good},
         1,
         "kavu-convert: '.xyz' is not a format KAVU writes"},
        {{"--batch", dir.file("o6"), "-j", "0", good},
         2,
         "kavu-convert: -j needs a number of threads from 1 to 256"},
        {{"--batch", dir.file("o7"), "--item", "0x80000001", good},
         2,
         "kavu-convert: --item goes with FILE OUT"},
        {{"--batch", dir.file("o8"), "--all", dir.file("o9"), good},
         2,
         "kavu-convert: --all and --batch exclude each other"},
        {{"--batch", dir.file("o10")}, 2, "kavu-convert: expected one FILE or more"},
        {{"-r", good, dir.file("x.wav")}, 2, "kavu-convert: -r and -j go with --all or --batch"},
        {{"--batch", dir.file("o11"), "--format", "../wav", good},
         2,
         "kavu-convert: --format takes a plain extension"},
    };
    for (const Case& c : cases) {
        Outcome r = convert(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
    }
    EXPECT_EQ(filesBelow(dir.file("o1")), (std::set<std::string>{"a.wav", "b.wav"}));
    // With --all each input gets a folder under its full file name. The broken input leaves
    // neither a file nor a partial one.
    EXPECT_EQ(filesBelow(dir.file("o4")),
              (std::set<std::string>{"a.wav/0  unnamed wave.wav", "c.wav/0  unnamed wave.wav"}));
    // Usage errors are found before anything is created, so not even the output folder exists.
    EXPECT_FALSE(fs::exists(dir.file("o6")));
}

// The text of a JSON field of a line, or "" (enough for the flat lines kavu-convert prints).
std::string jsonField(const std::string& line, const std::string& name) {
    // From {"status":"failed","bytes":12} the name bytes gives 12, cut at the closing brace, and
    // status gives "failed" with its quotes, which is why callers compare with quoted text. A
    // string ends at the next quote, so escaped quotes are not understood. An array would be cut
    // at its first comma, so the outputs are checked with find() instead.
    const std::string key = "\"" + name + "\":";
    size_t at = line.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

TEST(BatchCommand, JsonGivesOneObjectPerFileAndASummary) {
    test::TempDir dir;
    makeArchive(dir);
    Outcome r = convert({"--batch", dir.file("out"), "--json", "-r", dir.file("in")});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> out = lines(r.out);
    // Five files and the summary, which comes last; the loop below stops one short of it.
    ASSERT_EQ(out.size(), 6u) << r.out;
    // A multiset keeps the repeats, so three conversions must show up as three entries.
    std::multiset<std::string> statuses;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const std::string& line = out[i];
        statuses.insert(jsonField(line, "status"));
        if (jsonField(line, "input") == "\"" + dir.file("in/a.wav") + "\"") {
            EXPECT_NE(line.find("\"outputs\":[\"" + dir.file("out/a.wav") + "\"]"), std::string::npos)
                << line;
            EXPECT_EQ(jsonField(line, "bytes"), std::to_string(fs::file_size(dir.file("out/a.wav"))));
        }
        if (jsonField(line, "status") == "\"failed\"") {
            EXPECT_EQ(jsonField(line, "input"), "\"" + dir.file("in/sub/broken.wav") + "\"");
        }
    }
    EXPECT_EQ(statuses, (std::multiset<std::string>{"\"converted\"", "\"converted\"", "\"converted\"",
                                                    "\"failed\"", "\"skipped\""}));
    EXPECT_EQ(out.back().rfind("{\"summary\":{\"converted\":3,\"failed\":1,\"skipped\":1,", 0), 0u)
        << out.back();
    EXPECT_NE(out.back().find("\"interrupted\":false}}"), std::string::npos);
    // stderr holds the summary alone: the failure is in its JSON line.
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

// A JSON string field's value (or an array field's first), its escapes undone (\\, \" and
// \uXXXX below 0x80), or "" when absent; then the \xHH escapes of a "_bytes" field made
// bytes again.
std::string jsonStringField(const std::string& line, const std::string& name) {
    std::string key = "\"" + name + "\":\"";
    size_t at = line.find(key);
    if (at == std::string::npos) at = line.find(key = "\"" + name + "\":[\"");
    if (at == std::string::npos) return "";
    std::string out;
    for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            out += line[at];
        } else if (line[++at] == 'u') {
            out += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
        } else {
            out += line[at];
        }
    }
    return out;
}

std::string unescapeBytes(const std::string& escaped) {
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 2, "\\x") == 0) {
            out += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += escaped[i];
        }
    }
    return out;
}

// Names that are UTF-8 stand in "input" and "outputs" as they are on disk; names that are
// not get their bytes in "input_bytes" and "outputs_bytes", which name the files on disk.
TEST(BatchCommand, JsonKeepsTheBytesOfFileNames) {
    test::TempDir dir;
    fs::create_directories(dir.file("in"));
    const std::string utf8 = dir.file("in/caf\xC3\xA9.wav"), latin1 = dir.file("in/caf\xE9\xFF.wav");
    test::writeFile(utf8, test::pcmWave(22050, 100));
    test::writeFile(latin1, test::pcmWave(22050, 100));
    Outcome r = convert({"--batch", dir.file("out"), "--json", "-r", dir.file("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    std::set<std::string> inputs;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const std::string& line = out[i];
        SCOPED_TRACE(line);
        EXPECT_EQ(jsonField(line, "status"), "\"converted\"");
        if (line.find("\"input_bytes\":") == std::string::npos) {
            inputs.insert(jsonStringField(line, "input"));
            EXPECT_EQ(line.find("\"outputs_bytes\":"), std::string::npos);
            EXPECT_EQ(jsonStringField(line, "outputs"), dir.file("out/caf\xC3\xA9.wav"));
            EXPECT_TRUE(fs::exists(dir.file("out/caf\xC3\xA9.wav")));
        } else {
            inputs.insert(unescapeBytes(jsonStringField(line, "input_bytes")));
            const std::string output = unescapeBytes(jsonStringField(line, "outputs_bytes"));
            EXPECT_TRUE(fs::exists(output)) << output;
            EXPECT_EQ(jsonStringField(line, "input"), dir.file("in/caf\xEF\xBF\xBD\xEF\xBF\xBD.wav"));
        }
    }
    EXPECT_EQ(inputs, (std::set<std::string>{utf8, latin1}));
}

// in/w0.wav ... of frames each, every one of another ramp.
std::vector<std::string> waveFiles(const test::TempDir& dir, int count, uint32_t frames) {
    fs::create_directories(dir.file("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(dir.file("in/w" + std::to_string(i) + ".wav"));
        test::writeFile(inputs.back(), test::pcmWave(8000, frames, 1, uint8_t(i)));
    }
    return inputs;
}

// What runs kavu-convert with at most one process for its user, so that no thread can
// start: the limit binds no one who holds the privileges root has, so root runs it as
// the unprivileged user nobody. Empty where that cannot be done.
std::vector<std::string> underOneProcessLimit(const test::TempDir& dir) {
    std::vector<std::string> limited = {"prlimit", "--nproc=1"};
    if (geteuid() == 0) {
        limited.insert(limited.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        fs::permissions(dir.path(), fs::perms::all);
    }
    std::vector<std::string> probe = limited;
    probe.insert(probe.end(), {KAVU_CONVERT, "--version"});
    if (!test::haveProgram(limited[0]) || test::runProgram(probe) != 0) return {};
    return limited;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer);
#else
    return false;
#endif
}

TEST(BatchCommand, WorkersTheSystemWillNotStartLeaveTheirFilesToTheOthers) {
    test::TempDir dir;
    const std::vector<std::string> inputs = waveFiles(dir, 24, 300);
    struct Case {
        const char* limit;
        std::vector<std::string> command;  // empty: the limit cannot be set here
    } cases[] = {
        {"one process", underOneProcessLimit(dir)},
        // Room for the program and a few of the 64 thread stacks it asks for.
        {"40 MiB of address space",
         underSanitizers() || !test::haveProgram("prlimit")
             ? std::vector<std::string>{}
             : std::vector<std::string>{"prlimit", "--as=41943040", "--stack=8388608"}},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (c.command.empty()) continue;
        ++ran;
        const std::string out = dir.file(std::string("out-") + c.limit);
        std::vector<std::string> args = c.command;
        args.insert(args.end(), {KAVU_CONVERT, "--batch", out, "-j", "64"});
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::string err;
        EXPECT_EQ(test::runProgram(args, nullptr, &err), 0) << c.limit << ": " << err;
        EXPECT_EQ(err.rfind("kavu-convert: 24 converted, 0 failed, 0 skipped; ", 0), 0u)
            << c.limit << ": " << err;
        std::set<std::string> expected;
        for (int i = 0; i < 24; ++i) expected.insert("w" + std::to_string(i) + ".wav");
        EXPECT_EQ(filesBelow(out), expected) << c.limit;
    }
    if (ran == 0) GTEST_SKIP() << "neither limit can be set here";
}

// A wave file of 16-bit stereo whose data is a hole: long to convert, free on disk.
std::string sparseWave(const test::TempDir& dir, const std::string& name, uint32_t dataBytes) {
    // The header takes 44 bytes, and the RIFF size leaves out its own first 8, hence 36 +
    // dataBytes. One frame is 2 channels of 2 bytes, so dataBytes should be a multiple of 4, and
    // the sum with 36 must fit into 32 bits. resize_file() then extends the file with zeros, which
    // take no space where the file system supports holes.
    test::Bytes head;
    head.tag("RIFF").u32le(36 + dataBytes).tag("WAVE");
    head.tag("fmt ").u32le(16).u16le(1).u16le(2).u32le(44100).u32le(44100 * 4).u16le(4).u16le(16);
    head.tag("data").u32le(dataBytes);
    const std::string path = dir.file(name);
    test::writeFile(path, head.data);
    fs::resize_file(path, head.size() + dataBytes);
    return path;
}

// Waits until a temporary output file stands in dir (the first conversion is writing).
bool awaitTemporary(const std::string& dir) {
    // Ten thousand rounds with a pause of 1 ms give the program at least ten seconds; after that
    // the caller's assertion fails instead of hanging.
    for (int i = 0; i < 10000; ++i) {
        for (const std::string& f : filesBelow(dir))
            if (f.find(".kavu-") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// How many entries a folder being written holds now.
size_t entriesIn(const std::string& dir) {
    std::error_code ec;
    size_t count = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

std::string textOf(const std::string& path) {
    std::string text;
    for (uint8_t c : test::readFile(path)) text += char(c);
    return text;
}

// The temporary files below dir.
std::set<std::string> temporariesBelow(const std::string& dir) {
    std::set<std::string> left;
    for (const std::string& f : filesBelow(dir))
        if (f.find(".kavu-") != std::string::npos) left.insert(f);
    return left;
}

TEST(BatchCommand, CtrlCSigtermAndSighupLetTheRunningFileFinishStartNoOtherAndPrintTheSummary) {
    test::TempDir dir;
    const uint32_t bytes = 160u << 20;
    std::vector<std::string> inputs;
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        inputs.push_back(sparseWave(dir, name, bytes));
    ASSERT_EQ(convert({sparseWave(dir, "tiny.wav", 4), dir.file("tiny.aif")}).status, 0);
    struct Case {
        int signal;
        const char* said;
    } cases[] = {
        {SIGINT, "stopping once the running conversions finish (Ctrl-C again to stop now)"},
        {SIGTERM, "stopping once the running conversions finish (a second signal stops now)"},
        {SIGHUP, "stopping once the running conversions finish (a second signal stops now)"},
    };
    for (const Case& c : cases) {
        const std::string out = dir.file("out" + std::to_string(c.signal));
        std::vector<std::string> args = {"--batch", out, "--format", "aif", "-j", "1"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        pid_t pid = startConvert(args, dir.file("err.txt"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(awaitTemporary(out));
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << c.signal << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        // The first file whole, nothing else, no temporary file.
        EXPECT_EQ(filesBelow(out), (std::set<std::string>{"one.aif"})) << c.signal;
        // Whole: the size of the same conversion of a one-frame file, plus the other frames.
        EXPECT_EQ(fs::file_size(out + "/one.aif"), fs::file_size(dir.file("tiny.aif")) + bytes - 4);
        const std::string err = textOf(dir.file("err.txt"));
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find("1 converted, 0 failed, 0 skipped"), std::string::npos) << err;
        EXPECT_NE(err.find("(interrupted: the other files were not started)"), std::string::npos) << err;
    }
}

TEST(BatchCommand, ASecondSignalStopsAtOnceAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"one.wav", "two.wav"}) inputs.push_back(sparseWave(dir, name, 600u << 20));
    for (auto [first, second] : {std::pair{SIGINT, SIGINT}, {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}}) {
        const std::string out = dir.file("out" + std::to_string(first));
        std::vector<std::string> args = {"--batch", out, "--format", "aif", "-j", "2"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        pid_t pid = startConvert(args, dir.file("err.txt"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(awaitTemporary(out));
        kill(pid, first);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, second);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Unless both files were done in those 20 ms, the second signal ended the program.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), second);
            EXPECT_EQ(temporariesBelow(out), std::set<std::string>{});
        } else {
            EXPECT_EQ(filesBelow(out), (std::set<std::string>{"one.aif", "two.aif"}));
        }
    }
}

// Many small files on many threads, stopped at once by two signals in a row: the
// handler meets workers that are creating, renaming and giving back temporary files.
TEST(BatchCommand, StoppedAtOnceAmongManyShortConversionsNoTemporaryFileIsLeft) {
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 400; ++i) inputs.push_back(sparseWave(dir, "w" + std::to_string(i) + ".wav", 400000));
    for (int run = 0; run < 8; ++run) {
        const std::string out = dir.file("out" + std::to_string(run));
        std::vector<std::string> args = {"--batch", out, "--format", "aif", "-j", "16"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        pid_t pid = startConvert(args, dir.file("err.txt"));
        ASSERT_GT(pid, 0);
        // Signalled once some dozens of files are done, with as many being written.
        for (int i = 0; i < 10000 && entriesIn(out) < 32; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, SIGTERM);
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << run << ": the batch was over before the signals";
        EXPECT_EQ(temporariesBelow(out), std::set<std::string>{}) << run;
        // No conversion saw its temporary file vanish.
        const std::string err = textOf(dir.file("err.txt"));
        EXPECT_EQ(err.find("File Write Error"), std::string::npos) << err;
        fs::remove_all(out);
    }
}

// Waits until a temporary file other than those given stands in dir; its name.
std::string awaitAnotherTemporary(const std::string& dir, const std::set<std::string>& known) {
    for (int i = 0; i < 10000; ++i) {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find(".kavu-") != std::string::npos && !known.count(name)) return name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "";
}

TEST(BatchCommand, ATemporaryFileOfAKilledRunIsRemovedByTheNextRunIntoItsFolder) {
    test::TempDir dir;
    const std::string out = dir.file("out");
    const std::vector<std::string> big = {sparseWave(dir, "big.wav", 600u << 20),
                                          sparseWave(dir, "other.wav", 600u << 20)};
    // One writer held still (it goes on later), one killed as it writes.
    pid_t held = startConvert({"--batch", out, "--format", "aif", big[0]});
    ASSERT_GT(held, 0);
    const std::string heldTemporary = awaitAnotherTemporary(out, {});
    ASSERT_FALSE(heldTemporary.empty());
    kill(held, SIGSTOP);
    pid_t killed = startConvert({"--batch", out, "--format", "aif", big[1]});
    ASSERT_GT(killed, 0);
    const std::string left = awaitAnotherTemporary(out, {heldTemporary});
    ASSERT_FALSE(left.empty());
    kill(killed, SIGKILL);
    ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
    EXPECT_EQ(temporariesBelow(out), (std::set<std::string>{heldTemporary, left}));

    // The next run into the folder, of --batch or --all, or of one file.
    std::vector<std::string> next[] = {{"--batch", out, dir.file("tiny.wav")},
                                       {"--all", out, "-r", dir.file("tiny.wav")},
                                       {dir.file("tiny.wav"), out + "/one.wav"}};
    test::writeFile(dir.file("tiny.wav"), test::pcmWave(8000, 100, 1, 1));
    for (const std::vector<std::string>& args : next) {
        test::writeFile(out + "/" + left, {1, 2, 3});  // as it was left
        Outcome r = convert(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(temporariesBelow(out), (std::set<std::string>{heldTemporary})) << args[0];
    }
    std::set<std::string> files = filesBelow(out);
    EXPECT_EQ(files.size(), 4u);  // the --all output in a folder "tiny.wav (2)"
    for (const std::string& name : {heldTemporary, std::string("tiny.wav"), std::string("one.wav")})
        EXPECT_TRUE(files.count(name)) << name;
    // --all of the same input again: a folder beside the one it writes is an earlier one's.
    test::writeFile(out + "/tiny.wav (2)/" + left, {1, 2, 3});
    EXPECT_EQ(convert({"--all", out, "-r", dir.file("tiny.wav")}).status, 0);
    EXPECT_FALSE(fs::exists(out + "/tiny.wav (2)/" + left));

    kill(held, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(held, &status, 0), held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(temporariesBelow(out), std::set<std::string>{});
    EXPECT_TRUE(fs::exists(out + "/big.aif"));
}

TEST(BatchCommand, TwoRunsIntoOneFolderAtOnceEachTakeTheNextFreeName) {
    test::TempDir dir;
    const std::vector<std::string> inputs = waveFiles(dir, 48, 16000);
    // 31 wavesamples all named alike: every name the two runs make is contended.
    std::vector<test::trackers::ModRecord> records(31, {"same", 8000});
    test::Bytes mod = test::trackers::modHeader(records, 1, {0}, "M.K.");
    mod.zeros(1024);
    for (int i = 0; i < 31; ++i) mod.zeros(16000);
    test::writeFile(dir.file("same.mod"), mod.data);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after the mode and its folder
        std::string mode;
        size_t entries;  // what one run makes in the folder
    } cases[] = {
        {"--all of many files", inputs, "--all", inputs.size()},
        {"--batch", inputs, "--batch", inputs.size()},
        {"--all of one file", {dir.file("same.mod")}, "--all", 31},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            const std::string out =
                dir.file("out-" + c.mode + std::to_string(c.entries) + std::to_string(round));
            std::vector<std::string> args = {c.mode, out, "-j", "4"};
            if (c.entries == 31) args = {c.mode, out};  // one file's wavesamples, not a batch
            args.insert(args.end(), c.args.begin(), c.args.end());
            pid_t first = startConvert(args, dir.file("err1.txt"));
            pid_t second = startConvert(args, dir.file("err2.txt"));
            ASSERT_GT(first, 0);
            ASSERT_GT(second, 0);
            for (pid_t pid : {first, second}) {
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                const std::string err = textOf(dir.file(pid == first ? "err1.txt" : "err2.txt"));
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << err;
                EXPECT_EQ(err.find("File exists"), std::string::npos) << c.what << ": " << err;
            }
            EXPECT_EQ(entriesIn(out), 2 * c.entries) << c.what;
            EXPECT_EQ(temporariesBelow(out), std::set<std::string>{}) << c.what;
        }
    }
}

}  // namespace
}  // namespace kavu
