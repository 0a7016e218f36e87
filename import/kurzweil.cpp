// Kurzweil object files ("PRAM", extensions krz and kr1): a list of objects up to the
// sample data area. Sample objects become Wavesamples whose big-endian 16-bit data
// stays in the file (or runs on into the next file of a floppy set, kr1, kr2, ...);
// key map objects become Instruments over keys 12 to 127.
//
// Loop-end convention:
// | format          | loop end                        | source                             |
// |-----------------|---------------------------------|------------------------------------|
// | Kurzweil sample | inclusive: the sample header's  | the header's end field, also the   |
// |                 | end names the last sample       | last sample of the data (length =  |
// |                 |                                 | end - start + 1)                   |
#include <algorithm>
#include <cstdint>
#include <string>

#include "codecs/decoders.h"
#include "codecs/kurzweil.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/formats.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kObjectHeadSize = 10;
constexpr size_t kObjectNameKept = 32;
constexpr uint64_t kSampleHeadersAt = 10;
constexpr size_t kSampleHeaderSize = 32;
constexpr uint64_t kKeyEntriesAt = 26;
constexpr int kFirstMappedKey = 12;
constexpr uint32_t kMaxKeyIndex = 115;  // keys 12 to 127

bool isPram(const uint8_t* head) { return isTag(head, "PRAM"); }

struct KrzObject {
    uint8_t type;
    uint8_t number;
    std::string name;
    FileReader body;
};

// What the reader knows about the files the samples lie in.
struct KrzFile {
    uint32_t dataStart;  // H: where the data area starts
    uint64_t fileSize;
    KrzFloppySet floppies;  // this file and the numbered ones after it
};

uint8_t krzLoopFlags(uint8_t flags) {
    uint8_t loop = 0;
    if (!(flags & 0x80)) {
        loop = kLoopEnabled;
        if (flags & 0x02) loop |= kLoopBidi;
        if (flags & 0x04) loop |= kLoopRelease;
    }
    if (flags & 0x01) loop |= kLoopReverse;
    return loop;
}

// A sample counts from the start of the data area; one that runs past this file's area
// is moved or shortened by the header's half (in samples), as the set's numbering of
// data requires. Then what the files of the set hold bounds the length.
void fitToDataArea(Wavesample& w, uint32_t start, KrzFile& f) {
    const uint32_t half = f.dataStart / 2;
    const uint64_t avail = f.fileSize > f.dataStart ? (f.fileSize - f.dataStart) / 2 : 0;
    if (uint64_t(start) + w.length > avail) {
        if (start >= avail) {
            start -= half;
        } else {
            w.length -= half;
            if (uint64_t(start) + w.loopStart >= avail) w.loopStart -= half;
            if (uint64_t(start) + w.loopEnd >= avail) w.loopEnd -= half;
        }
    }
    w.dataOffset = clampToU32(uint64_t(start) * 2);
    w.length = clampToU32(std::min<uint64_t>(w.length, f.floppies.bytesHeld(w.dataOffset) / 2));
}

void readSampleObject(WaveStore& store, KrzObject& object, KrzFile& f) {
    FileReader& body = object.body;
    body.seek(body.begin());
    const uint32_t declared = body.u16be() + 1u;
    const uint64_t fits =
        body.size() > kSampleHeadersAt ? (body.size() - kSampleHeadersAt) / kSampleHeaderSize : 0;
    const uint32_t count = uint32_t(std::min<uint64_t>(declared, fits));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t h[kSampleHeaderSize];
        body.seek(body.begin() + kSampleHeadersAt + i * kSampleHeaderSize);
        body.read(h, sizeof h);
        Wavesample& w = store.createWavesample(object.number * 256u + i, &krz_Copy, object.name.data(),
                                               static_cast<int>(object.name.size()));
        const uint32_t start = u32be(h + 8), period = u32be(h + 28);
        w.bits = 16;
        w.bytesPerSample = 2;
        w.isSigned = 1;
        w.rootKey = h[0];
        w.loopFlags = krzLoopFlags(h[1]);
        w.loopStart = u32be(h + 16) - 1 - start;
        w.loopEnd = u32be(h + 20) - start;
        w.length = w.loopEnd + 1;
        if (period) w.rate = 1000000000u / period;
        fitToDataArea(w, start, f);
    }
}

// The first Wavesample (lowest id) whose name begins with the same four letters,
// ignoring case: its id is where 1-byte key map entries count from.
uint32_t oneByteEntryBase(WaveStore& store, const KrzObject& object) {
    const std::string prefix = object.name.substr(0, 4);
    for (const auto& [key, record] : store.items()) {
        const ItemKey k = static_cast<ItemKey>(key);
        if (!isWaveKey(k)) continue;
        const std::string name = std::get<Wavesample>(record).name;
        if (equalsNoCase(name.substr(0, 4), prefix)) return k & 0xFFFFu;
    }
    return object.number * 256u;
}

uint32_t keyMapEntry(const uint8_t* entry, uint32_t entrySize, uint32_t oneByteBase) {
    if (entrySize == 1) return entry[0] ? (entry[0] + oneByteBase - 1) & 0xFFFFu : 0;
    if (entry[entrySize - 1] == 0) return 0;
    return u16be(entry + entrySize - 2) - 1u;
}

// The wave of each key: entry i names key 12 + i's; keys without an entry play the
// default wave, sample 0.
void readKeyEntries(WaveStore& store, KrzObject& object, uint32_t* keys) {
    FileReader& body = object.body;
    body.seek(body.begin() + 6);
    const uint32_t lastIndex = std::min<uint32_t>(body.u16be(), kMaxKeyIndex);
    const uint32_t entrySize = body.u16be();
    if (entrySize == 0) return;
    const uint32_t base = entrySize == 1 ? oneByteEntryBase(store, object) : 0;
    std::string entry(entrySize, '\0');
    for (uint32_t i = 0; i <= lastIndex; ++i) {
        // Entries past the object are not there: the key keeps the default wave.
        uint64_t at = body.begin() + kKeyEntriesAt + uint64_t(i) * entrySize;
        if (at + entrySize > body.end()) break;
        body.seek(at);
        body.read(entry.data(), entrySize);
        keys[kFirstMappedKey + i] =
            keyMapEntry(reinterpret_cast<const uint8_t*>(entry.data()), entrySize, base) & kIdMask;
    }
}

// A key map object: one zone per run of keys that play one sample.
void readKeyMapObject(WaveStore& store, KrzObject& object) {
    Instrument& inst =
        store.createInstrument(object.number, 0, object.name.data(), static_cast<int>(object.name.size()));
    uint32_t keys[128] = {};
    readKeyEntries(store, object, keys);
    inst.zones = zonesFromKeyTable(keys, 0, 128);
}

// The object at `at`, or false at the end of the list (no 0xFFFF marker). The object
// occupies (floor((size + 3) / 4) + 1) x 4 bytes: its head, its name and its body.
bool readObject(FileReader& in, uint64_t at, KrzObject* object, uint64_t* occupied) {
    uint8_t head[kObjectHeadSize];
    in.seek(at);
    if (in.read(head, sizeof head) < sizeof head || u16be(head) != 0xFFFF) return false;
    object->type = head[4];
    object->number = head[5];
    *occupied = (uint64_t(u16be(head + 6) + 3u) / 4 + 1) * 4;
    const uint64_t end = at + *occupied, nameAt = at + kObjectHeadSize;
    const uint64_t nameEnd = std::min(nameAt + u16be(head + 8), std::max(end, nameAt));
    object->name = in.text(size_t(std::min<uint64_t>(nameEnd - nameAt, kObjectNameKept)));
    object->body = in.sub(nameEnd, end > nameEnd ? end - nameEnd : 0);
    return true;
}

}  // namespace

int krz_Detect(const uint8_t* head) { return isPram(head) ? 2 : 0; }

int krz_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t h[kKrzHeaderSize];
    in.read(h, sizeof h);
    if (!isPram(h)) return setError("krz_Read", "Not a .KRZ (PRAM) file");
    KrzFile f{u32be(h + 4), in.size(), KrzFloppySet(file.path())};
    uint64_t at = kKrzHeaderSize;
    KrzObject object{0, 0, {}, in.sub(0, 0)};
    for (uint64_t remaining = f.dataStart, occupied = 0; remaining > 0;
         remaining -= std::min(remaining, occupied)) {
        if (!readObject(in, at, &object, &occupied)) break;
        store.createBank(nullptr, 0);
        if (object.type >= 0x98 && object.type <= 0x9B) {
            readSampleObject(store, object, f);
        } else if (object.type >= 0x94 && object.type <= 0x97) {
            readKeyMapObject(store, object);
        }
        at += occupied;
    }
    return 1;
}

}  // namespace kavu
