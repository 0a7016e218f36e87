// Export test fixture: wavesamples over PCM files of their own, exported through the table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/wavestore.h"
#include "support/test_support.h"

namespace kavu::test {

struct PcmSource {
    std::vector<uint8_t> pcm;  // little-endian, interleaved, as the decoder hands it on
    uint8_t bytesPerSample = 1;
    uint8_t channels = 1;
    uint32_t rate = 22050;
    bool isSigned = true;
    const char* name = "wave";
};

class PcmWaveExport : public ::testing::Test {
protected:
    // A wavesample the way a reader and the completion pass leave one (std_Copy over a file).
    Wavesample& addWave(uint32_t id, const PcmSource& s) {
        std::string path = dir_.file("source" + std::to_string(id) + ".pcm");
        writeFile(path, s.pcm);
        Wavesample& w = store_.createWavesample(id, &std_Copy, s.name, int(std::string(s.name).size()));
        w.source = store_.keepSource(path);
        w.bits = uint8_t(8 * s.bytesPerSample);
        w.bytesPerSample = s.bytesPerSample;
        w.channels = s.channels;
        w.length = uint32_t(s.pcm.size() / (s.bytesPerSample * s.channels));
        w.rate = s.rate;
        w.isSigned = s.isSigned;
        w.loopEnd = w.length ? w.length - 1 : 0;
        return w;
    }
    // Exports key to a file of the given extension; result receives WaveStore::Exp's result.
    std::vector<uint8_t> exportAs(ItemKey key, const std::string& ext, int* result = nullptr) {
        std::string path = dir_.file("out." + ext);
        int r = store_.Exp(path, key);
        if (result) *result = r;
        return readFile(path);
    }

    RecordingHost host_;
    TempDir dir_;
    WaveStore store_;
};

inline uint32_t be32At(const std::vector<uint8_t>& b, size_t at) {
    return b.size() < at + 4 ? 0 : (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
inline uint16_t be16At(const std::vector<uint8_t>& b, size_t at) {
    return b.size() < at + 2 ? 0 : uint16_t((b[at] << 8) | b[at + 1]);
}
inline std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
    if (at > b.size()) return {};
    return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
}

}  // namespace kavu::test
