// SoundFont 1 banks (RIFF "sfbk", sample names in "snam", 16-byte sample headers): samples
// stay in the "smpl" chunk; presets and instruments become instruments of the zones their
// sample generators give, and an instrument of one sample zone is folded into the presets
// that use it.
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

// Zones a bank can give, each from a generator record of its own: a hostile bank cannot make
// more than this however its ROM samples cut the zones under them.
constexpr uint32_t kMaxZones = 1u << 18;

struct CarriedValues {
    uint32_t volume = 127;
    uint32_t pan = 63;
    uint32_t loop = 0;
};

// A bag's generators so far: ranges, root key, pitch and the zone-value generators.
struct BagValues {
    int lowKey = 0;
    int highKey = 127;
    uint8_t lowVel = 0;
    uint8_t highVel = 127;
    uint32_t root = 60;
    uint32_t pitch = kReferencePitch;
    ZoneGenerators values;
};

// The fields a sample generator gives the wavesample it names (the last one in the bank
// keeps them), and so the fields its zone plays with.
struct Voice {
    uint8_t root = 60;
    uint32_t pitch = kReferencePitch;
    uint8_t volume = 127, pan = 63;
    bool loop = false;
};

// A zone as a sample generator gives it, in file order.
struct ReadZone {
    Zone zone;
    Voice voice;
    bool inBank = false;  // its wavesample is in the store: no ROM sample, no bad index
};

// What the sample generators of an instrument or a preset give, in file order; zones whose
// key range is empty are left out.
struct OwnerZones {
    std::vector<ReadZone> given;
    uint32_t samples = 0;  // sample generators, empty ranges included
};

struct ZoneContext {
    WaveStore& store;
    std::vector<ZoneOwner>& instruments;
    std::vector<OwnerZones>& instrumentZones;
    std::vector<uint8_t> folded;        // per instrument position: its zone taken over by a preset
    std::vector<uint32_t> samplePitch;  // per wavesample id: the pitch its last sample generator gave
};

void applySample(ZoneContext& ctx, OwnerZones& owner, uint32_t amount, BagValues& bag,
                 const CarriedValues& carried) {
    ReadZone read;
    read.voice = {static_cast<uint8_t>(bag.root), bag.pitch, static_cast<uint8_t>(carried.volume),
                  static_cast<uint8_t>(carried.pan), carried.loop != 0};
    const ItemKey waveKey = kWaveKind | amount;
    if (Wavesample* w = ctx.store.wave(waveKey)) {
        w->rootKey = read.voice.root;
        w->rate = rateOfPitch(int(bag.pitch));
        w->volume = read.voice.volume;
        w->pan = read.voice.pan;
        if (carried.loop) w->loopFlags |= kLoopEnabled;
        ctx.samplePitch[amount] = bag.pitch;
        read.inBank = true;
    }
    const bool keys = bag.lowKey <= bag.highKey;
    if (keys) {
        read.zone = Zone(static_cast<uint8_t>(bag.lowKey), static_cast<uint8_t>(bag.highKey), waveKey);
        read.zone.lowVel = bag.lowVel;
        read.zone.highVel = bag.highVel;
        applyVersion1Generators(bag.values, read.zone.set());
        read.zone.compact();
        owner.given.push_back(std::move(read));
    }
    // A second sample generator in the zone covers the keys above the first one's range.
    if (keys) bag.lowKey = bag.highKey + 1;
    bag.highKey = 127;
    ++owner.samples;
}

// The instrument generator holds the instrument's position in the inst list. A preset takes
// the zone of an instrument of one sample generator, with its ranges; an instrument of more
// stays an instrument of its own.
void applyInstrument(ZoneContext& ctx, Instrument& preset, OwnerZones& zones, uint32_t position) {
    if (position >= ctx.instruments.size()) return;
    ZoneOwner& owner = ctx.instruments[position];
    if (!ctx.store.instrument(owner.key)) return;
    const uint8_t first = owner.firstNameByte;
    if (first == 0 || first == 0xFF || first == 'X' || first == ' ') {
        ctx.store.rename(owner.key, preset.name);
        owner.firstNameByte = preset.name[0];  // named by its first user only
    }
    const OwnerZones& inst = ctx.instrumentZones[position];
    if (inst.samples != 1) return;
    zones.given.insert(zones.given.end(), inst.given.begin(), inst.given.end());
    ctx.folded[position] = 1;
}

void setRange(int& low, int& high, uint16_t amount) {
    low = amount & 0xFF;
    high = amount >> 8;
    low = low > 127 ? 0 : low;
    high = high > 127 ? 127 : high;
}

void applyGenerator(ZoneContext& ctx, Instrument& item, OwnerZones& zones, bool preset, uint16_t op,
                    uint16_t amount, BagValues& bag, CarriedValues& carried) {
    switch (op) {
        case kGenPan:
            carried.pan = amount & 0xFF;
            break;
        case kGenInstrument:
            if (preset) applyInstrument(ctx, item, zones, amount);
            break;
        case kGenKeyRange:
            setRange(bag.lowKey, bag.highKey, amount);
            break;
        case kGenVelocityRange: {
            int low = 0, high = 127;
            setRange(low, high, amount);
            // An inverted range names no velocity: the zone keeps them all.
            if (low <= high) bag.lowVel = static_cast<uint8_t>(low), bag.highVel = static_cast<uint8_t>(high);
            break;
        }
        case kGenVolume:
            carried.volume = amount & 0xFF;
            break;
        case kGenSample:
            applySample(ctx, zones, amount, bag, carried);
            break;
        case kGenSampleModes:
            carried.loop = amount;
            break;
        case kGenPitch:
            bag.pitch = amount;
            break;
        case kGenRootKey:
            bag.root = amount & 0xFF;
            break;
        default:
            if (isZoneValueGenerator(op)) bag.values.set(op, amount);
            break;
    }
}

// A first bag without a sample or instrument generator is the global zone: its zone-value generators are the
// later bags' defaults.
void readZones(ZoneContext& ctx, const ZoneOwner& owner, bool preset, ZoneList& list, OwnerZones& zones) {
    Instrument* item = ctx.store.instrument(owner.key);
    if (!item) return;
    CarriedValues carried;
    ZoneGenerators global;
    bool first = true;
    for (uint32_t b = owner.firstBag; b < owner.endBag && b < list.bagCount; ++b) {
        uint32_t g0 = 0, g1 = 0;
        if (!list.generators(b, g0, g1)) continue;
        BagValues bag;
        bag.values = global;
        bool links = false;
        for (uint32_t g = g0; g < g1; ++g) {
            const uint16_t op = list.op(g);
            links = links || op == kGenInstrument || op == kGenSample;
            applyGenerator(ctx, *item, zones, preset, op, list.amount(g), bag, carried);
        }
        if (first && !links) global = bag.values;
        first = false;
    }
}

// The zone's fields that differ from its wavesample's, which the last sample generator in the
// bank naming it gave: root key, tuning, loop, level and pan, as the zone's values.
void setDifferences(const Wavesample& w, uint32_t wavePitch, const Voice& v, ZoneValues& values) {
    if (v.root != w.rootKey) values.rootKey = v.root;
    if (v.pitch != wavePitch) values.tuning = static_cast<float>(int64_t{wavePitch} - int64_t{v.pitch});
    if (!v.loop && (w.loopFlags & kLoopEnabled))
        values.loopFlags = static_cast<uint8_t>(w.loopFlags & ~kLoopEnabled);
    if (v.volume != w.volume) values.level = static_cast<float>(levelDecibels(v.volume, 127));
    if (v.pan != w.pan) values.pan = percentOfPan(generatorPan(v.pan));
}

// Each key plays the last zone in file order that covers it, and nothing when that zone's
// sample is not in the bank. The zones go in reverse order, so that the view (the first of
// zones that reach equally high) picks the last; a zone under one without its sample gives up
// those keys.
void placeZones(ZoneContext& ctx, std::vector<ReadZone>& given, Instrument& item, uint32_t& budget) {
    int silencedBy[128];
    std::fill(std::begin(silencedBy), std::end(silencedBy), -1);
    for (size_t i = 0; i < given.size(); ++i)
        if (!given[i].inBank)
            for (int key = given[i].zone.lowKey; key <= given[i].zone.highKey; ++key)
                silencedBy[key] = static_cast<int>(i);
    item.zones.clear();
    for (size_t i = given.size(); i-- > 0;) {
        ReadZone& read = given[i];
        if (!read.inBank) continue;
        const Wavesample* w = ctx.store.wave(read.zone.wave);
        setDifferences(*w, ctx.samplePitch[read.zone.wave & kIdMask], read.voice, read.zone.set());
        read.zone.compact();
        const int index = static_cast<int>(i);
        for (int key = read.zone.lowKey; key <= read.zone.highKey;) {
            if (silencedBy[key] > index) {
                ++key;
                continue;
            }
            int end = key;
            while (end < read.zone.highKey && silencedBy[end + 1] <= index) ++end;
            if (budget == 0) return;
            --budget;
            Zone& zone = item.zones.emplace_back(read.zone);
            zone.lowKey = static_cast<uint8_t>(key);
            zone.highKey = static_cast<uint8_t>(end);
            key = end + 1;
        }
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
    std::vector<OwnerZones> instrumentZones(instruments.size());
    ZoneContext ctx{store, instruments, instrumentZones, std::vector<uint8_t>(instruments.size(), 0),
                    std::vector<uint32_t>(found.snam.count, kReferencePitch)};
    ZoneList instZones = zoneList(in, found.ibag, found.igen);
    for (size_t i = 0; i < instruments.size(); ++i)
        readZones(ctx, instruments[i], false, instZones, instrumentZones[i]);
    std::vector<OwnerZones> presetZones(presets.size());
    ZoneList presetList = zoneList(in, found.pbag, found.pgen);
    for (size_t i = 0; i < presets.size(); ++i) readZones(ctx, presets[i], true, presetList, presetZones[i]);
    // Placed once every sample generator has given its wavesample its fields.
    uint32_t budget = kMaxZones;
    for (size_t i = 0; i < presets.size(); ++i)
        if (Instrument* item = store.instrument(presets[i].key))
            placeZones(ctx, presetZones[i].given, *item, budget);
    // Removed only now, so that every preset using a one-zone instrument gets its zone.
    for (size_t i = 0; i < instruments.size(); ++i) {
        if (ctx.folded[i])
            store.unlink(instruments[i].key);
        else if (Instrument* item = store.instrument(instruments[i].key))
            placeZones(ctx, instrumentZones[i].given, *item, budget);
    }
    return 1;
}

}  // namespace kavu
