// FastTracker 2 extended instruments (XI) and extended modules (XM). Only the sound is
// taken: samples (delta-coded data left in the file) and the note-to-sample maps;
// patterns, envelopes and vibrato are skipped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "import/readers.h"

namespace kavu {

namespace {

constexpr char kXiMagic[] = "Extended Instrument: ";
constexpr size_t kXiMagicSize = sizeof kXiMagic - 1;  // 21
constexpr char kXmMagic[] = "Extended Module: ";
constexpr size_t kXmMagicSize = sizeof kXmMagic - 1;  // 17

constexpr size_t kXiHeaderSize = 66;
constexpr size_t kXiBodySize = 232;
constexpr size_t kXmHeaderSize = 60;
constexpr size_t kSongHeaderSize = 276;
constexpr size_t kInstrumentHeadSize = 29;     // size, name, type, sample count
constexpr size_t kInstrumentHeaderSize = 243;  // the head and the 214 bytes that follow it
constexpr size_t kSampleHeaderSize = 40;

constexpr int kNoteCount = 96;
// Note 0 of the note-to-sample table (C-0) sounds as MIDI key 12.
constexpr int kFirstNoteKey = 12;
// A wavesample id keeps the sample index in its low 8 bits, and the note table holds
// bytes: samples from 256 on can be neither told apart nor played.
constexpr uint32_t kMaxSamplesPerInstrument = 256;

// Before version 1.04 the instruments come before the patterns and the sample data
// of all instruments follows the last pattern.
constexpr uint16_t kFirstInterleavedVersion = 0x0104;
// Version 1.02 keeps the row count in one byte: its pattern head is one byte shorter.
constexpr uint16_t kShortPatternHeadVersion = 0x0102;

// A sample between its header and its data.
struct PendingSample {
    ItemKey key;         // its wavesample, or kNoItem when it got none
    uint32_t dataBytes;  // bytes of data it takes in the file
};

// A relative note of 0 plays C-4 (MIDI key 60) at 8363 Hz, whichever frequency table the
// module uses: the Amiga periods land on the same pitches as the linear table.
constexpr double kC4Rate = 8363.0;
uint32_t relativeNoteRate(int relativeNote) {
    return static_cast<uint32_t>(std::trunc(kC4Rate * std::exp2(relativeNote / 12.0)));
}

uint8_t loopFlagsOf(uint8_t type) {
    if (type & 0x02) return kLoopEnabled | kLoopBidi;  // ping-pong wins over forward
    if (type & 0x01) return kLoopEnabled;
    return 0;
}

// Reads one 40-byte sample header, skips the extra header bytes that follow it and
// creates the sample's wavesample (id (instrument << 8) | sample).
PendingSample readSampleHeader(WaveStore& store, FileReader& in, uint32_t extraBytes, uint32_t instrument,
                               uint32_t sample) {
    uint8_t h[kSampleHeaderSize];
    in.read(h, sizeof h);
    in.skip(extraBytes);
    const int wide = (h[14] & 0x10) ? 1 : 0;
    const uint32_t frames = u32le(h) >> wide;
    const uint32_t dataBytes = frames << wide;
    if (sample >= kMaxSamplesPerInstrument) return {kNoItem, dataBytes};

    const uint32_t id = (instrument << 8) | sample;
    Wavesample& w = store.createWavesample(id, &delta_Copy, reinterpret_cast<const char*>(h + 18), 22);
    const uint32_t loopStart = u32le(h + 4);
    const uint64_t loopEnd = uint64_t(loopStart) + u32le(h + 8);
    w.length = frames;
    w.bits = wide ? 16 : 8;
    w.isSigned = 1;
    // Volumes above 64 occur in damaged files; the store's scale ends at 127.
    w.volume = static_cast<uint8_t>(std::min(h[12] * 127 / 64, 127));
    w.pan = h[15] >> 1;
    w.loopStart = loopStart >> wide;
    w.loopEnd = loopEndFromFile(LoopFormat::Xm, loopEnd >> wide);
    w.loopFlags = loopFlagsOf(h[14]);
    w.fineTune = static_cast<int8_t>(h[13]);
    w.rate = relativeNoteRate(static_cast<int8_t>(h[16]));
    return {kWaveKind | id, dataBytes};
}

// Reads up to count sample headers of one instrument; stops where the file ends.
void readSampleHeaders(WaveStore& store, FileReader& in, uint32_t extraBytes, uint32_t instrument,
                       uint32_t count, std::vector<PendingSample>& pending) {
    for (uint32_t s = 0; s < count && in.canRead(kSampleHeaderSize); ++s)
        pending.push_back(readSampleHeader(store, in, extraBytes, instrument, s));
}

// The data of the pending samples follows at the reader's position, one after the
// other. A sample with fewer than two frames is removed, counting only the frames the
// file holds (the import's completion cuts a longer one that the file ends in).
void placeSampleData(WaveStore& store, FileReader& in, const std::vector<PendingSample>& pending) {
    for (const PendingSample& p : pending) {
        const uint64_t offset = in.pos();
        const uint64_t held = std::min<uint64_t>(p.dataBytes, in.remaining());
        in.skip(p.dataBytes);
        Wavesample* w = store.wave(p.key);
        if (!w) continue;
        const uint64_t framesHeld = held / (w->bits > 8 ? 2 : 1);
        if (framesHeld < 2 || offset > 0xFFFFFFFFu) {
            store.unlink(p.key);
            continue;
        }
        w->dataOffset = static_cast<uint32_t>(offset);
    }
}

// One zone per run of notes of the note-to-sample table that play one sample.
void setNoteMap(Instrument& inst, const uint8_t* noteTable, uint32_t waveIdBase) {
    uint32_t keys[kNoteCount];
    for (int note = 0; note < kNoteCount; ++note) keys[note] = (waveIdBase | noteTable[note]) | kWaveKind;
    inst.zones = zonesFromKeyTable(keys, kFirstNoteKey, kNoteCount);
}

// Reads one XM instrument: its header, its sample headers (collected in pending) and,
// when the data follows each instrument, its sample data. Returns false when the file
// ends before the instrument's head or its first sample header.
bool readXmInstrument(WaveStore& store, FileReader& in, uint32_t index, bool dataFollows,
                      std::vector<PendingSample>& pending) {
    if (!in.canRead(kInstrumentHeadSize)) return false;
    const uint64_t start = in.pos();
    uint8_t h[kInstrumentHeaderSize] = {};
    in.read(h, kInstrumentHeadSize);
    const uint32_t declaredSize = u32le(h);
    const uint32_t sampleCount = u16le(h + 27);
    // The sample headers start where the declared size ends. A header declared
    // shorter than its fields (sample-only files strip the envelopes) leaves the
    // missing fields zero; the 29-byte head is always taken as read.
    const uint64_t headerSize = std::max<uint64_t>(declaredSize, kInstrumentHeadSize);
    if (sampleCount == 0) {
        in.seek(start + headerSize);
        return true;
    }
    in.read(h + kInstrumentHeadSize, sizeof h - kInstrumentHeadSize);
    if (headerSize < sizeof h) std::memset(h + headerSize, 0, sizeof h - headerSize);
    in.seek(start + headerSize);

    if (!in.canRead(kSampleHeaderSize)) return false;  // the file ends before the samples

    const uint32_t sampleHeaderSize = u32le(h + 29);
    const uint32_t extraBytes =
        sampleHeaderSize > kSampleHeaderSize ? sampleHeaderSize - kSampleHeaderSize : 0;
    Instrument& inst = store.createInstrument(index, kNoItem, reinterpret_cast<const char*>(h + 4), 22);
    setNoteMap(inst, h + 33, index << 8);
    readSampleHeaders(store, in, extraBytes, index, sampleCount, pending);
    if (dataFollows) {
        placeSampleData(store, in, pending);
        pending.clear();
    }
    return true;
}

void readXmInstruments(WaveStore& store, FileReader& in, uint32_t count, bool dataFollows,
                       std::vector<PendingSample>& pending) {
    for (uint32_t i = 0; i < count; ++i)
        if (!readXmInstrument(store, in, i, dataFollows, pending)) break;
}

void skipXmPatterns(FileReader& in, uint32_t count, uint16_t version) {
    const size_t headSize = version <= kShortPatternHeadVersion ? 8 : 9;
    for (uint32_t p = 0; p < count && !in.atEnd(); ++p) {
        const uint64_t start = in.pos();
        uint8_t h[9] = {};
        in.read(h, headSize);
        const uint32_t headerLength = u32le(h);
        const uint16_t packedSize = u16le(h + headSize - 2);
        // A header length below the head's own size still moves past the head.
        in.seek(start + std::max<uint64_t>(headerLength, headSize) + packedSize);
    }
}

bool isXiHead(const uint8_t* head) { return std::memcmp(head, kXiMagic, kXiMagicSize) == 0; }
bool isXmHead(const uint8_t* head) { return std::memcmp(head, kXmMagic, kXmMagicSize) == 0; }

}  // namespace

int xi_Detect(const uint8_t* head) { return isXiHead(head) ? 2 : 0; }
int xm_Detect(const uint8_t* head) { return isXmHead(head) ? 2 : 0; }

int xi_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[kXiHeaderSize];
    in.read(head, sizeof head);
    if (!isXiHead(head)) return setError("xi_Read", "Not an XI - Extended Instrument file");
    store.createBank(nullptr, 0);
    uint8_t body[kXiBodySize];
    in.read(body, sizeof body);
    Instrument& inst = store.createInstrument(0, kNoItem, reinterpret_cast<const char*>(head + 21), 22);
    setNoteMap(inst, body, 0);
    std::vector<PendingSample> pending;
    readSampleHeaders(store, in, 0, 0, u16le(body + 230), pending);
    placeSampleData(store, in, pending);
    return 1;
}

int xm_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[kXmHeaderSize];
    in.read(head, sizeof head);
    if (!isXmHead(head)) return setError("xm_Read", "Not an XM - Extended Module file");
    store.createBank(reinterpret_cast<const char*>(head + 17), 20);
    const uint16_t version = u16le(head + 58);

    uint8_t song[kSongHeaderSize];
    in.read(song, sizeof song);
    // The song header's size counts its own size field; files with short order
    // tables declare less than 276 bytes, and the patterns start right after it.
    in.seek(kXmHeaderSize + uint64_t(u32le(song)));
    const uint32_t patternCount = u16le(song + 10);
    const uint32_t instrumentCount = u16le(song + 12);
    // The frequency table (flags bit 0) does not change the rates: see relativeNoteRate.

    std::vector<PendingSample> pending;
    if (version < kFirstInterleavedVersion) {
        readXmInstruments(store, in, instrumentCount, false, pending);
        skipXmPatterns(in, patternCount, version);
        placeSampleData(store, in, pending);
    } else {
        skipXmPatterns(in, patternCount, version);
        readXmInstruments(store, in, instrumentCount, true, pending);
    }
    return 1;
}

}  // namespace kavu
