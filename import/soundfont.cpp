// SoundFont 1 banks (RIFF "sfbk", sample names in "snam", 16-byte sample headers): samples
// stay in the "smpl" chunk; presets and instruments become instruments with key maps, and an
// instrument of one sample zone is folded into the presets that use it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/chunks.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "formats/soundfont.h"
#include "import/readers.h"

namespace kavu {

namespace {

using namespace sf;

// Sample ids, bag and generator indexes are 16-bit fields, so no list can usefully hold more.
constexpr uint32_t kMaxRecords = 65536;
constexpr uint32_t kPresetKindBit = 0x4000000;

struct RecordList {
    uint64_t pos = 0;
    uint32_t count = 0;
};

struct BankChunks {
    uint16_t majorVersion = 0;  // of the ifil chunk; 0 when the bank has none
    bool named = false;
    char name[kNameSize] = {};
    RecordList snam, phdr, pbag, pgen, inst, ibag, igen, shdr;
    uint64_t sampleBase = 0;
    uint64_t sampleBytes = 0;
};

RecordList recordList(uint64_t pos, uint64_t size, uint32_t recordSize) {
    return {pos, static_cast<uint32_t>(std::min<uint64_t>(size / recordSize, kMaxRecords))};
}

// Banks nest three lists deep; deeper lists are skipped. Banks store only even sizes, and
// an odd one is taken as it stands: its next chunk follows without a pad byte.
constexpr ChunkRules kBankChunks{ByteOrder::Little, false, 8};

int enterList(BankChunks&, ChunkWalker& walker, Chunk& chunk) { return walker.enterList(chunk); }

int readBankName(BankChunks& found, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("INFO")) return 1;
    std::memset(found.name, 0, sizeof found.name);  // a later INAM replaces an earlier one
    chunk.body.read(found.name, static_cast<size_t>(std::min<uint64_t>(chunk.body.size(), kNameSize - 1)));
    found.named = true;
    return 1;
}

int readVersion(BankChunks& found, ChunkWalker&, Chunk& chunk) {
    if (chunk.inList("INFO") && chunk.body.canRead(2)) found.majorVersion = chunk.body.u16le();
    return 1;
}

int readSampleData(BankChunks& found, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("sdta")) return 1;
    found.sampleBase = chunk.body.begin();
    found.sampleBytes = chunk.body.size();
    return 1;
}

// A chunk of fixed-size records in the list of the given type.
template <const char* ListType, RecordList BankChunks::*List, uint32_t RecordSize>
int noteRecords(BankChunks& found, ChunkWalker&, Chunk& chunk) {
    if (chunk.inList(ListType)) found.*List = recordList(chunk.body.begin(), chunk.body.size(), RecordSize);
    return 1;
}

constexpr char kSdta[] = "sdta";
constexpr char kPdta[] = "pdta";

const ChunkHandler<BankChunks> kBankHandlers[] = {
    {"RIFF", enterList},
    {"LIST", enterList},
    {"ifil", readVersion},
    {"INAM", readBankName},
    {"snam", noteRecords<kSdta, &BankChunks::snam, kRecordNameSize>},
    {"smpl", readSampleData},
    {"phdr", noteRecords<kPdta, &BankChunks::phdr, kPresetRecordSize>},
    {"pbag", noteRecords<kPdta, &BankChunks::pbag, kBagRecordSize>},
    {"pgen", noteRecords<kPdta, &BankChunks::pgen, kGeneratorRecordSize>},
    {"inst", noteRecords<kPdta, &BankChunks::inst, kInstRecordSize>},
    {"ibag", noteRecords<kPdta, &BankChunks::ibag, kBagRecordSize>},
    {"igen", noteRecords<kPdta, &BankChunks::igen, kGeneratorRecordSize>},
    {"shdr", noteRecords<kPdta, &BankChunks::shdr, kSampleHeaderSize>},
};

std::vector<uint8_t> readRecords(FileReader& in, const RecordList& list, uint32_t recordSize) {
    std::vector<uint8_t> bytes(size_t{list.count} * recordSize);
    in.seek(list.pos);
    in.read(bytes.data(), bytes.size());
    return bytes;
}

// The record named "EOS" that ends a sample list (as banks from other tools end it) is
// no sample.
bool isTerminalSample(const std::vector<uint8_t>& names, uint32_t index, uint32_t count) {
    const uint8_t* name = &names[size_t{index} * kRecordNameSize];
    return index + 1 == count && std::memcmp(name, "EOS", 4) == 0;
}

void createWavesamples(WaveStore& store, FileReader& in, const BankChunks& found) {
    std::vector<uint8_t> names = readRecords(in, found.snam, kRecordNameSize);
    for (uint32_t i = 0; i < found.snam.count; ++i) {
        if (isTerminalSample(names, i, found.snam.count)) continue;
        store.createWavesample(i, &std_Copy,
                               reinterpret_cast<const char*>(&names[size_t{i} * kRecordNameSize]),
                               kRecordNameSize);
    }
}

// Sample headers hold start, end (the first point after the sample), loop start and loop end,
// in points from the start of the smpl data. Returns each wavesample's start point.
std::vector<uint64_t> readSampleHeaders(WaveStore& store, FileReader& in, const BankChunks& found) {
    std::vector<uint64_t> starts(found.snam.count, 0);
    std::vector<uint8_t> headers = readRecords(in, found.shdr, kSampleHeaderSize);
    const uint64_t smplPoints = found.sampleBytes / 2;
    for (uint32_t i = 0; i < found.shdr.count; ++i) {
        Wavesample* w = store.wave(kWaveKind | i);
        if (!w) continue;
        const uint8_t* h = &headers[size_t{i} * kSampleHeaderSize];
        const uint32_t start = u32le(h), end = u32le(h + 4);
        starts[i] = start;
        // A sample cannot reach past the smpl data that holds it.
        uint64_t length = end > start ? end - start : 0;
        length = start < smplPoints ? std::min<uint64_t>(length, smplPoints - start) : 0;
        w->length = static_cast<uint32_t>(length);
        w->loopStart = u32le(h + 8) - start;
        w->loopEnd = loopEndFromFile(LoopFormat::SoundFont, uint32_t(u32le(h + 12) - start));
        w->bits = 16;
        w->bytesPerSample = 2;
        w->rate = 44100;
        w->isSigned = 1;
    }
    return starts;
}

// Samples before the first one that starts at point 0 live in the synthesizer's ROM, not in
// the bank: they are dropped. The others are placed in the file.
void placeSamples(WaveStore& store, const BankChunks& found, const std::vector<uint64_t>& starts) {
    bool inBank = false;
    for (uint32_t i = 0; i < found.snam.count; ++i) {
        const ItemKey key = kWaveKind | i;
        Wavesample* w = store.wave(key);
        if (!w) continue;
        inBank = inBank || starts[i] == 0;
        if (!inBank) {
            store.unlink(key);
            continue;
        }
        w->dataOffset = clampToU32(found.sampleBase + starts[i] * 2);
    }
}

// A preset or instrument with the zones it owns, [firstBag, endBag) of its list's bags.
struct ZoneOwner {
    ItemKey key;
    uint32_t firstBag;
    uint32_t endBag;
    uint8_t firstNameByte;  // of the record as stored, before the store trims the name
};

// Reads a phdr or inst list up to its terminal record. Bag indexes are made to run forward, so
// every bag belongs to at most one owner however the file numbers them.
template <typename MakeItem>
std::vector<ZoneOwner> readOwners(FileReader& in, const RecordList& list, uint32_t recordSize,
                                  uint32_t bagOffset, const char* terminal, MakeItem makeItem) {
    std::vector<uint8_t> records = readRecords(in, list, recordSize);
    std::vector<ZoneOwner> owners;
    uint32_t bagFloor = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint8_t* r = &records[size_t{i} * recordSize];
        const uint32_t bag = std::max<uint32_t>(u16le(r + bagOffset), bagFloor);
        if (!owners.empty()) owners.back().endBag = bag;
        bagFloor = bag;
        if (std::memcmp(r, terminal, 4) == 0) return owners;
        owners.push_back({makeItem(i, r), bag, 0xFFFFFFFFu, r[0]});
    }
    return owners;
}

struct GeneratorList {
    std::vector<uint8_t> bags;
    uint32_t bagCount;
    std::vector<uint8_t> gens;
    uint32_t genCount;
    uint32_t genCursor = 0;  // generators are handed out forward, each at most once
};

struct CarriedValues {
    uint32_t volume = 127;
    uint32_t pan = 63;
    uint32_t loop = 0;
};

struct ZoneValues {
    int lowKey = 0;
    int highKey = 127;
    uint32_t root = 60;
    uint32_t pitch = kReferencePitch;
};

struct ZoneContext {
    WaveStore& store;
    std::vector<ZoneOwner>& instruments;
    std::vector<uint8_t> folded;  // per instrument position: key map taken over by a preset
};

void applySample(WaveStore& store, Instrument& item, uint32_t amount, ZoneValues& zone,
                 const CarriedValues& carried) {
    const ItemKey waveKey = kWaveKind | amount;
    if (Wavesample* w = store.wave(waveKey)) {
        w->rootKey = static_cast<uint8_t>(zone.root);
        w->rate = rateOfPitch(int(zone.pitch));
        w->volume = static_cast<uint8_t>(carried.volume);
        w->pan = static_cast<uint8_t>(carried.pan);
        if (carried.loop) w->loopFlags |= kLoopEnabled;
    }
    bool wrote = false;
    for (int key = zone.lowKey; key <= zone.highKey; ++key) {
        item.layer.keyMap[key] = waveKey;
        wrote = true;
    }
    // A second sample generator in the zone covers the keys above the first one's range.
    if (wrote) zone.lowKey = zone.highKey + 1;
    zone.highKey = 127;
    ++item.waveCount;
}

// The instrument generator holds the instrument's position in the inst list.
void applyInstrument(ZoneContext& ctx, Instrument& preset, uint32_t position) {
    if (position >= ctx.instruments.size()) return;
    ZoneOwner& owner = ctx.instruments[position];
    Instrument* inst = ctx.store.instrument(owner.key);
    if (!inst) return;
    const uint8_t first = owner.firstNameByte;
    if (first == 0 || first == 0xFF || first == 'X' || first == ' ') {
        ctx.store.rename(owner.key, preset.name);
        owner.firstNameByte = preset.name[0];  // named by its first user only
    }
    if (inst->waveCount != 1) return;
    for (int key = 0; key < 128; ++key)
        if ((inst->layer.keyMap[key] & kIdMask) != kNoItem)
            preset.layer.keyMap[key] = inst->layer.keyMap[key];
    ctx.folded[position] = 1;
}

void applyGenerator(ZoneContext& ctx, Instrument& item, bool preset, uint16_t op, uint16_t amount,
                    ZoneValues& zone, CarriedValues& carried) {
    switch (op) {
        case kGenPan:
            carried.pan = amount & 0xFF;
            break;
        case kGenInstrument:
            if (preset) applyInstrument(ctx, item, amount);
            break;
        case kGenKeyRange: {
            const int low = amount & 0xFF, high = amount >> 8;
            zone.lowKey = low > 127 ? 0 : low;
            zone.highKey = high > 127 ? 127 : high;
            break;
        }
        case kGenVolume:
            carried.volume = amount & 0xFF;
            break;
        case kGenSample:
            applySample(ctx.store, item, amount, zone, carried);
            break;
        case kGenSampleModes:
            carried.loop = amount;
            break;
        case kGenPitch:
            zone.pitch = amount;
            break;
        case kGenRootKey:
            zone.root = amount & 0xFF;
            break;
        default:
            break;
    }
}

void readZones(ZoneContext& ctx, const ZoneOwner& owner, bool preset, GeneratorList& list) {
    Instrument* item = ctx.store.instrument(owner.key);
    if (!item) return;
    item->waveCount = 0;
    CarriedValues carried;
    for (uint32_t b = owner.firstBag; b < owner.endBag && b < list.bagCount; ++b) {
        uint32_t g0 = u16le(&list.bags[size_t{b} * 4]);
        uint32_t g1 = b + 1 < list.bagCount ? u16le(&list.bags[size_t{b + 1} * 4]) : list.genCount;
        if (g1 < g0 || g1 > list.genCount) g1 = list.genCount;
        g0 = std::max(g0, list.genCursor);
        if (g0 >= g1) continue;
        list.genCursor = g1;
        ZoneValues zone;
        for (uint32_t g = g0; g < g1; ++g) {
            const uint8_t* gen = &list.gens[size_t{g} * 4];
            applyGenerator(ctx, *item, preset, u16le(gen), u16le(gen + 2), zone, carried);
        }
    }
}

GeneratorList generatorList(FileReader& in, const RecordList& bags, const RecordList& gens) {
    return {readRecords(in, bags, 4), bags.count, readRecords(in, gens, 4), gens.count};
}

bool isBank(const uint8_t* head) { return isTag(head, "RIFF") && isTag(head + 8, "sfbk"); }
}  // namespace

int sbk_Detect(const uint8_t* head) { return isBank(head) ? 1 : 0; }

int sbk_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[12];
    in.read(head, sizeof head);
    if (!isTag(head, "RIFF")) return setError("sbk_Read", "Not a RIFF file!");
    if (!isBank(head)) return setError("sbk_Read", "Not a SoundFont bank!");
    BankChunks found;
    walkChunks<BankChunks>(kBankChunks, in, found, kBankHandlers);
    // A second-generation bank shares the form type but none of the record layouts.
    if (found.majorVersion >= 2) return setError("sbk_Read", "This is a SoundFont 2 bank");
    BankItem& bank = store.createBank(nullptr, 0);
    if (found.named) copyName(bank.name, found.name);

    createWavesamples(store, in, found);
    placeSamples(store, found, readSampleHeaders(store, in, found));

    // Presets come first in the pdta list, so they keep their names when an instrument shares one.
    std::vector<ZoneOwner> presets = readOwners(
        in, found.phdr, kPresetRecordSize, kPresetBagOffset, "EOP", [&](uint32_t, const uint8_t* r) {
            const uint32_t id = (u32le(r + 24) | kPresetKindBit) & kIdMask;
            Instrument& p =
                store.createInstrument(id, kNoItem, reinterpret_cast<const char*>(r), kRecordNameSize);
            p.program = static_cast<uint8_t>(u16le(r + 20));
            return kInstKind | id;
        });

    // Instruments are numbered by their position in the inst list, the number the instrument
    // generator of a preset zone holds.
    std::vector<ZoneOwner> instruments = readOwners(
        in, found.inst, kInstRecordSize, kInstBagOffset, "EOI", [&](uint32_t position, const uint8_t* r) {
            store.createInstrument(position, kNoItem, reinterpret_cast<const char*>(r), kRecordNameSize);
            return kInstKind | position;
        });
    ZoneContext ctx{store, instruments, std::vector<uint8_t>(instruments.size(), 0)};
    GeneratorList instZones = generatorList(in, found.ibag, found.igen);
    for (const ZoneOwner& owner : instruments) readZones(ctx, owner, false, instZones);
    GeneratorList presetZones = generatorList(in, found.pbag, found.pgen);
    for (const ZoneOwner& owner : presets) readZones(ctx, owner, true, presetZones);
    // Removed only now, so that every preset using a one-zone instrument gets its keys.
    for (size_t i = 0; i < instruments.size(); ++i)
        if (ctx.folded[i]) store.unlink(instruments[i].key);
    return 1;
}

}  // namespace kavu
