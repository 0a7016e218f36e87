// WavePatch layout shared by the bank, drum set and program reader and the bank and program
// writer: record sizes, the header fields both use, the 20.4 positions and the frequency bias.
//
// Loop points as the sample header holds them (the store's loopEnd is the last looped frame):
//
// | format        | loop end                          | source                                        |
// |---------------|-----------------------------------|-----------------------------------------------|
// | wfb, wfd, wfp | inclusive: the last looped frame  | the sample header's loop end position, taken  |
// |               | (20.4 position, relative to start)| as it stands by the reader and written back   |
// |               |                                   | by the writer; no tool on this system reads   |
// |               |                                   | WavePatch files to compare with               |
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavu::wfs {

constexpr size_t kFileHeaderSize = 230;
constexpr size_t kProgramRecordSize = 50;
constexpr size_t kPatchRecordSize = 100;
constexpr size_t kSampleRecordHeaderSize = 116;
constexpr size_t kSampleHeaderSize = 20;
constexpr size_t kSourceFieldSize = 260;
constexpr size_t kMultisampleBodySize = 258;
constexpr size_t kAliasBodySize = 22;
constexpr size_t kNameFieldSize = 32;         // record names
constexpr size_t kHeaderNameSize = 64;        // the file's own name
constexpr size_t kTypeFieldSize = 32;         // synthesizer name and file type
constexpr uint16_t kVersion = 120;            // version 1.20, the first the reader takes
constexpr int kMultisampleKeys = 128;         // one entry per MIDI key
constexpr uint16_t kMultisampleLog2Keys = 7;  // what the writer stores for 128 entries

// File header fields.
constexpr size_t kTypeOffset = 32;
constexpr size_t kVersionOffset = 64;
constexpr size_t kProgramCountOffset = 66;
constexpr size_t kPatchCountOffset = 70;
constexpr size_t kSampleCountOffset = 72;
constexpr size_t kProgramPosOffset = 76;
constexpr size_t kPatchPosOffset = 84;
constexpr size_t kSamplePosOffset = 88;
constexpr size_t kSampleBytesOffset = 96;
constexpr size_t kHeaderNameOffset = 104;

// Sample record header fields.
constexpr size_t kRecordTypeOffset = 4;
constexpr size_t kRecordNumberOffset = 6;
constexpr size_t kRecordNameOffset = 8;
constexpr size_t kRecordRateOffset = 40;
constexpr size_t kRecordDataBytesOffset = 44;
constexpr size_t kRecordLengthOffset = 48;
constexpr size_t kRecordChannelOffset = 52;

// Sample header fields: four 20.4 positions, the bias and the flags.
constexpr size_t kStartOffset = 0;
constexpr size_t kLoopStartOffset = 4;
constexpr size_t kLoopEndOffset = 8;
constexpr size_t kEndOffset = 12;
constexpr size_t kBiasOffset = 16;
constexpr size_t kFlagsOffset = 18;

// Alias body fields.
constexpr size_t kAliasedNumberOffset = 0;
constexpr size_t kAliasPositionsOffset = 2;  // start, loop start, end, loop end
constexpr size_t kAliasBiasOffset = 18;
constexpr size_t kAliasFlagsOffset = 20;

// Patch record fields.
constexpr size_t kPatchAmplitudeOffset = 2;
constexpr size_t kPatchSampleOffset = 4;  // low 8 bits; bit 4 of the next byte is the ninth
constexpr size_t kPatchNumberOffset = 66;
constexpr size_t kPatchNameOffset = 68;
constexpr uint8_t kPatchSampleHighBit = 0x10;
constexpr uint32_t kMaxPatchSample = 0x1FF;  // nine bits

enum RecordType : int16_t { kSampleRecord = 0, kMultisampleRecord = 1, kAliasRecord = 2 };

// Channel codes a sample may carry and still be one channel: mono, left, right.
constexpr uint16_t kLastMonoChannelCode = 2;

// Flags of a sample or an alias.
constexpr uint8_t kResolutionMask = 0x03;
constexpr uint8_t kResolution16Bit = 0;
constexpr uint8_t kResolution8Bit = 2;
constexpr uint8_t kFlagLoop = 0x08;
constexpr uint8_t kFlagBidirectional = 0x10;
constexpr uint8_t kFlagReverse = 0x40;

// Source fields of samples whose data is not in a WAVE file.
constexpr char kSourceEmbedded[] = "EMBEDDED";
constexpr char kSourceInternal[] = "INTERNAL";

// The file type texts, each with its terminating zero.
constexpr char kTypeBank[] = "Bank";
constexpr char kTypeDrumKit[] = "DrumKit";
constexpr char kTypeProgram[] = "Program";

// True when the 32-byte type field holds one of the three types, exactly.
bool isFileType(const uint8_t* field);

// A 20.4 position: bits 0-3 sixteenths of a frame, bits 4-23 the frame, the top byte zero.
constexpr uint32_t kPositionFrameMask = 0xFFFFF;
constexpr uint32_t positionFrame(uint32_t position) { return (position >> 4) & kPositionFrameMask; }
// The fraction in the store's 1/256 frame.
constexpr uint8_t positionFraction(uint32_t position) { return static_cast<uint8_t>((position & 0xF) << 4); }
// The position of a frame and a fraction in 1/256 frame (its low four bits are lost). A
// frame beyond the 20 bits is held at the last one the position can name.
uint32_t packPosition(uint32_t frame, uint8_t fraction);

// The frequency bias of a sample that sounds rootKey at rate: 2048 per octave, 0 at key 0
// for 44100 Hz. Held to the 16 bits; a rate of 0 is taken as 44100 Hz.
int16_t frequencyBias(uint32_t rate, int rootKey);
// The root key of a bias at a rate, 0 to 127. The writer's bias is truncated; a value within
// one bias step below a key is that key, so every key the writer stores reads back.
uint8_t rootKeyOfBias(int16_t bias, uint32_t rate);

}  // namespace kavu::wfs
