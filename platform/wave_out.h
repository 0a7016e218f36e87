// The wave output layer: the devices that play PCM, their capabilities, and one open
// stream that plays one buffer from its start. The production backend is ALSA; tests
// install a scripted backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavu {

// Results of the layer: 0 is success, anything else a code that the backend's
// errorText turns into the device's own message.
constexpr int kWaveOutOk = 0;

// PCM formats a device may report, one bit per rate, channel count and width.
enum WaveOutFormatBits : uint32_t {
    kFormat11kMono8 = 1u << 0,
    kFormat11kStereo8 = 1u << 1,
    kFormat11kMono16 = 1u << 2,
    kFormat11kStereo16 = 1u << 3,
    kFormat22kMono8 = 1u << 4,
    kFormat22kStereo8 = 1u << 5,
    kFormat22kMono16 = 1u << 6,
    kFormat22kStereo16 = 1u << 7,
    kFormat44kMono8 = 1u << 8,
    kFormat44kStereo8 = 1u << 9,
    kFormat44kMono16 = 1u << 10,
    kFormat44kStereo16 = 1u << 11,
};

// The bit of one standard format; 0 for a rate other than 11025, 22050 or 44100 Hz.
uint32_t waveOutFormatBit(uint32_t rate, unsigned channels, unsigned bits);

struct WaveOutCaps {
    std::string name;
    uint32_t formats = 0;  // WaveOutFormatBits
    unsigned channels = 0;
};

// Linear PCM: 8-bit samples unsigned, 16-bit signed little-endian, channels interleaved.
struct WaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 1;
    uint16_t bits = 8;
};

// An open device. The buffer given to prepare belongs to the caller and must stay
// valid until unprepare or the stream's end; the device plays it in the background.
class WaveOutStream {
public:
    virtual ~WaveOutStream() = default;  // stops and closes the device
    virtual int prepare(const uint8_t* data, size_t bytes) = 0;
    virtual int unprepare() = 0;
    // Plays the prepared buffer from its start and returns at once.
    virtual int write() = 0;
    // Stops playing; the buffer may be written again.
    virtual int reset() = 0;
    // True while the device still has some of the buffer to play.
    virtual bool playing() = 0;
};

// What feeds a real-time stream: it renders each period as the device needs it, on the
// stream's own thread, so it must not block, wait for a lock the user interface holds,
// or allocate.
class WaveOutSource {
public:
    virtual ~WaveOutSource() = default;
    // Fills count frames of interleaved signed 16-bit PCM.
    virtual void render(int16_t* frames, size_t count) = 0;
};

// A real-time stream's format and the device buffer it asks for: periods of
// periodFrames frames each (the device may grant somewhat different sizes).
struct RealtimeFormat {
    uint32_t rate = 48000;
    uint16_t channels = 2;
    uint32_t periodFrames = 128;
    uint32_t periods = 3;
};

// An open real-time stream; destroying it stops its thread and closes the device.
class WaveOutRealtime {
public:
    virtual ~WaveOutRealtime() = default;
    // Frames from a render to its sound at most: the device buffer that was granted.
    virtual uint32_t latencyFrames() const = 0;
};

class WaveOutBackend {
public:
    virtual ~WaveOutBackend() = default;
    // Device names, the user's default device first.
    virtual std::vector<std::string> deviceNames() = 0;
    virtual int capabilities(unsigned device, WaveOutCaps* caps) = 0;
    // Opens a device for format; a device that cannot play the format refuses it.
    virtual int open(unsigned device, const WaveFormat& format, std::unique_ptr<WaveOutStream>* stream) = 0;
    // Opens a device for a stream that source feeds from the stream's own thread until
    // the stream is destroyed; source must outlive the stream.
    virtual int openRealtime(unsigned device, const RealtimeFormat& format, WaveOutSource& source,
                             std::unique_ptr<WaveOutRealtime>* stream) = 0;
    virtual std::string errorText(int code) = 0;
};

// The installed backend; ALSA unless a test installed another.
WaveOutBackend& waveOutBackend();
// Installs a backend (nullptr restores ALSA); returns the previous one.
WaveOutBackend* setWaveOutBackend(WaveOutBackend* backend);
// The ALSA backend itself.
WaveOutBackend& alsaWaveOut();

// The devices of the installed backend, default first (the options page lists these;
// the setting dacOutDev is an index into it).
std::vector<std::string> waveOutDeviceNames();

}  // namespace kavu
