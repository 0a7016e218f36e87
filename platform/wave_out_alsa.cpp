// Wave output over ALSA (alsa-lib). The user's default device reaches PulseAudio or
// PipeWire where they run. A stream plays its one buffer from a feeder thread of its
// own, which stands in for the sound card playing a buffer handed to it: the caller
// returns at once and stays responsive while the sound plays. A real-time stream's
// thread asks its source for one period at a time and keeps the device buffer short.
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace kavu {

namespace {

// Codes of this backend beside ALSA's negative error numbers.
constexpr int kNoSuchDevice = 1;
constexpr int kFormatRefused = 2;
constexpr int kNotPrepared = 3;

constexpr unsigned kLatencyUs = 250000;
constexpr int kWaitMs = 50;
// A device whose delay stops going down for this long is taken as done.
constexpr auto kStallLimit = std::chrono::seconds(2);

std::string hintText(void* hint, const char* id) {
    char* text = snd_device_name_get_hint(hint, id);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

std::vector<std::string> alsaDeviceNames() {
    std::vector<std::string> names{"default"};
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
    for (void** h = hints; *h; ++h) {
        std::string name = hintText(*h, "NAME");
        std::string io = hintText(*h, "IOID");  // empty: both directions
        if (name.empty() || (!io.empty() && io != "Output")) continue;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    snd_device_name_free_hint(hints);
    return names;
}

bool deviceName(unsigned device, std::string* name) {
    std::vector<std::string> names = alsaDeviceNames();
    if (device >= names.size()) return false;
    *name = names[device];
    return true;
}

bool accepts(snd_pcm_t* pcm, const snd_pcm_hw_params_t* any, uint32_t rate, unsigned channels,
             unsigned bits) {
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_hw_params_copy(params, any);
    snd_pcm_format_t format = bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    return snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_set_format(pcm, params, format) == 0 &&
           snd_pcm_hw_params_set_channels(pcm, params, channels) == 0 &&
           snd_pcm_hw_params_set_rate(pcm, params, rate, 0) == 0;
}

class AlsaStream final : public WaveOutStream {
public:
    AlsaStream(snd_pcm_t* pcm, size_t frameBytes) : pcm_(pcm), frameBytes_(frameBytes) {}
    ~AlsaStream() override {
        reset();
        snd_pcm_close(pcm_);
    }

    int prepare(const uint8_t* data, size_t bytes) override {
        reset();
        data_ = data;
        frames_ = data ? bytes / frameBytes_ : 0;
        prepared_ = true;
        return kWaveOutOk;
    }
    int unprepare() override {
        reset();
        prepared_ = false;
        return kWaveOutOk;
    }
    int write() override {
        reset();
        if (!prepared_) return kNotPrepared;
        int err = snd_pcm_prepare(pcm_);
        if (err < 0) return err;
        if (frames_ == 0) return kWaveOutOk;
        busy_ = true;
        // What the device takes at once is handed over before returning.
        written_ = 0;
        feed();
        feeder_ = std::thread([this] { playOut(); });
        return kWaveOutOk;
    }
    int reset() override {
        stop_ = true;
        if (feeder_.joinable()) feeder_.join();
        stop_ = false;
        busy_ = false;
        int err = snd_pcm_drop(pcm_);
        return err < 0 ? err : kWaveOutOk;
    }
    bool playing() override { return busy_; }

private:
    // Writes what the device accepts without waiting; false when the stream broke.
    bool feed() {
        while (written_ < frames_) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data_ + written_ * frameBytes_, frames_ - written_);
            if (n == -EAGAIN) return true;
            if (n < 0) {
                if (snd_pcm_recover(pcm_, int(n), 1) < 0) return false;
                continue;
            }
            written_ += size_t(n);
        }
        return true;
    }

    void playOut() {
        snd_pcm_sframes_t lastDelay = -1;
        auto lastProgress = std::chrono::steady_clock::now();
        while (!stop_) {
            if (written_ < frames_) {
                if (!feed()) break;
                if (written_ < frames_) snd_pcm_wait(pcm_, kWaitMs);
                continue;
            }
            // A buffer shorter than the start threshold has not started yet.
            if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0)
                break;
            auto now = std::chrono::steady_clock::now();
            if (delay != lastDelay) {
                lastDelay = delay;
                lastProgress = now;
            } else if (now - lastProgress > kStallLimit) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        busy_ = false;
    }

    snd_pcm_t* pcm_;
    size_t frameBytes_;
    const uint8_t* data_ = nullptr;
    size_t frames_ = 0;
    size_t written_ = 0;  // the caller's until the feeder starts, then the feeder's
    bool prepared_ = false;
    std::thread feeder_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};
};

// Priority of the real-time streams' threads where the system grants it.
constexpr int kRealtimePriority = 20;

// Sets up pcm for format with a buffer of format.periods periods; the granted period
// and buffer sizes come back.
int setRealtimeParams(snd_pcm_t* pcm, const RealtimeFormat& format, snd_pcm_uframes_t* period,
                      snd_pcm_uframes_t* buffer) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0) return err;
    *period = format.periodFrames;
    *buffer = snd_pcm_uframes_t{format.periodFrames} * format.periods;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0) < 0)
        return kFormatRefused;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, period, nullptr)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, buffer)) < 0 ||
        (err = snd_pcm_hw_params(pcm, hw)) < 0)
        return err;
    snd_pcm_hw_params_get_period_size(hw, period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, buffer);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0) return err;
    snd_pcm_sw_params_set_start_threshold(pcm, sw, *period);
    snd_pcm_sw_params_set_avail_min(pcm, sw, *period);
    return snd_pcm_sw_params(pcm, sw);
}

class AlsaRealtime final : public WaveOutRealtime {
public:
    AlsaRealtime(snd_pcm_t* pcm, WaveOutSource& source, unsigned channels, snd_pcm_uframes_t period,
                 snd_pcm_uframes_t buffer)
        : pcm_(pcm),
          source_(source),
          channels_(channels),
          period_(period),
          buffer_(buffer),
          block_(size_t{period} * channels) {
        thread_ = std::thread([this] { run(); });
    }
    ~AlsaRealtime() override {
        stop_ = true;
        thread_.join();
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
    uint32_t latencyFrames() const override { return static_cast<uint32_t>(buffer_); }

private:
    void run() {
        sched_param param{};
        param.sched_priority = kRealtimePriority;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // without the right it stays as it is
        while (!stop_) {
            source_.render(block_.data(), period_);
            if (!writeBlock()) return;
        }
    }
    // Hands the block to the device as room comes free; false when the stream broke.
    bool writeBlock() {
        const int16_t* p = block_.data();
        snd_pcm_uframes_t left = period_;
        while (left > 0 && !stop_) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, left);
            if (n == -EAGAIN) {
                snd_pcm_wait(pcm_, kWaitMs);
                continue;
            }
            if (n < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
                continue;
            }
            p += static_cast<size_t>(n) * channels_;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        return true;
    }

    snd_pcm_t* pcm_;
    WaveOutSource& source_;
    unsigned channels_;
    snd_pcm_uframes_t period_;
    snd_pcm_uframes_t buffer_;
    std::vector<int16_t> block_;  // made before the thread starts: it never allocates
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class AlsaBackend final : public WaveOutBackend {
public:
    std::vector<std::string> deviceNames() override { return alsaDeviceNames(); }

    int capabilities(unsigned device, WaveOutCaps* caps) override {
        *caps = WaveOutCaps{};
        if (!deviceName(device, &caps->name)) return kNoSuchDevice;
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, caps->name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) return err;
        snd_pcm_hw_params_t* any;
        snd_pcm_hw_params_alloca(&any);
        err = snd_pcm_hw_params_any(pcm, any);
        if (err >= 0) {
            for (uint32_t rate : {11025u, 22050u, 44100u})
                for (unsigned channels : {1u, 2u})
                    for (unsigned bits : {8u, 16u})
                        if (accepts(pcm, any, rate, channels, bits))
                            caps->formats |= waveOutFormatBit(rate, channels, bits);
            unsigned most = 0;
            if (snd_pcm_hw_params_get_channels_max(any, &most) == 0) caps->channels = std::min(most, 8u);
        }
        snd_pcm_close(pcm);
        return err < 0 ? err : kWaveOutOk;
    }

    int open(unsigned device, const WaveFormat& format, std::unique_ptr<WaveOutStream>* stream) override {
        std::string name;
        if (!deviceName(device, &name)) return kNoSuchDevice;
        if (format.formatTag != 1 || (format.bits != 8 && format.bits != 16) || format.channels == 0 ||
            format.rate == 0)
            return kFormatRefused;
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) return err;
        snd_pcm_format_t sampleFormat = format.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
        // Plug devices may convert the rate; a device that cannot play it exactly refuses.
        err = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                                 format.rate, 1, kLatencyUs);
        if (err < 0) {
            snd_pcm_close(pcm);
            return err == -EINVAL ? kFormatRefused : err;
        }
        size_t frameBytes = size_t(format.channels) * (format.bits / 8);
        *stream = std::make_unique<AlsaStream>(pcm, frameBytes);
        return kWaveOutOk;
    }

    int openRealtime(unsigned device, const RealtimeFormat& format, WaveOutSource& source,
                     std::unique_ptr<WaveOutRealtime>* stream) override {
        std::string name;
        if (!deviceName(device, &name)) return kNoSuchDevice;
        if (format.channels == 0 || format.rate == 0 || format.periodFrames == 0 || format.periods < 2)
            return kFormatRefused;
        snd_pcm_t* pcm = nullptr;
        int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) return err;
        snd_pcm_uframes_t period = 0, buffer = 0;
        err = setRealtimeParams(pcm, format, &period, &buffer);
        if (err == 0) err = snd_pcm_prepare(pcm);
        if (err != 0) {
            snd_pcm_close(pcm);
            return err == -EINVAL ? kFormatRefused : err;
        }
        *stream = std::make_unique<AlsaRealtime>(pcm, source, format.channels, period, buffer);
        return kWaveOutOk;
    }

    std::string errorText(int code) override {
        switch (code) {
            case kWaveOutOk:
                return "No error";
            case kNoSuchDevice:
                return "There is no such wave output device";
            case kFormatRefused:
                return "The wave output device does not accept this wave format";
            case kNotPrepared:
                return "The wave buffer was not prepared for the device";
        }
        return code < 0 ? snd_strerror(code) : "Unknown wave output error " + std::to_string(code);
    }
};

}  // namespace

// alsa-lib prints its own diagnostics to stderr; the layer's callers report every
// failure with errorText, so a second, cryptic line is left out.
static void quietAlsaMessages(const char*, int, const char*, int, const char*, ...) {}

WaveOutBackend& alsaWaveOut() {
    static AlsaBackend backend = [] {
        snd_lib_error_set_handler(quietAlsaMessages);
        return AlsaBackend();
    }();
    return backend;
}

}  // namespace kavu
