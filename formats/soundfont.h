// SoundFont bank layout shared by the readers and writers of both generations (RIFF "sfbk";
// version 1 with sample names in "snam" and 16-byte sample headers, version 2 with 46-byte
// sample headers that carry name, rate and tuning): record sizes, the offsets of the fields
// they use, the generators by name, pitch and level conversions, the chunk walk that finds a
// bank's record lists, and the zone ranges of its presets and instruments.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/reader.h"
#include "core/wavestore.h"
#include "core/zones.h"

namespace kavu {
class File;
}  // namespace kavu

namespace kavu::sf {

constexpr uint32_t kRecordNameSize = 20;  // a sample name, and the name of a preset or instrument record
constexpr uint32_t kPresetRecordSize = 38;
constexpr uint32_t kPresetNumberOffset = 20;
constexpr uint32_t kPresetBankOffset = 22;
constexpr uint32_t kPresetBagOffset = 24;
constexpr uint32_t kInstRecordSize = 22;
constexpr uint32_t kInstBagOffset = 20;
constexpr uint32_t kBagRecordSize = 4;
constexpr uint32_t kGeneratorRecordSize = 4;
constexpr uint32_t kModulatorListSize = 6;  // the one terminal modulator version 1 banks hold
constexpr uint32_t kSampleHeaderSize = 16;
constexpr uint32_t kModulatorRecordSize = 10;  // version 2
constexpr uint32_t kSampleHeader2Size = 46;    // version 2

// Offsets in a version 2 sample header, after its 20-byte name.
constexpr uint32_t kShdrStart = 20;
constexpr uint32_t kShdrEnd = 24;
constexpr uint32_t kShdrLoopStart = 28;
constexpr uint32_t kShdrLoopEnd = 32;
constexpr uint32_t kShdrRate = 36;
constexpr uint32_t kShdrOriginalKey = 40;
constexpr uint32_t kShdrCorrection = 41;
constexpr uint32_t kShdrLink = 42;
constexpr uint32_t kShdrType = 44;

// Sample types of a version 2 sample header.
constexpr uint16_t kSampleMono = 1;
constexpr uint16_t kSampleRight = 2;
constexpr uint16_t kSampleLeft = 4;
// Version 3 banks (.sf3) mark samples whose data is an Ogg Vorbis stream, at byte offsets of
// the smpl chunk rather than points, with this bit.
constexpr uint16_t kSampleCompressed = 0x10;
constexpr uint16_t kSampleRom = 0x8000;

// Zero points a version 2 bank must hold after each sample.
constexpr uint32_t kSamplePadPoints2 = 46;

// Generator numbers. 48 is a volume in version 1 banks and an attenuation in version 2.
enum Generator : uint16_t {
    kGenStartOffset = 0,
    kGenEndOffset = 1,
    kGenLoopStartOffset = 2,
    kGenLoopEndOffset = 3,
    kGenStartCoarseOffset = 4,
    kGenEndCoarseOffset = 12,
    kGenPan = 17,
    kGenModEnvSustain = 29,
    kGenVolEnvSustain = 37,
    kGenInstrument = 41,
    kGenKeyRange = 43,
    kGenVelocityRange = 44,
    kGenLoopStartCoarseOffset = 45,
    kGenVolume = 48,
    kGenAttenuation = 48,
    kGenLoopEndCoarseOffset = 50,
    kGenCoarseTune = 51,
    kGenFineTune = 52,
    kGenSample = 53,
    kGenSampleModes = 54,
    kGenPitch = 55,
    kGenExclusiveClass = 57,
    kGenRootKey = 58,
};

// How banks of version 2, and the SFZ text written from the store, hold what a wavesample
// holds; loop ends follow the SoundFont and SFZ rows of formats/loop_conventions.h (the
// bank's end loop is the first point after the loop, SFZ's loop_end the last one).
//
//   field              stored as                                  source
//   shdr end           exclusive: the first point after the data  SoundFont 2.04 7.10
//   pitch correction   cents added on playback: the negated        SoundFont 2.04 7.10: a sample
//   (and SFZ tune)     store fineTune, which says how sharp the    recorded 4 cents sharp
//                      sample sounds, in 1/128 semitone            holds -4
//   pan                -500 (left) .. 500 (right), 0.1 %          SoundFont 2.04 8.1.3 generator 17
//   attenuation        centibels below full level                 SoundFont 2.04 8.1.3 generator 48

// Pitch is in cents: this pitch plays a sample at this rate, 1200 cents an octave.
constexpr int kReferencePitch = 6000;
constexpr double kReferenceRate = 44100.0;
constexpr double kCentsPerOctave = 1200.0;

// The rate a pitch plays its sample at, truncated to whole hertz.
inline uint32_t rateOfPitch(int pitch) {
    return static_cast<uint32_t>(kReferenceRate / std::exp2((pitch - kReferencePitch) / kCentsPerOctave));
}
// The pitch of a sample recorded at rate, plus cents of fine tune, truncated to whole cents.
inline int32_t pitchOfRate(double rate, int cents) {
    return static_cast<int32_t>(kReferencePitch + kCentsPerOctave * std::log2(kReferenceRate / rate) + cents);
}
// The pitch generator a bank holds for a sample: its rate and its fine tune (1/128 semitone)
// in cents, kept to the generator's 16 bits. Its value rises as the pitch falls, so a sample
// tuned sharp lowers it; a rate of 0 plays as recorded.
inline uint16_t samplePitch(uint32_t rate, int fineTune) {
    const double r = rate ? rate : kReferenceRate;
    return static_cast<uint16_t>(pitchOfRate(r, -((fineTune * 100) / 128)));
}

// The playback shift in cents that a store fine tune asks for (a version 2 pitch correction,
// SFZ's tune): the negated fine tune, rounded to whole cents.
int correctionCents(int fineTune);
// A root key and a playback shift in cents as the store's root key and fine tune; whole
// semitones of the shift move the root key.
void tuningOfCents(int root, int cents, uint8_t& rootKey, int8_t& fineTune);

// The store's pan (0 left, 63 centre, 127 right) and a version 2 pan generator.
int storePan(int generatorPan);
int generatorPan(int storePan);
// A store pan as SFZ's pan, -100 (left) .. 100 (right): the generator's pan in steps of five.
int sfzPan(int storePan);
// A wavesample's volume under its instrument's level, in decibels (SFZ's volume), at least
// -144 dB.
double levelDecibels(int volume, int layerVolume);

// The store's volume (127 full) and a version 2 attenuation in centibels.
int storeVolume(int attenuation);
int attenuationOf(int volume);

// The major version of the ifil chunk that the INFO list in a bank's head declares; 0 when
// the head is no "sfbk" form or holds no ifil. Both readers and both detectors decide the
// generation with this one test.
uint16_t headVersion(const uint8_t* head, size_t size);
bool isBankHead(const uint8_t* head);
// The major version of the file's head: the same test over the bytes the detectors see.
uint16_t fileVersion(File& file);
constexpr bool isVersion2(uint16_t version) { return version >= 2; }

// A list of fixed-size records in the file.
struct RecordList {
    uint64_t pos = 0;
    uint32_t count = 0;
};

// What a walk over a bank finds: the name, the version, the sample data and the record lists.
struct BankChunks {
    bool named = false;
    char name[kNameSize] = {};
    uint16_t versionMajor = 0, versionMinor = 0;  // the ifil chunk's
    RecordList snam, phdr, pbag, pgen, inst, ibag, igen, shdr;
    uint64_t sampleBase = 0;
    uint64_t sampleBytes = 0;
    // The sm24 chunk of the sdta list, if there is one: the low byte of every smpl point.
    bool hasLowBytes = false;
    uint64_t lowBytesBase = 0;
    uint64_t lowBytesSize = 0;
};

// Whether the bank's sm24 chunk holds the low bytes of its samples: only version 2.04 and
// later banks have one, and only one of the size that gives each smpl point a byte (padded
// to an even size) is taken. Any other is to be ignored, as if the bank had none.
constexpr bool versionReadsLowBytes(const BankChunks& b) {
    return b.versionMajor > 2 || (b.versionMajor == 2 && b.versionMinor >= 4);
}
constexpr uint64_t expectedLowBytesSize(const BankChunks& b) {
    return (b.sampleBytes / 2 + 1) & ~uint64_t{1};
}

// Walks the bank's chunk tree; sample headers are records of sampleHeaderSize bytes.
BankChunks findBankChunks(const FileReader& in, uint32_t sampleHeaderSize);
// The records of list (count × recordSize bytes; a cut file gives zeros).
std::vector<uint8_t> readRecords(FileReader& in, const RecordList& list, uint32_t recordSize);

// A preset or instrument record and the zones it owns, [firstBag, endBag) of its list's bags.
struct OwnerRange {
    uint32_t index;  // position in its list
    const uint8_t* record;
    uint32_t firstBag;
    uint32_t endBag;
};

// The records of a phdr or inst list up to its terminal record. Bag indexes are made to run
// forward, so every bag belongs to at most one owner however the file numbers them.
std::vector<OwnerRange> ownerRanges(const std::vector<uint8_t>& records, uint32_t count, uint32_t recordSize,
                                    uint32_t bagOffset, const char* terminal);

// The bags and generators of one list (pbag + pgen, or ibag + igen).
struct ZoneList {
    std::vector<uint8_t> bags;
    uint32_t bagCount = 0;
    std::vector<uint8_t> gens;
    uint32_t genCount = 0;
    uint32_t genCursor = 0;  // generators are handed out forward, each at most once

    // The generators [first, end) of bag b; empty when the bag has none left to give.
    bool generators(uint32_t b, uint32_t& first, uint32_t& end);
    uint16_t op(uint32_t g) const;
    uint16_t amount(uint32_t g) const;
};

ZoneList zoneList(FileReader& in, const RecordList& bags, const RecordList& gens);

// Version 2 generators that a zone holds and a wavesample has no field for: envelopes,
// LFOs, the filter, scale tuning and the exclusive class, by generator number.
constexpr uint16_t kZoneGeneratorLimit = 64;
bool isZoneValueGenerator(uint16_t op);
// Whether a preset zone's amount of the generator adds to its instrument zone's.
bool presetMayCarry(uint16_t op);

// The amounts of those generators one zone gives (its global zone's where it gives none).
struct ZoneGenerators {
    int16_t amount[kZoneGeneratorLimit] = {};
    uint64_t given = 0;  // bit op: the zone gives generator op

    void set(uint16_t op, uint16_t value);
    bool has(uint16_t op) const { return op < kZoneGeneratorLimit && (given >> op & 1) != 0; }
};

// The zone values an instrument zone's generators and the preset zone's that plays it give:
// the instrument's amount (or the generator's default) plus the preset's, kept to the
// generator's range, in the store's units. A generator neither zone gives stays unset.
void applyZoneGenerators(const ZoneGenerators& inst, const ZoneGenerators& preset, ZoneValues& values);

// Version 1 banks hold the same zone-value generators in other units (milliseconds for
// times, 0..127 steps for filter and amounts, 0..96 for sustain levels); this is the amount a
// version 2 bank holds for one of them, before the range of applyZoneGenerators. The units are
// those awesfx's sf2text converts version 1 banks with, the one peer that reads them.
int version2Amount(uint16_t op, int amount);
// The zone values a version 1 zone's generators give, in the store's units; a generator the
// zone does not give stays unset.
void applyVersion1Generators(const ZoneGenerators& zone, ZoneValues& values);

// The unit conversions of those generators.
float secondsOfTimecents(int timecents);     // 2^(tc/1200) seconds
float hertzOfAbsoluteCents(int cents);       // 8.176 Hz × 2^(cents/1200)
float decibelsOfCentibels(int centibels);    // a gain or Q in dB
float attenuationDecibels(int attenuation);  // centibels below full (a level, a sustain) as dB <= 0
float sustainPercent(int decrease);
float percentOfPan(int generatorPan);  // -500 .. 500 as -100 .. 100 percent            // a modulation
                                       // sustain: 0.1 % below full, as percent

}  // namespace kavu::sf
