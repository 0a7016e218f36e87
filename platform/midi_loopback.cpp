/*
 * Plays MIDI devices in memory: what is opened, sent or cached is recorded in the public fields of
 * LoopbackMidi, and the answers follow the outputs and inputs set up there. Open devices hold a
 * reference to the backend, so it has to outlive them. An opened input enters a feed in feeds_,
 * start and stop switch that feed's flag, and inject posts to the started feeds of a device.
 * feedsMutex_ guards feeds_ alone; the other fields are used without a lock.
 */
#include "platform/midi_loopback.h"

#include <algorithm>

namespace kavu {

class LoopbackMidi::Out final : public MidiOut {
public:
    Out(LoopbackMidi& owner, int device) : owner_(owner), device_(device) { ++owner_.outputsOpen; }
    ~Out() override { --owner_.outputsOpen; }

    int shortMessage(uint32_t message) override {
        owner_.sent.push_back({device_, message});
        return kMidiOk;
    }

    int cachePatches(unsigned bank, MidiPatchArray& patches, MidiCacheMode mode) override {
        // Recorded before the loop below overwrites the entries, so asked keeps the masks of the
        // request.
        owner_.cacheCalls.push_back({device_, bank, mode, patches});
        // The default output is looked up at each call, so a changed mapperDevice takes effect on
        // an output already open.
        int index = device_ == kMidiMapper ? owner_.mapperDevice : device_;
        const Output& output = owner_.outputs[static_cast<size_t>(index)];
        if (mode == MidiCacheMode::BestFit && output.cacheAnswer)
            for (unsigned patch = 0; patch < patches.size(); ++patch)
                if (patches[patch]) patches[patch] = output.cacheAnswer(bank, patch, patches[patch]);
        return kMidiOk;
    }

private:
    LoopbackMidi& owner_;
    int device_;
};

class LoopbackMidi::In final : public MidiIn {
public:
    In(LoopbackMidi& owner, uint32_t feed) : owner_(owner), feed_(feed) { ++owner_.inputsOpen; }
    ~In() override {
        // inject may be going through the feeds on another thread at this moment.
        std::lock_guard lock(owner_.feedsMutex_);
        std::erase_if(owner_.feeds_, [this](const Feed& f) { return f.feed == feed_; });
        --owner_.inputsOpen;
    }
    int start() override { return setStarted(true); }
    int stop() override { return setStarted(false); }

private:
    int setStarted(bool started) {
        std::lock_guard lock(owner_.feedsMutex_);
        for (Feed& f : owner_.feeds_)
            if (f.feed == feed_) f.started = started;
        return kMidiOk;
    }

    LoopbackMidi& owner_;
    uint32_t feed_;
};

bool LoopbackMidi::inject(unsigned device, uint32_t message) {
    // The feeds are collected under the lock but posted to after it is released: postMidiInput may
    // call the waker, and code run from there may start, stop or close an input, which takes the
    // same mutex.
    std::vector<uint32_t> targets;
    {
        std::lock_guard lock(feedsMutex_);
        for (const Feed& f : feeds_)
            if (f.device == device && f.started) targets.push_back(f.feed);
    }
    for (uint32_t feed : targets) postMidiInput(feed, message);
    return !targets.empty();
}

int LoopbackMidi::outputCaps(unsigned device, MidiOutCaps* caps) {
    if (device >= outputs.size()) return kMidiNoDevice;
    *caps = outputs[device].caps;
    return kMidiOk;
}

int LoopbackMidi::openOutput(int device, std::unique_ptr<MidiOut>* out) {
    outputOpens.push_back(device);
    int index = device == kMidiMapper ? mapperDevice : device;
    if (index < 0 || static_cast<size_t>(index) >= outputs.size()) return kMidiNoDevice;
    Output& output = outputs[static_cast<size_t>(index)];
    // With refuseNext 2 and opensLeft 1, the first two opens are refused, the third succeeds and
    // the fourth is refused.
    if (output.refuseNext > 0) {
        --output.refuseNext;
        return kMidiRefused;
    }
    if (output.opensLeft == 0) return kMidiRefused;
    // A limit of -1 is not counted down and so stays unlimited.
    if (output.opensLeft > 0) --output.opensLeft;
    *out = std::make_unique<Out>(*this, device);
    return kMidiOk;
}

std::vector<std::string> LoopbackMidi::inputNames() {
    std::vector<std::string> names;
    for (const Input& input : inputs) names.push_back(input.name);
    return names;
}

int LoopbackMidi::openInput(unsigned device, uint32_t feed, std::unique_ptr<MidiIn>* in) {
    if (device >= inputs.size()) return kMidiNoDevice;
    if (!inputs[device].opens) return kMidiRefused;
    {
        std::lock_guard lock(feedsMutex_);
        // A new feed is stopped, so inject returns false for it until start is called.
        feeds_.push_back({device, feed, false});
    }
    *in = std::make_unique<In>(*this, feed);
    return kMidiOk;
}

std::string LoopbackMidi::errorText(int code) {
    switch (code) {
        case kMidiOk:
            return "No error";
        case kMidiNoDevice:
            return "No such MIDI device";
        case kMidiRefused:
            return "The MIDI device is busy";
        default:
            return "MIDI error " + std::to_string(code);
    }
}

}  // namespace kavu
