/*
 * Holds the records of one opened sound file in a map ordered by key, beside an index of
 * upper-cased names for wavesamples and instruments. The create methods build a key from kind bits
 * and an id, make the names of those two kinds unique, and store the record through place, which
 * replaces one with the same key. A later name change has to go through rename, or the index no
 * longer matches the records. Records share their source files, whose noted size and time let
 * sourceUnchanged detect a change later. setDecoder and decodeWave tie a wavesample to the routine
 * that reads its data.
 */
#include "core/wavestore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/host.h"
#include "platform/file.h"

namespace kavu {

const char kProgramTitle[] = "KAVU v2.0";
const char kProductBanner[] = "KAVU Converter v2.0, free software for rescuing sample libraries";

namespace {

// ASCII upper case by table: names are upper-cased for every lookup of the
// uniqueness walk.
constexpr std::array<char, 256> kUpperAscii = [] {
    std::array<char, 256> table{};
    // Bytes outside a-z, those above 127 included, map to themselves, so accented letters in
    // different case count as different names.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return table;
}();

std::string upper(const std::string& s) {
    std::string u = s;
    // Without the cast a byte above 127 would be a negative index where char is signed.
    for (char& c : u) c = kUpperAscii[static_cast<uint8_t>(c)];
    return u;
}

// Rounds of '_' prefixing before the walk switches to a numbered suffix.
constexpr int kPrefixRounds = 80;

// Step 1 of the naming rules: cut to 80, stop at NUL, trim trailing blanks
// (never the first character), then skip leading blanks.
std::string trimmedName(const char* name, int nameLength) {
    if (!name || nameLength <= 0) return {};
    // The source text may be a fixed field without a NUL, so nameLength bounds the scan as well.
    size_t n = static_cast<size_t>(std::min(nameLength, kNameSize - 1));
    size_t len = 0;
    while (len < n && name[len] != 0) ++len;
    std::string s(name, len);
    while (s.size() > 1 && s.back() == ' ') s.pop_back();
    size_t first = 0;
    while (first + 1 < s.size() && s[first] == ' ') ++first;
    // "  ab  " comes out as "ab". A name of blanks alone keeps one blank, so it is not empty and
    // the callers do not number it.
    return s.substr(first);
}

}  // namespace

// The field needs max + 1 bytes, as the NUL is written even when the text is cut. A null text
// gives an empty name; text must not overlap the field, because memcpy copies it.
void copyName(char* field, const char* text, size_t max) {
    size_t n = 0;
    if (text)
        while (n < max && text[n]) ++n;
    if (n) std::memcpy(field, text, n);
    field[n] = 0;
}

// Twelve keys double the frequency, counted from 8175 at key 0: key 60 gives 8175 * 2^5 = 261600.
// At the limit, key 216, 8175 * 2^18 = 2143027200 still fits an int32_t.
int32_t keyFrequency(int key, int fine) {
    const double c = 1.0 / 12.0;
    // Higher, the frequency would overflow the integer it is cast to.
    const double pitch = std::min(key + fine * 0.0078125, double{kHighestFrequencyKey});
    double x = static_cast<double>(static_cast<long double>(pitch) * static_cast<long double>(c));
    double f = 8175.000000000001 * std::pow(2.0, x);
    // The cast drops the fraction; the tiny excess in the factor above keeps exact octaves from
    // falling one short.
    return static_cast<int32_t>(f);
}

const char* recordName(const Record& record) {
    return std::visit([](const auto& r) -> const char* { return r.name; }, record);
}

WaveStore::WaveStore() = default;
WaveStore::~WaveStore() { clear(); }

// The file-level fields (fileSize, sourceFormat, sourceDescription, lastFile) keep their values;
// only the records and what was gathered about them go.
void WaveStore::clear() {
    items_.clear();
    names_[0].clear();
    names_[1].clear();
    nameOf_.clear();
    // Copies of records (a pane decoding on another thread) keep their sources; the
    // next import makes fresh ones, so nothing shared is written again.
    sources_.clear();
    unreadSampleFiles.clear();
    framesMissing.clear();
    nextSuffix_[0] = nextSuffix_[1] = 1;
    nextWaveNumber = 0;
    nextInstNumber = 0;
    cursorState_ = CursorState::Head;
}

void WaveStore::unlink(ItemKey key) {
    auto it = items_.find(static_cast<int32_t>(key));
    if (it == items_.end()) return;
    unreadSampleFiles.erase(key);
    unindexName(key);
    // The cursor is kept as the key it last returned, so removing that item lets
    // the next advance continue with the item that followed it.
    items_.erase(it);
}

// Visits items in the order of the signed key: wave keys have the top bit set and are negative, so
// wavesamples come first, then scratch records, folders, the bank item and instruments. Any index
// but 0 just means the next item.
int WaveStore::iterate(int index, ItemKey* key, Record** record) {
    if (index == 0) cursorState_ = CursorState::Head;
    std::map<int32_t, Record>::iterator it;
    switch (cursorState_) {
        case CursorState::Head:
            it = items_.begin();
            break;
        case CursorState::OnItem:
            // Searching by key rather than holding an iterator lets the caller unlink or add items
            // between calls; an added item is still visited if its key lies after the cursor.
            it = items_.upper_bound(cursorKey_);
            break;
        case CursorState::End:
            it = items_.end();
            break;
    }
    if (it == items_.end()) {
        // The end is kept: items added afterwards are not reached until a call with index 0.
        cursorState_ = CursorState::End;
        return 0;
    }
    cursorState_ = CursorState::OnItem;
    cursorKey_ = it->first;
    if (key) *key = static_cast<ItemKey>(it->first);
    if (record) *record = &it->second;
    return 1;
}

// The pointer stays valid while other items come and go, since map nodes do not move; unlink of
// this key or clear ends it.
Record* WaveStore::fetch(ItemKey key) {
    auto it = items_.find(static_cast<int32_t>(key));
    return it == items_.end() ? nullptr : &it->second;
}

// Both the key's kind and the type actually stored must match, so a key of another kind gives null
// like a missing one.
Wavesample* WaveStore::wave(ItemKey key) {
    Record* r = isWaveKey(key) ? fetch(key) : nullptr;
    return r ? std::get_if<Wavesample>(r) : nullptr;
}
Instrument* WaveStore::instrument(ItemKey key) {
    Record* r = isInstKey(key) ? fetch(key) : nullptr;
    return r ? std::get_if<Instrument>(r) : nullptr;
}
BankItem* WaveStore::bank() {
    Record* r = fetch(kBankKey);
    return r ? std::get_if<BankItem>(r) : nullptr;
}
Folder* WaveStore::folder(ItemKey key) {
    Record* r = isFolderKey(key) ? fetch(key) : nullptr;
    return r ? std::get_if<Folder>(r) : nullptr;
}
ScratchRecord* WaveStore::scratch(ItemKey key) {
    Record* r = (key & kKindMask) == kScratchKind ? fetch(key) : nullptr;
    return r ? std::get_if<ScratchRecord>(r) : nullptr;
}

void WaveStore::indexName(ItemKey key, const char* name) {
    // Folders, the bank item and scratch records get -1: their names are not indexed and may
    // repeat.
    int kind = isWaveKey(key) ? 0 : isInstKey(key) ? 1 : -1;
    if (kind >= 0) nameOf_[key] = names_[kind].emplace(upper(name), key);
}

void WaveStore::unindexName(ItemKey key) {
    int kind = isWaveKey(key) ? 0 : isInstKey(key) ? 1 : -1;
    if (kind < 0) return;
    auto found = nameOf_.find(key);
    if (found == nameOf_.end()) return;
    names_[kind].erase(found->second);
    nameOf_.erase(found);
}

// The record's own key is passed over, so its present name does not count as a clash.
bool WaveStore::nameTaken(const std::string& upperName, bool instrument, ItemKey self) {
    auto range = names_[instrument ? 1 : 0].equal_range(upperName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second != self) return true;
    return false;
}

std::string WaveStore::uniqueName(std::string name, bool instrument, ItemKey self) {
    std::string key = upper(name);  // kept in step with name
    for (int round = 0; round < kPrefixRounds; ++round) {
        if (!nameTaken(key, instrument, self)) return name;
        // A taken "Piano" becomes "_Piano", then "__Piano". At 80 characters the last one gives
        // way to the new '_', so the name never outgrows its field.
        if (name.size() >= kNameSize - 1) {
            name.pop_back();
            key.pop_back();
        }
        name.insert(name.begin(), '_');
        key.insert(key.begin(), '_');
    }
    // Prefixing cannot separate names that only differ where '_' pushes characters
    // off the end (80 underscores, say): number the name instead.
    for (uint32_t& n = nextSuffix_[instrument ? 1 : 0];; ++n) {
        std::string suffix = "~" + std::to_string(n);
        // The name is cut to make room for the suffix: with "~12" at most 77 characters of it
        // remain.
        std::string candidate = name.substr(0, kNameSize - 1 - suffix.size()) + suffix;
        if (!nameTaken(upper(candidate), instrument, self)) return candidate;
    }
}

Record& WaveStore::place(ItemKey key, Record&& record) {
    // An existing record is overwritten in its map node, so pointers to it remain valid but then
    // show the new record.
    auto [it, inserted] = items_.insert_or_assign(static_cast<int32_t>(key), record);
    (void)inserted;
    return it->second;
}

Wavesample& WaveStore::createWavesample(uint32_t id, const Decoder* decode, const char* name,
                                        int nameLength) {
    // Only the low 27 bits of the id count; ids that differ above them share a key and replace
    // each other.
    ItemKey key = kWaveKind | (id & kIdMask);
    unindexName(key);  // a record with the same key is replaced
    unreadSampleFiles.erase(key);
    std::string n = trimmedName(name, nameLength);
    if (n.empty()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%d : unnamed wave", nextWaveNumber++);
        n = buf;
    }
    // Generated names pass through here too, since a file may itself contain "0 : unnamed wave".
    n = uniqueName(n, false, key);
    Wavesample w{};
    copyName(w.name, n.c_str());
    setDecoder(w, decode);
    w.rate = 22050;
    w.channels = 1;
    w.rootKey = 60;
    w.lowKey = 0;
    w.highKey = 127;
    w.pan = 63;
    w.volume = 127;
    w.scaleKey = 60;
    w.scaleFactor = 1024;
    w.owner = kNoItem;
    Record& r = place(key, Record(w));
    // Indexed from the stored field, so the index holds the name exactly as the record has it.
    indexName(key, w.name);
    return std::get<Wavesample>(r);
}

Instrument& WaveStore::createInstrument(uint32_t id, ItemKey defaultWaveKey, const char* name,
                                        int nameLength) {
    ItemKey key = kInstKind | (id & kIdMask);
    unindexName(key);
    std::string n = trimmedName(name, nameLength);
    if (n.empty()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%d : unnamed inst", nextInstNumber++);
        n = buf;
    }
    n = uniqueName(n, true, key);
    // Value-initialised: every field zero, the out-of-line arrays too.
    Record& r = place(key, Record(std::in_place_type<Instrument>));
    Instrument& inst = std::get<Instrument>(r);
    copyName(inst.name, n.c_str());
    inst.program = 255;
    inst.layer.layerUsed = 1;
    inst.layer.layerVolume = 127;
    // A bare id gains the wave bit, so 5 becomes 0x80000005; a full wave key is unchanged.
    for (uint32_t& k : inst.layer.keyMap) k = defaultWaveKey | kWaveKind;
    indexName(key, inst.name);
    return inst;
}

Folder& WaveStore::createFolder(uint32_t id, const char* name) {
    ItemKey key = kFolderKind | (id & kIdMask);
    Record& r = place(key, Record(std::in_place_type<Folder>));
    Folder& f = std::get<Folder>(r);
    std::memset(&f, 0, sizeof f);
    copyName(f.name, name);
    return f;
}

// There is one bank key, so a second call replaces the first bank item. With a null name the item
// takes sourceDescription, which must be set by then.
BankItem& WaveStore::createBank(const char* name, int nameLength) {
    Record& r = place(kBankKey, Record(std::in_place_type<BankItem>));
    BankItem& b = std::get<BankItem>(r);  // value-initialised: name empty, no source
    if (name) {
        size_t n = static_cast<size_t>(std::clamp(nameLength, 0, kNameSize - 1));
        size_t len = 0;
        while (len < n && name[len]) ++len;
        std::memcpy(b.name, name, len);
        b.name[len] = 0;
    } else {
        copyName(b.name, sourceDescription.c_str());
    }
    return b;
}

ScratchRecord& WaveStore::createScratch(uint32_t id) {
    ItemKey key = kScratchKind | (id & kIdMask);
    Record& r = place(key, Record(std::in_place_type<ScratchRecord>));
    return std::get<ScratchRecord>(r);
}

// No uniqueness check happens here, so two records may end up with the same name.
void WaveStore::rename(ItemKey key, const char* name) {
    Record* r = fetch(key);
    if (!r) return;
    unindexName(key);
    std::visit([&](auto& rec) { copyName(rec.name, name); }, *r);
    // recordName reads the name back after the cut to 80 characters, so lookups compare what is
    // stored.
    indexName(key, recordName(*r));
}

std::shared_ptr<const SourceFile> WaveStore::keepSource(const std::string& path) {
    auto& slot = sources_[path];
    if (!slot) {
        slot = std::make_shared<SourceFile>();
        slot->path = path;
    }
    return slot;
}

void WaveStore::noteSourceState(const std::string& path) {
    // Makes sure the entry exists, so the lookup below cannot give a null pointer.
    keepSource(path);
    SourceFile& source = *sources_[path];
    // If the state cannot be read, known becomes false and sourceUnchanged lets the file pass
    // unchecked.
    source.known = fileState(path, &source.size, &source.modified);
}

bool WaveStore::sourceUnchanged(const SourceFile* source) const {
    if (!source || !source->known) return true;
    uint64_t size = 0;
    int64_t modified = 0;
    if (!fileState(source->path, &size, &modified))
        return setFileError("WaveStore::Exp", "Couldn't open input file", source->path, errno) != 0;
    if (size != source->size || modified != source->modified)
        return setFileError("WaveStore::Exp", "The source file changed after it was imported", source->path,
                            0) != 0;
    return true;
}

std::vector<const SourceFile*> WaveStore::keptSources() const {
    // These pointers own nothing, and their order is unspecified; clear may end the files they
    // point to.
    std::vector<const SourceFile*> kept;
    kept.reserve(sources_.size());
    for (const auto& [path, source] : sources_) kept.push_back(source.get());
    return kept;
}

// Every record takes the largest kind's room in the store: the description of the
// stored data must not make wavesamples outgrow it.
static_assert(sizeof(Record) <= 256, "a Record outgrew 256 bytes");

// Overwrites byte order and arrangement but leaves the rest of the layout, so a reader that
// differs from its decoder must set its own values after this call.
void setDecoder(Wavesample& wave, const Decoder* decode) {
    wave.decode = decode;
    wave.layout.byteOrder = decode ? decode->byteOrder : ByteOrder::Little;
    wave.layout.arrangement = decode ? decode->arrangement : ChannelArrangement::Interleaved;
}

// Counts one channel only: a stereo frame in Pcm24 takes 2 * 3 = 6 bytes.
uint32_t sinkSampleBytes(SampleFormat format, const Wavesample& wave) {
    switch (format) {
        case SampleFormat::Pcm16:
            return wave.bytesPerSample == 2 ? 2 : 1;
        case SampleFormat::Pcm24:
            return 3;
        case SampleFormat::Pcm32:
        case SampleFormat::Float32:
            return 4;
    }
    return 1;
}

int decodeWave(const DecodeRequest& request) {
    const Decoder* decoder = request.wave.decode;
    if (!decoder || !decoder->run) return 0;
    return decoder->run(request);
}

}  // namespace kavu
