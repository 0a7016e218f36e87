// SoundFont 2 banks (RIFF "sfbk", ifil 2.x, 46-byte sample headers with name, rate and
// tuning): samples stay in the "smpl" chunk; every preset becomes an instrument whose key
// map the zones of its instruments give. A zone that plays a sample with its own root key,
// tuning, loop, pan or level gets a wavesample of its own over the same data, since those
// are the wavesample's fields in the store. Instruments no preset uses become instruments
// of their own. Linked left and right samples play as one stereo wavesample. Version 2.04
// banks keep 24 bits a point with the sm24 chunk; the Ogg Vorbis samples of version 3 banks
// (.sf3) are left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "formats/soundfont.h"
#include "import/readers.h"

namespace kavu {

namespace {

using namespace sf;

// Pairs of a preset zone and an instrument zone worked through per bank: a hostile bank
// whose zones all name one huge instrument ends here instead of running for hours.
constexpr uint32_t kMaxZonePairs = 1u << 18;
constexpr uint32_t kOrphanInstrumentBase = 0x10000;  // ids of instruments no preset uses
constexpr uint32_t kCoarseOffsetPoints = 32768;
constexpr uint16_t kNoSample = 0xFFFF;

struct SampleHeader {
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 0;
    uint8_t key = 60;
    int8_t correction = 0;
    uint16_t link = 0, type = 0;
    bool terminal = false;     // the EOS record that ends the list
    bool present = false;      // a wavesample holds it
    uint32_t stereoBytes = 0;  // distance to its right partner when it plays as stereo
};

// A zone's generators as the store can use them; instrument zones hold values, preset zones
// offsets that add to them (ranges narrow).
struct FileZone {
    int lowKey = 0, highKey = 127, lowVel = 0, highVel = 127;
    uint16_t link = kNoSample;  // sample of an instrument zone, instrument of a preset zone
    int rootKey = -1;
    int coarse = 0, fine = 0, pan = 0, attenuation = 0, modes = 0;
    int64_t startOffset = 0, endOffset = 0, loopStartOffset = 0, loopEndOffset = 0;
    ZoneGenerators values;  // the generators the store keeps in a zone's values
};

using ZoneSet = std::vector<FileZone>;

void setRange(int& low, int& high, uint16_t amount) {
    low = std::min(amount & 0xFF, 127);
    high = std::min(amount >> 8, 127);
}

void applyGenerator(FileZone& z, uint16_t op, uint16_t amount, uint16_t linkOp) {
    const auto value = static_cast<int16_t>(amount);
    switch (op) {
        case kGenKeyRange:
            setRange(z.lowKey, z.highKey, amount);
            break;
        case kGenVelocityRange:
            setRange(z.lowVel, z.highVel, amount);
            break;
        case kGenRootKey:
            z.rootKey = value >= 0 && value <= 127 ? value : -1;
            break;
        case kGenCoarseTune:
            z.coarse = value;
            break;
        case kGenFineTune:
            z.fine = value;
            break;
        case kGenPan:
            z.pan = value;
            break;
        case kGenAttenuation:
            z.attenuation = value;
            break;
        case kGenSampleModes:
            z.modes = amount & 3;
            break;
        case kGenStartOffset:
            z.startOffset += value;
            break;
        case kGenEndOffset:
            z.endOffset += value;
            break;
        case kGenLoopStartOffset:
            z.loopStartOffset += value;
            break;
        case kGenLoopEndOffset:
            z.loopEndOffset += value;
            break;
        case kGenStartCoarseOffset:
            z.startOffset += int64_t{value} * kCoarseOffsetPoints;
            break;
        case kGenEndCoarseOffset:
            z.endOffset += int64_t{value} * kCoarseOffsetPoints;
            break;
        case kGenLoopStartCoarseOffset:
            z.loopStartOffset += int64_t{value} * kCoarseOffsetPoints;
            break;
        case kGenLoopEndCoarseOffset:
            z.loopEndOffset += int64_t{value} * kCoarseOffsetPoints;
            break;
        default:
            if (op == linkOp)
                z.link = amount;
            else if (isZoneValueGenerator(op))
                z.values.set(op, amount);
            break;
    }
}

// The zones of each owner of a list. A first zone without a link generator is the global
// zone: its values are every other zone's defaults. Later zones without one are ignored.
std::vector<ZoneSet> readZoneSets(const std::vector<OwnerRange>& owners, ZoneList& list, uint16_t linkOp) {
    std::vector<ZoneSet> sets;
    for (const OwnerRange& owner : owners) {
        ZoneSet zones;
        FileZone global;
        bool first = true;
        for (uint32_t b = owner.firstBag; b < owner.endBag && b < list.bagCount; ++b) {
            uint32_t g0 = 0, g1 = 0;
            if (!list.generators(b, g0, g1)) continue;
            FileZone z = global;
            z.link = kNoSample;
            for (uint32_t g = g0; g < g1; ++g) applyGenerator(z, list.op(g), list.amount(g), linkOp);
            if (z.link != kNoSample)
                zones.push_back(z);
            else if (first)
                global = z;
            first = false;
        }
        sets.push_back(std::move(zones));
    }
    return sets;
}

std::vector<SampleHeader> readSampleHeaders(FileReader& in, const BankChunks& found) {
    const std::vector<uint8_t> records = readRecords(in, found.shdr, kSampleHeader2Size);
    std::vector<SampleHeader> headers(found.shdr.count);
    for (uint32_t i = 0; i < found.shdr.count; ++i) {
        const uint8_t* r = &records[size_t{i} * kSampleHeader2Size];
        SampleHeader& h = headers[i];
        h.start = u32le(r + kShdrStart);
        h.end = std::max(h.start, u32le(r + kShdrEnd));
        h.loopStart = u32le(r + kShdrLoopStart);
        h.loopEnd = u32le(r + kShdrLoopEnd);
        h.rate = u32le(r + kShdrRate);
        h.key = r[kShdrOriginalKey] <= 127 ? r[kShdrOriginalKey] : 60;
        h.correction = static_cast<int8_t>(r[kShdrCorrection]);
        h.link = u16le(r + kShdrLink);
        h.type = u16le(r + kShdrType);
        h.terminal = i + 1 == found.shdr.count && std::memcmp(r, "EOS", 4) == 0;
    }
    return headers;
}

// Samples whose data is no PCM: ROM samples live in the synthesizer, compressed ones are
// Ogg Vorbis streams.
constexpr uint16_t kNotInSmplPoints = kSampleRom | kSampleCompressed;

// A left sample whose right partner names it back, has its length and follows it in the
// data plays as one stereo wavesample.
void pairStereoSamples(std::vector<SampleHeader>& headers, uint64_t smplPoints) {
    for (SampleHeader& left : headers) {
        if (!(left.type & kSampleLeft) || left.type & kNotInSmplPoints || left.link >= headers.size())
            continue;
        const SampleHeader& right = headers[left.link];
        const bool partners = (right.type & kSampleRight) && !(right.type & kNotInSmplPoints) &&
                              &headers[right.link] == &left &&
                              right.end - right.start == left.end - left.start;
        if (partners && right.start > left.start && right.start < smplPoints &&
            uint64_t{right.start - left.start} * 2 <= 0xFFFFFFFFu)
            left.stereoBytes = (right.start - left.start) * 2;
    }
}

// The fields of a wavesample that a zone decides.
struct Voice {
    uint32_t dataOffset, lowByteOffset, length, loopStart, loopEnd;
    uint8_t loopFlags, rootKey;
    int8_t fineTune;
    uint8_t pan, volume;
    bool operator==(const Voice&) const = default;
};

// An instrument zone as a preset zone plays it: ranges narrowed, tuning and levels added.
struct ZonePair {
    const FileZone* inst;
    const FileZone* preset;
    int lowKey, highKey, lowVel, highVel;
};

// A zone the key map shows on no key, and the pair it plays.
struct UnshownZone {
    Instrument* item;
    size_t zone;
    ZonePair pair;
};

struct BankReading {
    WaveStore& store;
    const BankChunks& found;
    bool lowBytes;  // the sm24 chunk gives every sample 24 bits
    std::vector<SampleHeader> headers;
    std::vector<ZoneSet> instruments;
    std::vector<uint32_t> waveOfSample;  // the store id a sample's zones play (its stereo left)
    std::vector<std::vector<std::pair<Voice, uint32_t>>> voices;  // per store id: fields given, wave
    uint32_t nextWaveId;
    uint32_t pairBudget = kMaxZonePairs;
    std::vector<UnshownZone> unshown;  // zones whose wavesample is chosen last
};

// The decoder of a sample's points: 16-bit words, or 24 bits with the sm24 chunk's low
// bytes; a stereo pair's right points lie secondChannelOffset after its left.
void setSampleDecoder(const BankReading& bank, Wavesample& w, const SampleHeader& h) {
    const bool stereo = h.stereoBytes != 0;
    if (bank.lowBytes) {
        setDecoder(w, &sm24_Copy);
        if (stereo) w.layout.arrangement = ChannelArrangement::Split;
        w.layout.lowByteOffset = clampToU32(bank.found.lowBytesBase + h.start);
        w.bits = 24;
    } else {
        setDecoder(w, stereo ? &s3mStereo_Copy : &std_Copy);
        w.bits = 16;
    }
    w.layout.secondChannelOffset = h.stereoBytes;
}

// The samples whose data the bank holds become wavesamples. Returns the count of Ogg Vorbis
// samples left out.
uint32_t createWavesamples(BankReading& bank, FileReader& in) {
    const std::vector<uint8_t> records = readRecords(in, bank.found.shdr, kSampleHeader2Size);
    const uint64_t smplPoints = bank.found.sampleBytes / 2;
    pairStereoSamples(bank.headers, smplPoints);
    uint32_t compressed = 0;
    for (uint32_t i = 0; i < bank.headers.size(); ++i) {
        SampleHeader& h = bank.headers[i];
        const char* name = reinterpret_cast<const char*>(&records[size_t{i} * kSampleHeader2Size]);
        if (h.terminal) continue;
        if ((h.type & kNotInSmplPoints) == kSampleCompressed) ++compressed;
        if (h.type & kNotInSmplPoints || h.start >= smplPoints) continue;
        const bool stereo = h.stereoBytes != 0;
        Wavesample& w = bank.store.createWavesample(i, nullptr, name, kRecordNameSize);
        setSampleDecoder(bank, w, h);
        // A sample cannot reach past the smpl data that holds it, nor its right partner.
        const uint64_t lastStart = stereo ? h.start + h.stereoBytes / 2 : h.start;
        w.length = static_cast<uint32_t>(std::min<uint64_t>(h.end - h.start, smplPoints - lastStart));
        w.dataOffset = clampToU32(bank.found.sampleBase + uint64_t{h.start} * 2);
        w.channels = stereo ? 2 : 1;
        w.bytesPerSample = 2;
        w.isSigned = 1;
        w.rate = h.rate ? h.rate : 44100;
        w.loopStart = h.loopStart - h.start;
        w.loopEnd =
            loopEndFromFile(LoopFormat::SoundFont, static_cast<uint64_t>(int64_t{h.loopEnd} - h.start));
        tuningOfCents(h.key, h.correction, w.rootKey, w.fineTune);
        h.present = true;
        bank.waveOfSample[i] = i;
    }
    // A right sample that plays in its left partner's stereo wavesample.
    for (uint32_t i = 0; i < bank.headers.size(); ++i)
        if (bank.headers[i].present && bank.headers[i].stereoBytes) {
            const uint16_t right = bank.headers[i].link;
            if (bank.headers[right].present) bank.store.unlink(kWaveKind | right);
            bank.waveOfSample[right] = i;
        }
    return compressed;
}

// The playback shift in cents a pair gives its sample: the sample's correction, the zones'
// coarse and fine tunes.
int pairCents(const SampleHeader& h, const ZonePair& pair) {
    const FileZone& iz = *pair.inst;
    const FileZone& pz = *pair.preset;
    return h.correction + (iz.coarse + pz.coarse) * 100 + iz.fine + pz.fine;
}

Voice voiceOf(const SampleHeader& h, const Wavesample& base, const ZonePair& pair) {
    const FileZone& iz = *pair.inst;
    const FileZone& pz = *pair.preset;
    const int64_t last = int64_t{h.start} + base.length;
    const int64_t start = std::clamp<int64_t>(h.start + iz.startOffset, h.start, last);
    const int64_t end = std::clamp<int64_t>(h.end + iz.endOffset, start, last);
    Voice v{};
    v.dataOffset = clampToU32(base.dataOffset + uint64_t(start - h.start) * 2);
    // The low bytes (sm24) move one byte a point where the words move two.
    if (base.decode == &sm24_Copy)
        v.lowByteOffset = clampToU32(base.layout.lowByteOffset + uint64_t(start - h.start));
    v.length = static_cast<uint32_t>(end - start);
    // Loop points before the start wrap, and the store's settling switches such a loop off.
    v.loopStart = static_cast<uint32_t>(h.loopStart + iz.loopStartOffset - start);
    v.loopEnd =
        loopEndFromFile(LoopFormat::SoundFont, static_cast<uint64_t>(h.loopEnd + iz.loopEndOffset - start));
    v.loopFlags = iz.modes == 1 || iz.modes == 3 ? kLoopEnabled : 0;
    tuningOfCents(iz.rootKey >= 0 ? iz.rootKey : h.key, pairCents(h, pair), v.rootKey, v.fineTune);
    // A stereo wavesample holds both sides; the zones' pans only place its halves.
    v.pan = static_cast<uint8_t>(h.stereoBytes ? 63 : storePan(iz.pan + pz.pan));
    v.volume = static_cast<uint8_t>(storeVolume(iz.attenuation + pz.attenuation));
    return v;
}

void applyVoice(Wavesample& w, const Voice& v) {
    w.dataOffset = v.dataOffset;
    w.layout.lowByteOffset = v.lowByteOffset;
    w.length = v.length;
    w.loopStart = v.loopStart;
    w.loopEnd = v.loopEnd;
    w.loopFlags = static_cast<uint8_t>((w.loopFlags & ~kLoopEnabled) | v.loopFlags);
    w.rootKey = v.rootKey;
    w.fineTune = v.fineTune;
    w.pan = v.pan;
    w.volume = v.volume;
}

// The wavesample of the sample a pair plays (its stereo left), with its store id; null for
// a ROM sample or none.
Wavesample* sampleWave(BankReading& bank, const ZonePair& pair, uint32_t& baseId) {
    const uint16_t sample = pair.inst->link;
    if (sample >= bank.headers.size() || bank.waveOfSample[sample] == kNoItem) return nullptr;
    baseId = bank.waveOfSample[sample];
    return bank.store.wave(kWaveKind | baseId);
}

// The wavesample made for the fields, if one was.
ItemKey waveOfVoice(const BankReading& bank, uint32_t baseId, const Voice& v) {
    for (const auto& [voice, id] : bank.voices[baseId])
        if (voice == v) return kWaveKind | id;
    return kNoItem;
}

// The wavesample that plays a zone pair the key map shows: the sample's own the first
// time, then a copy over the same data for each other set of fields.
ItemKey waveForPair(BankReading& bank, const ZonePair& pair) {
    uint32_t baseId = 0;
    Wavesample* base = sampleWave(bank, pair, baseId);
    if (!base) return kNoItem;
    const Voice v = voiceOf(bank.headers[baseId], *base, pair);
    if (const ItemKey known = waveOfVoice(bank, baseId, v); known != kNoItem) return known;
    std::vector<std::pair<Voice, uint32_t>>& used = bank.voices[baseId];
    uint32_t id = baseId;
    Wavesample* w = base;
    if (!used.empty()) {
        id = bank.nextWaveId++;
        w = &bank.store.createWavesample(id, base->decode, base->name, kNameSize - 1);
        char name[kNameSize];
        std::memcpy(name, w->name, sizeof name);  // the store made it unique
        *w = *base;
        std::memcpy(w->name, name, sizeof name);
    }
    applyVoice(*w, v);
    used.emplace_back(v, id);
    return kWaveKind | id;
}

// The loop of a pair in frames of a wavesample that starts at point first of the smpl data;
// false when it starts before it.
bool loopInWave(const SampleHeader& h, const FileZone& iz, int64_t first, uint32_t& loopStart,
                uint32_t& loopEnd) {
    const int64_t begin = h.loopStart + iz.loopStartOffset - first;
    const int64_t end = h.loopEnd + iz.loopEndOffset - first;
    if (begin < 0 || end < 0 || end > int64_t{0xFFFFFFFF}) return false;
    loopStart = static_cast<uint32_t>(begin);
    loopEnd = loopEndFromFile(LoopFormat::SoundFont, static_cast<uint64_t>(end));
    return true;
}

// The fields of the wavesample w that a pair plays otherwise, as the zone's values: root
// key, tuning, loop, pan and level. Start and end offsets have no zone value: such a zone
// plays the whole wavesample.
void setDifferences(const BankReading& bank, const ZonePair& pair, uint32_t baseId, const Wavesample& w,
                    ZoneValues& values) {
    const SampleHeader& h = bank.headers[baseId];
    const Voice v = voiceOf(h, w, pair);
    if (v.rootKey != w.rootKey) values.rootKey = v.rootKey;
    if (v.fineTune != w.fineTune) {
        // The cents left over once whole semitones moved the root key, less the wavesample's.
        const int cents = pairCents(h, pair);
        const int rest = cents - static_cast<int>(std::lround(cents / 100.0)) * 100;
        values.tuning = static_cast<float>(rest + w.fineTune * 100 / 128.0);
    }
    if (v.loopFlags != (w.loopFlags & kLoopEnabled))
        values.loopFlags = static_cast<uint8_t>((w.loopFlags & ~kLoopEnabled) | v.loopFlags);
    const int64_t first = (int64_t{w.dataOffset} - int64_t(bank.found.sampleBase)) / 2;
    uint32_t loopStart = 0, loopEnd = 0;
    if (loopInWave(h, *pair.inst, first, loopStart, loopEnd) &&
        (loopStart != w.loopStart || loopEnd != w.loopEnd)) {
        values.loopStart = loopStart;
        values.loopEnd = loopEnd;
    }
    if (v.pan != w.pan) values.pan = percentOfPan(pair.inst->pan + pair.preset->pan);
    if (v.volume != w.volume)
        values.level = attenuationDecibels(pair.inst->attenuation + pair.preset->attenuation);
}

// Whether the zone plays the right half of a stereo wavesample that an earlier zone of the
// instrument plays whole on the same keys and velocities: the two are one stereo zone.
bool isRightHalfOfEarlierZone(const BankReading& bank, const UnshownZone& u) {
    const uint16_t sample = u.pair.inst->link;
    if (bank.waveOfSample[sample] == sample) return false;
    const Zone& zone = u.item->zones[u.zone];
    for (size_t z = 0; z < u.zone; ++z) {
        const Zone& other = u.item->zones[z];
        if ((other.wave | kWaveKind) == (zone.wave | kWaveKind) && other.lowKey == zone.lowKey &&
            other.highKey == zone.highKey && other.lowVel == zone.lowVel && other.highVel == zone.highVel)
            return true;
    }
    return false;
}

// A zone the key map shows on no key: it makes no wavesample (that would change what every
// key-map writer writes), it plays the one made for its fields where there is one, else its
// sample's own with the fields that differ in its values. Placed once every key map is
// built, so that the sample's own wavesample no longer changes.
void placeUnshownZones(BankReading& bank) {
    std::vector<Instrument*> halves;
    for (const UnshownZone& u : bank.unshown) {
        // A hostile bank with more presets than orphan ids lie apart replaces a preset by
        // an orphan instrument of the same id: its zones are no longer the ones recorded.
        if (u.zone >= u.item->zones.size()) continue;
        Zone& zone = u.item->zones[u.zone];
        uint32_t baseId = 0;
        const Wavesample* base = sampleWave(bank, u.pair, baseId);
        zone.wave = waveOfVoice(bank, baseId, voiceOf(bank.headers[baseId], *base, u.pair));
        if (zone.wave == kNoItem) {
            zone.wave = kWaveKind | baseId;
            setDifferences(bank, u.pair, baseId, *base, zone.set());
        }
        if (isRightHalfOfEarlierZone(bank, u)) {
            zone.wave = kNoItem;
            halves.push_back(u.item);
        }
    }
    for (Instrument* item : halves)
        std::erase_if(item->zones, [](const Zone& z) { return z.wave == kNoItem; });
}

std::vector<ZonePair> zonePairs(BankReading& bank, const ZoneSet& presetZones) {
    std::vector<ZonePair> pairs;
    for (const FileZone& pz : presetZones) {
        if (pz.link >= bank.instruments.size()) continue;
        for (const FileZone& iz : bank.instruments[pz.link]) {
            ZonePair p{&iz,
                       &pz,
                       std::max(iz.lowKey, pz.lowKey),
                       std::min(iz.highKey, pz.highKey),
                       std::max(iz.lowVel, pz.lowVel),
                       std::min(iz.highVel, pz.highVel)};
            if (p.lowKey > p.highKey || p.lowVel > p.highVel) continue;
            if (bank.pairBudget == 0) return pairs;
            --bank.pairBudget;
            pairs.push_back(p);
        }
    }
    return pairs;
}

// Each pair becomes a zone, in file order. Each key plays the pair covering it with the
// highest velocity range, the first of equals (the rule of instrumentView): those pairs get
// their wavesamples in key order, as the key map has always made them.
void buildZones(BankReading& bank, Instrument& item, const ZoneSet& presetZones) {
    const std::vector<ZonePair> pairs = zonePairs(bank, presetZones);
    int winner[128];
    std::fill(std::begin(winner), std::end(winner), -1);
    for (size_t p = 0; p < pairs.size(); ++p)
        for (int key = pairs[p].lowKey; key <= pairs[p].highKey; ++key)
            if (winner[key] < 0 || pairs[p].highVel > pairs[static_cast<size_t>(winner[key])].highVel)
                winner[key] = static_cast<int>(p);
    std::vector<ItemKey> waveOfPair(pairs.size(), 0);
    for (int key = 0; key < 128; ++key) {
        if (winner[key] < 0) continue;
        ItemKey& wave = waveOfPair[static_cast<size_t>(winner[key])];
        if (!wave) wave = waveForPair(bank, pairs[static_cast<size_t>(winner[key])]);
        item.layer.keyMap[key] = wave | kWaveKind;
    }
    item.zones.reserve(pairs.size());
    for (size_t p = 0; p < pairs.size(); ++p) {
        const ZonePair& pair = pairs[p];
        uint32_t baseId = 0;
        if (!sampleWave(bank, pair, baseId)) continue;  // a ROM sample, or none
        Zone& zone = item.zones.emplace_back(static_cast<uint8_t>(pair.lowKey),
                                             static_cast<uint8_t>(pair.highKey), waveOfPair[p]);
        zone.lowVel = static_cast<uint8_t>(pair.lowVel);
        zone.highVel = static_cast<uint8_t>(pair.highVel);
        applyZoneGenerators(pair.inst->values, pair.preset->values, zone.set());
        zone.compact();
        if (!waveOfPair[p]) bank.unshown.push_back({&item, item.zones.size() - 1, pair});
    }
}

void readPresets(BankReading& bank, FileReader& in) {
    const BankChunks& found = bank.found;
    const std::vector<uint8_t> records = readRecords(in, found.phdr, kPresetRecordSize);
    const std::vector<OwnerRange> presets =
        ownerRanges(records, found.phdr.count, kPresetRecordSize, kPresetBagOffset, "EOP");
    ZoneList zones = zoneList(in, found.pbag, found.pgen);
    const std::vector<ZoneSet> presetZones = readZoneSets(presets, zones, kGenInstrument);
    std::vector<uint8_t> used(bank.instruments.size(), 0);
    for (size_t p = 0; p < presets.size(); ++p) {
        const uint8_t* r = presets[p].record;
        Instrument& item = bank.store.createInstrument(static_cast<uint32_t>(p), kNoItem,
                                                       reinterpret_cast<const char*>(r), kRecordNameSize);
        item.program = static_cast<uint8_t>(u16le(r + kPresetNumberOffset));
        item.bankNumber = u16le(r + kPresetBankOffset);
        buildZones(bank, item, presetZones[p]);
        for (const FileZone& z : presetZones[p])
            if (z.link < used.size()) used[z.link] = 1;
    }
    // Instruments no preset plays keep their samples' key maps as instruments of their own.
    const std::vector<uint8_t> instRecords = readRecords(in, found.inst, kInstRecordSize);
    // The zones no key shows keep pointers to the preset zone that plays them until they are
    // placed: each instrument's one whole zone lives as long (a deque does not move them).
    std::deque<ZoneSet> wholeZones;
    for (size_t i = 0; i < bank.instruments.size(); ++i) {
        if (used[i]) continue;
        ZoneSet& plays = wholeZones.emplace_back(1);
        plays[0].link = static_cast<uint16_t>(i);
        Instrument& item = bank.store.createInstrument(
            kOrphanInstrumentBase + static_cast<uint32_t>(i), kNoItem,
            reinterpret_cast<const char*>(&instRecords[i * kInstRecordSize]), kRecordNameSize);
        buildZones(bank, item, plays);
    }
    placeUnshownZones(bank);
}

// Whether every sample the bank holds is Ogg Vorbis data: such a bank has nothing to read.
// The terminal record, ROM samples and empty ones hold no data in the bank and do not count
// (the terminal of version 3 banks often has no name, and so is not known by it).
bool onlyCompressedSamples(const std::vector<SampleHeader>& headers) {
    bool compressed = false;
    for (const SampleHeader& h : headers) {
        if (h.terminal || h.type & kSampleRom || (h.end == h.start && !(h.type & kSampleCompressed)))
            continue;
        if (!(h.type & kSampleCompressed)) return false;
        compressed = true;
    }
    return compressed;
}

// Whether the bank's samples are read at 24 bits. An sm24 chunk of another size than its
// smpl chunk asks for cannot be matched to the points: the samples are read at 16 bits.
bool takesLowBytes(WaveStore& store, const BankChunks& found) {
    if (!found.hasLowBytes || !versionReadsLowBytes(found) || found.sampleBytes == 0) return false;
    if (found.lowBytesSize == expectedLowBytesSize(found)) return true;
    store.conversion.host().showMessage(
        "The sm24 chunk does not fit the smpl chunk: samples are read at 16 bits", "Attention!");
    return false;
}

}  // namespace

int sf2_Detect(const uint8_t* head) {
    if (!isBankHead(head)) return 0;
    return isVersion2(headVersion(head, kDetectSize)) ? 2 : 1;
}

// Version 3 banks share version 2's layout and reader; their row takes them alone, so that
// a first-generation bank keeps to the rows it has always gone to (sbk, or sf2 under any
// other name) and an .sf3 file of another version is refused by the row its name chose.
int sf3_Detect(const uint8_t* head) {
    return isBankHead(head) && headVersion(head, kDetectSize) >= 3 ? 2 : 0;
}

int sf3_Read(WaveStore& store, File& file) {
    if (fileVersion(file) < 3) return setError("sf3_Read", "Not a SoundFont 3 bank!");
    return sf2_Read(store, file);
}

int sf2_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[12];
    in.read(head, sizeof head);
    if (!isTag(head, "RIFF")) return setError("sf2_Read", "Not a RIFF file!");
    if (!isBankHead(head)) return setError("sf2_Read", "Not a SoundFont bank!");
    // A first-generation bank shares the form type: its own reader takes it.
    if (!isVersion2(fileVersion(file))) return sbk_Read(store, file);
    const BankChunks found = findBankChunks(in, kSampleHeader2Size);
    std::vector<SampleHeader> headers = readSampleHeaders(in, found);
    if (onlyCompressedSamples(headers))
        return setError("sf2_Read", "SoundFont 3 banks (Ogg Vorbis samples) are not read");
    BankItem& bankItem = store.createBank(nullptr, 0);
    if (found.named) copyName(bankItem.name, found.name);

    BankReading bank{
        store,         found, takesLowBytes(store, found), std::move(headers), {}, {}, {}, found.shdr.count,
        kMaxZonePairs, {}};
    bank.waveOfSample.assign(bank.headers.size(), kNoItem);
    bank.voices.resize(bank.headers.size());
    if (const uint32_t compressed = createWavesamples(bank, in))
        store.conversion.host().showMessage("Leaving out " + std::to_string(compressed) +
                                                " SoundFont 3 sample(s): Ogg Vorbis data is not read",
                                            "Attention!");
    const std::vector<uint8_t> records = readRecords(in, found.inst, kInstRecordSize);
    const std::vector<OwnerRange> instruments =
        ownerRanges(records, found.inst.count, kInstRecordSize, kInstBagOffset, "EOI");
    ZoneList zones = zoneList(in, found.ibag, found.igen);
    bank.instruments = readZoneSets(instruments, zones, kGenSample);
    readPresets(bank, in);
    return 1;
}

}  // namespace kavu
