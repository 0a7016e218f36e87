// The MIDI layer: output and input devices with their names and manufacturer and
// product ids, short messages, the patch-cache call, and MIDI input handed from the
// backends' own threads to the thread that runs the user interface. The production
// backend is the ALSA sequencer; tests install a loopback backend.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavu {

// Results of the layer: 0 is success, anything else a code the backend's errorText explains.
constexpr int kMidiOk = 0;
constexpr int kMidiNoDevice = 1;
constexpr int kMidiRefused = 2;
constexpr int kMidiNotSupported = 3;

// The output device index that stands for the system's default output.
constexpr int kMidiMapper = -1;

// A short message: status byte in the lowest byte, then data 1, then data 2.
constexpr uint32_t midiShortMessage(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
    return uint32_t{status} | uint32_t{data1} << 8 | uint32_t{data2} << 16;
}
constexpr uint8_t midiStatus(uint32_t message) { return static_cast<uint8_t>(message & 0xFF); }
constexpr uint8_t midiData1(uint32_t message) { return static_cast<uint8_t>(message >> 8 & 0xFF); }
constexpr uint8_t midiData2(uint32_t message) { return static_cast<uint8_t>(message >> 16 & 0xFF); }
// Data bytes a channel or system message of this status carries (0 to 2).
int midiDataBytes(uint8_t status);

struct MidiOutCaps {
    std::string name;
    uint16_t manufacturerId = 0;  // 0: the device reports none
    uint16_t productId = 0;
};

// The patch-cache call: one entry per patch number, each a mask of MIDI channels
// (bit 0 = channel 1). Caching asks for the patches whose entries are nonzero; the
// device leaves in each entry the channels it cached that patch for (0: not cached).
using MidiPatchArray = std::array<uint16_t, 128>;
enum class MidiCacheMode { BestFit, Uncache };

// An open output device; destroying it closes the device.
class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual int shortMessage(uint32_t message) = 0;
    virtual int cachePatches(unsigned bank, MidiPatchArray& patches, MidiCacheMode mode) = 0;
};

// An open input device; destroying it stops and closes the device.
class MidiIn {
public:
    virtual ~MidiIn() = default;
    virtual int start() = 0;
    virtual int stop() = 0;
};

// Receives the short messages of an open input. It runs only inside deliverMidiInput,
// on the thread that calls that (the user interface's), never on a backend's thread.
using MidiInputHandler = std::function<void(uint32_t message)>;

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual unsigned outputCount() = 0;
    virtual int outputCaps(unsigned device, MidiOutCaps* caps) = 0;
    // device is an index below outputCount, or kMidiMapper.
    virtual int openOutput(int device, std::unique_ptr<MidiOut>* out) = 0;
    virtual std::vector<std::string> inputNames() = 0;
    // The backend hands what arrives to postMidiInput(feed, message), from any thread,
    // and only while the input is started.
    virtual int openInput(unsigned device, uint32_t feed, std::unique_ptr<MidiIn>* in) = 0;
    virtual std::string errorText(int code) = 0;
};

// The installed backend; the ALSA sequencer unless another was installed.
MidiBackend& midiBackend();
// Installs a backend (nullptr restores ALSA); returns the previous one.
MidiBackend* setMidiBackend(MidiBackend* backend);
// The ALSA sequencer backend itself.
MidiBackend& alsaMidi();

// Opens input device of the installed backend; what it receives reaches handler
// through deliverMidiInput. Destroying the input drops what of it still waits.
int openMidiInput(unsigned device, MidiInputHandler handler, std::unique_ptr<MidiIn>* in);

// Called from a backend's thread for each message of an open input.
void postMidiInput(uint32_t feed, uint32_t message);
// Installs what wakes the user interface's thread when input is waiting (it is called
// from the backends' threads, so it must be safe there; the desktop program posts a
// call of deliverMidiInput into its event loop). Without one, input waits for the
// next deliverMidiInput.
void setMidiInputWaker(std::function<void()> waker);
// Runs the handlers of the waiting input, in arrival order; returns how many ran.
size_t deliverMidiInput();

}  // namespace kavu
