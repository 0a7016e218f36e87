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

constexpr uint32_t kPresetKindBit = 0x4000000;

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

// Creates an item for each record of a phdr or inst list up to its terminal record.
template <typename MakeItem>
std::vector<ZoneOwner> readOwners(FileReader& in, const RecordList& list, uint32_t recordSize,
                                  uint32_t bagOffset, const char* terminal, MakeItem makeItem) {
    const std::vector<uint8_t> records = readRecords(in, list, recordSize);
    std::vector<ZoneOwner> owners;
    for (const OwnerRange& r : ownerRanges(records, list.count, recordSize, bagOffset, terminal))
        owners.push_back({makeItem(r.index, r.record), r.firstBag, r.endBag, r.record[0]});
    return owners;
}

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

void readZones(ZoneContext& ctx, const ZoneOwner& owner, bool preset, ZoneList& list) {
    Instrument* item = ctx.store.instrument(owner.key);
    if (!item) return;
    item->waveCount = 0;
    CarriedValues carried;
    for (uint32_t b = owner.firstBag; b < owner.endBag && b < list.bagCount; ++b) {
        uint32_t g0 = 0, g1 = 0;
        if (!list.generators(b, g0, g1)) continue;
        ZoneValues zone;
        for (uint32_t g = g0; g < g1; ++g)
            applyGenerator(ctx, *item, preset, list.op(g), list.amount(g), zone, carried);
    }
}

}  // namespace

int sbk_Detect(const uint8_t* head) { return isBankHead(head) ? 1 : 0; }

int sbk_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[12];
    in.read(head, sizeof head);
    if (!isTag(head, "RIFF")) return setError("sbk_Read", "Not a RIFF file!");
    if (!isBankHead(head)) return setError("sbk_Read", "Not a SoundFont bank!");
    // A second-generation bank shares the form type but none of the sample layouts.
    if (isVersion2(fileVersion(file))) return sf2_Read(store, file);
    BankItem& bank = store.createBank(nullptr, 0);
    const BankChunks found = findBankChunks(in, kSampleHeaderSize);
    if (found.named) copyName(bank.name, found.name);

    createWavesamples(store, in, found);
    placeSamples(store, found, readSampleHeaders(store, in, found));

    // Presets come first in the pdta list, so they keep their names when an instrument shares one.
    std::vector<ZoneOwner> presets = readOwners(
        in, found.phdr, kPresetRecordSize, kPresetBagOffset, "EOP", [&](uint32_t, const uint8_t* r) {
            const uint32_t id = (u32le(r + 24) | kPresetKindBit) & kIdMask;
            Instrument& p =
                store.createInstrument(id, kNoItem, reinterpret_cast<const char*>(r), kRecordNameSize);
            p.program = static_cast<uint8_t>(u16le(r + kPresetNumberOffset));
            p.bankNumber = u16le(r + kPresetBankOffset);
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
    ZoneList instZones = zoneList(in, found.ibag, found.igen);
    for (const ZoneOwner& owner : instruments) readZones(ctx, owner, false, instZones);
    ZoneList presetZones = zoneList(in, found.pbag, found.pgen);
    for (const ZoneOwner& owner : presets) readZones(ctx, owner, true, presetZones);
    // Removed only now, so that every preset using a one-zone instrument gets its keys.
    for (size_t i = 0; i < instruments.size(); ++i)
        if (ctx.folded[i]) store.unlink(instruments[i].key);
    return 1;
}

}  // namespace kavu
