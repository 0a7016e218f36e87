// Test helpers for the decoders: a wavesample over a file in a temporary directory,
// and a sink that records every piece it receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/wavestore.h"
#include "support/test_support.h"

namespace kavu::test {

struct StoredWave {
    const Decoder* decoder;
    uint8_t bits;
    uint8_t channels;
    uint8_t bytesPerSample;
    uint32_t length;
    uint32_t dataOffset = 0;
    uint32_t isSigned = 1;
    AdpcmParams adpcm{};
};

// Writes bytes to a file in dir and creates a wavesample that points at it.
inline Wavesample& makeWave(WaveStore& store, const TempDir& dir, const std::vector<uint8_t>& bytes,
                            const StoredWave& layout, uint32_t id = 1) {
    std::string path = dir.file("source" + std::to_string(id) + ".bin");
    writeFile(path, bytes);
    Wavesample& w = store.createWavesample(id, layout.decoder, "wave", 4);
    w.source = store.keepSource(path);
    w.bits = layout.bits;
    w.channels = layout.channels;
    w.bytesPerSample = layout.bytesPerSample;
    w.length = layout.length;
    w.dataOffset = layout.dataOffset;
    w.isSigned = layout.isSigned;
    w.layout.adpcm = layout.adpcm;
    return w;
}

// A sink that records every piece as it arrived (frames and bytes), with the PCM of all
// of them.
struct PieceLog : SampleSink {
    explicit PieceLog(SampleFormat format = SampleFormat::Pcm16) : SampleSink(format) {}

    void take(const Wavesample& w, uint8_t* buffer, uint32_t count) override {
        size_t n = size_t(count) * w.channels * sinkSampleBytes(format(), w);
        frames.push_back(count);
        bytes.push_back(n);
        totalFrames += count;
        if (keepPcm) pcm.insert(pcm.end(), buffer, buffer + n);
        for (size_t i = 0; i < n && allZero; ++i) allZero = buffer[i] == 0;
    }

    std::vector<uint32_t> frames;
    std::vector<size_t> bytes;
    std::vector<uint8_t> pcm;
    bool keepPcm = true;
    uint64_t totalFrames = 0;
    bool allZero = true;
};

inline std::vector<uint8_t> le16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

}  // namespace kavu::test
