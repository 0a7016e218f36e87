// The emulated wavetable synthesizers: MIDI output devices with the vendors'
// manufacturer and product ids, so that detection finds them on any machine, in front
// of the devices of another backend (the ALSA sequencer in the program).
//
// Each holds what was uploaded into it, read with the program's own readers, and
// answers bank and program changes by selecting the instrument that MIDI channel then
// plays (making it sound is left to the software sampler):
// - the UltraSound caches the patches that its ULTRASND.INI names for the asked bank
//   (a copy of each in a private folder of its own), leaving a nonzero channel mask for
//   each patch it cached and zero for one it could not;
// - the WaveFront and the AWE32 play what the loader programs put into their state
//   folders (synth_storage.h); the AWE32's output cannot be opened while a loader
//   holds the card.
// While an output of a device is open, the device sounds through the software sampler
// (synth_sound.h) when the backend was given a wave output device for it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audition/synth_sound.h"
#include "audition/synth_storage.h"
#include "platform/midi.h"

namespace kavu {

struct SynthIds {
    uint16_t manufacturerId;
    uint16_t productId;
};
constexpr SynthIds kGusIds{34, 17};
constexpr SynthIds kWaveFrontIds{21, 20};
constexpr SynthIds kAwe32Ids{2, 302};

constexpr int kMidiChannels = 16;

// What one emulated device has selected on each channel.
class EmulatedDevice {
public:
    virtual ~EmulatedDevice() = default;
    // The instrument that channel (0 = MIDI channel 1) plays; nullptr for none.
    const SynthProgram* selected(int channel) const;
    void message(uint32_t message);
    int program(int channel) const { return programs_[static_cast<size_t>(channel)]; }
    // The sound the device plays through from now on (nullptr: silent); it is handed
    // every channel's selection at once.
    void attachSound(SynthSound* sound);
    void detachSound(const SynthSound* sound) {
        if (sound_ == sound) sound_ = nullptr;
    }

protected:
    // A program change arrived: select what the channel now plays.
    virtual void select(int channel) = 0;
    // Selects afresh and tells the sound.
    void reselect(int channel);
    uint8_t bankMsb(int channel) const { return bankMsb_[static_cast<size_t>(channel)]; }

    std::array<SynthProgram, kMidiChannels> selected_{};
    std::array<int, kMidiChannels> programs_{};
    std::array<uint8_t, kMidiChannels> bankMsb_{};
    SynthSound* sound_ = nullptr;
};

class EmulatedGus final : public EmulatedDevice {
public:
    ~EmulatedGus() override;
    int cachePatches(unsigned bank, MidiPatchArray& patches, MidiCacheMode mode);
    bool cached(unsigned bank, unsigned patch) const { return cache_.count({bank, patch}) != 0; }

private:
    void select(int channel) override;
    bool loadPatch(unsigned bank, unsigned patch);

    std::map<std::pair<unsigned, unsigned>, SynthProgram> cache_;
    std::string ownDir_;  // the copies of the cached patches
};

class EmulatedWaveFront final : public EmulatedDevice {
private:
    void select(int channel) override;
};

class EmulatedAwe32 final : public EmulatedDevice {
private:
    void select(int channel) override;
};

class EmulatedSynthBackend final : public MidiBackend {
public:
    // Devices 0 to 2 are the UltraSound, the WaveFront and the AWE32; inner's follow.
    explicit EmulatedSynthBackend(MidiBackend& inner, int soundDevice = -1)
        : inner_(inner), soundDevice_(soundDevice) {}
    static constexpr unsigned kEmulated = 3;

    EmulatedGus& gus() { return gus_; }
    EmulatedWaveFront& waveFront() { return waveFront_; }
    EmulatedAwe32& awe32() { return awe32_; }
    // The wave output device the emulated synthesizers sound on while their outputs are
    // open; -1 (the default) keeps them silent.
    void setSoundDevice(int device) { soundDevice_ = device; }
    int soundDevice() const { return soundDevice_; }

    unsigned outputCount() override { return kEmulated + inner_.outputCount(); }
    int outputCaps(unsigned device, MidiOutCaps* caps) override;
    int openOutput(int device, std::unique_ptr<MidiOut>* out) override;
    std::vector<std::string> inputNames() override { return inner_.inputNames(); }
    int openInput(unsigned device, uint32_t feed, std::unique_ptr<MidiIn>* in) override {
        return inner_.openInput(device, feed, in);
    }
    std::string errorText(int code) override { return inner_.errorText(code); }

private:
    MidiBackend& inner_;
    EmulatedGus gus_;
    EmulatedWaveFront waveFront_;
    EmulatedAwe32 awe32_;
    int soundDevice_;
};

// The program's backend: the emulated synthesizers in front of the ALSA sequencer,
// sounding on the default wave output device.
EmulatedSynthBackend& emulatedSynths();

}  // namespace kavu
