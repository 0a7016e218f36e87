// 24-bit SoundFont 2.04 samples (sm24_Copy): the upper 16 bits of each point are a
// little-endian word of the smpl chunk, the lower 8 a byte of the sm24 chunk that
// lies elsewhere in the file (layout.lowByteOffset). Mono, interleaved, or the split
// arrangement of a linked stereo pair.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Where one block of words and its block of low bytes begin: the whole data when it is
// interleaved, one channel's when it is split.
struct Block {
    uint64_t words;
    uint64_t lows;
};

// The blocks and how many samples of each make one frame.
struct Blocks {
    Block block[2];
    uint32_t count;
    uint32_t samplesPerFrame;
};

Blocks blocksOf(const Wavesample& w) {
    const StoredLayout& l = w.layout;
    const uint32_t channels = std::max<uint32_t>(w.channels, 1);
    if (l.arrangement == ChannelArrangement::Split && channels == 2)
        return {{{w.dataOffset, l.lowByteOffset},
                 {uint64_t{w.dataOffset} + l.secondChannelOffset,
                  uint64_t{l.lowByteOffset} + l.secondChannelOffset / 2}},
                2,
                1};
    return {{{w.dataOffset, l.lowByteOffset}, {}}, 1, channels};
}

int sm24Run(const DecodeRequest& request) {
    const Wavesample& w = request.wave;
    File file;
    if (!openSource(file, w, sm24_Copy.name)) return 0;
    // A source cut since the import would decode to silence where its data was.
    if (w.source && w.source->known && file.size() < w.source->size)
        return setFileError(sm24_Copy.name, "The source file changed after it was imported", w.sourcePath(),
                            0);
    const uint32_t channels = std::max<uint32_t>(w.channels, 1);
    const Blocks blocks = blocksOf(w);
    PieceWriter out(request, channels * 4, 0, DecodedForm::Int32);
    std::vector<uint8_t> words, lows;
    for (uint32_t done = 0; done < w.length;) {
        const uint32_t n = std::min(w.length - done, out.room());
        const size_t samples = size_t{n} * blocks.samplesPerFrame;
        words.resize(2 * samples);
        lows.resize(samples);
        uint8_t* frames = out.space();
        for (uint32_t b = 0; b < blocks.count; ++b) {
            const uint64_t first = uint64_t{done} * blocks.samplesPerFrame;
            // Bytes past the end of the file read as zeros.
            file.readAt(blocks.block[b].words + 2 * first, words.data(), words.size());
            file.readAt(blocks.block[b].lows + first, lows.data(), lows.size());
            if (file.readFailed())
                return setFileError(sm24_Copy.name, "Couldn't read input file", w.sourcePath(), file.error());
            for (size_t i = 0; i < samples; ++i) {
                const uint32_t point = uint32_t{u16le(&words[2 * i])} << 16 | uint32_t{lows[i]} << 8;
                put32le(frames + 4 * (i * blocks.count + b), point);
            }
        }
        out.commit(n);
        done += n;
    }
    out.finish();
    return 1;
}

uint64_t bytesFrom(uint64_t offset, uint64_t fileSize) { return fileSize > offset ? fileSize - offset : 0; }

// Frames whose words and low bytes the file both holds, in every block.
uint64_t sm24FramesHeld(const Wavesample& w, uint64_t fileSize) {
    const Blocks blocks = blocksOf(w);
    uint64_t held = UINT64_MAX;
    for (uint32_t b = 0; b < blocks.count; ++b) {
        const uint64_t samples = std::min(bytesFrom(blocks.block[b].words, fileSize) / 2,
                                          bytesFrom(blocks.block[b].lows, fileSize));
        held = std::min(held, samples / blocks.samplesPerFrame);
    }
    return held;
}

}  // namespace

const Decoder sm24_Copy{"sm24_Copy", sm24Run, sm24FramesHeld, Encoding::Sm24};

}  // namespace kavu
