// The item store: one opened sound file as a keyed, ordered set of records
// (wavesamples, instruments, the bank item, folders, reader scratch records).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/conversion.h"
#include "core/stored_format.h"
#include "core/zones.h"

namespace kavu {

class File;
class WaveStore;
struct Wavesample;

constexpr ItemKey kKindMask = 0xF8000000u;
constexpr ItemKey kWaveKind = 0x80000000u;
constexpr ItemKey kInstKind = 0x40000000u;
constexpr ItemKey kBankKind = 0x20000000u;
constexpr ItemKey kFolderKind = 0x10000000u;
constexpr ItemKey kScratchKind = 0x08000000u;
constexpr ItemKey kIdMask = 0x07FFFFFFu;
constexpr ItemKey kBankKey = 0x20000000u;
constexpr ItemKey kFolderKey = 0x10000000u;
// Names no item: owner of an unused wavesample, no-wave key map entry, empty selection.
constexpr ItemKey kNoItem = 0x07FFFFFFu;

constexpr int kNameSize = 81;  // 80 characters and a NUL
// A fixed path field of the settings (515 characters and a NUL). Records keep their
// paths whole (SourceFile).
constexpr int kPathSize = 516;

// loopFlags bits (positions of the patch mode byte).
constexpr uint8_t kLoop16Bit = 0x01;
constexpr uint8_t kLoopUnsigned = 0x02;
constexpr uint8_t kLoopOn = 0x04;
constexpr uint8_t kLoopBidi = 0x08;
constexpr uint8_t kLoopReverse = 0x10;
constexpr uint8_t kLoopSustain = 0x20;
constexpr uint8_t kLoopRelease = 0x40;
constexpr uint8_t kLoopClamped = 0x80;
constexpr uint8_t kLoopEnabled = kLoopOn | kLoopSustain;  // 0x24

// The sample format a sink takes its frames in. Samples are little-endian, channels
// interleaved, full scale ±1.0 for floats.
// - Pcm16: at most 16 bits, in the wavesample's own form as bytesPerSample and isSigned
//   say: 8-bit data stay one byte a sample, as stored, with the sign isSigned gives, and
//   16-bit data keep that sign too. Every target of 8-bit data writes those bytes, and
//   mixes or flips them in their own form, so they are not widened on the way. Wider
//   sources arrive rounded (and dithered) to 16 bits, with isSigned's sign as well.
// - Pcm24: signed, three bytes a sample. Pcm32: signed, four bytes. Float32: IEEE single.
//   8- and 16-bit sources arrive widened (unsigned ones made signed), wider ones at their
//   resolution, rounded where the format holds less.
enum class SampleFormat : uint8_t { Pcm16, Pcm24, Pcm32, Float32 };

// Bytes of one sample that a sink of the format takes for the wavesample.
uint32_t sinkSampleBytes(SampleFormat format, const Wavesample& wave);

// Receives consecutive pieces of decoded frames in the format it declares (count frames
// of wave.channels samples each); must copy what it keeps. It may rewrite the frames in
// place (no further than their bytes).
class SampleSink {
public:
    explicit SampleSink(SampleFormat format) : format_(format) {}
    virtual ~SampleSink() = default;
    SampleSink(const SampleSink&) = default;
    SampleSink& operator=(const SampleSink&) = delete;

    SampleFormat format() const { return format_; }
    virtual void take(const Wavesample& wave, uint8_t* frames, uint32_t count) = 0;

private:
    SampleFormat format_;
};

// One decode: a wavesample, and the sink that receives its frames. Everything a decoder
// needs comes with it, so that decodes on different threads can run at once.
struct DecodeRequest {
    Wavesample& wave;
    SampleSink& sink;
};

using DecodeFn = int (*)(const DecodeRequest& request);

// Frames of stored data that the source file holds from the wavesample's data offset,
// given the file's size: the import cuts a length that runs past the end to this.
using FramesHeldFn = uint64_t (*)(const Wavesample& wave, uint64_t fileSize);

// A named description of stored data with the routine that decodes it (the name is
// what lastErrorWhere reports). A wavesample takes its byte order and channel
// arrangement from here when it gets the decoder. framesHeld is null for decoders
// whose data is not one run from dataOffset (several blocks, several files): their
// lengths are not cut.
struct Decoder {
    const char* name;
    DecodeFn run;
    FramesHeldFn framesHeld = nullptr;
    Encoding encoding = Encoding::Other;
    ByteOrder byteOrder = ByteOrder::Little;
    ChannelArrangement arrangement = ChannelArrangement::Interleaved;
};

// A file that wavesamples read their stored data from, kept whole and once per import
// for every record that uses it; a copy of a record keeps it alive. size and modified
// are the file's as the import found them (known stays false until then): an export
// checks it is still that file. Written only while its import completes.
struct SourceFile {
    std::string path;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    bool known = false;
};

struct Wavesample {
    char name[kNameSize];
    // The one-byte fields sit in the name's padding, so that a Record stays within 256 bytes.
    uint8_t bits;  // the stored width
    bool isFloat;  // IEEE floats of bits each (32 or 64), full scale ±1.0
    uint8_t bytesPerSample;
    uint8_t channels;
    // The file that holds the stored data; null until the import fills in the imported file.
    std::shared_ptr<const SourceFile> source;
    const Decoder* decode;
    uint32_t dataOffset;
    uint32_t length;
    uint32_t rate;
    uint32_t isSigned;
    uint32_t loopStart;
    uint32_t loopEnd;  // inclusive
    uint8_t loopStartFrac;
    uint8_t loopEndFrac;
    uint8_t loopFlags;
    uint8_t rootKey;
    uint8_t lowKey;
    uint8_t highKey;
    int8_t fineTune;
    uint8_t pan;
    uint8_t volume;
    uint8_t scaleKey;
    uint16_t scaleFactor;
    uint32_t hasEnvelope;
    uint32_t envelopeTimes[7];
    uint8_t envelopeLevels[8];
    uint32_t owner;
    StoredLayout layout;  // with decode->encoding, bits and isSigned: what the stored data is
    uint32_t reserved;

    const char* sourcePath() const { return source ? source->path.c_str() : ""; }
};

// N values of T kept out of line: records of every kind share one size in the store
// (the largest kind's), so the key maps and splits that make instruments large live
// beside them. Indexed like the array it stands for; copies are deep; starts zeroed.
template <typename T, size_t N>
class OutOfLineArray {
public:
    OutOfLineArray() : values_(new T[N]()) {}
    OutOfLineArray(const OutOfLineArray& other) : values_(new T[N]) {
        std::copy(other.begin(), other.end(), begin());
    }
    OutOfLineArray& operator=(const OutOfLineArray& other) {
        std::copy(other.begin(), other.end(), begin());
        return *this;
    }
    ~OutOfLineArray() = default;

    // NOLINTNEXTLINE(google-explicit-constructor): stands in for the array it replaces
    operator T*() { return values_.get(); }
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator const T*() const { return values_.get(); }
    T* begin() { return values_.get(); }
    T* end() { return values_.get() + N; }
    const T* begin() const { return values_.get(); }
    const T* end() const { return values_.get() + N; }
    static constexpr size_t size() { return N; }

private:
    std::unique_ptr<T[]> values_;
};

struct Split {
    uint32_t waveKey;
    uint8_t lowKey;
    uint8_t highKey;
};

struct Layer {
    uint32_t layerUsed;
    OutOfLineArray<uint32_t, 128> keyMap;
    uint8_t layerVolume;
    int32_t splitCount;
    OutOfLineArray<Split, 128> splits;
    uint32_t layerBytes;
};

// An instrument (a bank's preset): its zones, and the key map and splits computed from
// them for the formats and views that know one wavesample per key (instrumentView).
struct Instrument {
    char name[kNameSize];
    char notice[kNameSize];
    uint8_t program;
    uint16_t bankNumber;  // the preset's bank (SoundFont banks: 128 holds drum kits)
    Layer layer;
    uint32_t waveCount;
    uint32_t totalBytes;
    std::vector<Zone> zones;
};

struct BankItem {
    char name[kNameSize];
    std::shared_ptr<const SourceFile> source;  // the imported file

    const char* sourcePath() const { return source ? source->path.c_str() : ""; }
};

struct Folder {
    char name[kNameSize];
};

// A reader's private record (key kind 0x08000000), unlinked before the reader returns.
struct ScratchRecord {
    char name[kNameSize];
    OutOfLineArray<uint32_t, 128> keys;
};

using Record = std::variant<Wavesample, Instrument, BankItem, Folder, ScratchRecord>;

// The product banner that fills empty instrument notices.
extern const char kProductBanner[];
extern const char kProgramTitle[];  // "KAVU v2.0"

inline bool isWaveKey(ItemKey k) { return (k & kWaveKind) != 0; }
inline bool isInstKey(ItemKey k) { return (k & kKindMask) == kInstKind; }
inline bool isBankKey(ItemKey k) { return (k & kKindMask) == kBankKind; }
inline bool isFolderKey(ItemKey k) { return (k & kKindMask) == kFolderKind; }

// keyFrequency stays inside 32 bits up to this key (about 2.14 GHz in thousandths).
constexpr int kHighestFrequencyKey = 216;

// Frequency of a MIDI key raised by fine/128 semitone, in thousandths of a hertz. A pitch
// above kHighestFrequencyKey (root keys go to 255) is held at that key's frequency.
int32_t keyFrequency(int key, int fine);

// The name a record shows (every record begins with its name).
const char* recordName(const Record& record);

class WaveStore {
public:
    WaveStore();
    ~WaveStore();
    WaveStore(const WaveStore&) = delete;
    WaveStore& operator=(const WaveStore&) = delete;

    uint32_t fileSize = 0;
    int32_t sourceFormat = 0;
    // The description of the import row sourceFormat names (set with it by the import).
    std::string sourceDescription;
    int32_t nextWaveNumber = 0;
    int32_t nextInstNumber = 0;

    void clear();
    void unlink(ItemKey key);
    // index 0 restarts from the head; the cursor then advances one item.
    int iterate(int index, ItemKey* key, Record** record);
    size_t count() const { return items_.size(); }

    Record* fetch(ItemKey key);
    Wavesample* wave(ItemKey key);
    Instrument* instrument(ItemKey key);
    BankItem* bank();
    Folder* folder(ItemKey key);
    ScratchRecord* scratch(ItemKey key);

    Wavesample& createWavesample(uint32_t id, const Decoder* decode, const char* name, int nameLength);
    Instrument& createInstrument(uint32_t id, ItemKey defaultWaveKey, const char* name, int nameLength);
    Folder& createFolder(uint32_t id, const char* name);
    BankItem& createBank(const char* name, int nameLength);
    ScratchRecord& createScratch(uint32_t id);

    // Renames a wavesample or instrument in place (the name is taken as given, cut
    // to 80 characters). Name edits go through here so that lookups stay right.
    void rename(ItemKey key, const char* name);

    // The store's one record of the file at path since the last clear, made at the first
    // call; the records that refer to it share it.
    std::shared_ptr<const SourceFile> keepSource(const std::string& path);
    // Records the size and modification time the file at path has now.
    void noteSourceState(const std::string& path);
    // False, with a message naming the file, when a source no longer is the file that
    // was imported (its size or modification time changed, or it is gone).
    bool sourceUnchanged(const SourceFile* source) const;
    // Every file kept since the last clear, once each: the sources the records read
    // (the imported file among them). A handful, however many records share them.
    std::vector<const SourceFile*> keptSources() const;

    // Ordered access for code that does not need the cursor.
    const std::map<int32_t, Record>& items() const { return items_; }

    // Frames that wavesamples' headers declare beyond the end of their source files, by
    // key, as the last import found them: what --strict refuses.
    std::map<ItemKey, uint64_t> framesMissing;

    // The file the last import opened (settings keep it as szLastFile).
    std::string lastFile;
    // Sample files that records named and the import did not read (a WavePatch sample's
    // WAVE file missing or outside the bank's folder), as written, by wavesample: the
    // wavesample holds no frames, and an export reports the file as lost.
    std::map<ItemKey, std::string> unreadSampleFiles;

    // The host and reader defaults of the conversions on this store (clear keeps them).
    Conversion conversion;

    int Imp(const std::string& path);
    int Exp(const std::string& path, ItemKey key);

private:
    enum class CursorState { Head, OnItem, End };

    std::string uniqueName(std::string name, bool instrument, ItemKey self);
    void indexName(ItemKey key, const char* name);
    void unindexName(ItemKey key);
    bool nameTaken(const std::string& upper, bool instrument, ItemKey self);
    Record& place(ItemKey key, Record&& record);

    std::map<int32_t, Record> items_;
    CursorState cursorState_ = CursorState::Head;
    int32_t cursorKey_ = 0;
    // Upper-case name -> keys holding it, per kind (0 waves, 1 instruments), and each
    // indexed key's entry, so that renames and removals need no scan.
    std::unordered_multimap<std::string, ItemKey> names_[2];
    std::unordered_map<ItemKey, std::unordered_multimap<std::string, ItemKey>::iterator> nameOf_;
    std::unordered_map<std::string, std::shared_ptr<SourceFile>> sources_;
    // Where the numbered-suffix search goes on, so that many clashing names stay linear.
    uint32_t nextSuffix_[2] = {1, 1};
};

// Brings an instrument's key map, splits and its wavesamples' key ranges and owner in
// line with its zones. An instrument without zones (a reader that filled the key map)
// first gets one zone per split. Zones whose wavesample is gone are dropped.
void instrumentView(WaveStore& store, ItemKey instKey, Instrument& inst);

// The zones of a note-to-sample table: one zone over each run of neighbouring keys that
// name one wavesample (keys[i] is key firstKey + i; kNoItem names none). The zones do not
// overlap, so their view is the table itself wherever it names a wavesample that exists.
// At most 128 keys are taken.
std::vector<Zone> zonesFromKeyTable(const uint32_t* keys, int firstKey, int count);

// Removes the zones of an instrument that play the wavesample, and the view follows.
void removeZonesOf(WaveStore& store, ItemKey instKey, ItemKey waveKey);

// Gives the wavesample the decoder and the byte order and channel arrangement it names.
void setDecoder(Wavesample& wave, const Decoder* decode);

// Runs the request's wavesample's decoder; 0 when the wavesample has none.
int decodeWave(const DecodeRequest& request);

// Copies at most max characters of text into a fixed field of size max + 1.
void copyName(char* field, const char* text, size_t max = kNameSize - 1);

}  // namespace kavu
