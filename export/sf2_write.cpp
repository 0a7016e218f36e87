// SoundFont 2 bank export (RIFF "sfbk", ifil 2.1): every store instrument becomes a preset
// of one zone that plays a SoundFont instrument of the same name, with one zone per split;
// every wavesample a 16-bit mono sample with its own rate, root key and pitch correction
// (24-bit with the sm24 chunk of version 2.04 when the wavesample is wider).
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/header_builder.h"
#include "export/soundfont_bank.h"
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "formats/soundfont.h"
#include "platform/file.h"

namespace kavu {

namespace {

using namespace sf;
using namespace sfbank;

constexpr uint32_t kZoneGenerators = 6;
constexpr uint32_t kPercussionBank = 128;  // players take it for drum kits
constexpr uint32_t kPrograms = 128;

// Version 2.04 is the first whose readers take the sm24 chunk; banks without one keep 2.01.
std::vector<InfoRecord> infoRecords(const std::string& bankName, bool lowBytes) {
    return {{"ifil", "", 2, uint16_t(lowBytes ? 4 : 1), true},
            {"isng", "EMU8000"},
            {"INAM", bankName.empty() ? std::string(kProgramTitle) + " bank" : bankName},
            {"ISFT", kProgramTitle},
            {"ICOP", copyrightText()}};
}

// Names end in a zero within their 20 bytes.
void appendName(HeaderBuilder& out, const char* name) { out.text(name, kRecordNameSize - 1).zeros(1); }

uint32_t nextBank(uint32_t bank) { return bank + 1 == kPercussionBank ? bank + 2 : bank + 1; }

// Preset and bank numbers: each preset keeps its program in its own bank where no earlier
// one took it, else the next bank up (the drum kit bank passed over); presets without a program take the free
// programs of the banks in order.
std::vector<std::pair<uint32_t, uint32_t>> presetNumbers(const BankLists& lists) {
    std::set<std::pair<uint32_t, uint32_t>> taken;  // bank, program
    std::vector<std::pair<uint32_t, uint32_t>> numbers(lists.presets.size());
    for (size_t i = 0; i < lists.presets.size(); ++i) {
        const uint32_t program = lists.presets[i].program;
        if (program >= kPrograms) continue;
        uint32_t bank = lists.presets[i].bank;
        while (taken.count({bank, program})) bank = nextBank(bank);
        taken.insert({bank, program});
        numbers[i] = {program, bank};
    }
    std::pair<uint32_t, uint32_t> slot{0, 0};
    for (size_t i = 0; i < lists.presets.size(); ++i) {
        if (lists.presets[i].program < kPrograms) continue;
        while (taken.count(slot))
            if (++slot.second == kPrograms) slot = {nextBank(slot.first), 0};
        taken.insert(slot);
        numbers[i] = {slot.second, slot.first};
    }
    return numbers;
}

void appendPresets(HeaderBuilder& out, const BankLists& lists) {
    const auto presetCount = static_cast<uint32_t>(lists.presets.size());
    const auto numbers = presetNumbers(lists);
    out.chunk("phdr", (presetCount + 1) * kPresetRecordSize);
    for (uint32_t i = 0; i < presetCount; ++i) {
        appendName(out, lists.presets[i].name);
        out.u16(numbers[i].first).u16(numbers[i].second).u16(i).zeros(12);
    }
    out.text("EOP", kRecordNameSize).u16(0).u16(0).u16(presetCount).zeros(12);
    appendBags(out, "pbag", presetCount, 1);
    out.chunk("pmod", kModulatorRecordSize).zeros(kModulatorRecordSize);
    out.chunk("pgen", (presetCount + 1) * kGeneratorRecordSize);
    for (uint32_t i = 0; i < presetCount; ++i) out.u16(kGenInstrument).u16(i);  // preset i plays instrument i
    out.zeros(kGeneratorRecordSize);
}

// Zone generators in the order the format asks: key range first, the sample last.
void appendZoneGenerators(HeaderBuilder& out, const Wavesample& w, const Split& split, const Preset& p,
                          uint32_t sampleIndex) {
    const int volume = w.volume * p.layerVolume / 127;
    const uint32_t generators[kZoneGenerators][2] = {
        {kGenKeyRange, static_cast<uint32_t>(split.lowKey | (split.highKey << 8))},
        {kGenPan, static_cast<uint16_t>(generatorPan(w.pan))},
        {kGenAttenuation, static_cast<uint32_t>(attenuationOf(volume))},
        {kGenSampleModes, (w.loopFlags & kLoopEnabled) ? 1u : 0u},
        {kGenRootKey, std::min<uint32_t>(w.rootKey, 127)},
        {kGenSample, sampleIndex},
    };
    for (const auto& g : generators) out.u16(g[0]).u16(g[1]);
}

void appendInstruments(HeaderBuilder& out, WaveStore& store, const BankLists& lists) {
    const auto presetCount = static_cast<uint32_t>(lists.presets.size());
    out.chunk("inst", (presetCount + 1) * kInstRecordSize);
    uint32_t zone = 0;
    for (const Preset& p : lists.presets) {
        appendName(out, p.name);
        out.u16(zone);
        zone += static_cast<uint32_t>(p.splits.size());
    }
    out.text("EOI", kRecordNameSize).u16(lists.zones);
    appendBags(out, "ibag", lists.zones, kZoneGenerators);
    out.chunk("imod", kModulatorRecordSize).zeros(kModulatorRecordSize);
    out.chunk("igen", (lists.zones * kZoneGenerators + 1) * kGeneratorRecordSize);
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits)
            appendZoneGenerators(out, *store.wave(split.waveKey), split, p,
                                 lists.sampleIndex.at(split.waveKey));
    out.zeros(kGeneratorRecordSize);
}

void appendSampleHeaders(HeaderBuilder& out, const BankLists& lists) {
    out.chunk("shdr", static_cast<uint32_t>(lists.samples.size() + 1) * kSampleHeader2Size);
    const std::vector<uint32_t> starts = sampleStarts(lists, kSamplePadPoints2);
    for (size_t i = 0; i < lists.samples.size(); ++i) {
        const Wavesample& w = *lists.samples[i];
        const uint32_t start = starts[i];
        // A loop end the store still holds one past the last frame stays inside the data.
        const uint32_t loopEnd = std::min(loopEndToFile(LoopFormat::SoundFont, w.loopEnd), w.length);
        appendName(out, w.name);
        out.u32(start).u32(start + w.length).u32(start + std::min(w.loopStart, loopEnd)).u32(start + loopEnd);
        out.u32(w.rate ? w.rate : static_cast<uint32_t>(kReferenceRate));
        out.u8(std::min<uint32_t>(w.rootKey, 127));
        out.u8(static_cast<uint8_t>(static_cast<int8_t>(correctionCents(w.fineTune))));
        out.u16(0).u16(kSampleMono);
    }
    out.text("EOS", kRecordNameSize).zeros(kSampleHeader2Size - kRecordNameSize);
}

}  // namespace

int sf2_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind && kind != kBankKind) || !file)
        return setError("sf2_Write", "Export type not supported by .SF2");
    BankLists lists;
    lists.shareSamples = true;
    if (!collectItems(store, key, lists, "sf2_Write")) return 0;
    HeaderBuilder pdta(ByteOrder::Little);
    pdta.tag("LIST");
    const size_t listSize = pdta.sizeField();
    pdta.tag("pdta");
    appendPresets(pdta, lists);
    appendInstruments(pdta, store, lists);
    appendSampleHeaders(pdta, lists);
    pdta.closeSize(listSize);
    const BankItem* bank = store.bank();
    const bool lowBytes = std::any_of(lists.samples.begin(), lists.samples.end(),
                                      [](const Wavesample* w) { return holdsLowBytes(*w); });
    return writeBank(
        *file, lists,
        {"sf2_Write", infoRecords(bank ? bank->name : "", lowBytes), false, kSamplePadPoints2, lowBytes},
        pdta);
}

}  // namespace kavu
