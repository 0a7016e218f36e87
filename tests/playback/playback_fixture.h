// The player's tests: a view that plays each session to its end and records it, a
// scripted device installed for the test, and small PCM builders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export/wave_fixture.h"
#include "platform/wave_out_scripted.h"
#include "playback/player.h"
#include "support/test_support.h"

namespace kavu::test {

// Plays every session to its end, then answers as ">> Next >>" (result 1); a test
// may script another answer.
class RecordingView final : public PlayerView {
public:
    struct Shown {
        std::string caption, waveName, sizeText;
        size_t messagesBefore;  // host messages already shown when the dialog opened
    };
    explicit RecordingView(const RecordingHost& host) : host_(host) { previous_ = setPlayerView(this); }
    ~RecordingView() override { setPlayerView(previous_); }

    std::vector<Shown> shown;
    std::function<int(PlayerSession&)> script;

    int run(PlayerSession& session) override {
        shown.push_back({session.caption(), session.waveName(), session.sizeText(), host_.messages.size()});
        if (script) return script(session);
        session.start();
        waitUntilPlayed(session);
        session.stop();
        return 1;
    }
    static void waitUntilPlayed(PlayerSession& session) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (session.playing() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Shown& s : shown) result.push_back(s.waveName);
        return result;
    }

private:
    const RecordingHost& host_;
    PlayerView* previous_;
};

// Installs a backend for the life of the object.
class BackendScope {
public:
    explicit BackendScope(WaveOutBackend& backend) : previous_(setWaveOutBackend(&backend)) {}
    ~BackendScope() { setWaveOutBackend(previous_); }

private:
    WaveOutBackend* previous_;
};

// A device of the scripted backend with the given capabilities.
inline ScriptedWaveOut::Device scriptedDevice(uint32_t formats, unsigned channels,
                                              std::vector<uint32_t> rates = {}) {
    ScriptedWaveOut::Device d;
    d.name = "scripted";
    d.formats = formats;
    d.channels = channels;
    d.rates = std::move(rates);
    return d;
}

// A test over a scripted backend, installed for the test's life.
class ScriptedPlayerTest : public ::testing::Test {
protected:
    ScriptedPlayerTest() : scope_(backend) {}

    // A wavesample of the given PCM form whose samples come from decoder.
    Wavesample& decodedBy(const Decoder* decoder, const char* name, int bytesPerSample, bool isSigned,
                          uint32_t length, uint32_t rate) {
        Wavesample& w = store.createWavesample(1, decoder, name, int(std::string(name).size()));
        w.bits = uint8_t(8 * bytesPerSample);
        w.bytesPerSample = uint8_t(bytesPerSample);
        w.channels = 1;
        w.isSigned = isSigned;
        w.length = length;
        w.rate = rate;
        return w;
    }

    ScriptedWaveOut backend;
    RecordingHost host;
    TempDir dir;
    WaveStore store;

private:
    BackendScope scope_;
};

constexpr uint32_t kAllFormats = 0xFFF;
constexpr uint32_t kMono8Only = kFormat11kMono8 | kFormat22kMono8 | kFormat44kMono8;

// What an 8-bit unsigned mono device gets from signed 16-bit stereo frames: the two
// channels averaged (truncated toward zero), the most significant byte, unsigned.
inline std::vector<uint8_t> mixedHighBytes(const std::vector<int>& stereo) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        int mixed = (stereo[i] + stereo[i + 1]) / 2;
        out.push_back(uint8_t(((mixed >> 8) & 0xFF) ^ 0x80));
    }
    return out;
}

}  // namespace kavu::test
