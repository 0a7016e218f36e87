// Ensoniq EPS family: single instrument files (efe, ins) and whole disks, as the tagged
// GKH container and as the compacted image (eui). Every instrument is read by ins_Read:
// each layer becomes an Instrument with a key map over keys 21 to 108, and every layer
// gets its own copy of every wave, a Wavesample whose 16-bit data stays in the file.
//
// The files hold the sampler's memory as 16-bit little-endian words: a name has one
// character per word (the low bytes), a 32-bit number is built from four words, and a
// block pointer gives a byte offset from the start of its instrument.
//
// Loop-end convention:
// | format       | loop end                     | source                                    |
// |--------------|------------------------------|-------------------------------------------|
// | EPS wave     | inclusive (last looped word) | the wave block's loop end address, taken  |
// |              |                              | as the last frame the loop plays          |
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kInstBlockSize = 648;
constexpr size_t kLayerBlockSize = 224;
constexpr size_t kWaveBlockSize = 278;
constexpr uint64_t kWaveDataAfter = 288;  // from the wave block's start
constexpr int kLayerCount = 8;
constexpr int kWaveCount = 128;
constexpr int kFirstKey = 21;
constexpr size_t kKeyCount = 88;  // keys 21 to 108
constexpr size_t kNameChars = 12;
constexpr size_t kDirBlockSize = 512;
constexpr size_t kDirEntrySize = 26;
constexpr uint64_t kEfeInstrumentAt = 512;
constexpr size_t kLabelSize = 40;
constexpr uint64_t kLabelAt = 512;
constexpr uint64_t kLabelToDirectory = kLabelSize + 502;
constexpr uint32_t kRootDirBlocks = 2;
constexpr int64_t kEuiBias = 2674;
constexpr uint64_t kGkhDefaultImageStart = 58;
// Directories nest far less deeply on a real disk; the bound keeps the walk's stack small.
constexpr int kMaxDirDepth = 32;
// Instrument n of a disk has base id 10n and its waves ids from 10n x 65536 on, which
// item ids hold up to n = 204; a later instrument would overwrite earlier items.
constexpr uint32_t kMaxDiskInstruments = 205;

// n characters, one per 16-bit word: the low bytes at p, p + 2, ...
std::string wordName(const uint8_t* p, size_t chars) {
    std::string name;
    for (size_t i = 0; i < chars && p[2 * i] != 0; ++i) name += static_cast<char>(p[2 * i]);
    return name;
}

// A block pointer: bytes 0 and 2 give 4096-byte and 16-byte units; 0 means absent.
uint32_t blockPointer(const uint8_t* p) { return p[0] * 4096u + p[2] * 16u; }

// A 32-bit number from four words w0..w3: (w0 << 24) | (w1 << 16) | (w2 x 256 + w3).
uint32_t wordPacked32(const uint8_t* p) {
    return (uint32_t(u16le(p)) << 24) | (uint32_t(u16le(p + 2)) << 16) |
           (uint32_t(u16le(p + 4)) * 256u + u16le(p + 6));
}

uint8_t epsLoopFlags(uint16_t mode) {
    switch (mode) {
        case 1:
            return kLoopReverse;
        case 2:
            return kLoopEnabled;
        case 3:
            return kLoopEnabled | kLoopBidi;
        case 4:
            return kLoopEnabled | kLoopRelease;
        default:
            return 0;
    }
}

uint32_t epsRate(uint8_t code) {
    if (code == 0) return 48000;
    if (code == 1) return 44100;
    return 625000u / code;
}

// The pointers of the instrument block: layers 0..7 at 100, waves 0..127 at 132.
const uint8_t* layerPointerAt(const uint8_t* inst, size_t l) { return inst + 100 + 4 * l; }
const uint8_t* wavePointerAt(const uint8_t* inst, size_t w) { return inst + 132 + 4 * w; }

bool readBlock(FileReader& in, uint64_t at, uint8_t* block, size_t size) {
    in.seek(at);
    return in.read(block, size) == size;
}

ItemKey epsWaveId(uint32_t baseId, uint32_t layer, uint32_t wave) {
    return (baseId * 65536u + layer * 256u + wave) & kIdMask;
}

// The data of a wave: its own after its block, or that of the wave it shares. False
// when it shares a wave that does not exist (the wave is then dropped).
bool waveDataOffset(WaveStore& store, const uint8_t* wave, uint64_t blockAt, uint32_t baseId, uint32_t start,
                    uint32_t* offset) {
    uint16_t sharedLayer = u16le(wave + 36);
    if (sharedLayer == 0) {
        *offset = clampToU32(blockAt + start + kWaveDataAfter);
        return true;
    }
    const Wavesample* shared = store.wave(kWaveKind | epsWaveId(baseId, sharedLayer - 1u, u16le(wave + 34)));
    if (!shared) return false;
    *offset = clampToU32(uint64_t(shared->dataOffset) + start);
    return true;
}

// One wave block of layer l as Wavesample b x 65536 + l x 256 + w; the layer's volume
// is the last wave's.
void readWave(WaveStore& store, const uint8_t* wave, uint64_t blockAt, uint32_t baseId, uint32_t l,
              uint32_t w, Instrument& layerItem) {
    const uint32_t start = wordPacked32(wave + 240) / 256;
    uint32_t dataOffset = 0;
    // Looked up before the copy exists, so a wave that names itself shares nothing.
    if (!waveDataOffset(store, wave, blockAt, baseId, start, &dataOffset)) return;
    std::string name = wordName(wave + 10, kNameChars);
    Wavesample& s = store.createWavesample(epsWaveId(baseId, l, w), &mms_Copy, name.data(),
                                           static_cast<int>(name.size()));
    s.dataOffset = dataOffset;
    s.bits = 16;
    s.bytesPerSample = 2;
    s.isSigned = 1;
    s.rootKey = wave[170];
    s.fineTune = static_cast<int8_t>(wave[182]);
    s.length = wordPacked32(wave + 248) / 256 / 2 + 1;
    s.loopFlags = epsLoopFlags(u16le(wave + 238));
    const uint32_t loopStart = wordPacked32(wave + 256), loopEnd = wordPacked32(wave + 264);
    s.loopStart = (loopStart / 256 - start) / 2;
    s.loopStartFrac = static_cast<uint8_t>(loopStart & 0xFF);
    s.loopEnd = (loopEnd / 256 - start) / 2;
    s.loopEndFrac = static_cast<uint8_t>(loopEnd & 0xFF);
    s.rate = epsRate(wave[272]);
    layerItem.layer.layerVolume = wave[208];
}

int readLayer(WaveStore& store, FileReader& in, uint64_t p, const uint8_t* inst, uint32_t baseId, uint32_t l,
              uint32_t instId) {
    uint8_t layer[kLayerBlockSize];
    if (!readBlock(in, p + blockPointer(layerPointerAt(inst, l)), layer, sizeof layer))
        return setError("ins_Read", "read err layer");
    std::string name = wordName(inst + 10, kNameChars);
    Instrument& item = store.createInstrument(instId, kNoItem, name.data(), static_cast<int>(name.size()));
    // The layer's wave table names a wave per key; each run of one wave is a zone.
    uint32_t keys[kKeyCount];
    for (size_t k = 0; k < kKeyCount; ++k)
        keys[k] = (u16le(layer + 48 + 2 * k) + l * 256u + baseId * 65536u) & kIdMask;
    item.zones = zonesFromKeyTable(keys, kFirstKey, static_cast<int>(kKeyCount));
    for (uint32_t w = 0; w < kWaveCount; ++w) {
        uint32_t pointer = blockPointer(wavePointerAt(inst, w));
        if (!pointer) continue;
        uint8_t wave[kWaveBlockSize];
        if (!readBlock(in, p + pointer, wave, sizeof wave)) return setError("ins_Read", "read err wave");
        readWave(store, wave, p + pointer, baseId, l, w, item);
    }
    return 1;
}

// The instrument at the reader's position: its layers get Instrument ids baseId,
// baseId + 1, ... in layer order.
int ins_Read(WaveStore& store, FileReader& in, uint32_t baseId) {
    const uint64_t p = in.pos();
    uint8_t inst[kInstBlockSize];
    if (!readBlock(in, p, inst, sizeof inst)) return setError("ins_Read", "read err inst");
    uint32_t instId = baseId;
    for (uint32_t l = 0; l < kLayerCount; ++l) {
        if (!blockPointer(layerPointerAt(inst, l))) continue;
        if (!readLayer(store, in, p, inst, baseId, l, instId++)) return 0;
    }
    return 1;
}

// One walk over a disk's directory tree. Instrument n (counted from 0 in directory
// order, depth first) gets base id 10n. Every 512-byte block the walk reads as a
// directory or takes as an instrument's start is read once: a directory that refers
// back to itself or to one above it ends there.
struct DiskWalk {
    DiskWalk(WaveStore& s, FileReader& r, int64_t b) : store(s), in(r), bias(b) {}
    WaveStore& store;
    FileReader& in;
    int64_t bias;  // a first block n lies at n x 512 - bias
    uint32_t instrumentCounter = 0;
    std::set<uint64_t> visited;
};

// Where a first block lies in the file; false when before its start.
bool blockPosition(const DiskWalk& walk, uint32_t firstBlock, uint64_t* at) {
    int64_t position = int64_t(firstBlock) * int64_t(kDirBlockSize) - walk.bias;
    if (position < 0) return false;
    *at = uint64_t(position);
    return true;
}

// The blocks of a directory that the file holds, up to one the walk has read before.
std::vector<uint8_t> directoryBlocks(DiskWalk& walk, uint64_t at, uint32_t blockCount) {
    std::vector<uint8_t> bytes;
    for (uint32_t b = 0; b < blockCount; ++b) {
        uint64_t block = at + uint64_t(b) * kDirBlockSize;
        if (block >= walk.in.end() || !walk.visited.insert(block).second) break;
        bytes.resize(bytes.size() + kDirBlockSize);
        readBlock(walk.in, block, bytes.data() + bytes.size() - kDirBlockSize, kDirBlockSize);
    }
    return bytes;
}

// An instrument of the disk; one that cannot be read is reported and skipped.
void diskInstrument(DiskWalk& walk, uint32_t firstBlock) {
    const uint32_t baseId = walk.instrumentCounter++ * 10;
    uint64_t at = 0;
    if (!blockPosition(walk, firstBlock, &at)) {
        setError("ins_Read", "read err inst");
    } else if (!walk.visited.insert(at).second) {
        return;  // an instrument the walk has already read
    } else {
        walk.in.seek(at);
        if (ins_Read(walk.store, walk.in, baseId)) return;
    }
    walk.store.conversion.host().showMessage(lastErrorText, lastErrorWhere);
}

void eps_DirRead(DiskWalk& walk, uint64_t at, uint32_t blockCount, int depth) {
    if (depth > kMaxDirDepth) return;
    const std::vector<uint8_t> dir = directoryBlocks(walk, at, blockCount);
    for (size_t e = 0; e + kDirEntrySize <= dir.size(); e += kDirEntrySize) {
        const uint8_t* entry = dir.data() + e;
        const uint32_t firstBlock = u32be(entry + 18);
        if (entry[1] == 2) {
            uint64_t sub = 0;
            if (blockPosition(walk, firstBlock, &sub)) eps_DirRead(walk, sub, u16be(entry + 14), depth + 1);
        } else if (entry[1] == 3) {
            if (walk.instrumentCounter >= kMaxDiskInstruments) return;
            diskInstrument(walk, firstBlock);
        }
    }
}

// The disk label's name: the 7 bytes from 31.
void nameBankByLabel(WaveStore& store, const uint8_t* label) {
    store.createBank(reinterpret_cast<const char*>(label + 31), 7);
}

bool equalsNoCaseAt(const uint8_t* p, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto upper = [](int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (upper(p[i]) != upper(static_cast<uint8_t>(text[i]))) return false;
    }
    return true;
}

bool isEfe(const uint8_t* head) { return equalsNoCaseAt(head + 2, "EPS File:", 9); }

}  // namespace

// ---- Single instrument files

int efe_Detect(const uint8_t* head) { return isEfe(head) ? 2 : 0; }

int efe_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t h[46];
    in.read(h, sizeof h);
    if (!isEfe(h)) return setError("efe_Read", "Not an EFE file");
    if (!equalsNoCaseAt(h + 34, "Inst", 4)) return setError("efe_Read", "Not an EFE instrument file");
    in.seek(kEfeInstrumentAt);
    store.createBank(nullptr, 0);
    return ins_Read(store, in, 1);
}

// ---- Disk images

int gkh_Detect(const uint8_t* head) { return isTag(head, "TDDF") ? 2 : 0; }

namespace {

constexpr size_t kGkhHeaderSize = 88;
constexpr size_t kGkhTagsInHeader = 8;
constexpr size_t kGkhTagSize = 10;

struct GkhTags {
    uint64_t imageStart = kGkhDefaultImageStart;
    bool named = false;
};

// The header's tags (at most the eight it holds): type 1 the kind of image, 11 where
// the disk image starts, 20 a text that names the bank.
int readGkhTags(WaveStore& store, FileReader& in, const uint8_t* h, GkhTags* tags) {
    const size_t count = std::min<size_t>(u16le(h + 6), kGkhTagsInHeader);
    for (size_t t = 0; t < count; ++t) {
        const uint8_t* tag = h + 8 + t * kGkhTagSize;
        const uint32_t value1 = u32le(tag + 2), value2 = u32le(tag + 6);
        if (tag[0] == 1) {
            if (value1 != 1) return setError("gkh_Read", "Not an EPS type GKH file");
            if (value2 != 1) return setError("gkh_Read", "Not an uncompressed GKH file");
        } else if (tag[0] == 11) {
            tags->imageStart = value2;
        } else if (tag[0] == 20) {
            char text[kNameSize] = {};
            in.seek(value2);
            in.read(text, std::min<size_t>(value1, kNameSize - 1));
            store.createBank(text, kNameSize - 1);
            tags->named = true;
        }
    }
    return 1;
}

}  // namespace

int gkh_Read(WaveStore& store, File& file) {
    store.createBank(nullptr, 0);
    FileReader in(file);
    uint8_t h[kGkhHeaderSize];
    in.read(h, sizeof h);
    if (!isTag(h, "TDDF")) return setError("gkh_Read", "Not a GKH file");
    if (h[4] == 'M') return setError("gkh_Read", "Can only read Intel style GKH files");
    GkhTags tags;
    if (!readGkhTags(store, in, h, &tags)) return 0;
    uint8_t label[kLabelSize];
    readBlock(in, tags.imageStart + kLabelAt, label, sizeof label);
    if (!tags.named && label[30] != 0) nameBankByLabel(store, label);
    DiskWalk walk(store, in, -int64_t(tags.imageStart));
    eps_DirRead(walk, tags.imageStart + kLabelAt + kLabelToDirectory, kRootDirBlocks, 0);
    return 1;
}

int eui_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t label[kLabelSize];
    readBlock(in, kLabelAt, label, sizeof label);
    if (label[31] != 0) {
        nameBankByLabel(store, label);
    } else {
        store.createBank(nullptr, 0);
    }
    DiskWalk walk(store, in, kEuiBias);
    eps_DirRead(walk, kLabelAt + kLabelToDirectory, kRootDirBlocks, 0);
    return 1;
}

}  // namespace kavu
