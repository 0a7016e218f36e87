// IMA (Intel DVI) ADPCM with 2-, 3- or 4-bit codes (dviadpcm_Copy), decoded block by
// block into 16-bit PCM pieces, and what both ADPCM decoders share.
#include <algorithm>
#include <array>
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

constexpr const char* kImaInvalid = "Unsupported or invalid Intel DVI/IMA ADPCM file";

constexpr std::array<int16_t, 89> kImaSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
static_assert(kImaSteps[88] == 32767, "the step table has all 89 entries");

constexpr int kImaMaxIndex = 88;

constexpr size_t kImaIndexCount = kImaMaxIndex + 1;

// Index adjustment by the code's magnitude bits, for 2-, 3- and 4-bit codes.
constexpr int8_t kImaAdjust2[2] = {-1, 2};
constexpr int8_t kImaAdjust3[4] = {-1, -1, 1, 2};
constexpr int8_t kImaAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int imaIndexAdjustment(uint32_t code, int bits) {
    switch (bits) {
        case 2:
            return kImaAdjust2[code & 1];
        case 3:
            return kImaAdjust3[code & 3];
        default:
            return kImaAdjust4[code & 7];
    }
}

// One code's signed difference at a step: built from shifted steps, smallest part
// first, as the published decoder does it (not the multiply-and-round variant).
constexpr int imaDifference(int step, uint32_t code, int bits) {
    const int magnitudeBits = bits - 1;
    int difference = step >> magnitudeBits;
    for (int b = 0; b < magnitudeBits; ++b) {
        if (code & (1u << b)) difference += step >> (magnitudeBits - 1 - b);
    }
    return code & (1u << magnitudeBits) ? -difference : difference;
}

// Everything a code does, per step index and code: the difference it adds and the row
// (step index × codes) it leaves, so that one code costs two reads of one table row.
template <int Bits>
struct ImaTable {
    static constexpr size_t kCodes = size_t(1) << Bits;
    std::array<int32_t, kImaIndexCount * kCodes> difference{};
    std::array<uint16_t, kImaIndexCount * kCodes> nextRow{};
};

template <int Bits>
constexpr ImaTable<Bits> makeImaTable() {
    ImaTable<Bits> table;
    for (int index = 0; index < int(kImaIndexCount); ++index) {
        for (uint32_t code = 0; code < table.kCodes; ++code) {
            const size_t at = size_t(index) * table.kCodes + code;
            table.difference[at] = imaDifference(kImaSteps[size_t(index)], code, Bits);
            const int next = std::clamp(index + imaIndexAdjustment(code, Bits), 0, kImaMaxIndex);
            table.nextRow[at] = uint16_t(uint32_t(next) * table.kCodes);
        }
    }
    return table;
}

template <int Bits>
constexpr ImaTable<Bits> kImaTable = makeImaTable<Bits>();

struct ImaChannel {
    int32_t sample;
    uint32_t row;  // step index × codes
};

template <int Bits>
ImaChannel imaChannelFromHeader(const uint8_t* head) {
    return {i16le(head), uint32_t(std::min<int>(head[2], kImaMaxIndex)) << Bits};
}

template <int Bits>
inline int16_t imaExpand(ImaChannel& ch, uint32_t code) {
    const ImaTable<Bits>& table = kImaTable<Bits>;
    const uint32_t at = ch.row + code;
    ch.sample = std::clamp(ch.sample + table.difference[at], -32768, 32767);
    ch.row = table.nextRow[at];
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

// The next count codes of each channel from its bit reservoir, least significant
// first, the channels' samples interleaved.
template <int Bits, size_t Channels>
inline int16_t* imaExpandRun(std::array<ImaChannel, Channels>& state, std::array<uint64_t, Channels>& bits,
                             uint32_t count, int16_t* out) {
    constexpr uint64_t kMask = (1u << Bits) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Unrolled, the channels' states stay in registers.
#pragma GCC unroll 2
        for (size_t c = 0; c < Channels; ++c) {
            *out++ = imaExpand<Bits>(state[c], uint32_t(bits[c] & kMask));
            bits[c] >>= Bits;
        }
    }
    return out;
}

// A block of one or two channels: the channels' words are read together and their
// codes decoded in turn, so that the channels' chains of steps overlap.
template <int Bits, size_t Channels>
void imaDecodeInterleaved(int16_t* output, const uint8_t* block, uint32_t frames) {
    std::array<ImaChannel, Channels> state;
    for (size_t c = 0; c < Channels; ++c) {
        state[c] = imaChannelFromHeader<Bits>(block + 4 * c);
        output[c] = int16_t(state[c].sample);
    }
    const uint8_t* codes = block + 4 * Channels;
    // A channel's run of words that ends on a code boundary: one word of 4- or 2-bit
    // codes, three words of 3-bit codes (whose 11th and 22nd codes straddle words).
    constexpr uint32_t kRunWords = Bits == 3 ? 3 : 1;
    constexpr uint32_t kRunCodes = 32 * kRunWords / Bits;
    constexpr size_t kRunBytes = size_t(4) * kRunWords * Channels;
    const uint32_t codeCount = frames - 1;  // codes of each channel
    int16_t* out = output + Channels;
    std::array<uint64_t, Channels> bits;
    uint32_t code = 0;
    for (const uint8_t* run = codes; code + kRunCodes <= codeCount; code += kRunCodes, run += kRunBytes) {
        if constexpr (Bits == 3) {
            for (size_t c = 0; c < Channels; ++c)
                bits[c] = u32le(run + 4 * c) | uint64_t(u32le(run + 4 * (Channels + c))) << 32;
            out = imaExpandRun<Bits, Channels>(state, bits, 21, out);
            // One bit of the 22nd code is left; the third word follows it.
            for (size_t c = 0; c < Channels; ++c)
                bits[c] |= uint64_t(u32le(run + 4 * (2 * Channels + c))) << 1;
            out = imaExpandRun<Bits, Channels>(state, bits, 11, out);
        } else {
            for (size_t c = 0; c < Channels; ++c) bits[c] = u32le(run + 4 * c);
            out = imaExpandRun<Bits, Channels>(state, bits, kRunCodes, out);
        }
    }
    // The codes of a last, partial run.
    for (; code < codeCount; ++code) {
        for (size_t c = 0; c < Channels; ++c)
            *out++ = imaExpand<Bits>(state[c], imaCodeAt(codes, int(Channels), int(c), code, Bits));
    }
}

// Any other number of channels, one after the other.
template <int Bits>
void imaDecodeChannelByChannel(int16_t* output, const uint8_t* block, uint32_t frames, int channels) {
    const size_t ch = size_t(channels);
    const uint8_t* codes = block + 4 * ch;
    for (int c = 0; c < channels; ++c) {
        ImaChannel state = imaChannelFromHeader<Bits>(block + 4 * size_t(c));
        output[c] = int16_t(state.sample);
        for (uint32_t k = 1; k < frames; ++k) {
            output[size_t(k) * ch + size_t(c)] =
                imaExpand<Bits>(state, imaCodeAt(codes, channels, c, k - 1, Bits));
        }
    }
}

template <int Bits>
void imaDecodeFrames(int16_t* output, const uint8_t* block, uint32_t frames, int channels) {
    if (channels == 1) {
        imaDecodeInterleaved<Bits, 1>(output, block, frames);
    } else if (channels == 2) {
        imaDecodeInterleaved<Bits, 2>(output, block, frames);
    } else {
        imaDecodeChannelByChannel<Bits>(output, block, frames, channels);
    }
}

int dviadpcmCopy(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    const char* name = dviadpcm_Copy.name;
    const int bits = wave.bits;
    const uint32_t blockBytes = wave.layout.adpcm.blockBytes;
    const uint32_t framesPerBlock = wave.layout.adpcm.framesPerBlock;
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
        if (file.readFailed()) return setError(name, kAdpcmReadError);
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

}  // namespace

uint32_t imaDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, uint32_t frames,
                        int channels, int bits) {
    if (channels < 1 || bits < 2 || bits > 4) return 0;
    frames = std::min(frames, imaFramesInBlock(blockBytes, channels, bits));
    if (frames == 0) return 0;
    if (bits == 2) {
        imaDecodeFrames<2>(output, block, frames, channels);
    } else if (bits == 3) {
        imaDecodeFrames<3>(output, block, frames, channels);
    } else {
        imaDecodeFrames<4>(output, block, frames, channels);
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
    return uint32_t(std::min<uint64_t>(frames, wave.layout.adpcm.framesPerBlock));
}

uint64_t adpcmFramesBound(const Wavesample& wave, uint64_t fileSize, uint32_t headerBytes) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    uint64_t channels = wave.channels ? wave.channels : 1;
    uint64_t bits = std::clamp<uint32_t>(wave.bits, 2, 4);
    return bytes * 8 / (bits * channels) + 2 * (bytes / (headerBytes * channels) + 1);
}

namespace {

uint64_t imaFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    return adpcmFramesBound(wave, fileSize, 4);
}

}  // namespace

const Decoder dviadpcm_Copy{"dviadpcm_Copy", dviadpcmCopy, imaFramesHeld, Encoding::ImaAdpcm};

}  // namespace kavu
