// Wavesamples over raw PCM files and instruments with hand-made splits, for writer tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/wavestore.h"
#include "tests/support/test_support.h"

namespace kavu::test {

// A wavesample whose data is pcm, stored as-is in a file of dir and decoded by std_Copy.
inline Wavesample& rawWave(WaveStore& store, const TempDir& dir, uint32_t id, const std::vector<uint8_t>& pcm,
                           int bits, int channels, bool isSigned, const std::string& name = "") {
    const std::string path = dir.file("wave" + std::to_string(id) + ".raw");
    writeFile(path, pcm);
    Wavesample& w = store.createWavesample(id, &std_Copy, name.c_str(), static_cast<int>(name.size()));
    w.source = store.keepSource(path);
    w.bits = static_cast<uint8_t>(bits);
    w.bytesPerSample = bits > 8 ? 2 : 1;
    w.channels = static_cast<uint8_t>(channels);
    w.isSigned = isSigned ? 1 : 0;
    w.length = static_cast<uint32_t>(pcm.size() / (size_t{w.bytesPerSample} * static_cast<size_t>(channels)));
    w.loopEnd = w.length ? w.length - 1 : 0;
    return w;
}

// 16-bit little-endian PCM of the given sample values.
inline std::vector<uint8_t> pcm16(const std::vector<int>& samples) {
    std::vector<uint8_t> out;
    for (int s : samples) {
        out.push_back(static_cast<uint8_t>(s));
        out.push_back(static_cast<uint8_t>(s >> 8));
    }
    return out;
}

// A ramp of frames 16-bit samples that differ from frame to frame.
inline std::vector<uint8_t> ramp16(uint32_t frames, int channels = 1) {
    std::vector<int> s;
    for (uint32_t i = 0; i < frames * channels; ++i) s.push_back(static_cast<int>(i * 37 + 5) - 20000);
    return pcm16(s);
}

// Adds a split as the import's completion pass would make it.
inline void addSplit(WaveStore& store, Instrument& inst, ItemKey instKey, ItemKey waveKey, int lowKey,
                     int highKey) {
    Layer& layer = inst.layer;
    layer.splits[layer.splitCount++] = {waveKey, static_cast<uint8_t>(lowKey), static_cast<uint8_t>(highKey)};
    for (int k = lowKey; k <= highKey; ++k) layer.keyMap[k] = waveKey;
    if (Wavesample* w = store.wave(waveKey)) {
        w->lowKey = static_cast<uint8_t>(lowKey);
        w->highKey = static_cast<uint8_t>(highKey);
        w->owner = instKey;
        layer.layerBytes += w->length * w->bytesPerSample * w->channels;
    }
}

inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

}  // namespace kavu::test
