// G.711 companded samples (mu-law_Copy, a-law_Copy): one byte each, expanded to
// 16-bit signed PCM through the standard expansion tables.
#include <algorithm>
#include <array>
#include <cstdint>

#include "codecs/decoders.h"
#include "codecs/pieces.h"

namespace kavu {

namespace {

// Turns one-byte mu-law and a-law codes into 16-bit samples. The two formulas run at compile time
// to fill a 256-entry table each, which the decoders and the single-code functions share. A
// decoder hands its table through decodeCompanded to decodeStoredPcm, which reads each piece and
// has expandInPlace widen it before delivery.
constexpr int16_t expandMulaw(uint8_t code) {
    int u = ~code & 0xFF;
    // The bias 0x84 goes in before the shift and comes off after it, so the segments join without
    // a gap. Code 0x00 gives u = 0xFF, then (0x78 + 0x84) << 7 = 32256, and so -32124.
    int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return int16_t((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

constexpr int16_t expandAlaw(uint8_t code) {
    int a = code ^ 0x55;
    int magnitude = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        // Segment 0 ends at 0xF0 + 8 = 248 and segment 1 starts at 0x108 = 264, so the step of 16
        // carries on across the join.
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return int16_t((a & 0x80) ? magnitude : -magnitude);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> makeTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = Expand(uint8_t(i));
    return table;
}

constexpr std::array<int16_t, 256> kMulawTable = makeTable<expandMulaw>();
constexpr std::array<int16_t, 256> kAlawTable = makeTable<expandAlaw>();

// Bytes become words in the same buffer; working from the end keeps every byte
// readable until its own word is written.
using ExpansionTable = std::array<int16_t, 256>;

void expandInPlace(uint8_t* buffer, size_t count, void* state) {
    const ExpansionTable& table = **static_cast<const ExpansionTable**>(state);
    for (size_t i = count; i-- > 0;) {
        uint16_t value = uint16_t(table[buffer[i]]);
        buffer[2 * i] = uint8_t(value);
        buffer[2 * i + 1] = uint8_t(value >> 8);
    }
}

int decodeCompanded(const DecodeRequest& request, const char* name, const ExpansionTable& table) {
    const Wavesample& wave = request.wave;
    // The state is the address of this local pointer, so it must stay alive until decodeStoredPcm
    // returns.
    const ExpansionTable* state = &table;
    StoredPcm pcm{name,          1,     2, uint64_t(wave.length) * std::max<uint32_t>(wave.channels, 1),
                  expandInPlace, &state};
    return decodeStoredPcm(request, pcm);
}

int mulawCopy(const DecodeRequest& request) { return decodeCompanded(request, mulaw_Copy.name, kMulawTable); }

int alawCopy(const DecodeRequest& request) { return decodeCompanded(request, alaw_Copy.name, kAlawTable); }

}  // namespace

int16_t mulawToLinear(uint8_t code) { return kMulawTable[code]; }
int16_t alawToLinear(uint8_t code) { return kAlawTable[code]; }

namespace {
// One stored byte per sample.
uint64_t companderFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    // An offset past the end gives 0 instead of an unsigned wrap-around.
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / (wave.channels ? wave.channels : 1);
}
}  // namespace

const Decoder mulaw_Copy{"mu-law_Copy", mulawCopy, companderFramesHeld, Encoding::MuLaw};
const Decoder alaw_Copy{"a-law_Copy", alawCopy, companderFramesHeld, Encoding::ALaw};

}  // namespace kavu
