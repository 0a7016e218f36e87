// Block-compressed wave data: IMA (Intel DVI) ADPCM with 2-, 3- or 4-bit codes
// (dviadpcm_Copy) and Microsoft ADPCM (msadpcm_Copy), decoded block by block into
// 16-bit PCM pieces.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr const char* kImaInvalid = "Unsupported or invalid Intel DVI/IMA ADPCM file";
constexpr const char* kMsInvalid = "Unsupported or invalid MS ADPCM file";
constexpr const char* kReadError = "File read error";

constexpr std::array<int16_t, 89> kImaSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
static_assert(kImaSteps[88] == 32767, "the step table has all 89 entries");

constexpr int kImaMaxIndex = 88;

// Index adjustment by the code's magnitude bits, for 2-, 3- and 4-bit codes.
constexpr int8_t kImaAdjust2[2] = {-1, 2};
constexpr int8_t kImaAdjust3[4] = {-1, -1, 1, 2};
constexpr int8_t kImaAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int imaIndexAdjustment(uint32_t code, int bits) {
    switch (bits) {
        case 2:
            return kImaAdjust2[code & 1];
        case 3:
            return kImaAdjust3[code & 3];
        default:
            return kImaAdjust4[code & 7];
    }
}

struct ImaChannel {
    int32_t sample;
    int index;
};

// One code: the difference is built from shifted steps, smallest part first, as
// the published decoder does it (not the multiply-and-round variant).
int16_t imaExpand(ImaChannel& ch, uint32_t code, int bits) {
    const int step = kImaSteps[size_t(ch.index)];
    const int magnitudeBits = bits - 1;
    int difference = step >> magnitudeBits;
    for (int b = 0; b < magnitudeBits; ++b) {
        if (code & (1u << b)) difference += step >> (magnitudeBits - 1 - b);
    }
    if (code & (1u << magnitudeBits)) difference = -difference;
    ch.index = std::clamp(ch.index + imaIndexAdjustment(code, bits), 0, kImaMaxIndex);
    ch.sample = std::clamp(ch.sample + difference, -32768, 32767);
    return int16_t(ch.sample);
}

// Code number codeIndex of channel c. Each channel's codes form one bit stream over
// its own 4-byte words (the channels' words alternate), least significant bit first;
// a 3-bit code may straddle two of the channel's words.
uint32_t imaCodeAt(const uint8_t* codes, int channels, int c, uint32_t codeIndex, int bits) {
    uint32_t bitPos = codeIndex * uint32_t(bits);
    size_t word = bitPos / 32;
    uint32_t shift = bitPos % 32;
    uint64_t window = u32le(codes + (word * size_t(channels) + size_t(c)) * 4);
    if (shift + uint32_t(bits) > 32) {
        window |= uint64_t(u32le(codes + ((word + 1) * size_t(channels) + size_t(c)) * 4)) << 32;
    }
    return uint32_t(window >> shift) & ((1u << bits) - 1);
}

// Frames whose codes lie wholly inside a block of the given size: the header frame
// plus every code of the last channel's complete words.
uint32_t imaFramesInBlock(uint32_t blockBytes, int channels, int bits) {
    uint32_t headerBytes = 4u * uint32_t(channels);
    if (blockBytes < headerBytes) return 0;
    uint64_t wordsPerChannel = (blockBytes - headerBytes) / 4 / uint32_t(channels);
    uint64_t codes = wordsPerChannel * 32 / uint32_t(bits);
    return uint32_t(std::min<uint64_t>(codes + 1, UINT32_MAX));
}

struct MsChannel {
    int32_t delta;
    int32_t sample1;  // the newer of the two previous samples
    int32_t sample2;
    int32_t coefficient1;
    int32_t coefficient2;
};

constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
// The step size grows by up to 3 per code; held where the peer decoder holds it, so
// runs of large codes cannot overflow and still decode to the same samples.
constexpr int32_t kMsDeltaLimit = INT_MAX / 768;
constexpr uint32_t kMsMaxPairs = kAdpcmMaxPairs;

int16_t msExpand(MsChannel& ch, uint32_t code) {
    int32_t signedCode = code >= 8 ? int32_t(code) - 16 : int32_t(code);
    // Both divisions truncate toward zero.
    int64_t prediction =
        (int64_t(ch.sample1) * ch.coefficient1 + int64_t(ch.sample2) * ch.coefficient2) / 256;
    int64_t value = std::clamp<int64_t>(prediction + int64_t(ch.delta) * signedCode, -32768, 32767);
    int64_t delta = int64_t(kMsAdaptation[code]) * ch.delta / 256;
    ch.delta = int32_t(std::clamp<int64_t>(delta, 16, kMsDeltaLimit));
    ch.sample2 = ch.sample1;
    ch.sample1 = int32_t(value);
    return int16_t(value);
}

int dviadpcmCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    const char* name = dviadpcm_Copy.name;
    const int bits = wave.bits;
    const uint32_t blockBytes = wave.adpcm.blockBytes;
    const uint32_t framesPerBlock = wave.adpcm.framesPerBlock;
    File file;
    if (!openSource(file, wave, name)) return 0;
    // No frames per block would never get through the data.
    if (bits < 2 || bits > 4 || framesPerBlock == 0) return setError(name, kImaInvalid);

    const int channels = std::max<int>(wave.channels, 1);
    std::vector<uint8_t> block(blockBytes);
    std::vector<int16_t> frames(size_t(framesPerBlock) * size_t(channels));
    PieceWriter out(request, 2u * uint32_t(channels));

    uint64_t position = wave.dataOffset;
    uint32_t remaining = wave.length;
    while (remaining > 0) {
        size_t got = file.readAt(position, block.data(), blockBytes);
        if (file.readFailed()) return setError(name, kReadError);
        if (got == 0) break;  // the data ends here; the rest is silence
        uint32_t wanted = std::min(remaining, framesPerBlock);
        uint32_t decoded = imaDecodeBlock(frames.data(), block.data(), uint32_t(got), wanted, channels, bits);
        out.appendSamples16(frames.data(), decoded);
        out.appendZeros(wanted - decoded);
        remaining -= wanted;
        position += blockBytes;
    }
    out.appendZeros(remaining);
    out.finish();
    return 1;
}

int msadpcmCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    const char* name = msadpcm_Copy.name;
    const AdpcmParams& layout = wave.adpcm;
    const uint32_t blockBytes = layout.blockBytes;
    File file;
    if (!openSource(file, wave, name)) return 0;
    // A block size of 0 would never get through the data.
    if (wave.bits != 4 || blockBytes == 0) return setError(name, kMsInvalid);

    const int channels = std::max<int>(wave.channels, 1);
    std::vector<uint8_t> block(blockBytes);
    std::vector<int16_t> frames(size_t(std::max<uint32_t>(layout.framesPerBlock, 2u)) * size_t(channels));
    PieceWriter out(request, 2u * uint32_t(channels));

    uint64_t position = wave.dataOffset;
    uint64_t dataBytes = layout.dataBytes;
    uint32_t produced = 0;
    while (dataBytes > 0 && produced < wave.length) {
        uint32_t wanted = uint32_t(std::min<uint64_t>(blockBytes, dataBytes));
        size_t got = file.readAt(position, block.data(), wanted);
        if (file.readFailed()) return setError(name, kReadError);
        if (got == 0) break;  // the file ends before the data chunk says
        dataBytes -= wanted;
        position += wanted;
        uint32_t n =
            msDecodeBlock(frames.data(), block.data(), uint32_t(got), channels, layout.framesPerBlock,
                          layout.pairCount, layout.coefficients, wave.length - produced);
        out.appendSamples16(frames.data(), n);
        produced += n;
    }
    out.appendZeros(wave.length - produced);
    out.finish();
    return 1;
}

}  // namespace

uint32_t imaDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, uint32_t frames,
                        int channels, int bits) {
    if (channels < 1 || bits < 2 || bits > 4) return 0;
    frames = std::min(frames, imaFramesInBlock(blockBytes, channels, bits));
    const uint8_t* codes = block + 4 * size_t(channels);
    for (int c = 0; c < channels && frames > 0; ++c) {
        const uint8_t* head = block + 4 * size_t(c);
        ImaChannel ch{i16le(head), std::min<int>(head[2], kImaMaxIndex)};
        output[c] = int16_t(ch.sample);
        for (uint32_t k = 1; k < frames; ++k) {
            uint32_t code = imaCodeAt(codes, channels, c, k - 1, bits);
            output[size_t(k) * size_t(channels) + size_t(c)] = imaExpand(ch, code, bits);
        }
    }
    return frames;
}

uint32_t adpcmFramesInBlock(const Wavesample& wave, uint32_t blockBytes) {
    const uint32_t channels = std::max<uint32_t>(wave.channels, 1);
    uint64_t frames = 0;
    if (wave.decode == &dviadpcm_Copy && wave.bits >= 2 && wave.bits <= 4) {
        frames = imaFramesInBlock(blockBytes, int(channels), wave.bits);
    } else if (wave.decode == &msadpcm_Copy && blockBytes >= 7 * channels) {
        // Two whole samples a channel in the header, then a nibble a sample.
        frames = 2 + uint64_t(blockBytes - 7 * channels) * 2 / channels;
    }
    return uint32_t(std::min<uint64_t>(frames, wave.adpcm.framesPerBlock));
}

uint32_t msDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, int channels,
                       uint32_t samplesPerBlock, uint32_t pairCount, const int16_t (*coefficients)[2],
                       uint32_t maxFrames) {
    constexpr int kMaxChannels = 255;
    if (channels < 1 || channels > kMaxChannels || maxFrames == 0) return 0;
    const size_t ch = size_t(channels);
    if (blockBytes < 7 * ch) return 0;
    const uint32_t pairLimit = std::min(pairCount, kMsMaxPairs);

    // Header fields come one per channel: predictors, deltas, first samples, second samples.
    MsChannel state[kMaxChannels];
    for (size_t c = 0; c < ch; ++c) {
        uint32_t predictor = block[c];
        if (predictor >= pairLimit) return 0;
        state[c].coefficient1 = coefficients[predictor][0];
        state[c].coefficient2 = coefficients[predictor][1];
        state[c].delta = i16le(block + ch + 2 * c);
        state[c].sample1 = i16le(block + 3 * ch + 2 * c);
        state[c].sample2 = i16le(block + 5 * ch + 2 * c);
    }
    // The older sample comes first.
    const uint32_t frames = std::min(std::max(samplesPerBlock, 2u), maxFrames);
    for (size_t c = 0; c < ch; ++c) {
        output[c] = int16_t(state[c].sample2);
        if (frames > 1) output[ch + c] = int16_t(state[c].sample1);
    }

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

namespace {

// The import cuts ADPCM lengths to an upper bound that holds for any block layout: every code yields one
// frame, and every block header (4 bytes a channel for IMA, 7 for Microsoft) at most two more.
uint64_t adpcmFramesBound(const Wavesample& wave, uint64_t fileSize, uint32_t headerBytes) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    uint64_t channels = wave.channels ? wave.channels : 1;
    uint64_t bits = std::clamp<uint32_t>(wave.bits, 2, 4);
    return bytes * 8 / (bits * channels) + 2 * (bytes / (headerBytes * channels) + 1);
}

uint64_t imaFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return adpcmFramesBound(wave, fileSize, 4);
}

uint64_t msFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return adpcmFramesBound(wave, fileSize, 7);
}

}  // namespace

const Decoder dviadpcm_Copy{"dviadpcm_Copy", dviadpcmCopy, imaFramesHeld};
const Decoder msadpcm_Copy{"msadpcm_Copy", msadpcmCopy, msFramesHeld};

}  // namespace kavu
