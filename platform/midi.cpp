#include "platform/midi.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace kavu {

namespace {

MidiBackend* installedBackend = nullptr;

// Input waits here between a backend's thread and deliverMidiInput. The handlers are
// touched only on the user interface's thread (inputs open, close and deliver there);
// the queue and the waker are shared with the backends' threads.
struct InputHandOver {
    std::mutex mutex;
    std::deque<std::pair<uint32_t, uint32_t>> waiting;  // feed, message
    std::function<void()> waker;
    std::map<uint32_t, MidiInputHandler> handlers;
    uint32_t nextFeed = 1;
};

InputHandOver& handOver() {
    static InputHandOver instance;
    return instance;
}

// An input of a backend together with its place in the hand-over.
class RegisteredInput final : public MidiIn {
public:
    RegisteredInput(std::unique_ptr<MidiIn> port, uint32_t feed) : port_(std::move(port)), feed_(feed) {}
    ~RegisteredInput() override {
        // The port's thread ends with it; what it left behind is dropped afterwards.
        port_.reset();
        InputHandOver& h = handOver();
        h.handlers.erase(feed_);
        std::lock_guard lock(h.mutex);
        std::erase_if(h.waiting, [this](const auto& entry) { return entry.first == feed_; });
    }
    int start() override { return port_->start(); }
    int stop() override { return port_->stop(); }

private:
    std::unique_ptr<MidiIn> port_;
    uint32_t feed_;
};

}  // namespace

int midiDataBytes(uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) {
        uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
    }
}

MidiBackend& midiBackend() { return installedBackend ? *installedBackend : alsaMidi(); }

MidiBackend* setMidiBackend(MidiBackend* backend) { return std::exchange(installedBackend, backend); }

int openMidiInput(unsigned device, MidiInputHandler handler, std::unique_ptr<MidiIn>* in) {
    InputHandOver& h = handOver();
    uint32_t feed = h.nextFeed++;
    h.handlers[feed] = std::move(handler);
    std::unique_ptr<MidiIn> port;
    int rc = midiBackend().openInput(device, feed, &port);
    if (rc != kMidiOk || !port) {
        h.handlers.erase(feed);
        return rc != kMidiOk ? rc : kMidiRefused;
    }
    *in = std::make_unique<RegisteredInput>(std::move(port), feed);
    return kMidiOk;
}

void postMidiInput(uint32_t feed, uint32_t message) {
    InputHandOver& h = handOver();
    std::function<void()> wake;
    {
        std::lock_guard lock(h.mutex);
        // One wake-up per batch: the delivery takes everything that waits.
        if (h.waiting.empty()) wake = h.waker;
        h.waiting.emplace_back(feed, message);
    }
    if (wake) wake();
}

void setMidiInputWaker(std::function<void()> waker) {
    InputHandOver& h = handOver();
    std::lock_guard lock(h.mutex);
    h.waker = std::move(waker);
}

size_t deliverMidiInput() {
    InputHandOver& h = handOver();
    std::deque<std::pair<uint32_t, uint32_t>> batch;
    {
        std::lock_guard lock(h.mutex);
        batch.swap(h.waiting);
    }
    size_t delivered = 0;
    for (const auto& [feed, message] : batch) {
        // A handler may close its own or another input meanwhile: look it up each time.
        auto it = h.handlers.find(feed);
        if (it == h.handlers.end()) continue;
        MidiInputHandler handler = it->second;
        handler(message);
        ++delivered;
    }
    return delivered;
}

}  // namespace kavu
