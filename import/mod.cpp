// Sample import from Amiga-style modules (mod), 669, MultiTracker (mtm) and
// Scream Tracker 2 (stm) modules: their sample data follows the patterns in record order.
#include <algorithm>
#include <cstring>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

// ---- Amiga-style modules ----

constexpr size_t kModHeaderSize = 1084;
constexpr size_t kModRecordSize = 30;
constexpr size_t kModTagOffset = 1080;
// Song length, restart byte and order list: after 31 records, or after 15 in the old layout.
constexpr size_t kModSongOffset31 = 950;
constexpr size_t kModSongOffset15 = 470;
constexpr size_t kModSongBlock = 134;
constexpr size_t kModOrderCount = 128;
// The old 15-sample layout: title, 15 records, song length, restart byte, 128 orders.
constexpr uint64_t kModHeader15Size = 600;
constexpr uint64_t kModPattern15Size = 1024;  // also a 4-channel pattern of the later layout

struct ModTag {
    const char* tag;
    int channels;
};

constexpr ModTag kModTags[] = {
    {"M.K.", 4},
    {"M!K!", 4},
    {"4CHN", 4},
    {"FLT4", 4},
    {"6CHN", 6},
    {"8CHN", 8},
    {"10CH", 10},
    {"12CH", 12},
    {"14CH", 14},
    {"16CH", 16},
    {"24CH", 24},
    {"32CH", 32},
    {"FLT8", 8},
    {"CD81", 8},
    {"EX08", 8},
    {"OCTA", 8},
    // Octalyser's six-channel and Digital Tracker's tags.
    {"CD61", 6},
    {"FA04", 4},
    {"FA06", 6},
    {"FA08", 8},
};

// Soundtracker 2.6 and Ice Tracker: 31 records, the song length at 950 and the track count
// at 951, 128 orders of four track numbers, the tag at 1464, then tracks of 64 rows of
// one 4-byte note each.
constexpr size_t kIceTrackCountOffset = 951;
constexpr uint64_t kIceTagOffset = 1464;
constexpr uint64_t kIceHeaderSize = 1468;
constexpr uint64_t kIceTrackSize = 256;

bool isIceTag(const uint8_t* tag) { return std::memcmp(tag, "MTN\0", 4) == 0 || isTag(tag, "IT10"); }

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Channels named by the tag at offset 1080; 0 for the old 15-sample layout, which has
// none. Besides the fixed tags, trackers write any count as "nCHN" or "nnCH".
int modChannels(const uint8_t* tag) {
    for (const ModTag& t : kModTags)
        if (isTag(tag, t.tag)) return t.channels;
    if (isDigit(tag[0]) && tag[0] != '0' && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    // TakeTracker's "TDZ1" to "TDZ9" (fewer than four channels, as a rule).
    if (std::memcmp(tag, "TDZ", 3) == 0 && isDigit(tag[3]) && tag[3] != '0') return tag[3] - '0';
    if (isDigit(tag[0]) && isDigit(tag[1]) && tag[2] == 'C' && tag[3] == 'H') {
        int channels = (tag[0] - '0') * 10 + (tag[1] - '0');
        if (channels >= 10 && channels <= 32) return channels;
    }
    return 0;
}

// The largest pattern number in the order list. All 128 entries count: trackers store
// every pattern up to the highest entry, also those past the song's end. A number above
// 127 cannot be a pattern and ends the list (garbage in some modules' unused tail).
uint32_t modHighestPattern(const uint8_t* header) {
    const uint8_t* orders = header + kModSongOffset31 + 2;
    uint32_t highest = 0;
    for (size_t i = 0; i < kModOrderCount && orders[i] < 128; ++i)
        highest = std::max<uint32_t>(highest, orders[i]);
    return highest;
}

// Bytes of pattern data before the samples. "FLT8" modules store each 8-channel pattern
// as two 4-channel ones, numbered n and n + 1 in the order list.
uint64_t modPatternBytes(const uint8_t* header, int channels) {
    uint32_t highest = modHighestPattern(header);
    if (channels == 0) return kModPattern15Size * (highest + 1);
    if (isTag(header + kModTagOffset, "FLT8")) return kModPattern15Size * ((highest | 1) + 1);
    return uint64_t(channels) * 256u * (highest + 1);
}

// The old 15-sample layout gives the loop start in bytes, the later one in words.
void modSample(WaveStore& store, uint32_t id, const uint8_t* rec, bool loopStartInBytes, uint64_t& offset,
               uint64_t fileSize) {
    uint32_t length = u16be(rec + 22) * 2u;
    if (length == 0) return;
    uint32_t held = framesInFile(fileSize, offset, length, 1);
    if (held == 0) return;
    Wavesample& w = createTrackerWave(store, id, &mms_Copy, rec, 22, {offset, length, false, true});
    // The low nibble is a signed finetune in 1/8 semitones.
    w.fineTune = static_cast<int8_t>(static_cast<uint8_t>(rec[24] << 4));
    w.volume = trackerVolume(rec[25]);
    const uint32_t loopStart = u16be(rec + 26) * (loopStartInBytes ? 1u : 2u);
    const uint32_t loopEnd = loopStart + u16be(rec + 28) * 2u;
    w.loopStart = loopStart;
    w.loopEnd = loopEndFromFile(LoopFormat::Mod, loopEnd);
    if (loopStart + 2 < loopEnd) w.loopFlags |= kLoopEnabled;
    settleWavesample(w, held);
    offset += length;
}

// ---- 669 ----

constexpr size_t k669HeaderSize = 497;
constexpr size_t k669RecordSize = 25;
constexpr uint64_t k669PatternSize = 1536;

bool is669(const uint8_t* p) { return (p[0] == 'i' && p[1] == 'f') || (p[0] == 'J' && p[1] == 'N'); }

void sample669(WaveStore& store, uint32_t id, const uint8_t* rec, uint64_t& offset, uint64_t fileSize) {
    uint32_t length = u32le(rec + 13);
    if (length == 0) return;
    uint32_t held = framesInFile(fileSize, offset, length, 1);
    if (held == 0) return;
    Wavesample& w = createTrackerWave(store, id, &std_Copy, rec, 13, {offset, length, false, false});
    // The loop end is one past the last looped byte, so a loop may end with the sample;
    // beyond it (0xFFFFF, as a rule) there is no loop.
    uint32_t loopStart = u32le(rec + 17), loopEnd = u32le(rec + 21);
    if (loopEnd <= length && loopEnd > loopStart) setLoop(w, LoopFormat::Mod669, loopStart, loopEnd);
    settleWavesample(w, held);
    offset += length;
}

// ---- MultiTracker ----

constexpr size_t kMtmHeaderSize = 66;
constexpr size_t kMtmRecordSize = 37;
constexpr uint64_t kMtmOrderBytes = 128;
constexpr uint64_t kMtmTrackSize = 192;
constexpr uint64_t kMtmPatternSize = 64;

bool isMtm(const uint8_t* p) { return std::memcmp(p, "MTM", 3) == 0; }

void mtmSample(WaveStore& store, uint32_t id, const uint8_t* rec, uint64_t& offset, uint64_t fileSize) {
    uint32_t bytes = u32le(rec + 22);
    if (bytes == 0) return;
    bool wide = rec[36] & 1;
    uint32_t shift = wide ? 1 : 0;
    uint32_t length = bytes >> shift;
    uint32_t held = framesInFile(fileSize, offset, length, 1u << shift);
    if (held == 0) return;
    Wavesample& w = createTrackerWave(store, id, &std_Copy, rec, 22, {offset, length, wide, false});
    w.volume = trackerVolume(rec[35]);
    const uint32_t loopStart = u32le(rec + 26) >> shift, loopEnd = u32le(rec + 30) >> shift;
    w.loopStart = loopStart;
    w.loopEnd = loopEndFromFile(LoopFormat::Mtm, loopEnd);
    if (loopStart + 2 < loopEnd) w.loopFlags |= kLoopEnabled;
    settleWavesample(w, held);
    offset += bytes;
}

// ---- Scream Tracker 2 ----

constexpr size_t kStmHeaderSize = 1040;
constexpr size_t kStmRecordOffset = 48;
constexpr size_t kStmRecordSize = 32;
constexpr int kStmRecords = 31;
constexpr uint64_t kStmParagraph = 16;

// Scream Tracker 2 keeps each sample at the paragraph its record names (data padded to
// 16 bytes); a record without one holds no data, whatever its name or length say.
void stmSample(WaveStore& store, uint32_t id, const uint8_t* rec, uint64_t fileSize) {
    uint32_t length = u16le(rec + 16);
    uint64_t offset = u16le(rec + 14) * kStmParagraph;
    if (offset == 0 || length <= 2) return;
    uint32_t held = framesInFile(fileSize, offset, length, 1);
    if (held == 0) return;
    Wavesample& w = createTrackerWave(store, id, &std_Copy, rec, 12, {offset, length, false, true});
    w.volume = trackerVolume(rec[22]);
    // The speed of the sample's middle C; 0 in some files, which play at the usual one.
    if (uint32_t speed = u16le(rec + 24)) w.rate = speed;
    // As in 669 files, a loop may end with the sample; 0xFFFF marks a sample without one.
    uint32_t loopStart = u16le(rec + 18), loopEnd = u16le(rec + 20);
    if (loopEnd > loopStart + 2 && loopEnd <= length) setLoop(w, LoopFormat::Stm, loopStart, loopEnd);
    settleWavesample(w, held);
}

// ---- 669 and MultiTracker: a header, then sample records, then patterns, then data ----

struct RecordLayout {
    const char* where;
    const char* notThisFormat;
    bool (*magic)(const uint8_t* header);
    size_t headerSize;
    size_t titleOffset;
    int titleLength;
    size_t recordSize;
    size_t countOffset;  // 8-bit sample count
    uint64_t (*dataStart)(const uint8_t* header);
    void (*sample)(WaveStore& store, uint32_t id, const uint8_t* rec, uint64_t& offset, uint64_t fileSize);
};

constexpr size_t kLargestHeader = k669HeaderSize;
constexpr size_t kLargestRecord = kMtmRecordSize;

uint64_t dataStart669(const uint8_t* h) {
    return k669HeaderSize + k669RecordSize * h[110] + k669PatternSize * h[111];
}

uint64_t dataStartMtm(const uint8_t* h) {
    return kMtmHeaderSize + kMtmOrderBytes + kMtmRecordSize * h[30] + kMtmTrackSize * u16le(h + 24) +
           kMtmPatternSize * (h[26] + 1u) + u16le(h + 28);
}

constexpr RecordLayout k669Layout{"669_Read", "Not a 669 module!", is669, k669HeaderSize, 2,
                                  36,         k669RecordSize,      110,   dataStart669,   sample669};
constexpr RecordLayout kMtmLayout{
    "mtm_Read", "Not a MultiTracker Module!", isMtm, kMtmHeaderSize, 4, 20, kMtmRecordSize, 30, dataStartMtm,
    mtmSample};

// The records follow the header; the loop over them also stops at the end of the file.
int readSampleRecords(WaveStore& store, File& file, const RecordLayout& layout) {
    FileReader in(file);
    uint8_t header[kLargestHeader];
    in.read(header, layout.headerSize);
    if (!layout.magic(header)) return setError(layout.where, layout.notThisFormat);
    store.createBank(reinterpret_cast<const char*>(header + layout.titleOffset), layout.titleLength);
    uint32_t samples = header[layout.countOffset];
    uint64_t offset = layout.dataStart(header);
    uint32_t i = 0;
    for (; i < samples && in.canRead(layout.recordSize); ++i) {
        uint8_t rec[kLargestRecord];
        in.read(rec, layout.recordSize);
        layout.sample(store, i, rec, offset, in.size());
    }
    if (i < samples) file.markReadPastEnd();  // the file ends before its records do
    return 1;
}

// Nothing marks a module of this family; the volumes of the first 15 sample records
// (byte 25 of each) all within 0..64 are the sign of one.
bool isModHead(const uint8_t* head) {
    for (size_t i = 0; i < 15; ++i)
        if (head[45 + kModRecordSize * i] > 64) return false;
    return true;
}
}  // namespace

int mod_Detect(const uint8_t* head) { return isModHead(head) ? 1 : 0; }

int mod_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kModHeaderSize];
    in.read(header, sizeof header);
    if (!isModHead(header)) return setError("mod_Read", "Not an Amiga/PC tracker Module!");
    store.createBank(reinterpret_cast<const char*>(header), 20);
    int channels = modChannels(header + kModTagOffset);
    uint8_t iceTag[4] = {};
    if (!channels) {
        in.seek(kIceTagOffset);
        in.read(iceTag, sizeof iceTag);
    }
    const bool ice = !channels && isIceTag(iceTag);
    const bool old = !channels && !ice;
    uint32_t records = old ? 15 : 31;
    if (old) std::memmove(header + kModSongOffset31, header + kModSongOffset15, kModSongBlock);
    uint64_t offset =
        ice ? kIceHeaderSize + kIceTrackSize * header[kIceTrackCountOffset]
            : (channels ? kModHeaderSize : kModHeader15Size) + modPatternBytes(header, channels);
    for (uint32_t i = 0; i < records; ++i)
        modSample(store, i, header + 20 + kModRecordSize * i, old, offset, in.size());
    return 1;
}

int mod669_Detect(const uint8_t* head) { return is669(head) ? 2 : 0; }

int mod669_Read(WaveStore& store, File& file) { return readSampleRecords(store, file, k669Layout); }

int mtm_Detect(const uint8_t* head) { return isMtm(head) ? 2 : 0; }

int mtm_Read(WaveStore& store, File& file) { return readSampleRecords(store, file, kMtmLayout); }

int stm_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kStmHeaderSize];
    in.read(header, sizeof header);
    store.createBank(reinterpret_cast<const char*>(header), 20);
    for (int i = 0; i < kStmRecords; ++i)
        stmSample(store, static_cast<uint32_t>(i), header + kStmRecordOffset + kStmRecordSize * i, in.size());
    return 1;
}

}  // namespace kavu
