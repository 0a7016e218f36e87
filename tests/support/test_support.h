// Shared helpers of the tests: a recording host, temporary files, a collecting sink.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/wavestore.h"

namespace kavu::test {

// Captures every message and answers questions from a script.
class RecordingHost : public Host {
public:
    // Installed as the front end's host for the test's lifetime.
    RecordingHost();
    // Installed as the host of one store's conversions only (for tests that run
    // conversions on several threads); declare it after the store.
    explicit RecordingHost(WaveStore& store);
    ~RecordingHost() override;

    struct Message {
        std::string text;
        std::string title;
    };
    std::vector<Message> messages;
    std::vector<Message> questions;
    bool answerOk = true;
    bool answerYes = true;
    // Called for the raw-data page; returns whether the page was confirmed.
    bool (*rawPage)(WaveStore&, uint32_t) = nullptr;
    int rawPageCalls = 0;

    void showMessage(const std::string& text, const std::string& title) override;
    bool askOkCancel(const std::string& text, const std::string& title) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override;

private:
    Host* previous_ = nullptr;
    WaveStore* store_ = nullptr;
};

// A fresh directory under the temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Decodes a wavesample and returns all PCM the sink received, and the piece count.
struct Decoded {
    int result = 0;
    std::vector<uint8_t> pcm;
    uint32_t frames = 0;
    int pieces = 0;
};
Decoded decodeAll(WaveStore& store, Wavesample& wave, SampleFormat format = SampleFormat::Pcm16);
// The wavesample decoded at its width and made 16-bit as the peers make it, without
// dither: wider integers keep their top 16 bits, floats round to the nearest (clipped,
// NaN silent). 8- and 16-bit data come as decodeAll gives them.
Decoded decodeUndithered16(WaveStore& store, Wavesample& wave);

// Runs a program from an argument vector; returns its exit status (-1 when it
// could not start). stdoutText/stderrText receive its output when given; its
// standard input is stdinText when given, else empty.
int runProgram(const std::vector<std::string>& argv, std::string* stdoutText = nullptr,
               std::string* stderrText = nullptr, const std::string* stdinText = nullptr);
// True when a program of that name is on PATH.
bool haveProgram(const std::string& name);

// The wavesample an instrument's zones play on a key as the key map will show it (the
// view's pick), without its kind bit; kNoItem when no zone covers the key. For what a
// reader made before the completion pass computes the key map.
inline uint32_t zoneWaveOnKey(const Instrument& inst, int key) {
    const int z = viewZoneForKey(inst.zones, key);
    return z < 0 ? kNoItem : inst.zones[static_cast<size_t>(z)].wave & ~kWaveKind;
}

// A zone's ranges and wavesample (kind bit set), for comparing the zones a reader made.
struct ZoneRange {
    int lowKey, highKey, lowVel, highVel;
    uint32_t wave;
    bool operator==(const ZoneRange&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ZoneRange& r) {
    return o << "{keys " << r.lowKey << "-" << r.highKey << ", vel " << r.lowVel << "-" << r.highVel
             << ", wave 0x" << std::hex << r.wave << std::dec << "}";
}
inline std::vector<ZoneRange> zoneRanges(const Instrument& inst) {
    std::vector<ZoneRange> ranges;
    for (const Zone& z : inst.zones) ranges.push_back({z.lowKey, z.highKey, z.lowVel, z.highVel, z.wave});
    return ranges;
}

// Little helpers to build files byte by byte.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& tag(const char* four);
    Bytes& u8(uint32_t v);
    Bytes& u16le(uint32_t v);
    Bytes& u32le(uint32_t v);
    Bytes& u16be(uint32_t v);
    Bytes& u32be(uint32_t v);
    Bytes& text(const std::string& s, size_t width);  // zero-padded
    Bytes& raw(const std::vector<uint8_t>& b);
    Bytes& zeros(size_t n);
    size_t size() const { return data.size(); }
};

// A 16-bit PCM wave file of frames frames at rate, channels interleaved, whose
// samples follow a ramp that seed shifts (so that files of one shape differ).
std::vector<uint8_t> pcmWave(uint32_t rate, uint32_t frames, uint16_t channels = 1, uint8_t seed = 0);

}  // namespace kavu::test
