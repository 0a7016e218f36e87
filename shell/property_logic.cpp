#include "shell/property_logic.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "codecs/decoders.h"
#include "codecs/rawlayout.h"
#include "core/settle.h"
#include "tables/tables.h"

namespace kavu {

const char kFolderPageText[] =
    "This special item contains all the wavesamples to be found in the opened file. It may be usefull "
    "if you're going to export to a format that only support wavesamples.";
const char kAdvancedNoteText[] = "Note! Incorrect settings will most likely result in garbled sound";

std::vector<PageKind> pagesFor(ItemKey key) {
    if (key & kWaveKind) return {PageKind::Wavesample, PageKind::Advanced};
    if (key & kInstKind) return {PageKind::Instrument};
    if (key & kBankKind) return {PageKind::BankFile};
    if (key & kFolderKind) return {PageKind::Folder};
    return {};
}

const char* pageTitle(PageKind page) {
    switch (page) {
        case PageKind::Wavesample:
            return "Wavesample";
        case PageKind::Advanced:
            return "Advanced";
        case PageKind::Instrument:
            return "Instrument";
        case PageKind::Folder:
            return "Folder";
        case PageKind::BankFile:
            return "Bank File";
    }
    return "";
}

std::string sheetCaption(const std::string& name) { return name + " Properties"; }

namespace {

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// What a dialog control hands over when read into a buffer of size characters.
std::string limited(const std::string& text, size_t size) { return text.substr(0, size - 1); }

constexpr size_t kWavesampleTextLimit = 580;
constexpr size_t kAdvancedTextLimit = 32;

uint8_t clampTo127(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 127)); }

void applyByte(const std::string& text, uint8_t* field) {
    int32_t value;
    if (parseIntField(limited(text, kWavesampleTextLimit), &value)) *field = clampTo127(value);
}

std::string loopPointText(uint32_t whole, uint8_t fraction) {
    float point = static_cast<float>(whole) + static_cast<float>(fraction) * 0.00390625f;
    return format("%.2f", static_cast<double>(point));
}

// A loop point in frames and 1/256 frames, both truncated toward zero. A negative or
// oversized entry is held to the 32-bit frame range, which a float cast alone cannot do.
void applyLoopPoint(const std::string& text, uint32_t* whole, uint8_t* fraction) {
    float value;
    if (!parseFloatField(limited(text, kWavesampleTextLimit), &value)) return;
    double point = std::clamp(static_cast<double>(value), 0.0, 4294967295.0);
    *whole = static_cast<uint32_t>(point);
    *fraction = static_cast<uint8_t>(static_cast<uint64_t>(point * 256.0) & 0xFF);
}

}  // namespace

bool parseIntField(const std::string& text, int32_t* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(start, &end, 10);
    if (end == start) return false;
    *value = static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
    return true;
}

bool parseUnsignedField(const std::string& text, uint32_t* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    long long number = std::strtoll(start, &end, 10);
    if (end == start || number < 0) return false;
    *value = static_cast<uint32_t>(std::min<long long>(number, UINT32_MAX));
    return true;
}

bool parseFloatField(const std::string& text, float* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    float number = std::strtof(start, &end);
    if (end == start || !std::isfinite(number)) return false;
    *value = number;
    return true;
}

WavesampleFields wavesampleFields(const Wavesample& w) {
    WavesampleFields f;
    f.info = format("%d:%dbits %usamps, %uHz, %s %s", w.bits, w.bytesPerSample * 8, w.length, w.rate,
                    w.isSigned ? "signed" : "unsigned", w.channels == 2 ? "stereo" : "mono");
    f.rootKey = format("%d", w.rootKey);
    f.volume = format("%d", w.volume);
    f.pan = format("%d", w.pan);
    f.loopStart = loopPointText(w.loopStart, w.loopStartFrac);
    f.loopEnd = loopPointText(w.loopEnd, w.loopEndFrac);
    f.loopEnabled = (w.loopFlags & (kLoopOn | kLoopSustain)) != 0;
    f.loopBidi = (w.loopFlags & kLoopBidi) != 0;
    f.loopReverse = (w.loopFlags & kLoopReverse) != 0;
    f.loopRelease = (w.loopFlags & kLoopRelease) != 0;
    return f;
}

void applyWavesampleFields(Wavesample& w, const WavesampleFields& f) {
    applyByte(f.rootKey, &w.rootKey);
    applyByte(f.volume, &w.volume);
    applyByte(f.pan, &w.pan);
    // Only the four boxes survive: a patch's 16-bit, unsigned and clamp bits are dropped.
    w.loopFlags =
        static_cast<uint8_t>((f.loopEnabled ? kLoopEnabled : 0) | (f.loopBidi ? kLoopBidi : 0) |
                             (f.loopReverse ? kLoopReverse : 0) | (f.loopRelease ? kLoopRelease : 0));
    applyLoopPoint(f.loopStart, &w.loopStart, &w.loopStartFrac);
    applyLoopPoint(f.loopEnd, &w.loopEnd, &w.loopEndFrac);
    settleWavesample(w);
}

namespace {

// The data size the page shows, in bytes. Held in 64 bits: a long stereo 16-bit
// sample overflows 32 (and a wrong size would give a wrong length when confirmed).
uint32_t dataSizeOf(const Wavesample& w) {
    uint64_t bytes = (uint64_t{w.bits} * w.channels * w.length + 7) / 8;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

void applyUnsigned(const std::string& text, uint32_t* field) {
    int32_t value;
    // An entry below zero names no rate or offset; the field keeps its value.
    if (parseIntField(limited(text, kAdvancedTextLimit), &value) && value >= 0)
        *field = static_cast<uint32_t>(value);
}

// The page's data types and the layouts they stand for.
constexpr std::pair<DataType, RawEncoding> kDataTypes[] = {
    {DataType::None, RawEncoding::Keep},   {DataType::Pcm8, RawEncoding::Pcm8},
    {DataType::Pcm16, RawEncoding::Pcm16}, {DataType::MuLaw, RawEncoding::MuLaw},
    {DataType::ALaw, RawEncoding::ALaw},
};

RawEncoding rawEncodingOf(DataType type) {
    for (const auto& [page, encoding] : kDataTypes)
        if (page == type) return encoding;
    return RawEncoding::Keep;
}

DataType dataTypeOf(RawEncoding encoding) {
    for (const auto& [page, layout] : kDataTypes)
        if (layout == encoding) return page;
    return DataType::None;
}

// Decoders of linear PCM of the wavesample's width in an arrangement of their own
// (delta-coded, one channel after the other, spread over blocks). The page names
// their width; confirmed as shown, they keep their decoder, because reading the data
// as one plain run would garble it.
bool holdsArrangedPcm(const Wavesample& w) {
    if (w.layout.arrangement == ChannelArrangement::Split) return true;
    const Encoding encoding = w.decode ? w.decode->encoding : Encoding::Other;
    return encoding == Encoding::Delta || encoding == Encoding::VocBlocks;
}

DataType pcmTypeOf(const Wavesample& w) {
    if (w.bytesPerSample == 1) return DataType::Pcm8;
    if (w.bytesPerSample == 2) return DataType::Pcm16;
    return DataType::None;
}

}  // namespace

AdvancedFields advancedFields(const Wavesample& w) {
    AdvancedFields f;
    const RawLayout layout = rawLayoutOf(w);
    f.dataType = dataTypeOf(layout.encoding);
    f.byteSwap = layout.byteSwap;
    if (holdsArrangedPcm(w)) f.dataType = pcmTypeOf(w);
    f.isSigned = w.isSigned != 0;
    f.stereo = w.channels == 2;
    f.rate = format("%u", w.rate);
    f.offset = format("%u", w.dataOffset);
    f.size = format("%u", dataSizeOf(w));
    return f;
}

void applyAdvancedFields(WaveStore& store, Wavesample& w, const AdvancedFields& f) {
    // The page's texts become a layout; entries that are no number keep what was shown.
    RawLayout layout = rawLayoutOf(w);
    layout.encoding = rawEncodingOf(f.dataType);
    bool asShown = f.dataType == pcmTypeOf(w) && (f.dataType == DataType::Pcm8 || !f.byteSwap);
    if (holdsArrangedPcm(w) && asShown) layout.encoding = RawEncoding::Keep;
    layout.byteSwap = f.byteSwap;
    layout.isSigned = f.isSigned;
    layout.stereo = f.stereo;
    applyUnsigned(f.rate, &layout.rate);
    applyUnsigned(f.offset, &layout.dataOffset);
    uint32_t entered;
    layout.dataSize = dataSizeOf(w);
    if (parseUnsignedField(limited(f.size, kAdvancedTextLimit), &entered)) layout.dataSize = entered;
    applyRawLayout(store, w, layout);
}

InstrumentFields instrumentFields(const Instrument& inst) {
    InstrumentFields f;
    f.notice = inst.notice;
    f.totals = format("Total: %d layers, %u waves, %uKB", inst.layer.layerUsed ? 1 : 0, inst.waveCount,
                      static_cast<unsigned>((uint64_t{inst.totalBytes} + 512) / 1024));
    f.volume = format("%d", inst.layer.layerVolume);
    return f;
}

void applyInstrumentFields(Instrument& inst, const InstrumentFields& f) {
    copyName(inst.notice, f.notice.c_str());
    int32_t value;
    if (parseIntField(f.volume, &value)) inst.layer.layerVolume = clampTo127(value);
}

BankFields bankFields(const WaveStore& store, const BankItem& bank) {
    return {bank.sourcePath(), importDescription(store.sourceFormat)};
}

}  // namespace kavu
