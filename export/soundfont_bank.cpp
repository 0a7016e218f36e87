/*
 * Collects the presets and samples of a store item and writes the RIFF frame, the info texts and
 * the sample data that both SoundFont writers share. A writer first fills a BankLists through
 * collectItems, then builds its own pdta list from it with the record helpers, and finally passes
 * both to writeBank. The order of the collected samples ties everything together: header indexes,
 * start positions and the data passes all follow it. Sample data is decoded straight into the file
 * through sinks, once for smpl and a second time for sm24 when low bytes are kept.
 */
#include "export/soundfont_bank.h"

#include <algorithm>
#include <variant>

#include "codecs/encode.h"
#include "core/errors.h"
#include "export/writers.h"
#include "formats/soundfont.h"
#include "platform/file.h"

namespace kavu::sfbank {

namespace {

// A wavesample that no instrument owns is written as a preset of its own over all keys.
Preset singleWavePreset(ItemKey key, const Wavesample& w) { return {w.name, 127, 255, 0, {{key, 0, 127}}}; }

Preset instrumentPreset(const Instrument& inst) {
    Preset p{inst.name, inst.layer.layerVolume, inst.program, inst.bankNumber, {}};
    // The split count comes from the stored instrument, so it is held within 0 to 128 before it is
    // used as an iterator offset. A negative count gives a preset without zones.
    const int splits = std::clamp(inst.layer.splitCount, 0, 128);
    p.splits.assign(inst.layer.splits.begin(), inst.layer.splits.begin() + splits);
    return p;
}

// An instrument may come before its wavesamples in the store, so nothing is checked here;
// collectItems looks for missing ones after the whole pass. Owned wavesamples are added as samples
// only, as the splits of instruments are what play them.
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

// Size of an INFO text with its terminating zero, rounded up to an even count.
uint32_t evenTextSize(const std::string& s) { return (static_cast<uint32_t>(s.size()) + 2) & ~1u; }

// Summed in 64 bits, so that an oversized bank reaches the limit check in writeBank with its true
// size instead of a wrapped one.
uint64_t samplePoints(const BankLists& lists, uint32_t padPoints) {
    uint64_t total = 0;
    for (const Wavesample* w : lists.samples) total += uint64_t{w->length} + padPoints;
    return total;
}

// The smpl points of one sample: 16-bit mono. 8-bit points become s × 256; 24-bit points
// keep their upper 16 bits here (their low bytes go to sm24).
class SmplPoints : public SampleSink {
public:
    SmplPoints(File& file, SampleFormat format) : SampleSink(format), file_(file) {}

    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override {
        // After a failed write the export is lost; the writer reports it once at the end.
        if (file_.writeFailed()) return;
        const uint32_t bytes = convertSamples(wave, frames, count, {.mono = true}, format());
        // Packs three-byte points to two in the same buffer, which works front to back because the
        // write position stays behind the read position. A point 0x123456 lies as 56 34 12; 34 12
        // stay here and LowBytes later writes the 56.
        if (format() == SampleFormat::Pcm24) {
            const size_t points = bytes / 3;
            for (size_t i = 0; i < points; ++i) {
                frames[2 * i] = frames[3 * i + 1];
                frames[2 * i + 1] = frames[3 * i + 2];
            }
            file_.write(frames, size_t{2} * points);
        } else if (wave.bytesPerSample == 2) {
            file_.write(frames, bytes);
        } else {
            writeWidened(frames, bytes);
        }
    }

private:
    // Widened block by block, so that no buffer has to be found.
    void writeWidened(const uint8_t* points, uint32_t count) {
        uint8_t wide[8192];
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min<uint32_t>(count - done, sizeof wide / 2);
            for (uint32_t i = 0; i < n; ++i) {
                // Little-endian, so the point goes in the high byte: 5 becomes 00 05, which reads
                // as 1280.
                wide[size_t{2} * i] = 0;
                wide[size_t{2} * i + 1] = points[done + i];
            }
            file_.write(wide, size_t{2} * n);
            done += n;
        }
    }

    File& file_;
};

// The sm24 bytes of one 24-bit sample: the low byte of each mono point.
class LowBytes : public SampleSink {
public:
    // Asks for 24-bit frames, so take can count on three bytes a point, the lowest first.
    explicit LowBytes(File& file) : SampleSink(SampleFormat::Pcm24), file_(file) {}

    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override {
        if (file_.writeFailed()) return;
        const size_t points = convertSamples(wave, frames, count, {.mono = true}, format()) / 3;
        for (size_t i = 0; i < points; ++i) frames[i] = frames[3 * i];
        file_.write(frames, points);
    }

private:
    File& file_;
};

// The zeros after each sample must be the padding sampleStarts counted. 24-bit frames are
// requested only if the bank has an sm24 chunk to take their low bytes.
int writeSmpl(File& file, const BankLists& lists, const BankForm& form) {
    const std::vector<uint8_t> pad(size_t{form.padPoints} * 2, 0);
    for (Wavesample* s : lists.samples) {
        SmplPoints points(file,
                          form.lowBytes && holdsLowBytes(*s) ? SampleFormat::Pcm24 : SampleFormat::Pcm16);
        if (!writeSampleData(file, *s, points, form.writerName)) return 0;
        file.write(pad.data(), pad.size());
    }
    return 1;
}

void writeZeros(File& file, uint64_t count) {
    static constexpr uint8_t kZeros[4096] = {};
    // Goes out in blocks: 10000 zeros are written as 4096, 4096 and 1808. A count of 0 writes
    // nothing.
    for (uint64_t n; count > 0; count -= n) {
        n = std::min<uint64_t>(count, sizeof kZeros);
        file.write(kZeros, static_cast<size_t>(n));
    }
}

// The second pass over the samples: the low bytes of the 24-bit ones, 0 for every other
// point, and the pad byte of an odd count.
int writeSm24(File& file, const BankLists& lists, const BankForm& form, uint64_t points) {
    // Must keep the sample order and padding of writeSmpl, because byte n here belongs to point n
    // of smpl.
    for (Wavesample* s : lists.samples) {
        if (holdsLowBytes(*s)) {
            LowBytes low(file);
            if (!writeSampleData(file, *s, low, form.writerName)) return 0;
        } else {
            writeZeros(file, s->length);
        }
        writeZeros(file, form.padPoints);
    }
    writeZeros(file, points & 1);
    return 1;
}

}  // namespace

void BankLists::addSample(ItemKey key, Wavesample* w) {
    // With sharing, a wavesample used by several splits is stored once and keeps its first index.
    // Without it, a repeated key adds another copy and the index moves to the newest.
    if (shareSamples && sampleIndex.count(key)) return;
    sampleIndex[key] = static_cast<uint32_t>(samples.size());
    samples.push_back(w);
}

void BankLists::addPreset(Preset preset) {
    // Counted before the move below empties the preset. The writers size their zone records by
    // this total.
    zones += static_cast<uint32_t>(preset.splits.size());
    presets.push_back(std::move(preset));
}

// Returns 0 with the error set, or 1 with a guarantee the writers rely on: the wavesample of each
// split has an entry in sampleIndex, so their lookups with at() can't throw.
int collectItems(WaveStore& store, ItemKey key, BankLists& lists, const char* writerName) {
    const uint32_t kind = key & kKindMask;
    if (kind == kBankKind) {
        collectBank(store, lists);
    } else if (kind == kInstKind) {
        const Instrument* inst = store.instrument(key);
        if (!inst) return setError(writerName, "No such item");
        lists.addPreset(instrumentPreset(*inst));
        for (const Split& split : lists.presets.back().splits)
            if (Wavesample* w = store.wave(split.waveKey)) lists.addSample(split.waveKey, w);
    } else {
        Wavesample* w = store.wave(key);
        if (!w) return setError(writerName, "No such item");
        lists.addSample(key, w);
        lists.addPreset(singleWavePreset(key, *w));
    }
    for (const Preset& p : lists.presets)
        for (const Split& split : p.splits)
            if (!lists.sampleIndex.count(split.waveKey))
                return setError(writerName, "Wavesample of a split is missing");
    return 1;
}

std::string copyrightText() {
    return std::string("Created by ") + kProgramTitle + ", free software for rescuing sample libraries";
}

void appendInfoList(HeaderBuilder& out, const std::vector<InfoRecord>& records) {
    out.tag("LIST");
    const size_t listSize = out.sizeField();
    out.tag("INFO");
    for (const InfoRecord& r : records) {
        if (r.isVersion) {
            out.chunk(r.id, 4);
            out.u16(r.major);
            out.u16(r.minor);
        } else {
            // The width counts the ending zero and stays even, as RIFF chunks need: 4 characters
            // take 6 bytes, 7 take 8.
            const uint32_t width = evenTextSize(r.text);
            out.chunk(r.id, width).text(r.text.c_str(), width);
        }
    }
    out.closeSize(listSize);
}

void appendPresetHeader(HeaderBuilder& out, const char* name, uint32_t preset, uint32_t bank, uint32_t bag) {
    out.field(name, sf::kRecordNameSize);
    out.u16(preset);
    out.u16(bank);
    out.u16(bag);
    out.zeros(12);
}

void appendBags(HeaderBuilder& out, const char* id, uint32_t count, uint32_t generatorsPerZone) {
    out.chunk(id, (count + 1) * sf::kBagRecordSize);
    // Runs one past the last zone, as a zone ends where the next bag begins. Three zones of 8
    // generators give 0, 8, 16 and 24.
    for (uint32_t k = 0; k <= count; ++k) {
        out.u16(generatorsPerZone * k);
        out.u16(0);
    }
}

// Positions are in points, not bytes. The 32-bit sum could wrap for a huge bank, but writeBank
// refuses such a bank before any of it is written.
std::vector<uint32_t> sampleStarts(const BankLists& lists, uint32_t padPoints) {
    std::vector<uint32_t> starts;
    uint32_t start = 0;
    for (const Wavesample* w : lists.samples) {
        starts.push_back(start);
        start += w->length + padPoints;
    }
    return starts;
}

bool holdsLowBytes(const Wavesample& w) { return keptFormat(w, 24, false) != SampleFormat::Pcm16; }

// The sizes at the head of the file count data that is written later, so the amounts worked out
// here must equal what writeSmpl, writeSm24 and pdta put out, in that order.
int writeBank(File& file, const BankLists& lists, const BankForm& form, const HeaderBuilder& pdta) {
    const uint64_t points = samplePoints(lists, form.padPoints);
    const uint64_t smplSize = points * 2;
    // sm24 holds a byte a point, padded to an even size.
    const uint64_t sm24Size = form.lowBytes ? points + (points & 1) : 0;
    // The 8 are the tag and size field of the sm24 chunk, which lies inside the sdta list. Three
    // points, for instance, make 6 bytes of smpl and 8 + 4 for sm24.
    const uint64_t sdtaData = smplSize + (form.lowBytes ? 8 + sm24Size : 0);
    // Everything before the sample data is built first: the sizes that count the data follow.
    HeaderBuilder head(ByteOrder::Little);
    head.tag("RIFF");
    const size_t riffSize = head.sizeField();
    head.tag("sfbk");
    appendInfoList(head, form.info);
    head.tag("LIST");
    const size_t sdtaSize = head.sizeField();
    head.tag("sdta");
    if (form.sampleNames) {
        head.chunk("snam", static_cast<uint32_t>(lists.samples.size()) * sf::kRecordNameSize);
        for (const Wavesample* s : lists.samples) head.field(s->name, sf::kRecordNameSize);
    }
    head.tag("smpl");
    const size_t smplSizeField = head.sizeField();
    // Adds up what follows the RIFF size field, which is 4 bytes wide and itself not counted.
    // Checking before the first write leaves the file untouched on refusal, and the 32-bit sizes
    // below then fit.
    if (head.size() - riffSize - 4 + sdtaData + pdta.size() > 0xFFFFFFFFu)
        return setError(form.writerName, "Too much sample data for a SoundFont bank");
    // The second argument adds the bytes that follow outside this builder; pdta counts for the
    // RIFF size but not for the sdta list.
    head.closeSize(riffSize, sdtaData + pdta.size());
    head.closeSize(sdtaSize, sdtaData);
    head.closeSize(smplSizeField, smplSize);
    head.writeTo(file);

    if (!writeSmpl(file, lists, form)) return 0;
    if (form.lowBytes) {
        HeaderBuilder sm24(ByteOrder::Little);
        sm24.tag("sm24").u32(static_cast<uint32_t>(sm24Size));
        sm24.writeTo(file);
        if (!writeSm24(file, lists, form, points)) return 0;
    }
    pdta.writeTo(file);
    // Buffered bytes count too: a full disk shows at the flush.
    if (!file.flush() || file.writeFailed()) return setError(form.writerName, "File Write Error");
    return 1;
}

}  // namespace kavu::sfbank
