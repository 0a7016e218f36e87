// SoundFont 1.0 bank export (RIFF "sfbk"): every split becomes a one-zone SoundFont instrument,
// every store instrument a preset, every wavesample a 16-bit signed mono sample.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codecs/encode.h"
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

// The igen size and the ibag steps are both computed from this count, so it has to equal the rows
// appendZoneGenerators writes; otherwise each bag after the first points into the wrong zone.
constexpr uint32_t kGeneratorsPerZone = 8;
// Zero points after each sample: the synthesizer's interpolation reads past a sample's end.
constexpr uint32_t kSamplePadPoints = 40;

// Records flagged true go out as two 16-bit numbers, here versions 1.0 and 2.8, the rest as
// zero-ended text. An empty bank name still yields an INAM record.
std::vector<InfoRecord> infoRecords(const std::string& bankName) {
    return {{"ifil", "", 1, 0, true}, {"isng", "EMU8000"},          {"irom", "1MGM"},
            {"iver", "", 2, 8, true}, {"INAM", bankName},           {"IPRD", "SBAWE32"},
            {"IENG", "Unknown"},      {"ISFT", "SFSTORE.DLL v1.0"}, {"ICRD", " 1  1 95"},
            {"ICOP", copyrightText()}};
}

// The key range is the split's: a wavesample that two splits share keeps only the last of
// its ranges in its own fields, and the other split would lose its keys.
void appendZoneGenerators(HeaderBuilder& out, const Wavesample& w, const Split& split, const Preset& p,
                          uint32_t sampleIndex) {
    const bool looped = (w.loopFlags & kLoopEnabled) != 0;
    // The key range packs the low key in the low byte and the high key above it: keys 36 to 60
    // give 36 + 60 × 256 = 15396. The sample row closes the zone.
    const uint32_t generators[kGeneratorsPerZone][2] = {
        {kGenKeyRange, static_cast<uint32_t>(split.lowKey | (split.highKey << 8))},
        {kGenModEnvSustain, 127},
        {kGenVolEnvSustain, 127},
        {kGenRootKey, w.rootKey},
        {kGenPitch, samplePitch(w.rate, w.fineTune)},
        {kGenVolume, p.layerVolume},
        {kGenSampleModes, looped ? 1u : 0u},
        {kGenSample, sampleIndex},
    };
    for (const auto& g : generators) {
        out.u16(g[0]);
        out.u16(g[1]);
    }
}

// Chunk sizes are written ahead of their records, so each count must match the loop below it.
// Split number k, counted across all presets, is at once preset zone k, instrument k and
// instrument zone k, which is why the loops must walk presets and splits in the same order.
void appendPdtaList(HeaderBuilder& out, WaveStore& store, const BankLists& lists) {
    const uint32_t presetCount = static_cast<uint32_t>(lists.presets.size());
    const uint32_t z = lists.zones;
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("pdta");
    out.chunk("phdr", (presetCount + 1) * kPresetRecordSize);
    // First zone of each preset: presets with 2 and 3 splits start at bags 0 and 2, and the
    // closing EOP record holds 5, which marks where the last preset ends.
    uint32_t zone = 0;
    for (uint32_t i = 0; i < presetCount; ++i) {
        appendPresetHeader(out, lists.presets[i].name, i, 0, zone);
        zone += static_cast<uint32_t>(lists.presets[i].splits.size());
    }
    out.text("EOP", kRecordNameSize);
    out.u16(0);
    out.u16(0);
    out.u16(z);
    out.zeros(12);
    appendBags(out, "pbag", z, 1);
    out.chunk("pmod", kModulatorListSize);
    out.zeros(kModulatorListSize);
    out.chunk("pgen", (z + 1) * kGeneratorRecordSize);
    for (uint32_t k = 0; k < z; ++k) {
        out.u16(kGenInstrument);  // zone k plays SoundFont instrument k
        out.u16(k);
    }
    out.zeros(4);
    out.chunk("inst", (z + 1) * kInstRecordSize);
    // Numbers the splits as the pgen loop numbered its zones, so instrument k owns the single bag
    // k.
    uint32_t k = 0;
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits) {
            out.field(store.wave(split.waveKey)->name, kRecordNameSize);
            out.u16(k++);
        }
    out.text("EOI", kRecordNameSize);
    out.u16(z);
    appendBags(out, "ibag", z, kGeneratorsPerZone);
    out.chunk("imod", kModulatorListSize);
    out.zeros(kModulatorListSize);
    out.chunk("igen", z * kGeneratorsPerZone * kGeneratorRecordSize);
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits)
            appendZoneGenerators(out, *store.wave(split.waveKey), split, p,
                                 lists.sampleIndex.at(split.waveKey));
    out.chunk("shdr", static_cast<uint32_t>(lists.samples.size()) * kSampleHeaderSize);
    // The padding must be the value sbk_Write hands to writeBank, or the headers drift away from
    // the data. With 40 pad points, samples of 100 and 50 points start at 0 and 140.
    const std::vector<uint32_t> starts = sampleStarts(lists, kSamplePadPoints);
    for (size_t i = 0; i < lists.samples.size(); ++i) {
        const Wavesample* w = lists.samples[i];
        out.u32(starts[i]);
        out.u32(starts[i] + w->length);
        out.u32(starts[i] + w->loopStart);
        out.u32(starts[i] + loopEndToFile(LoopFormat::SoundFont, w->loopEnd));
    }
    out.closeSize(listSize);
}

}  // namespace

int sbk_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind && kind != kBankKind) || !file)
        return setError("sbk_Write", "Export type not supported by .SBK");
    BankLists lists;
    // Has to succeed before the pdta list is built: appendPdtaList dereferences the wavesample of
    // each split without a check.
    if (!collectItems(store, key, lists, "sbk_Write")) return 0;
    const BankItem* bank = store.bank();
    HeaderBuilder pdta(ByteOrder::Little);
    appendPdtaList(pdta, store, lists);
    // The flag true asks for the snam chunk, since the sample headers of this version carry
    // positions but no names. The pdta list is complete in memory by now because its size enters
    // the RIFF size at the head of the file.
    return writeBank(*file, lists, {"sbk_Write", infoRecords(bank ? bank->name : ""), true, kSamplePadPoints},
                     pdta);
}

}  // namespace kavu
