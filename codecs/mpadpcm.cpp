// ModPlug's 4-bit ADPCM (modplugAdpcm_Copy), the packing 4 of Scream Tracker 3 samples:
// a table of 16 signed steps, then two 4-bit table indices a byte, low nibble first.
// Each index adds its step to the previous sample; the sum wraps as an 8-bit signed
// value, the way the packer computed it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/reader.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr uint32_t kStepTableBytes = 16;

struct AdpcmState {
    std::array<int8_t, kStepTableBytes> steps{};
    int8_t sample = 0;

    int8_t expand(uint32_t index) {
        sample = static_cast<int8_t>(static_cast<uint8_t>(sample + steps[index & 0x0F]));
        return sample;
    }
};

int modplugAdpcmCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, modplugAdpcm_Copy.name)) return 0;
    FileReader in(file);
    in.seek(wave.dataOffset);
    AdpcmState state;
    for (int8_t& step : state.steps) step = in.i8();
    // Bytes past the end of the file are missing samples: silence, not steps of index 0.
    uint64_t codeBytes = in.remaining();
    PieceWriter out(request, 1);
    std::vector<uint8_t> codes;
    for (uint32_t done = 0, n; done < wave.length; done += n) {
        // An even count of samples a piece, so that each piece starts on a whole byte.
        n = std::min(wave.length - done, std::max(out.room() & ~1u, 1u));
        const uint32_t bytes = (n + 1) / 2;
        codes.assign(bytes, 0);
        const uint64_t held = std::min<uint64_t>(bytes, codeBytes);
        in.read(codes.data(), static_cast<size_t>(held));
        codeBytes -= held;
        auto* samples = reinterpret_cast<int8_t*>(out.space());
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t byteIndex = i / 2;
            const uint8_t code = codes[byteIndex];
            samples[i] = byteIndex < held ? state.expand((i & 1) ? code >> 4 : code) : 0;
        }
        out.commit(n);
    }
    out.finish();
    return 1;
}

// The step table, then a byte for every two samples.
uint64_t modplugAdpcmFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    if (fileSize <= uint64_t(wave.dataOffset) + kStepTableBytes) return 0;
    return (fileSize - wave.dataOffset - kStepTableBytes) * 2;
}

}  // namespace

const Decoder modplugAdpcm_Copy{"modplugAdpcm_Copy", modplugAdpcmCopy, modplugAdpcmFramesHeld,
                                Encoding::ModPlugAdpcm};

}  // namespace kavu
