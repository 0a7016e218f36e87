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
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "formats/soundfont.h"
#include "platform/file.h"

namespace kavu {

namespace {

using namespace sf;

constexpr uint32_t kGeneratorsPerZone = 8;
// Zero points after each sample: the synthesizer's interpolation reads past a sample's end.
constexpr uint32_t kSamplePadPoints = 40;

struct Preset {
    const char* name;  // a record's name field; its first 20 bytes are written as they stand
    uint8_t layerVolume;
    std::vector<Split> splits;
};

struct BankLists {
    std::vector<Wavesample*> samples;
    std::map<ItemKey, uint32_t> sampleIndex;  // a wavesample written twice keeps its last place
    std::vector<Preset> presets;
    uint32_t zones = 0;  // Z: splits over all presets

    void addSample(ItemKey key, Wavesample* w) {
        sampleIndex[key] = static_cast<uint32_t>(samples.size());
        samples.push_back(w);
    }
    void addPreset(Preset preset) {
        zones += static_cast<uint32_t>(preset.splits.size());
        presets.push_back(std::move(preset));
    }
};

// A wavesample that no instrument owns is written as a preset of its own over all keys.
Preset singleWavePreset(ItemKey key, const Wavesample& w) { return {w.name, 127, {{key, 0, 127}}}; }

Preset instrumentPreset(const Instrument& inst) {
    Preset p{inst.name, inst.layer.layerVolume, {}};
    const int splits = std::clamp(inst.layer.splitCount, 0, 128);
    p.splits.assign(inst.layer.splits, inst.layer.splits + splits);
    return p;
}

void collectBank(WaveStore& store, BankLists& lists) {
    for (const auto& [storeKey, record] : store.items()) {
        const ItemKey key = static_cast<ItemKey>(storeKey);
        if (const Wavesample* w = std::get_if<Wavesample>(&record)) {
            lists.addSample(key, store.wave(key));
            if (w->owner == kNoItem) lists.addPreset(singleWavePreset(key, *w));
        } else if (const Instrument* inst = std::get_if<Instrument>(&record)) {
            lists.addPreset(instrumentPreset(*inst));
        }
    }
}

// Builds the working lists; 0 (with the error set) for a missing item or split.
int collectItems(WaveStore& store, ItemKey key, BankLists& lists) {
    const uint32_t kind = key & kKindMask;
    if (kind == kBankKind) {
        collectBank(store, lists);
    } else if (kind == kInstKind) {
        const Instrument* inst = store.instrument(key);
        if (!inst) return setError("sbk_Write", "No such item");
        lists.addPreset(instrumentPreset(*inst));
        for (const Split& split : lists.presets.back().splits)
            if (Wavesample* w = store.wave(split.waveKey)) lists.addSample(split.waveKey, w);
    } else {
        Wavesample* w = store.wave(key);
        if (!w) return setError("sbk_Write", "No such item");
        lists.addSample(key, w);
        lists.addPreset(singleWavePreset(key, *w));
    }
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits)
            if (!lists.sampleIndex.count(split.waveKey))
                return setError("sbk_Write", "Wavesample of a split is missing");
    return 1;
}

// A fixed-size INFO record: its chunk header, the text and zeros up to width.
void putRecord(HeaderBuilder& out, const char* id, const std::string& text, uint32_t width) {
    out.chunk(id, width).text(text.c_str(), width);
}

// Size of an INFO text with its terminating zero, rounded up to an even count.
uint32_t evenTextSize(const std::string& s) { return (static_cast<uint32_t>(s.size()) + 2) & ~1u; }

std::string copyrightText() {
    return std::string("Created by ") + kProgramTitle + ", free software for rescuing sample libraries";
}

void appendInfoList(HeaderBuilder& out, const std::string& bankName) {
    const std::string copyright = copyrightText();
    const uint32_t n = evenTextSize(bankName), c = evenTextSize(copyright);
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("INFO");
    out.chunk("ifil", 4);
    out.u16(1);
    out.u16(0);
    putRecord(out, "isng", "EMU8000", 8);
    putRecord(out, "irom", "1MGM", 6);
    out.chunk("iver", 4);
    out.u16(2);
    out.u16(8);
    putRecord(out, "INAM", bankName, n);
    putRecord(out, "IPRD", "SBAWE32", 8);
    putRecord(out, "IENG", "Unknown", 8);
    putRecord(out, "ISFT", "SFSTORE.DLL v1.0", 18);
    putRecord(out, "ICRD", " 1  1 95", 10);
    putRecord(out, "ICOP", copyright, c);
    out.closeSize(listSize);
}

// The key range is the split's: a wavesample that two splits share keeps only the last of
// its ranges in its own fields, and the other split would lose its keys.
void appendZoneGenerators(HeaderBuilder& out, const Wavesample& w, const Split& split, const Preset& p,
                          uint32_t sampleIndex) {
    const bool looped = (w.loopFlags & kLoopEnabled) != 0;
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

void appendPdtaList(HeaderBuilder& out, WaveStore& store, const BankLists& lists) {
    const uint32_t presetCount = static_cast<uint32_t>(lists.presets.size());
    const uint32_t z = lists.zones;
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("pdta");
    out.chunk("phdr", (presetCount + 1) * kPresetRecordSize);
    uint32_t zone = 0;
    for (uint32_t i = 0; i < presetCount; ++i) {
        out.field(lists.presets[i].name, kRecordNameSize);
        out.u16(i);
        out.u16(0);
        out.u16(zone);
        out.zeros(12);
        zone += static_cast<uint32_t>(lists.presets[i].splits.size());
    }
    out.text("EOP", kRecordNameSize);
    out.u16(0);
    out.u16(0);
    out.u16(z);
    out.zeros(12);
    out.chunk("pbag", (z + 1) * kBagRecordSize);
    for (uint32_t k = 0; k <= z; ++k) {
        out.u16(k);
        out.u16(0);
    }
    out.chunk("pmod", kModulatorListSize);
    out.zeros(kModulatorListSize);
    out.chunk("pgen", (z + 1) * kGeneratorRecordSize);
    for (uint32_t k = 0; k < z; ++k) {
        out.u16(kGenInstrument);  // zone k plays SoundFont instrument k
        out.u16(k);
    }
    out.zeros(4);
    out.chunk("inst", (z + 1) * kInstRecordSize);
    uint32_t k = 0;
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits) {
            out.field(store.wave(split.waveKey)->name, kRecordNameSize);
            out.u16(k++);
        }
    out.text("EOI", kRecordNameSize);
    out.u16(z);
    out.chunk("ibag", (z + 1) * kBagRecordSize);
    for (uint32_t i = 0; i <= z; ++i) {
        out.u16(kGeneratorsPerZone * i);
        out.u16(0);
    }
    out.chunk("imod", kModulatorListSize);
    out.zeros(kModulatorListSize);
    out.chunk("igen", z * kGeneratorsPerZone * kGeneratorRecordSize);
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits)
            appendZoneGenerators(out, *store.wave(split.waveKey), split, p,
                                 lists.sampleIndex.at(split.waveKey));
    out.chunk("shdr", static_cast<uint32_t>(lists.samples.size()) * kSampleHeaderSize);
    uint32_t start = 0;
    for (const Wavesample* w : lists.samples) {
        out.u32(start);
        out.u32(start + w->length);
        out.u32(start + w->loopStart);
        out.u32(start + loopEndToFile(LoopFormat::SoundFont, w->loopEnd));
        start += w->length + kSamplePadPoints;
    }
    out.closeSize(listSize);
}

uint64_t sampleBytes(const BankLists& lists) {
    uint64_t total = 0;
    for (const Wavesample* w : lists.samples) total += (uint64_t{w->length} + kSamplePadPoints) * 2;
    return total;
}

}  // namespace

int sbk_WaveWrite(void* sinkArg, Wavesample& wave, uint8_t* buffer, uint32_t frames) {
    File* file = static_cast<File*>(sinkArg);
    // After a failed write the export is lost; the writer reports it once at the end.
    if (!file || file->writeFailed()) return 1;
    const uint32_t bytes = convertSamples(wave, buffer, frames, {.mono = true});
    if (wave.bytesPerSample == 2) {
        file->write(buffer, bytes);
        return 1;
    }
    // 8-bit points become s × 256, widened block by block so no buffer has to be found.
    uint8_t wide[8192];
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t n = std::min<uint32_t>(bytes - done, sizeof wide / 2);
        for (uint32_t i = 0; i < n; ++i) {
            wide[size_t{2} * i] = 0;
            wide[size_t{2} * i + 1] = buffer[done + i];
        }
        file->write(wide, size_t{2} * n);
        done += n;
    }
    return 1;
}

int sbk_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind && kind != kBankKind) || !file)
        return setError("sbk_Write", "Export type not supported by .SBK");
    BankLists lists;
    if (!collectItems(store, key, lists)) return 0;
    const BankItem* bank = store.bank();
    const std::string bankName = bank ? bank->name : "";
    const uint64_t smplSize = sampleBytes(lists);

    // Everything but the sample data is built first: the sizes that count the data follow.
    HeaderBuilder head(ByteOrder::Little);
    head.tag("RIFF");
    const size_t riffSize = head.sizeField();
    head.tag("sfbk");
    appendInfoList(head, bankName);
    head.tag("LIST");
    const size_t sdtaSize = head.sizeField();
    head.tag("sdta");
    head.chunk("snam", static_cast<uint32_t>(lists.samples.size()) * kRecordNameSize);
    for (const Wavesample* s : lists.samples) head.field(s->name, kRecordNameSize);
    head.tag("smpl");
    const size_t smplSizeField = head.sizeField();
    HeaderBuilder tail(ByteOrder::Little);
    appendPdtaList(tail, store, lists);
    if (head.size() - riffSize - 4 + smplSize + tail.size() > 0xFFFFFFFFu)
        return setError("sbk_Write", "Too much sample data for a SoundFont bank");
    head.closeSize(riffSize, smplSize + tail.size());
    head.closeSize(sdtaSize, smplSize);
    head.closeSize(smplSizeField, smplSize);
    head.writeTo(*file);

    static constexpr uint8_t kPad[kSamplePadPoints * 2] = {};
    for (Wavesample* s : lists.samples) {
        if (!writeSampleData(store, *file, *s, sbk_WaveWrite, "sbk_Write")) return 0;
        file->write(kPad, sizeof kPad);
    }
    tail.writeTo(*file);
    // Buffered bytes count too: a full disk shows at the flush.
    if (!file->flush() || file->writeFailed()) return setError("sbk_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
