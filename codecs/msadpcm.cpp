// Microsoft ADPCM (msadpcm_Copy): blocks of 4-bit codes with a predictor pair and a
// step size a channel in each block's header, decoded into 16-bit PCM pieces.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "codecs/adpcm.h"
#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr const char* kMsInvalid = "Unsupported or invalid MS ADPCM file";

struct MsChannel {
    int32_t delta;
    int32_t sample1;  // the newer of the two previous samples
    int32_t sample2;
    int32_t coefficient1;
    int32_t coefficient2;
};

// Per code: its signed value, and the factor (in 256ths) by which it changes the step size.
struct MsCode {
    int32_t value;
    int32_t adaptation;
};
constexpr std::array<MsCode, 16> kMsCodes = {{{0, 230},
                                              {1, 230},
                                              {2, 230},
                                              {3, 230},
                                              {4, 307},
                                              {5, 409},
                                              {6, 512},
                                              {7, 614},
                                              {-8, 768},
                                              {-7, 614},
                                              {-6, 512},
                                              {-5, 409},
                                              {-4, 307},
                                              {-3, 230},
                                              {-2, 230},
                                              {-1, 230}}};
// The step size grows by up to 3 per code; held where the peer decoder holds it, so
// runs of large codes cannot overflow and still decode to the same samples. It also
// keeps the adaptation's product (at most 768 times the limit) inside 32 bits.
constexpr int32_t kMsDeltaLimit = INT_MAX / 768;
constexpr uint32_t kMsMaxPairs = kAdpcmMaxPairs;

inline int16_t msExpand(MsChannel& ch, uint32_t code) {
    const MsCode& c = kMsCodes[code];
    // Both divisions truncate toward zero. The two products may sum to 2^31.
    const int64_t prediction =
        (int64_t(ch.sample1) * ch.coefficient1 + int64_t(ch.sample2) * ch.coefficient2) / 256;
    const int64_t value = std::clamp<int64_t>(prediction + int64_t(ch.delta) * c.value, -32768, 32767);
    // A shift rounds a negative product down where the division truncates it, but
    // either way it is at most 0 and held at 16.
    ch.delta = std::clamp((c.adaptation * ch.delta) >> 8, 16, kMsDeltaLimit);
    ch.sample2 = ch.sample1;
    ch.sample1 = int32_t(value);
    return int16_t(value);
}

// The header of a block: each channel's state, and its two samples as the first two
// frames (the older first). False when a channel's predictor lies past the table.
bool msStartBlock(int16_t* output, const uint8_t* block, size_t ch, uint32_t pairLimit,
                  const int16_t (*coefficients)[2], uint32_t frames, MsChannel* state) {
    // Header fields come one per channel: predictors, deltas, first samples, second samples.
    for (size_t c = 0; c < ch; ++c) {
        uint32_t predictor = block[c];
        if (predictor >= pairLimit) return false;
        state[c].coefficient1 = coefficients[predictor][0];
        state[c].coefficient2 = coefficients[predictor][1];
        state[c].delta = i16le(block + ch + 2 * c);
        state[c].sample1 = i16le(block + 3 * ch + 2 * c);
        state[c].sample2 = i16le(block + 5 * ch + 2 * c);
    }
    for (size_t c = 0; c < ch; ++c) {
        output[c] = int16_t(state[c].sample2);
        if (frames > 1) output[ch + c] = int16_t(state[c].sample1);
    }
    return true;
}

// The codes after the header frames of a mono or stereo block, a byte at a time: two
// frames of a mono block, or one frame of a stereo block (left in the high nibble).
// Returns the frames decoded, of the `codes` asked for.
template <int Channels>
uint32_t msDecodeCodeBytes(int16_t* out, const uint8_t* bytes, size_t byteCount, MsChannel* state,
                           uint32_t codes) {
    if constexpr (Channels == 1) {
        const uint32_t n = uint32_t(std::min<uint64_t>(codes, uint64_t(byteCount) * 2));
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            const uint8_t byte = bytes[i / 2];
            out[i] = msExpand(state[0], byte >> 4);
            out[i + 1] = msExpand(state[0], byte & 0x0F);
        }
        if (i < n) out[i] = msExpand(state[0], bytes[i / 2] >> 4);
        return n;
    } else {
        static_assert(Channels == 2);
        const uint32_t n = uint32_t(std::min<uint64_t>(codes, byteCount));
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = msExpand(state[0], bytes[i] >> 4);
            out[2 * i + 1] = msExpand(state[1], bytes[i] & 0x0F);
        }
        return n;
    }
}

// Any other number of channels: the nibbles run on across frames.
uint32_t msDecodeNibbles(int16_t* output, const uint8_t* block, uint32_t blockBytes, size_t ch,
                         MsChannel* state, uint32_t frames) {
    size_t position = 7 * ch;
    bool lowNibbleNext = false;
    uint8_t byte = 0;
    for (uint32_t f = 2; f < frames; ++f) {
        for (size_t c = 0; c < ch; ++c) {
            uint32_t code;
            if (lowNibbleNext) {
                code = byte & 0x0F;
            } else {
                if (position >= blockBytes) return f;  // the block ends mid-frame
                byte = block[position++];
                code = byte >> 4;
            }
            lowNibbleNext = !lowNibbleNext;
            output[f * ch + c] = msExpand(state[c], code);
        }
    }
    return frames;
}

// Blocks read at once. Blocks are independent, so the blocks of a mono wavesample
// decode in lockstep: their chains of steps, each waiting on the last sample, then
// overlap as a stereo block's two channels do.
constexpr uint32_t kMsBlocksPerRead = 4;

// What every block of a wavesample shares.
struct MsBlocks {
    const AdpcmParams& layout;
    size_t channels;
    uint32_t framesPerBlock;  // at least the two header frames
    uint32_t pairLimit;
};

// Decodes kMsBlocksPerRead whole mono blocks as msDecodeBlock decodes each, block b's
// frames at output + b × stride; each yields `frames` (more than its two header
// frames). False when a block's header names a predictor past the table.
bool msDecodeMonoLockstep(int16_t* output, size_t stride, const uint8_t* blocks, const MsBlocks& form,
                          uint32_t frames) {
    constexpr uint32_t kBlocks = kMsBlocksPerRead;
    const uint32_t blockBytes = form.layout.blockBytes;
    std::array<MsChannel, kBlocks> state;
    for (size_t b = 0; b < kBlocks; ++b) {
        if (!msStartBlock(output + b * stride, blocks + b * blockBytes, 1, form.pairLimit,
                          form.layout.coefficients, frames, &state[b]))
            return false;
    }
    const uint32_t codes = frames - 2;
    const uint8_t* bytes = blocks + 7;
    int16_t* out = output + 2;
    uint32_t i = 0;
    for (; i + 2 <= codes; i += 2) {
#pragma GCC unroll 4
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const uint8_t byte = bytes[b * blockBytes + i / 2];
            out[b * stride + i] = msExpand(state[b], byte >> 4);
            out[b * stride + i + 1] = msExpand(state[b], byte & 0x0F);
        }
    }
    for (uint32_t b = 0; b < kBlocks && i < codes; ++b)
        out[b * stride + i] = msExpand(state[b], bytes[b * blockBytes + i / 2] >> 4);
    return true;
}

// The blocks of one read (got of the batch bytes asked for), decoded and delivered as
// msDecodeBlock decodes them one after another; at most maxFrames. Returns the frames.
uint32_t msDecodeRead(PieceWriter& out, std::vector<int16_t>& frames, const uint8_t* blocks, size_t got,
                      uint32_t batch, const MsBlocks& form, uint32_t maxFrames) {
    const uint32_t blockBytes = form.layout.blockBytes;
    const size_t stride = size_t(form.framesPerBlock) * form.channels;
    const uint64_t span = uint64_t(kMsBlocksPerRead) * blockBytes;
    // A whole mono block yields its header frames and a code a nibble, at most its frames per block.
    const bool lockstep = form.channels == 1 && form.framesPerBlock > 2 && blockBytes >= 7;
    const uint32_t wholeFrames =
        lockstep ? uint32_t(std::min<uint64_t>(form.framesPerBlock, 2 + uint64_t(blockBytes - 7) * 2)) : 0;
    uint32_t produced = 0;
    for (uint32_t at = 0; at < batch && at < got;) {
        if (lockstep && got - at >= span && maxFrames - produced >= kMsBlocksPerRead * form.framesPerBlock &&
            msDecodeMonoLockstep(frames.data(), stride, blocks + at, form, wholeFrames)) {
            for (uint32_t b = 0; b < kMsBlocksPerRead; ++b)
                out.appendSamples16(frames.data() + b * stride, wholeFrames);
            produced += kMsBlocksPerRead * wholeFrames;
            at += uint32_t(span);
            continue;
        }
        const uint32_t wanted = std::min(blockBytes, batch - at);
        const uint32_t n =
            msDecodeBlock(frames.data(), blocks + at, uint32_t(std::min<size_t>(wanted, got - at)),
                          int(form.channels), form.layout.framesPerBlock, form.layout.pairCount,
                          form.layout.coefficients, maxFrames - produced);
        out.appendSamples16(frames.data(), n);
        produced += n;
        at += wanted;
    }
    return produced;
}

int msadpcmCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    const char* name = msadpcm_Copy.name;
    const AdpcmParams& layout = wave.layout.adpcm;
    const uint32_t blockBytes = layout.blockBytes;
    File file;
    if (!openSource(file, wave, name)) return 0;
    // A block size of 0 would never get through the data.
    if (wave.bits != 4 || blockBytes == 0) return setError(name, kMsInvalid);

    const int channels = std::max<int>(wave.channels, 1);
    const MsBlocks form{layout, size_t(channels), std::max<uint32_t>(layout.framesPerBlock, 2u),
                        std::min<uint32_t>(layout.pairCount, kMsMaxPairs)};
    std::vector<uint8_t> blocks(size_t(blockBytes) * kMsBlocksPerRead);
    std::vector<int16_t> frames(size_t(form.framesPerBlock) * form.channels * kMsBlocksPerRead);
    PieceWriter out(request, 2u * uint32_t(channels));

    uint64_t position = wave.dataOffset;
    uint64_t dataBytes = layout.dataBytes;
    uint32_t produced = 0;
    while (dataBytes > 0 && produced < wave.length) {
        const uint32_t batch =
            uint32_t(std::min<uint64_t>(uint64_t(blockBytes) * kMsBlocksPerRead, dataBytes));
        const size_t got = file.readAt(position, blocks.data(), batch);
        if (file.readFailed()) return setError(name, kAdpcmReadError);
        if (got == 0) break;  // the file ends before the data chunk says
        dataBytes -= batch;
        position += batch;
        produced += msDecodeRead(out, frames, blocks.data(), got, batch, form, wave.length - produced);
    }
    out.appendZeros(wave.length - produced);
    out.finish();
    return 1;
}

uint64_t msFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return adpcmFramesBound(wave, fileSize, 7);
}

}  // namespace

uint32_t msDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, int channels,
                       uint32_t samplesPerBlock, uint32_t pairCount, const int16_t (*coefficients)[2],
                       uint32_t maxFrames) {
    constexpr int kMaxChannels = 255;
    if (channels < 1 || channels > kMaxChannels || maxFrames == 0) return 0;
    const size_t ch = size_t(channels);
    if (blockBytes < 7 * ch) return 0;
    const uint32_t pairLimit = std::min(pairCount, kMsMaxPairs);

    MsChannel state[kMaxChannels];
    const uint32_t frames = std::min(std::max(samplesPerBlock, 2u), maxFrames);
    if (!msStartBlock(output, block, ch, pairLimit, coefficients, frames, state)) return 0;
    if (frames <= 2) return frames;
    const uint8_t* codes = block + 7 * ch;
    const size_t codeBytes = blockBytes - 7 * ch;
    if (ch == 1) return 2 + msDecodeCodeBytes<1>(output + 2, codes, codeBytes, state, frames - 2);
    if (ch == 2) return 2 + msDecodeCodeBytes<2>(output + 4, codes, codeBytes, state, frames - 2);
    return msDecodeNibbles(output, block, blockBytes, ch, state, frames);
}

const Decoder msadpcm_Copy{"msadpcm_Copy", msadpcmCopy, msFramesHeld, Encoding::MsAdpcm};

}  // namespace kavu
