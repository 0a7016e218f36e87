#include "formats/soundfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/chunks.h"
#include "core/formats.h"

namespace kavu::sf {

namespace {

// Sample ids, bag and generator indexes are 16-bit fields, so no list can usefully hold more.
constexpr uint32_t kMaxRecords = 65536;

constexpr int kCentrePan = 63;
constexpr int kPanSpan = 500;      // generator units from the centre to one side
constexpr int kPanStepsLeft = 63;  // store steps from the centre to each side
constexpr int kPanStepsRight = 64;
constexpr int kFullVolume = 127;
constexpr int kSilentAttenuation = 1440;  // centibels: 144 dB, the generator's range
constexpr double kSilentDecibels = -144.0;

// The division drops a partial record at the end of the chunk.
RecordList recordList(uint64_t pos, uint64_t size, uint32_t recordSize) {
    return {pos, static_cast<uint32_t>(std::min<uint64_t>(size / recordSize, kMaxRecords))};
}

// Banks nest three lists deep; deeper lists are skipped. Banks store only even sizes, and
// an odd one is taken as it stands: its next chunk follows without a pad byte.
constexpr ChunkRules kBankChunks{ByteOrder::Little, false, 8};

struct WalkState {
    BankChunks found;
    uint32_t sampleHeaderSize;
};

int enterList(WalkState&, ChunkWalker& walker, Chunk& chunk) { return walker.enterList(chunk); }

int readBankName(WalkState& state, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("INFO")) return 1;
    BankChunks& found = state.found;
    std::memset(found.name, 0, sizeof found.name);  // a later INAM replaces an earlier one
    // Reading at most one byte less than the array holds leaves its last byte zero, so the name
    // stays terminated.
    chunk.body.read(found.name, static_cast<size_t>(std::min<uint64_t>(chunk.body.size(), kNameSize - 1)));
    found.named = true;
    return 1;
}

int readVersion(WalkState& state, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("INFO")) return 1;
    uint8_t version[4] = {};
    chunk.body.read(version, sizeof version);
    state.found.versionMajor = u16le(version);
    state.found.versionMinor = u16le(version + 2);
    return 1;
}

int readLowBytes(WalkState& state, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("sdta")) return 1;
    state.found.hasLowBytes = true;
    state.found.lowBytesBase = chunk.body.begin();
    state.found.lowBytesSize = chunk.body.size();
    return 1;
}

int readSampleData(WalkState& state, ChunkWalker&, Chunk& chunk) {
    if (!chunk.inList("sdta")) return 1;
    state.found.sampleBase = chunk.body.begin();
    state.found.sampleBytes = chunk.body.size();
    return 1;
}

// A chunk of fixed-size records in the list of the given type.
template <const char* ListType, RecordList BankChunks::*List, uint32_t RecordSize>
int noteRecords(WalkState& state, ChunkWalker&, Chunk& chunk) {
    // The same tag under another list type is ignored; a repeat in the right list replaces the
    // earlier one.
    if (chunk.inList(ListType))
        state.found.*List = recordList(chunk.body.begin(), chunk.body.size(), RecordSize);
    return 1;
}

// The header size depends on the bank's generation, so it comes from the walk state, not from a
// template argument.
int noteSampleHeaders(WalkState& state, ChunkWalker&, Chunk& chunk) {
    if (chunk.inList("pdta"))
        state.found.shdr = recordList(chunk.body.begin(), chunk.body.size(), state.sampleHeaderSize);
    return 1;
}

// A string literal cannot be a template argument, so the list types need named arrays.
constexpr char kSdta[] = "sdta";
constexpr char kPdta[] = "pdta";

const ChunkHandler<WalkState> kBankHandlers[] = {
    {"RIFF", enterList},
    {"LIST", enterList},
    {"ifil", readVersion},
    {"INAM", readBankName},
    {"snam", noteRecords<kSdta, &BankChunks::snam, kRecordNameSize>},
    {"smpl", readSampleData},
    {"sm24", readLowBytes},
    {"phdr", noteRecords<kPdta, &BankChunks::phdr, kPresetRecordSize>},
    {"pbag", noteRecords<kPdta, &BankChunks::pbag, kBagRecordSize>},
    {"pgen", noteRecords<kPdta, &BankChunks::pgen, kGeneratorRecordSize>},
    {"inst", noteRecords<kPdta, &BankChunks::inst, kInstRecordSize>},
    {"ibag", noteRecords<kPdta, &BankChunks::ibag, kBagRecordSize>},
    {"igen", noteRecords<kPdta, &BankChunks::igen, kGeneratorRecordSize>},
    {"shdr", noteSampleHeaders},
};

// The ifil version in the chunks of [pos, end) of the head: the INFO list's chunks.
uint16_t infoVersion(const uint8_t* head, size_t pos, size_t end) {
    while (pos + 8 <= end) {
        const uint32_t size = u32le(head + pos + 4);
        if (isTag(head + pos, "ifil")) return size >= 2 && pos + 10 <= end ? u16le(head + pos + 8) : 0;
        // Comparing with the bytes left, instead of adding to pos first, keeps a huge size from
        // wrapping around.
        if (size > end - pos - 8) break;
        pos += 8 + size;
    }
    return 0;
}

}  // namespace

int correctionCents(int fineTune) { return static_cast<int>(std::lround(-fineTune * 100 / 128.0)); }

void tuningOfCents(int root, int cents, uint8_t& rootKey, int8_t& fineTune) {
    // Root 60 with a shift of 130 cents gives 1 semitone, so root key 59, and the remaining 30
    // cents become fine tune -38. The remainder stays within 50 cents and the fine tune within 64;
    // semitones cut off by the key clamp are lost.
    const int semitones = static_cast<int>(std::lround(cents / 100.0));
    rootKey = static_cast<uint8_t>(std::clamp(root - semitones, 0, 127));
    fineTune =
        static_cast<int8_t>(std::clamp<long>(std::lround(-(cents - semitones * 100) * 1.28), -128, 127));
}

// The store has 63 steps left of the centre and 64 right of it.
int storePan(int generatorPan) {
    const int pan = std::clamp(generatorPan, -kPanSpan, kPanSpan);
    const double steps = pan < 0 ? kPanStepsLeft : kPanStepsRight;
    // -500 gives 63 - 63 = 0 and 500 gives 63 + 64 = 127; -250 is -31.5 steps, rounded away from
    // zero to -32, which gives 31.
    return std::clamp(kCentrePan + static_cast<int>(std::lround(pan * steps / kPanSpan)), 0, 127);
}

int generatorPan(int storePan) {
    const int steps = std::clamp(storePan, 0, 127) - kCentrePan;
    const double side = steps < 0 ? kPanStepsLeft : kPanStepsRight;
    // One store step is nearly 8 generator units, so rounding here is too small to change the
    // step: each store pan survives the trip through storePan.
    return static_cast<int>(std::lround(steps * double(kPanSpan) / side));
}

int sfzPan(int storePan) { return static_cast<int>(std::lround(generatorPan(storePan) / 5.0)); }

double levelDecibels(int volume, int layerVolume) {
    const double level = volume / double(kFullVolume) * (layerVolume / double(kFullVolume));
    return level > 0 ? std::max(kSilentDecibels, 20.0 * std::log10(level)) : kSilentDecibels;
}

int storeVolume(int attenuation) {
    const int cb = std::clamp(attenuation, 0, kSilentAttenuation);
    // 200 centibels are a factor of ten in amplitude: 60 gives 63.7, rounded to 64, and anything
    // from 481 up gives 0.
    return static_cast<int>(std::lround(kFullVolume * std::pow(10.0, -cb / 200.0)));
}

int attenuationOf(int volume) {
    // Zero has no logarithm, so silence takes the end of the range; volume 1 already comes to 421.
    if (volume <= 0) return kSilentAttenuation;
    if (volume >= kFullVolume) return 0;
    return std::min(kSilentAttenuation,
                    static_cast<int>(std::lround(-200.0 * std::log10(volume / double(kFullVolume)))));
}

bool isBankHead(const uint8_t* head) { return isTag(head, "RIFF") && isTag(head + 8, "sfbk"); }

uint16_t headVersion(const uint8_t* head, size_t size) {
    if (size < 12 || !isBankHead(head)) return 0;
    // The INFO list comes first in a bank; the chunks before it are passed over.
    for (size_t pos = 12; pos + 12 <= size;) {
        const uint32_t chunkSize = u32le(head + pos + 4);
        // A chunk that runs past the head is cut at its end, so an INFO list only partly in view
        // is still searched.
        const size_t end = chunkSize > size - pos - 8 ? size : pos + 8 + chunkSize;
        if (isTag(head + pos, "LIST") && isTag(head + pos + 8, "INFO"))
            return infoVersion(head, pos + 12, end);
        if (end == size) break;
        pos = end;
    }
    return 0;
}

uint16_t fileVersion(File& file) {
    uint8_t head[kDetectSize] = {};
    FileReader in(file);
    in.read(head, sizeof head);
    return headVersion(head, sizeof head);
}

BankChunks findBankChunks(const FileReader& in, uint32_t sampleHeaderSize) {
    WalkState state{{}, sampleHeaderSize};
    walkChunks<WalkState>(kBankChunks, in, state, kBankHandlers);
    return state.found;
}

std::vector<uint8_t> readRecords(FileReader& in, const RecordList& list, uint32_t recordSize) {
    std::vector<uint8_t> bytes(size_t{list.count} * recordSize);
    in.seek(list.pos);
    in.read(bytes.data(), bytes.size());
    return bytes;
}

std::vector<OwnerRange> ownerRanges(const std::vector<uint8_t>& records, uint32_t count, uint32_t recordSize,
                                    uint32_t bagOffset, const char* terminal) {
    std::vector<OwnerRange> owners;
    uint32_t bagFloor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = &records[size_t{i} * recordSize];
        // Indexes 0, 5, 3, 8 become 0, 5, 5, 8: the second record owns no bags instead of a
        // backward range.
        const uint32_t bag = std::max<uint32_t>(u16le(r + bagOffset), bagFloor);
        if (!owners.empty()) owners.back().endBag = bag;
        bagFloor = bag;
        // Tested after the previous owner is closed, because the terminal record's bag index is
        // where the last owner ends.
        if (std::memcmp(r, terminal, 4) == 0) return owners;
        // The owner points into records, which must outlive the result unchanged. Without a
        // terminal record the last owner keeps this open end, and generators returns false for
        // bags past the list.
        owners.push_back({i, r, bag, 0xFFFFFFFFu});
    }
    return owners;
}

bool ZoneList::generators(uint32_t b, uint32_t& first, uint32_t& end) {
    if (b >= bagCount) return false;
    first = u16le(&bags[size_t{b} * kBagRecordSize]);
    end = b + 1 < bagCount ? u16le(&bags[size_t{b + 1} * kBagRecordSize]) : genCount;
    // A range that runs backward or past the list is stretched to the list's end. With 10
    // generators and bag starts 0, 4, 2, the first bag gets [0, 4), the second [4, 10), and the
    // third nothing.
    if (end < first || end > genCount) end = genCount;
    first = std::max(first, genCursor);
    if (first >= end) return false;
    genCursor = end;
    return true;
}

// No range check here: g must come from a range that generators returned.
uint16_t ZoneList::op(uint32_t g) const { return u16le(&gens[size_t{g} * kGeneratorRecordSize]); }
// The raw 16 bits come back unsigned, so a caller must reinterpret signed amounts such as a left
// pan.
uint16_t ZoneList::amount(uint32_t g) const { return u16le(&gens[size_t{g} * kGeneratorRecordSize + 2]); }

namespace {

// A zone-value generator: its default and the range players keep its amount to (SoundFont
// 2.01 section 8.1.3).
struct ZoneGeneratorRule {
    uint16_t op;
    int16_t defaultAmount;
    int16_t low, high;
};

constexpr int16_t kNoTime = -12000;  // timecents: about a millisecond, the shortest time
constexpr int16_t kPitchSpan = 12000;

constexpr ZoneGeneratorRule kZoneGeneratorRules[] = {
    {5, 0, -kPitchSpan, kPitchSpan},   // modLfoToPitch, cents
    {6, 0, -kPitchSpan, kPitchSpan},   // vibLfoToPitch
    {7, 0, -kPitchSpan, kPitchSpan},   // modEnvToPitch
    {8, 13500, 1500, 13500},           // initialFilterFc, absolute cents
    {9, 0, 0, 960},                    // initialFilterQ, centibels
    {10, 0, -kPitchSpan, kPitchSpan},  // modLfoToFilterFc
    {11, 0, -kPitchSpan, kPitchSpan},  // modEnvToFilterFc
    {13, 0, -960, 960},                // modLfoToVolume, centibels
    {21, kNoTime, kNoTime, 5000},      // delayModLFO, timecents
    {22, 0, -16000, 4500},             // freqModLFO, absolute cents
    {23, kNoTime, kNoTime, 5000},      // delayVibLFO
    {24, 0, -16000, 4500},             // freqVibLFO
    {25, kNoTime, kNoTime, 5000},      // delayModEnv
    {26, kNoTime, kNoTime, 8000},      // attackModEnv
    {27, kNoTime, kNoTime, 5000},      // holdModEnv
    {28, kNoTime, kNoTime, 8000},      // decayModEnv
    {29, 0, 0, 1000},                  // sustainModEnv, 0.1 % below full
    {30, kNoTime, kNoTime, 8000},      // releaseModEnv
    {31, 0, -1200, 1200},              // keynumToModEnvHold, timecents per key
    {32, 0, -1200, 1200},              // keynumToModEnvDecay
    {33, kNoTime, kNoTime, 5000},      // delayVolEnv
    {34, kNoTime, kNoTime, 8000},      // attackVolEnv
    {35, kNoTime, kNoTime, 5000},      // holdVolEnv
    {36, kNoTime, kNoTime, 8000},      // decayVolEnv
    {37, 0, 0, 1440},                  // sustainVolEnv, centibels below full
    {38, kNoTime, kNoTime, 8000},      // releaseVolEnv
    {39, 0, -1200, 1200},              // keynumToVolEnvHold
    {40, 0, -1200, 1200},              // keynumToVolEnvDecay
    {56, 100, 0, 1200},                // scaleTuning, cents per key
    {kGenExclusiveClass, 0, 0, 127},   // exclusiveClass
};

const ZoneGeneratorRule* zoneGeneratorRule(uint16_t op) {
    for (const ZoneGeneratorRule& rule : kZoneGeneratorRules)
        if (rule.op == op) return &rule;
    return nullptr;
}

// Envelope and LFO generators sit in runs of the same order; these are the runs' firsts.
constexpr uint16_t kModEnvFirst = 25, kVolEnvFirst = 33;

template <typename Envelope>
void setEnvelopeTime(Envelope& e, int step, int amount) {
    const float seconds = secondsOfTimecents(amount);
    switch (step) {
        case 0:
            e.delay = seconds;
            break;
        case 1:
            e.attack = seconds;
            break;
        case 2:
            e.hold = seconds;
            break;
        case 3:
            e.decay = seconds;
            break;
        case 5:
            e.release = seconds;
            break;
        case 6:
            e.keyToHold = static_cast<float>(amount);
            break;
        case 7:
            e.keyToDecay = static_cast<float>(amount);
            break;
        default:
            break;
    }
}

void setZoneValue(ZoneValues& v, uint16_t op, int amount) {
    const auto cents = static_cast<float>(amount);
    if (op >= kModEnvFirst && op < kModEnvFirst + 8 && op != kGenModEnvSustain) {
        setEnvelopeTime(v.modEnvelope, op - kModEnvFirst, amount);
        return;
    }
    if (op >= kVolEnvFirst && op < kVolEnvFirst + 8 && op != kGenVolEnvSustain) {
        setEnvelopeTime(v.ampEnvelope, op - kVolEnvFirst, amount);
        return;
    }
    switch (op) {
        case 5:
            v.modLfo.toPitch = cents;
            break;
        case 6:
            v.vibLfo.toPitch = cents;
            break;
        case 7:
            v.modEnvelope.toPitch = cents;
            break;
        case 8:
            v.filter.cutoff = hertzOfAbsoluteCents(amount);
            break;
        case 9:
            v.filter.resonance = decibelsOfCentibels(amount);
            break;
        case 10:
            v.modLfo.toCutoff = cents;
            break;
        case 11:
            v.modEnvelope.toCutoff = cents;
            break;
        case 13:
            v.modLfo.toLevel = decibelsOfCentibels(amount);
            break;
        case 21:
            v.modLfo.delay = secondsOfTimecents(amount);
            break;
        case 22:
            v.modLfo.frequency = hertzOfAbsoluteCents(amount);
            break;
        case 23:
            v.vibLfo.delay = secondsOfTimecents(amount);
            break;
        case 24:
            v.vibLfo.frequency = hertzOfAbsoluteCents(amount);
            break;
        case kGenModEnvSustain:
            v.modEnvelope.sustain = sustainPercent(amount);
            break;
        case kGenVolEnvSustain:
            v.ampEnvelope.sustainDb = attenuationDecibels(amount);
            break;
        case 56:
            v.scaleTuning = cents;
            break;
        case kGenExclusiveClass:
            v.exclusiveClass = static_cast<uint16_t>(amount);
            break;
        default:
            break;
    }
}

}  // namespace

bool isZoneValueGenerator(uint16_t op) { return zoneGeneratorRule(op) != nullptr; }

// A preset zone may not carry the exclusive class (nor sample offsets, modes or root key,
// which are no zone-value generators).
bool presetMayCarry(uint16_t op) { return op != kGenExclusiveClass; }

void ZoneGenerators::set(uint16_t op, uint16_t value) {
    if (op >= kZoneGeneratorLimit) return;
    amount[op] = static_cast<int16_t>(value);
    given |= uint64_t{1} << op;
}

void applyZoneGenerators(const ZoneGenerators& inst, const ZoneGenerators& preset, ZoneValues& values) {
    for (const ZoneGeneratorRule& rule : kZoneGeneratorRules) {
        const bool offset = presetMayCarry(rule.op) && preset.has(rule.op);
        if (!inst.has(rule.op) && !offset) continue;
        const int sum = (inst.has(rule.op) ? inst.amount[rule.op] : rule.defaultAmount) +
                        (offset ? preset.amount[rule.op] : 0);
        setZoneValue(values, rule.op, std::clamp<int>(sum, rule.low, rule.high));
    }
}

namespace {

constexpr int kFullSustain1 = 96;   // a version 1 sustain level: 96 steps up to full
constexpr int kFullControl1 = 127;  // a version 1 filter cutoff at its top step is open
constexpr int kAmountSteps1 = 64;   // a version 1 modulation amount of 64 steps is a full one

int timecentsOfMilliseconds(int ms) {
    return static_cast<int>(std::log2(std::max(ms, 1) / 1000.0) * kCentsPerOctave);
}

}  // namespace

// Version 1 units, as sf2text converts them (a: the version 1 amount):
//   generator                              version 1          version 2
//   5, 6, 7    LFO and envelope to pitch   steps              cents: (1200 a / 64 + 1) / 2
//   8          filter cutoff               0..127, 127 open   absolute cents: 59 a + 4366
//   9          filter Q                    steps              centibels: 3 a / 2
//   10, 11     mod LFO, envelope to cutoff steps              cents: 3600 a / 64, 7200 a / 64
//   13         mod LFO to volume           steps              centibels: 120 a / 64
//   22, 24     LFO frequencies             steps, 0 default   absolute cents: 1200 log2 a - 7925
//   29         mod envelope sustain        0..96, 96 full     0.1 % below full: 1000 (96 - a) / 96
//   37         volume sustain              0..96, 96 full     centibels: (2000 - 21 a) / 2
//   31, 32, 39, 40 key to hold and decay   steps              timecents per key: 5.55 a
//   56         scale tuning                0 or not           100 or 50 cents per key
//   57         exclusive class             as is
//   the delays and times (21, 23, 25..28, 30, 33..36, 38): milliseconds, as timecents
int version2Amount(uint16_t op, int amount) {
    switch (op) {
        case 5:
        case 6:
        case 7:
            return (static_cast<int>(kCentsPerOctave) * amount / kAmountSteps1 + 1) / 2;
        case 8:
            return amount == kFullControl1 ? 14400 : 59 * amount + 4366;
        case 9:
            return amount * 3 / 2;
        case 10:
            return 3 * static_cast<int>(kCentsPerOctave) * amount / kAmountSteps1;
        case 11:
            return 6 * static_cast<int>(kCentsPerOctave) * amount / kAmountSteps1;
        case 13:
            return 120 * amount / kAmountSteps1;
        case 22:
        case 24:
            // 0 leaves the LFO at the frequency a version 2 bank would give it.
            if (amount <= 0) return op == 22 ? -725 : -15600;
            return static_cast<int>(kCentsPerOctave * std::log2(amount) - 7925.0);
        case kGenModEnvSustain:
            return amount < kFullSustain1 ? 1000 * (kFullSustain1 - amount) / kFullSustain1 : 0;
        case kGenVolEnvSustain:
            return amount < kFullSustain1 ? (2000 - 21 * amount) / 2 : 0;
        case 31:
        case 32:
        case 39:
        case 40:
            return static_cast<int>(amount * 5.55);
        case 56:
            return amount ? 50 : 100;
        case kGenExclusiveClass:
            return amount;
        default:
            // The delays and times of the LFOs and envelopes (21, 23, 25..28, 30, 33..36, 38).
            return timecentsOfMilliseconds(amount);
    }
}

void applyVersion1Generators(const ZoneGenerators& zone, ZoneValues& values) {
    for (const ZoneGeneratorRule& rule : kZoneGeneratorRules) {
        if (!zone.has(rule.op)) continue;
        const int amount = version2Amount(rule.op, zone.amount[rule.op]);
        setZoneValue(values, rule.op, std::clamp<int>(amount, rule.low, rule.high));
    }
}

float secondsOfTimecents(int timecents) { return static_cast<float>(std::exp2(timecents / 1200.0)); }

float hertzOfAbsoluteCents(int cents) { return static_cast<float>(8.176 * std::exp2(cents / 1200.0)); }

float decibelsOfCentibels(int centibels) { return static_cast<float>(centibels / 10.0); }

float attenuationDecibels(int attenuation) {
    return static_cast<float>(-std::clamp(attenuation, 0, 1440) / 10.0);
}

float sustainPercent(int decrease) {
    return static_cast<float>(100.0 - std::clamp(decrease, 0, 1000) / 10.0);
}

float percentOfPan(int generatorPan) {
    return static_cast<float>(std::clamp(generatorPan, -kPanSpan, kPanSpan) * 100.0 / kPanSpan);
}

ZoneList zoneList(FileReader& in, const RecordList& bags, const RecordList& gens) {
    ZoneList list;
    list.bags = readRecords(in, bags, kBagRecordSize);
    list.bagCount = bags.count;
    list.gens = readRecords(in, gens, kGeneratorRecordSize);
    list.genCount = gens.count;
    return list;
}

}  // namespace kavu::sf
