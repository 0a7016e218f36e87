/*
 * Sends callers to the installed wave output backend, or to ALSA while none is set, and maps
 * standard PCM formats to capability bits.
 */
#include "platform/wave_out.h"

namespace kavu {

namespace {

WaveOutBackend* installedBackend = nullptr;

}  // namespace

uint32_t waveOutFormatBit(uint32_t rate, unsigned channels, unsigned bits) {
    int rateIndex = rate == 11025 ? 0 : rate == 22050 ? 1 : rate == 44100 ? 2 : -1;
    if (rateIndex < 0 || channels < 1 || channels > 2 || (bits != 8 && bits != 16)) return 0;
    // Each rate owns four bits: 44100 Hz, stereo, 16-bit gives 2 * 4 + 1 + 2, which is bit 11.
    unsigned within = (channels == 2 ? 1u : 0u) + (bits == 16 ? 2u : 0u);
    return 1u << (unsigned(rateIndex) * 4 + within);
}

WaveOutBackend& waveOutBackend() { return installedBackend ? *installedBackend : alsaWaveOut(); }

WaveOutBackend* setWaveOutBackend(WaveOutBackend* backend) {
    WaveOutBackend* previous = installedBackend;
    installedBackend = backend;
    return previous;
}

std::vector<std::string> waveOutDeviceNames() { return waveOutBackend().deviceNames(); }

}  // namespace kavu
