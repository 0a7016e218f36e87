// A wave output backend whose devices, capabilities and refusals follow a script, and
// which records what was opened and played: for tests of everything above the layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wave_out.h"

namespace kavu {

class ScriptedWaveOut final : public WaveOutBackend {
public:
    struct Device {
        std::string name;
        uint32_t formats = 0;  // WaveOutFormatBits reported as capabilities
        unsigned channels = 2;
        // Rates the device opens at; empty: every rate.
        std::vector<uint32_t> rates;
        bool capsFail = false;
        bool prepareFails = false;
        // Opens that succeed before every further open is refused (-1: no limit).
        int opensLeft = -1;
    };

    // One write() of a stream, and what was in its buffer then.
    struct Played {
        unsigned device;
        WaveFormat format;
        std::vector<uint8_t> bytes;
    };

    // Codes this backend reports.
    static constexpr int kNoDevice = 1;
    static constexpr int kRefused = 2;
    static constexpr int kUnprepared = 3;

    // One open of a real-time stream.
    struct RealtimeOpen {
        unsigned device;
        RealtimeFormat format;
    };

    std::vector<Device> devices;
    std::vector<RealtimeOpen> realtimeOpens;  // every one that succeeded
    // The source of the real-time stream open now (nullptr for none): a test renders
    // from it as the device's thread would, with pull.
    WaveOutSource* realtimeSource = nullptr;
    std::vector<int16_t> pull(size_t frames);
    std::vector<WaveFormat> openAttempts;  // every open, refused or not
    std::vector<Played> played;
    int resets = 0;
    int closes = 0;
    // Called at each write, for a test to look at the state of the caller then.
    std::function<void(const Played&)> onWrite;
    // When set, the opens that the script lets through play on this backend's first
    // device (its own capabilities are not asked): scripted refusals over a real device.
    WaveOutBackend* playsThrough = nullptr;

    std::vector<std::string> deviceNames() override;
    int capabilities(unsigned device, WaveOutCaps* caps) override;
    int open(unsigned device, const WaveFormat& format, std::unique_ptr<WaveOutStream>* stream) override;
    int openRealtime(unsigned device, const RealtimeFormat& format, WaveOutSource& source,
                     std::unique_ptr<WaveOutRealtime>* stream) override;
    std::string errorText(int code) override;
};

}  // namespace kavu
