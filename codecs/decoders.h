// The decoders: stored sample data -> PCM pieces delivered to the sink of a decode request.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

// Largest piece a decoder hands to a sink, in bytes of decoded PCM (about 1 MiB,
// rounded down to whole frames by each decoder). The fuzz build makes it small, so
// that short inputs already cross piece boundaries.
#ifndef KAVU_PIECE_BYTES
#define KAVU_PIECE_BYTES (1u << 20)
#endif
constexpr uint32_t kPieceBytes = KAVU_PIECE_BYTES;

extern const Decoder std_Copy;       // little-endian PCM, 1..32 bits
extern const Decoder mms_Copy;       // big-endian PCM
extern const Decoder delta_Copy;     // delta-coded 8/16-bit, one channel
extern const Decoder mulaw_Copy;     // G.711 mu-law ("mu-law_Copy")
extern const Decoder alaw_Copy;      // G.711 A-law ("a-law_Copy")
extern const Decoder dviadpcm_Copy;  // IMA/DVI ADPCM
extern const Decoder msadpcm_Copy;   // Microsoft ADPCM

// The decoders of one format family each.
extern const Decoder float_Copy;         // IEEE float data of 32 or 64 bits -> 16-bit PCM
extern const Decoder voc_Copy;           // the sound blocks of a Creative Voice file
extern const Decoder txw_Copy;           // 12-bit packed TX16W data
extern const Decoder txt_Copy;           // numbers in a text file
extern const Decoder sds_Copy;           // MIDI sample dump packets
extern const Decoder s3mStereo_Copy;     // S3M stereo: all left samples, then all right
extern const Decoder sm24_Copy;          // SoundFont 2.04 24-bit: smpl words with their sm24 low bytes
extern const Decoder spl_Copy;           // Digitrakker: plain PCM, or packed 8-bit deltas (layout.packing)
extern const Decoder modplugAdpcm_Copy;  // 4-bit ADPCM of packed S3M samples -> 8-bit signed
extern const Decoder krz_Copy;           // Kurzweil big-endian 16-bit data, over a floppy set
extern const Decoder sdk12_Copy;         // Roland 12-bit data packed two to three bytes
extern const Decoder sndfile_Copy;       // FLAC, Ogg Vorbis, Opus and MP3 through libsndfile

// G.711 expansions of one byte to 16-bit linear.
int16_t mulawToLinear(uint8_t code);
int16_t alawToLinear(uint8_t code);

// One IMA ADPCM block (2-, 3- or 4-bit codes) into at most `frames` interleaved 16-bit
// frames; returns the frames decoded, fewer when the block's bytes end first.
uint32_t imaDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, uint32_t frames,
                        int channels, int bits);
// Frames a block of blockBytes bytes (a whole block, or the part of one that ends the
// data) yields for the wavesample's ADPCM decoder, at most its frames per block.
uint32_t adpcmFramesInBlock(const Wavesample& wave, uint32_t blockBytes);
// One Microsoft ADPCM block; returns the frames produced (at most maxFrames).
uint32_t msDecodeBlock(int16_t* output, const uint8_t* block, uint32_t blockBytes, int channels,
                       uint32_t samplesPerBlock, uint32_t pairCount, const int16_t (*coefficients)[2],
                       uint32_t maxFrames);

}  // namespace kavu
