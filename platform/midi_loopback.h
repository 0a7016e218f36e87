// A MIDI backend whose devices follow a script and which records what was sent: for
// tests of everything above the layer. Its inputs are fed by the test, from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi.h"

namespace kavu {

class LoopbackMidi final : public MidiBackend {
public:
    struct Output {
        MidiOutCaps caps;
        // Opens that succeed before every further open is refused (-1: no limit).
        int opensLeft = -1;
        // Opens refused first (the device busy for a while), before opensLeft counts.
        int refuseNext = 0;
        // What a cache call leaves in a nonzero entry; by default the entry is kept.
        std::function<uint16_t(unsigned bank, unsigned patch, uint16_t asked)> cacheAnswer;
    };
    struct Input {
        std::string name;
        bool opens = true;
    };

    // Everything the outputs were sent, in order.
    struct Sent {
        int device;  // the index opened (kMidiMapper for the default output)
        uint32_t message;
    };
    struct CacheCall {
        int device;
        unsigned bank;
        MidiCacheMode mode;
        MidiPatchArray asked;
    };

    std::vector<Output> outputs;
    std::vector<Input> inputs;
    // The device the default output opens (-1: it cannot be opened).
    int mapperDevice = -1;

    std::vector<Sent> sent;
    std::vector<CacheCall> cacheCalls;
    std::vector<int> outputOpens;  // every open, refused or not
    int outputsOpen = 0;
    int inputsOpen = 0;

    // Feeds a message to input device as if it arrived there; false when that input is
    // not open and started. Safe from any thread.
    bool inject(unsigned device, uint32_t message);

    unsigned outputCount() override { return static_cast<unsigned>(outputs.size()); }
    int outputCaps(unsigned device, MidiOutCaps* caps) override;
    int openOutput(int device, std::unique_ptr<MidiOut>* out) override;
    std::vector<std::string> inputNames() override;
    int openInput(unsigned device, uint32_t feed, std::unique_ptr<MidiIn>* in) override;
    std::string errorText(int code) override;

private:
    class Out;
    class In;
    struct Feed {
        unsigned device;
        uint32_t feed;
        bool started;
    };
    std::mutex feedsMutex_;
    std::vector<Feed> feeds_;
};

}  // namespace kavu
