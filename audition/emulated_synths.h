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
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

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

protected:
    // A program change arrived: select what the channel now plays.
    virtual void select(int channel) = 0;
    uint8_t bankMsb(int channel) const { return bankMsb_[static_cast<size_t>(channel)]; }

    std::array<SynthProgram, kMidiChannels> selected_{};
    std::array<int, kMidiChannels> programs_{};
    std::array<uint8_t, kMidiChannels> bankMsb_{};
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
    explicit EmulatedSynthBackend(MidiBackend& inner) : inner_(inner) {}
    static constexpr unsigned kEmulated = 3;

    EmulatedGus& gus() { return gus_; }
    EmulatedWaveFront& waveFront() { return waveFront_; }
    EmulatedAwe32& awe32() { return awe32_; }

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
};

// The program's backend: the emulated synthesizers in front of the ALSA sequencer.
EmulatedSynthBackend& emulatedSynths();

}  // namespace kavu
