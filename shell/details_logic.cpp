/*
 * Turns the records of the wave store into the label and value pairs, split rows and loop marks
 * that a details pane shows. Small helpers each format one kind of value, and the public functions
 * assemble them in display order. Nothing is cached, so a caller asks again after a change. Values
 * that cannot be used as they stand, such as a rate of 0, an outlying split count or a loop point
 * past the end, are handled here before they reach a widget.
 */
#include "shell/details_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/tree.h"

namespace kavu {

namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Text beyond 127 characters is cut off, so this serves numbers and short words. The arguments
    // pass through snprintf unchecked and must match the pattern's types.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// Reads at most size bytes, so a name that fills its field without a closing zero is still read
// correctly.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string lengthText(const Wavesample& w) {
    std::string text = format("%u frames", w.length);
    // A rate of 0 leaves out the seconds and avoids the division. 22050 frames at 44100 Hz give
    // "22050 frames (0.500 s)".
    if (w.rate > 0) text += format(" (%.3f s)", static_cast<double>(w.length) / w.rate);
    return text;
}

std::string widthText(const Wavesample& w) {
    return format("%u-bit %s", unsigned{w.bits}, w.isSigned ? "signed" : "unsigned");
}

std::string channelsText(int channels) {
    if (channels == 1) return "Mono";
    if (channels == 2) return "Stereo";
    return format("%d channels", channels);
}

// A fine tune of 128 steps to the semitone, in cents.
std::string fineTuneText(int fine) {
    // Adding or subtracting half of 128 rounds to the nearest cent, because integer division drops
    // the fraction towards zero. A fine tune of 1 gives 164 / 128, shown as "+1 cents"; -64 gives
    // -6464 / 128, shown as "-50 cents".
    int cents = (fine * 100 + (fine < 0 ? -64 : 64)) / 128;
    return cents == 0 ? "0 cents" : format("%+d cents", cents);
}

std::string loopPointText(uint32_t point, uint8_t fraction) {
    if (fraction == 0) return format("%u", point);
    // The fraction counts 256ths of a frame: point 100 with fraction 128 reads "100.50".
    return format("%.2f", point + fraction / 256.0);
}

std::string loopTypeText(uint8_t flags) {
    if (!(flags & kLoopEnabled)) return "Off";
    // The bidirectional flag wins when the reverse flag is set too.
    std::string text = (flags & kLoopBidi) ? "Bidirectional" : (flags & kLoopReverse) ? "Reverse" : "Forward";
    if (flags & kLoopRelease) text += ", sampled release";
    return text;
}

std::string panText(int pan) {
    // 64 is the centre; lower values lie to the left and higher ones to the right.
    const char* side = pan < 64 ? "left" : pan > 64 ? "right" : "centre";
    return format("%d (%s)", pan, side);
}

// Bytes of stored sample data, as the "Advanced" page counts them.
uint64_t storedBytes(const Wavesample& w) { return (uint64_t(w.bits) * w.channels * w.length + 7) / 8; }

}  // namespace

std::string noteWithNumber(int key) { return noteName(key) + " (" + std::to_string(key) + ")"; }

std::string keyRangeText(int low, int high) {
    if (low == high) return noteWithNumber(low);
    return noteName(low) + " to " + noteName(high) + " (" + std::to_string(low) + "-" + std::to_string(high) +
           ")";
}

std::string sizeText(uint64_t bytes) {
    // Each unit begins at its exact power of 1024: 1023 reads "1023 bytes" and 1024 reads "1.0
    // KB". Megabytes are the largest unit used.
    if (bytes < 1024) return format("%llu bytes", static_cast<unsigned long long>(bytes));
    if (bytes < uint64_t{1024} * 1024) return format("%.1f KB", bytes / 1024.0);
    return format("%.1f MB", bytes / (1024.0 * 1024.0));
}

std::vector<DetailField> wavesampleDetails(const WaveStore& store, const Wavesample& w) {
    return {
        {"Length", lengthText(w)},
        {"Rate", format("%u Hz", w.rate)},
        {"Width", widthText(w)},
        {"Channels", channelsText(w.channels)},
        {"Root key", noteWithNumber(w.rootKey)},
        {"Keys", keyRangeText(w.lowKey, w.highKey)},
        {"Fine tune", fineTuneText(w.fineTune)},
        {"Loop start", loopPointText(w.loopStart, w.loopStartFrac)},
        {"Loop end", loopPointText(w.loopEnd, w.loopEndFrac)},
        {"Loop type", loopTypeText(w.loopFlags)},
        {"Volume", format("%d", w.volume)},
        {"Pan", panText(w.pan)},
        {"Source file", w.sourcePath()},
        {"Format", store.sourceDescription},
        {"Decoder", w.decode ? w.decode->name : "none"},
    };
}

LoopMarks loopMarksOf(const Wavesample& w) {
    LoopMarks marks;
    // Returning early also keeps length - 1 below from wrapping around to the largest value.
    if (w.length == 0) return marks;
    uint32_t last = w.length - 1;
    // The end is inclusive, so both points are held to the last frame: in a wave of 1000 frames a
    // loop end of 1000 is marked at 999. A start that still lies after the end turns the marks
    // off.
    marks.start = std::min(w.loopStart, last);
    marks.end = std::min(w.loopEnd, last);
    marks.on = (w.loopFlags & kLoopEnabled) != 0 && marks.start <= marks.end;
    return marks;
}

std::vector<SplitRow> instrumentSplits(WaveStore& store, const Instrument& inst) {
    std::vector<SplitRow> rows;
    int shown = 0;
    // A count outside 0 to 128 is pulled into that range before it drives the loop over the
    // splits.
    int count = std::clamp(inst.layer.splitCount, 0, 128);
    for (int i = 0; i < count; ++i) {
        const Split& split = inst.layer.splits[i];
        SplitRow row;
        row.wave = split.waveKey;
        row.low = split.lowKey;
        row.high = split.highKey;
        if (const Wavesample* w = store.wave(split.waveKey)) {
            row.name = fieldText(w->name, sizeof w->name);
            row.root = w->rootKey;
            // The counter moves only for a wavesample that exists. If the middle one of three is
            // gone, the rows get the children 0, -1 and 1.
            row.treeChild = shown++;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<DetailField> instrumentDetails(const Instrument& inst) {
    return {
        {"Splits", std::to_string(std::clamp(inst.layer.splitCount, 0, 128))},
        {"Wavesamples", std::to_string(inst.waveCount)},
        {"Size", sizeText(inst.totalBytes)},
        {"Notice", fieldText(inst.notice, sizeof inst.notice)},
    };
}

std::vector<DetailField> bankDetails(WaveStore& store, ItemKey key) {
    int instruments = 0, waves = 0;
    uint64_t sampleBytes = 0;
    // The totals cover the whole store, so the bank and the folder show the same counts; the key
    // only decides whether the "Contents" row is added.
    for (const auto& [id, record] : store.items()) {
        if (const auto* w = std::get_if<Wavesample>(&record)) {
            ++waves;
            // Bits times channels times frames, rounded up to whole bytes for each wavesample:
            // 1000 stereo frames of 16 bits add 4000.
            sampleBytes += storedBytes(*w);
        } else if (std::holds_alternative<Instrument>(record)) {
            ++instruments;
        }
    }
    const BankItem* bank = store.bank();
    std::vector<DetailField> fields;
    if (isFolderKey(key)) fields.push_back({"Contents", "All wavesamples of the file"});
    // Without a bank item the store's last file stands in for the path.
    fields.push_back({"File", bank ? std::string(bank->sourcePath()) : store.lastFile});
    fields.push_back({"Format", store.sourceDescription});
    fields.push_back({"Instruments", std::to_string(instruments)});
    fields.push_back({"Wavesamples", std::to_string(waves)});
    fields.push_back({"Sample data", sizeText(sampleBytes)});
    fields.push_back({"File size", sizeText(store.fileSize)});
    return fields;
}

}  // namespace kavu
