// How the synthesizer libraries take their emulated device: the device lock of
// audition/synth_storage.h, waited for a while when another loader still has it
// (kavu starts a loader per selection and does not wait for the last one).
#pragma once

#include <chrono>
#include <memory>

#include "audition/synth_storage.h"

namespace kavu {

// The held lock, or nullptr when the device stayed busy (or has no state folder).
std::unique_ptr<SynthDeviceLock> claimSynthDevice(EmulatedSynth synth);

// How often a claim tries and how long it pauses between tries (tests shorten it).
void setSynthClaimWait(int tries, std::chrono::milliseconds pause);

}  // namespace kavu
