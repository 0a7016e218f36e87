#include "loaders/lib/device_claim.h"

#include <thread>

namespace kavu {

namespace {

// Five seconds: long enough for the loader before to finish a load.
int claimTries = 50;
std::chrono::milliseconds claimPause{100};

}  // namespace

std::unique_ptr<SynthDeviceLock> claimSynthDevice(EmulatedSynth synth) {
    for (int attempt = 0; attempt < claimTries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(claimPause);
        auto lock = std::make_unique<SynthDeviceLock>(synth);
        if (lock->held()) return lock;
        if (synthStateDir(synth).empty()) break;  // no device to wait for
    }
    return nullptr;
}

void setSynthClaimWait(int tries, std::chrono::milliseconds pause) {
    claimTries = tries < 1 ? 1 : tries;
    claimPause = pause;
}

}  // namespace kavu
