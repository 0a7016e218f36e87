// GF1 1.10 patch layout and arithmetic shared by the patch reader and the patch writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavu {

namespace gf1 {

constexpr size_t kPatchHeaderSize = 129;
constexpr size_t kInstrumentHeaderSize = 63;
constexpr size_t kLayerHeaderSize = 47;
constexpr size_t kWaveHeaderSize = 96;

// An envelope stage's time is voices × level steps × this, divided by the ramp increment.
constexpr uint32_t kEnvelopeTimeScale = 3355000;
// The voice count our patches declare, and so the one the writer's rates are computed for.
constexpr uint8_t kPatchVoices = 14;

}  // namespace gf1

// Time of an envelope stage ramping from one level to another at a ramp-rate byte (bits 6-7
// the range, bits 0-5 the increment); an increment of 0 is a stage that never ends (0xFFFFFF).
// The product wraps at 32 bits and is read signed, as the patch format's own arithmetic does.
int32_t envelopeTime(int rate, int from, int to, int voices);
// The ramp-rate byte whose envelopeTime at gf1::kPatchVoices voices comes nearest time.
int envelopeRate(int32_t time, int from, int to);
// The key whose frequency (thousandths of a hertz, keyFrequency) lies nearest; 0 Hz gives 255.
uint8_t frequencyKey(uint32_t frequency);
// The fine tune (1/128 semitone) that, with key, gives frequency: the one whose
// keyFrequency(key, fine) lies nearest, so a frequency the writer formed comes back exact.
int8_t frequencyFineTune(uint32_t frequency, uint8_t key);

}  // namespace kavu
