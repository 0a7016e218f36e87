// Rebuild loop.wav: build/kavu_make_example examples/loop.wav (the target kavu_make_example).
// A 440 Hz sine (root key 69, A4), 16-bit mono at 22000 Hz, so that one
// cycle is 50 frames and the loop over its last 20 cycles joins without a click. Written by the project's
// writer.
#include <cmath>
#include <cstdio>
#include <vector>

#include "codecs/pieces.h"
#include "core/errors.h"
#include "core/wavestore.h"

namespace {

constexpr uint32_t kRate = 22000;
constexpr uint32_t kFrames = 2000;
constexpr uint32_t kCycle = 50;
constexpr uint32_t kFadeIn = 500;

// Hands the generated signal to the sink through the decoders' piece writer.
int sineCopy(const kavu::DecodeRequest& request) {
    std::vector<int16_t> pcm(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        double level = i < kFadeIn ? double(i) / kFadeIn : 1.0;
        pcm[i] = static_cast<int16_t>(std::lround(20000 * level * std::sin(2 * M_PI * i / kCycle)));
    }
    kavu::PieceWriter out(request, 2);
    out.appendSamples16(pcm.data(), kFrames);
    out.finish();
    return 1;
}

const kavu::Decoder sine_Copy{"sine_Copy", sineCopy};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    kavu::WaveStore store;
    kavu::Wavesample& w = store.createWavesample(1, &sine_Copy, "Sine A4", 7);
    w.bits = 16;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.channels = 1;
    w.length = kFrames;
    w.rate = kRate;
    w.rootKey = 69;
    w.loopStart = kFrames - 20 * kCycle;
    w.loopEnd = kFrames - 1;
    w.loopFlags = kavu::kLoopEnabled;
    if (!store.Exp(argv[1], kavu::kWaveKind | 1)) {
        std::fprintf(stderr, "%s: %s\n", kavu::lastErrorWhere, kavu::lastErrorText);
        return 1;
    }
    return 0;
}
