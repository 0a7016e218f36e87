// TX16W wave data (txw_Copy): 12-bit samples packed two to three bytes, delivered
// left-justified in 16 bits.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Pieces start at even samples (the piece size is even), so each starts on a 3-byte
// group.
int decodeTxw(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, txw_Copy.name)) return 0;
    PieceWriter out(request, 2);
    std::vector<uint8_t> packed;
    for (uint64_t first = 0; first < wave.length;) {
        uint32_t n = uint32_t(std::min<uint64_t>(wave.length - first, out.room()));
        packed.assign((uint64_t(n) * 3 + 1) / 2 + 1, 0);
        file.readAt(wave.dataOffset + first / 2 * 3, packed.data(), packed.size());
        uint8_t* pcm = out.space();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* g = packed.data() + size_t{i / 2} * 3;
            uint32_t v = i % 2 == 0 ? (g[0] * 16u + g[1] / 16u) : ((g[1] & 0x0Fu) + g[2] * 16u);
            put16le(pcm + size_t{2} * i, v * 16);
        }
        out.commit(n);
        first += n;
    }
    out.finish();
    return 1;
}

// Every 3 bytes hold two samples; 2 bytes of a last group still give its first.
uint64_t txwFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes * 2 / 3;
}

}  // namespace

const Decoder txw_Copy{"txw_Copy", decodeTxw, txwFramesHeld, Encoding::Txw12};

}  // namespace kavu
