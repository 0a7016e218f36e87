// The description of a wavesample's stored data: how its samples are coded (the
// decoder's encoding) and how the bytes lie (the wavesample's StoredLayout). Every
// field means the same whatever the decoder, so that code above the codecs asks the
// description, not the decoder's identity.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace kavu {

// How samples are coded. The width and sign are the wavesample's bits and isSigned.
enum class Encoding : uint8_t {
    Other,         // a decoder that states none (a test's or a generator's own)
    Pcm,           // linear integers
    Float,         // IEEE floats of 32 or 64 bits
    MuLaw,         // G.711 mu-law bytes
    ALaw,          // G.711 A-law bytes
    ImaAdpcm,      // IMA/DVI ADPCM blocks
    MsAdpcm,       // Microsoft ADPCM blocks
    Delta,         // 8- or 16-bit differences of consecutive samples
    Digitrakker,   // little-endian PCM, or the bit-stream deltas layout.packing names
    Txw12,         // 12-bit samples packed two to three bytes, TX16W order
    Roland12,      // 12-bit samples packed two to three bytes, Roland order
    SampleDump,    // MIDI sample dump data packets
    TextNumbers,   // one number a sample in a text file
    VocBlocks,     // the sound blocks of a Creative Voice file, coded as layout.vocCoding
    ModPlugAdpcm,  // 4-bit ADPCM of packed S3M samples
    Kurzweil,      // big-endian 16-bit data spread over a set of floppy images
    Sm24,          // 24-bit: little-endian 16-bit words, the low byte of each in a block of its own
    Sndfile,       // a compressed stream libsndfile decodes (FLAC, Ogg Vorbis, Opus, MP3)
};

// How the channels of a frame lie in the data.
enum class ChannelArrangement : uint8_t {
    Interleaved,  // one frame after the other
    Split,        // every sample of the first channel, then the second's at secondChannelOffset
};

// A packing a reader met on the data. Only Digitrakker's deltas are unpacked; a reader
// that meets Delusion's packing drops the sample.
enum class Packing : uint8_t {
    None,
    DigitrakkerDeltas,  // 8-bit deltas in a bit stream (Digitrakker's method 1)
    Delusion,           // a Delusion/XTracker packing (types 1 to 3)
};

// How a Creative Voice sound block stores its samples.
enum class VocCoding : uint8_t { Unsigned8, Signed16, Mulaw, Alaw };

// The block layout of ADPCM data, as the WAVE format header gives it: the reader
// records it, so the decoders read nothing of the file but the blocks. Bits and
// channels are the wavesample's own.
constexpr int kAdpcmMaxPairs = 7;
struct AdpcmParams {
    uint16_t blockBytes;                      // bytes of one block (the header's block align)
    uint16_t framesPerBlock;                  // frames one block decodes to
    uint16_t pairCount;                       // Microsoft ADPCM: coefficient pairs the header declares
    int16_t coefficients[kAdpcmMaxPairs][2];  // Microsoft ADPCM: the first pairs, 0 beyond
    uint32_t dataBytes;                       // size of the WAVE data chunk: the blocks end there
};

// Where and in what order a wavesample's stored bytes lie. A wavesample starts with the
// byte order and arrangement its decoder names (setDecoder); a reader sets what its
// format says beyond that. Fields a decoder has no use for keep their zero.
struct StoredLayout {
    ByteOrder byteOrder;  // of the words of more than one byte
    ChannelArrangement arrangement;
    Packing packing;
    VocCoding vocCoding;
    uint32_t secondChannelOffset;  // Split: bytes from the first channel's block to the second's
    // Sm24: where the low byte of the first channel's first sample lies in the file. The low
    // bytes follow one a sample, as the words do: the second channel's secondChannelOffset / 2
    // after the first's.
    uint32_t lowByteOffset;
    AdpcmParams adpcm;
};

}  // namespace kavu
