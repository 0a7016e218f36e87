// SoundFont 1 bank layout shared by the bank reader and the bank writer: record sizes, the
// offsets of the fields both use, the generators by name, and the pitch of a sample's rate.
#pragma once

#include <cmath>
#include <cstdint>

namespace kavu::sf {

constexpr uint32_t kRecordNameSize = 20;  // a sample name, and the name of a preset or instrument record
constexpr uint32_t kPresetRecordSize = 38;
constexpr uint32_t kPresetBagOffset = 24;
constexpr uint32_t kInstRecordSize = 22;
constexpr uint32_t kInstBagOffset = 20;
constexpr uint32_t kBagRecordSize = 4;
constexpr uint32_t kGeneratorRecordSize = 4;
constexpr uint32_t kModulatorListSize = 6;  // the one terminal modulator our banks hold
constexpr uint32_t kSampleHeaderSize = 16;

// Generator numbers.
enum Generator : uint16_t {
    kGenPan = 17,
    kGenModEnvSustain = 29,
    kGenVolEnvSustain = 37,
    kGenInstrument = 41,
    kGenKeyRange = 43,
    kGenVolume = 48,
    kGenSample = 53,
    kGenSampleModes = 54,
    kGenPitch = 55,
    kGenRootKey = 58,
};

// Pitch is in cents: this pitch plays a sample at this rate, 1200 cents an octave.
constexpr int kReferencePitch = 6000;
constexpr double kReferenceRate = 44100.0;
constexpr double kCentsPerOctave = 1200.0;

// The rate a pitch plays its sample at, truncated to whole hertz.
inline uint32_t rateOfPitch(int pitch) {
    return static_cast<uint32_t>(kReferenceRate / std::exp2((pitch - kReferencePitch) / kCentsPerOctave));
}
// The pitch of a sample recorded at rate, plus cents of fine tune, truncated to whole cents.
inline int32_t pitchOfRate(double rate, int cents) {
    return static_cast<int32_t>(kReferencePitch + kCentsPerOctave * std::log2(kReferenceRate / rate) + cents);
}
// The pitch generator a bank holds for a sample: its rate and its fine tune (1/128 semitone)
// in cents, kept to the generator's 16 bits. Its value rises as the pitch falls, so a sample
// tuned sharp lowers it; a rate of 0 plays as recorded.
inline uint16_t samplePitch(uint32_t rate, int fineTune) {
    const double r = rate ? rate : kReferenceRate;
    return static_cast<uint16_t>(pitchOfRate(r, -((fineTune * 100) / 128)));
}

}  // namespace kavu::sf
