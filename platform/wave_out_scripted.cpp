/*
 * Simulates a sound device without making sound: an open passes the script's checks on device,
 * rate and remaining opens, then yields a stream that reports back into the backend's public
 * records. Those streams hold a reference to the backend, so it must outlive them. A wave stream
 * needs a successful prepare before write, while a real-time stream only registers its source,
 * which pull renders from on the caller's thread.
 */
#include "platform/wave_out_scripted.h"

#include <algorithm>

namespace kavu {

namespace {

class ScriptedStream final : public WaveOutStream {
public:
    ScriptedStream(ScriptedWaveOut& owner, unsigned device, const WaveFormat& format)
        : owner_(owner), device_(device), format_(format) {}
    ~ScriptedStream() override { ++owner_.closes; }

    int prepare(const uint8_t* data, size_t bytes) override {
        if (owner_.devices[device_].prepareFails) return ScriptedWaveOut::kUnprepared;
        // Only the pointer is kept, so the caller's buffer must stay alive and in place until the
        // last write.
        data_ = data;
        // A null buffer counts as zero bytes, which makes a later write record an empty block.
        bytes_ = data ? bytes : 0;
        prepared_ = true;
        return kWaveOutOk;
    }
    int unprepare() override {
        prepared_ = false;
        return kWaveOutOk;
    }
    int write() override {
        if (!prepared_) return ScriptedWaveOut::kUnprepared;
        // The bytes are copied at this moment, so the record survives when the caller reuses or
        // frees its buffer.
        ScriptedWaveOut::Played p{device_, format_, std::vector<uint8_t>(data_, data_ + bytes_)};
        owner_.played.push_back(p);
        // The callback gets the local copy, not the stored element, so it may change the played
        // list without invalidating its argument.
        if (owner_.onWrite) owner_.onWrite(p);
        return kWaveOutOk;
    }
    int reset() override {
        ++owner_.resets;
        return kWaveOutOk;
    }
    // The scripted device plays in no time.
    bool playing() override { return false; }

private:
    ScriptedWaveOut& owner_;
    unsigned device_;
    WaveFormat format_;
    const uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
    bool prepared_ = false;
};

class ScriptedRealtime final : public WaveOutRealtime {
public:
    ScriptedRealtime(ScriptedWaveOut& owner, const RealtimeFormat& format) : owner_(owner), format_(format) {}
    ~ScriptedRealtime() override {
        owner_.realtimeSource = nullptr;
        ++owner_.closes;
    }
    uint32_t latencyFrames() const override { return format_.periodFrames * format_.periods; }

private:
    ScriptedWaveOut& owner_;
    RealtimeFormat format_;
};

// The script lets an open at rate through, counting it.
bool admits(ScriptedWaveOut::Device& d, uint32_t rate) {
    // The rate is checked before the count, so a refused rate uses up no open. With rates {22050}
    // and opensLeft 1, an open at 44100 fails and leaves 1, one at 22050 succeeds and leaves 0,
    // and the next is refused.
    bool rateTaken = d.rates.empty() || std::find(d.rates.begin(), d.rates.end(), rate) != d.rates.end();
    if (!rateTaken || d.opensLeft == 0) return false;
    if (d.opensLeft > 0) --d.opensLeft;
    return true;
}

}  // namespace

std::vector<int16_t> ScriptedWaveOut::pull(size_t frames) {
    std::vector<int16_t> out;
    if (!realtimeSource || realtimeOpens.empty()) return out;
    // The size is in samples, not frames: 480 frames of 2 channels give 960 values, zeroed before
    // the source renders.
    out.resize(frames * realtimeOpens.back().format.channels);
    realtimeSource->render(out.data(), frames);
    return out;
}

int ScriptedWaveOut::openRealtime(unsigned device, const RealtimeFormat& format, WaveOutSource& source,
                                  std::unique_ptr<WaveOutRealtime>* stream) {
    if (device >= devices.size()) return kNoDevice;
    if (!admits(devices[device], format.rate)) return kRefused;
    realtimeOpens.push_back({device, format});
    realtimeSource = &source;
    *stream = std::make_unique<ScriptedRealtime>(*this, format);
    return kWaveOutOk;
}

std::vector<std::string> ScriptedWaveOut::deviceNames() {
    std::vector<std::string> names;
    for (const Device& d : devices) names.push_back(d.name);
    return names;
}

int ScriptedWaveOut::capabilities(unsigned device, WaveOutCaps* caps) {
    *caps = WaveOutCaps{};
    // The caps were reset above, so a failure leaves defaults rather than values from an earlier
    // call.
    if (device >= devices.size() || devices[device].capsFail) return kNoDevice;
    caps->name = devices[device].name;
    caps->formats = devices[device].formats;
    caps->channels = devices[device].channels;
    return kWaveOutOk;
}

int ScriptedWaveOut::open(unsigned device, const WaveFormat& format, std::unique_ptr<WaveOutStream>* stream) {
    openAttempts.push_back(format);
    if (device >= devices.size()) return kNoDevice;
    if (!admits(devices[device], format.rate)) return kRefused;
    // The script has already counted this open, even if the other backend then refuses it. Its
    // streams bypass the played, resets and closes records.
    if (playsThrough) return playsThrough->open(0, format, stream);
    *stream = std::make_unique<ScriptedStream>(*this, device, format);
    return kWaveOutOk;
}

std::string ScriptedWaveOut::errorText(int code) {
    switch (code) {
        case kNoDevice:
            return "Scripted: no such device";
        case kRefused:
            return "Scripted: format refused";
        case kUnprepared:
            return "Scripted: header not prepared";
    }
    return playsThrough ? playsThrough->errorText(code) : "Scripted: error " + std::to_string(code);
}

}  // namespace kavu
