// Roland 12-bit sampler data (sdk12_Copy): two signed 12-bit samples packed into three
// bytes, delivered as 16-bit samples (the 12-bit value times 16). The disk stores the
// data in segments of 18432 bytes (12288 samples), one after another, so a sample's
// data is one run of groups from its data offset.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Sample i of a run starting on a group: even samples take the first byte and the high
// nibble of the middle one, odd samples the last byte and the middle one's low nibble.
int16_t unpackRoland12(const uint8_t* group, bool odd) {
    uint32_t v = odd ? group[2] * 16u + (group[1] & 0x0Fu) : group[0] * 16u + group[1] / 16u;
    int32_t value = v & 0x800u ? int32_t(v) - 0x1000 : int32_t(v);
    return static_cast<int16_t>(value * 16);
}

int decodeSdk12(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, sdk12_Copy.name)) return 0;
    PieceWriter out(request, 2);
    std::vector<uint8_t> packed;
    for (uint64_t first = 0; first < wave.length;) {
        uint32_t n = uint32_t(std::min<uint64_t>(wave.length - first, out.room()));
        // The groups of samples first .. first + n - 1 (a piece may start on an odd one).
        uint64_t firstGroup = first / 2, groups = (first + n - 1) / 2 - firstGroup + 1;
        packed.assign(size_t(groups) * 3, 0);
        file.readAt(wave.dataOffset + firstGroup * 3, packed.data(), packed.size());
        uint8_t* pcm = out.space();
        for (size_t i = 0; i < n; ++i) {
            uint64_t sample = first + i;
            const uint8_t* group = packed.data() + (sample / 2 - firstGroup) * 3;
            put16le(pcm + 2 * i, uint16_t(unpackRoland12(group, sample % 2 != 0)));
        }
        out.commit(n);
        first += n;
    }
    out.finish();
    return 1;
}

// Every 3 bytes hold two samples; 2 bytes of a last group still give its first.
uint64_t sdk12FramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes * 2 / 3;
}

}  // namespace

const Decoder sdk12_Copy{"sdk12_Copy", decodeSdk12, sdk12FramesHeld, Encoding::Roland12};

}  // namespace kavu
