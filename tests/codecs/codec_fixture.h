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

// Every piece as it arrived (frames and bytes), with the PCM of all of them.
struct PieceLog {
    std::vector<uint32_t> frames;
    std::vector<size_t> bytes;
    std::vector<uint8_t> pcm;
    bool keepPcm = true;
    uint64_t totalFrames = 0;
    bool allZero = true;
};

inline int logPiece(void* arg, Wavesample& w, uint8_t* buffer, uint32_t frames) {
    auto* log = static_cast<PieceLog*>(arg);
    size_t bytes = size_t(frames) * w.channels * (w.bytesPerSample == 2 ? 2 : 1);
    log->frames.push_back(frames);
    log->bytes.push_back(bytes);
    log->totalFrames += frames;
    if (log->keepPcm) log->pcm.insert(log->pcm.end(), buffer, buffer + bytes);
    for (size_t i = 0; i < bytes && log->allZero; ++i) log->allZero = buffer[i] == 0;
    return 1;
}

inline std::vector<uint8_t> le16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

}  // namespace kavu::test
