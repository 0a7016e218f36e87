// What every fuzz target shares: a scratch file per process, a host that answers
// nothing, a sink that discards, and limits that turn slow or huge cases into findings.
#pragma once

#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/host.h"
#include "core/wavestore.h"

namespace kavu::fuzz {

class QuietHost final : public Host {
public:
    void showMessage(const std::string&, const std::string&) override {}
    bool askOkCancel(const std::string&, const std::string&) override { return false; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore&, uint32_t) override { return false; }
};

// Scratch files live in memory when the machine has /dev/shm: a file is written and
// read for every input.
inline std::string scratchPath(const std::string& name) {
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return dir + "/kavu-fuzz-" + std::to_string(getpid()) + "-" + name;
}

inline bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Counts what a decoder delivers; a decode of a 1 MiB input that delivers more than
// this is a finding (the sample length was not cut to what the file holds).
constexpr uint64_t kMaxDecodedBytes = 256ull << 20;

// Checks that every byte a real sink would read (frames x channels x sample size) is
// addressable, so that a decoder handing over a buffer shorter than that is caught.
class DiscardSink final : public SampleSink {
public:
    explicit DiscardSink(SampleFormat format = SampleFormat::Pcm16) : SampleSink(format) {}

    void take(const Wavesample& w, uint8_t* frames, uint32_t count) override {
        uint64_t piece = uint64_t(count) * w.channels * sinkSampleBytes(format(), w);
        bytes += piece;
        if (bytes > kMaxDecodedBytes) __builtin_trap();
        if (piece && __asan_region_is_poisoned(frames, piece)) __builtin_trap();
    }

    uint64_t bytes = 0;
};

}  // namespace kavu::fuzz
