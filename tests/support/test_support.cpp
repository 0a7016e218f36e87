/*
 * Support code for tests: it scripts a program's host, makes temporary files, captures decoded
 * sound, runs programs and builds binary files in memory. Decoding passes through a private sink
 * that appends each piece to one Decoded result, and the undithered variant reworks that result in
 * place. RecordingHost and TempDir tie their setup and cleanup to object lifetime, so scope
 * decides when a host is detached or a directory removed. The Bytes writers return the object
 * itself, so a file layout reads as one chain, as in pcmWave.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program. Passing it on means a child sees environment
// changes the test has made.
extern char** environ;

namespace kavu::test {

RecordingHost::RecordingHost() { previous_ = setHost(this); }
RecordingHost::RecordingHost(WaveStore& store) : store_(&store) { store.conversion.setHost(this); }
// store_ tells which constructor ran: a store's conversions are left with no host, while the
// global slot gets back what it held before, so global hosts must be destroyed in reverse order of
// creation.
RecordingHost::~RecordingHost() {
    if (store_)
        store_->conversion.setHost(nullptr);
    else
        setHost(previous_);
}

void RecordingHost::showMessage(const std::string& text, const std::string& title) {
    messages.push_back({text, title});
}
// Both kinds of question go into one list, in the order asked; only the scripted answer differs.
bool RecordingHost::askOkCancel(const std::string& text, const std::string& title) {
    questions.push_back({text, title});
    return answerOk;
}
bool RecordingHost::askYesNo(const std::string& text, const std::string& title) {
    questions.push_back({text, title});
    return answerYes;
}
// The call is counted even when no callback is set, which answers as not confirmed.
bool RecordingHost::rawDataPage(WaveStore& store, uint32_t waveKey) {
    ++rawPageCalls;
    return rawPage ? rawPage(store, waveKey) : false;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavu-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
}
TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
class Collect final : public SampleSink {
public:
    Collect(Decoded& d, SampleFormat format) : SampleSink(format), d_(d) {}
    void take(const Wavesample& w, uint8_t* frames, uint32_t count) override {
        // count is in frames, not samples: 100 stereo frames of 2-byte samples append 400 bytes.
        size_t bytes = size_t(count) * w.channels * sinkSampleBytes(format(), w);
        d_.pcm.insert(d_.pcm.end(), frames, frames + bytes);
        d_.frames += count;
        ++d_.pieces;
    }

private:
    Decoded& d_;
};
}  // namespace

Decoded decodeAll(WaveStore&, Wavesample& wave, SampleFormat format) {
    Decoded d;
    Collect sink(d, format);
    d.result = decodeWave({wave, sink});
    return d;
}

Decoded decodeUndithered16(WaveStore& store, Wavesample& wave) {
    if (!wave.isFloat && wave.bits <= 16) return decodeAll(store, wave);
    Decoded d = decodeAll(store, wave, wave.isFloat ? SampleFormat::Float32 : SampleFormat::Pcm32);
    std::vector<uint8_t> wide;
    // Empties d.pcm for the 16-bit output; result, frames and pieces stay as the wide decode set
    // them.
    wide.swap(d.pcm);
    for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
        // Samples are little-endian, so bytes 2 and 3 are the top half: 0x12345678 gives 0x1234,
        // truncated rather than rounded.
        uint16_t v = static_cast<uint16_t>(wide[i + 2] | wide[i + 3] << 8);
        if (wave.isFloat) {
            float x;
            std::memcpy(&x, &wide[i], 4);
            // 0.5 becomes 16384, while 1.0 scales to 32768 and is clipped to 32767. NaN is caught
            // first because clamp would let it through to the integer cast.
            const double scaled = std::isnan(x) ? 0.0 : std::clamp(double(x) * 32768, -32768.0, 32767.0);
            v = static_cast<uint16_t>(static_cast<int16_t>(std::nearbyint(scaled)));
        }
        // Flipping the top bit moves signed values to unsigned ones centred on 0x8000, so silence
        // 0 becomes 0x8000.
        if (!wave.isSigned) v ^= 0x8000;
        d.pcm.push_back(static_cast<uint8_t>(v));
        d.pcm.push_back(static_cast<uint8_t>(v >> 8));
    }
    return d;
}

namespace {
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}
}  // namespace

// Output goes to files rather than pipes, so a child that fills both streams cannot block while
// the parent waits for it. argv must hold at least the program name.
int runProgram(const std::vector<std::string>& argv, std::string* stdoutText, std::string* stderrText,
               const std::string* stdinText) {
    char outName[] = "/tmp/kavu-out-XXXXXX";
    char errName[] = "/tmp/kavu-err-XXXXXX";
    char inName[] = "/tmp/kavu-in-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    int inFd = stdinText ? mkstemp(inName) : -1;
    if (inFd >= 0) {
        if (write(inFd, stdinText->data(), stdinText->size()) != ssize_t(stdinText->size())) std::abort();
        // The child shares this file offset, so without the rewind it would start reading at the
        // end.
        lseek(inFd, 0, SEEK_SET);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (inFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (rc == 0) {
        int ws = 0;
        waitpid(pid, &ws, 0);
        // An exit code is passed through; death by signal 9 gives 137, as shells report it.
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    // The child's writes moved the shared offsets to the end, so both must be rewound before
    // draining.
    lseek(outFd, 0, SEEK_SET);
    lseek(errFd, 0, SEEK_SET);
    std::string out = drain(outFd), err = drain(errFd);
    close(outFd);
    close(errFd);
    unlink(outName);
    unlink(errName);
    if (inFd >= 0) {
        close(inFd);
        unlink(inName);
    }
    if (stdoutText) *stdoutText = out;
    if (stderrText) *stderrText = err;
    return status;
}

bool haveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        // Empty PATH entries are skipped, not taken as the current directory.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

Bytes& Bytes::tag(const char* four) {
    data.insert(data.end(), four, four + 4);
    return *this;
}
// Keeps only the low 8 bits, which lets the wider writers pass shifted values unmasked.
Bytes& Bytes::u8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
}
Bytes& Bytes::u16le(uint32_t v) { return u8(v).u8(v >> 8); }
Bytes& Bytes::u32le(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
Bytes& Bytes::u16be(uint32_t v) { return u8(v >> 8).u8(v); }
Bytes& Bytes::u32be(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
// Text longer than width is cut, and text that fills it gets no terminating zero.
Bytes& Bytes::text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) data.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
}
Bytes& Bytes::raw(const std::vector<uint8_t>& b) {
    data.insert(data.end(), b.begin(), b.end());
    return *this;
}
Bytes& Bytes::zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
}

std::vector<uint8_t> pcmWave(uint32_t rate, uint32_t frames, uint16_t channels, uint8_t seed) {
    const uint32_t blockAlign = 2u * channels;
    const uint32_t bytes = frames * blockAlign;
    Bytes b;
    // 36 counts what follows the size field before the samples: 4 for WAVE, 24 for the fmt chunk,
    // 8 for the data header. Ten mono frames hold 20 bytes, so the field says 56 and the file has
    // 64.
    b.tag("RIFF").u32le(36 + bytes).tag("WAVE");
    b.tag("fmt ").u32le(16).u16le(1).u16le(channels).u32le(rate).u32le(rate * blockAlign);
    b.u16le(blockAlign).u16le(16);
    b.tag("data").u32le(bytes);
    // The ramp runs over bytes, not samples, and wraps at 256: with seed 0 the bytes are 0, 7, 14,
    // 21, so the first sample is 0x0700.
    for (uint32_t i = 0; i < bytes; ++i) b.u8(i * 7 + seed);
    return b.data;
}

}  // namespace kavu::test
