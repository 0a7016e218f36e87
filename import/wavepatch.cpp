// WavePatch banks, drum sets and programs: the reader and detector of the rows wfb, wfd, wfp.
// Sample records become wavesamples (data embedded, or in a WAVE file the record names),
// patch records instruments; multisamples live in scratch records while the file is read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "formats/wavepatch.h"
#include "import/readers.h"
#include "import/wavepatch_refs.h"

namespace kavu {

namespace {

using namespace wfs;

constexpr char kWhere[] = "wfs_Read";
constexpr char kReferenceRefused[] = "Referenced .WAV filed can't be found";

// The state of one read: the store, the cursor over the file and the file's own path.
struct WavePatchRead {
    WaveStore& store;
    FileReader& in;
    const std::string& path;
};

std::string fieldText(const uint8_t* field, size_t width) {
    return {reinterpret_cast<const char*>(field),
            static_cast<size_t>(std::find(field, field + width, 0) - field)};
}

// What reading one sample record leads to.
enum class Step { Fail, Next, End };

ItemKey waveKeyOf(int16_t number) { return kWaveKind | static_cast<uint32_t>(number); }

// Data position and length of a referenced WAVE file, from the WAVE reader's own walk.
struct WaveData {
    std::string path;
    uint32_t dataOffset;
    uint32_t length;
};

// 0 after a failure; -1 when the reference is refused: one message for a file that is
// missing and one outside the bank's folder alike, so that a bank cannot tell which paths
// exist.
int findWaveData(const WavePatchRead& r, const std::string& reference, WaveData& out) {
    out.path = resolveReference(r.path, reference);
    File wav;
    if (out.path.empty() || !wav.openRead(out.path)) {
        r.store.conversion.host().showMessage(kReferenceRefused, "Attention!");
        return -1;
    }
    WaveStore scratch;
    scratch.conversion.setHost(&r.store.conversion.host());
    if (!wav_Read(scratch, wav)) return 0;  // the WAVE reader's message stays
    const Wavesample* w = scratch.wave(kWaveKind | 1);
    out.dataOffset = w ? w->dataOffset : 0;
    out.length = w ? w->length : 0;
    return 1;
}

void readLoop(Wavesample& w, uint8_t flags, uint32_t start, uint32_t loopStart, uint32_t loopEnd) {
    if (!(flags & kFlagLoop)) return;
    w.loopFlags |= kLoopEnabled;
    if (flags & kFlagBidirectional) w.loopFlags |= kLoopBidi;
    w.loopStart = positionFrame(loopStart) - positionFrame(start);
    w.loopStartFrac = positionFraction(loopStart);
    w.loopEnd = positionFrame(loopEnd) - positionFrame(start);
    w.loopEndFrac = positionFraction(loopEnd);
}

// The fields of an embedded or referenced sample that the record's headers give.
void fillSample(Host& host, Wavesample& w, const uint8_t* record, const uint8_t* sampleHeader) {
    if (u16le(record + kRecordChannelOffset) > kLastMonoChannelCode)
        host.showMessage("Warning! Can't handle stereo samples correctly in .WFx", "Attention!");
    w.rate = u32le(record + kRecordRateOffset);
    const uint8_t flags = sampleHeader[kFlagsOffset];
    switch (flags & kResolutionMask) {
        case kResolution16Bit:
            w.bits = 16;
            break;
        case kResolution8Bit:
            w.bits = 8;
            break;
        default:
            host.showMessage("Warning unsupported sample type encountered", "Attention!");
            w.bits = 0;
    }
    w.isSigned = w.bits == 16 ? 1 : 0;
    w.rootKey = rootKeyOfBias(i16le(sampleHeader + kBiasOffset), w.rate);
    if (flags & kFlagReverse) w.loopFlags |= kLoopReverse;
    const uint32_t start = u32le(sampleHeader + kStartOffset);
    w.dataOffset = clampToU32(w.dataOffset + uint64_t{positionFrame(start)} * (w.bits / 8));
    readLoop(w, flags, start, u32le(sampleHeader + kLoopStartOffset), u32le(sampleHeader + kLoopEndOffset));
}

// An embedded sample keeps to its own record: frames past the record's data are the next record.
void holdToRecord(Wavesample& w, const uint8_t* sampleHeader, uint32_t dataBytes) {
    const uint32_t sampleBytes = w.bits == 16 ? 2 : 1;
    const uint64_t skipped = uint64_t{positionFrame(u32le(sampleHeader + kStartOffset))} * (w.bits / 8);
    const uint64_t held = dataBytes > skipped ? (dataBytes - skipped) / sampleBytes : 0;
    w.length = static_cast<uint32_t>(std::min<uint64_t>(w.length, held));
}

// End: the record is cut off by the end of the file.
Step readSample(const WavePatchRead& r, const uint8_t* record) {
    uint8_t sampleHeader[kSampleHeaderSize];
    uint8_t source[kSourceFieldSize];
    r.in.read(sampleHeader, sizeof sampleHeader);
    r.in.read(source, sizeof source);
    if (r.in.failed()) return Step::End;
    const int16_t number = i16le(record + kRecordNumberOffset);
    const uint32_t dataBytes = u32le(record + kRecordDataBytesOffset);
    const uint64_t dataStart = r.in.pos();
    r.in.skip(dataBytes);
    if (number < 0) return Step::Next;  // names no wavesample: its key would be the store's "no wave"
    const std::string sourceText = fieldText(source, sizeof source);
    if (sourceText == kSourceInternal) {
        r.store.unlink(waveKeyOf(number));
        return Step::Next;
    }
    Wavesample& w =
        r.store.createWavesample(static_cast<uint32_t>(number), &std_Copy,
                                 reinterpret_cast<const char*>(record + kRecordNameOffset), kNameFieldSize);
    if (sourceText == kSourceEmbedded) {
        w.dataOffset = clampToU32(dataStart);
        w.length = u32le(record + kRecordLengthOffset);
    } else {
        WaveData data;
        const int found = findWaveData(r, sourceText, data);
        if (found == 0) return Step::Fail;
        if (found > 0) {
            w.source = r.store.keepSource(data.path);
            w.dataOffset = data.dataOffset;
            w.length = data.length;
        } else {
            // The wavesample stays, with its fields and no frames, and its file is a loss.
            w.dataOffset = 0;
            w.length = 0;
            r.store.unreadSampleFiles[waveKeyOf(number)] = sourceText;
        }
    }
    fillSample(r.store.conversion.host(), w, record, sampleHeader);
    if (sourceText == kSourceEmbedded) holdToRecord(w, sampleHeader, dataBytes);
    return Step::Next;
}

// The table of a multisample, kept under a scratch key until the patches have been read.
Step readMultisample(const WavePatchRead& r, const uint8_t* record) {
    uint8_t body[kMultisampleBodySize];
    r.in.read(body, sizeof body);
    if (r.in.failed()) return Step::End;
    const int16_t number = i16le(record + kRecordNumberOffset);
    if (number < 0) return Step::Next;
    ScratchRecord* table = nullptr;
    try {
        table = &r.store.createScratch(static_cast<uint32_t>(number));
    } catch (const std::bad_alloc&) {
        setError(kWhere, "Out of memory");
        return Step::Fail;
    }
    const uint16_t log2Keys = u16le(body);
    const int entries = log2Keys >= kMultisampleLog2Keys ? kMultisampleKeys : 1 << log2Keys;
    for (int key = 0; key < kMultisampleKeys; ++key) {
        const uint8_t* entry = body + 2 + size_t{2} * static_cast<size_t>(key);
        table->keys[key] = key < entries ? static_cast<uint32_t>(int32_t{i16le(entry)}) : kNoItem;
    }
    return Step::Next;
}

// An alias is a copy of an earlier sample with loop points and flags of its own. One whose
// sample is not there (not yet read, internal, itself) is dropped.
Step readAlias(const WavePatchRead& r, const uint8_t* record) {
    uint8_t body[kAliasBodySize];
    r.in.read(body, sizeof body);
    if (r.in.failed()) return Step::End;
    const int16_t number = i16le(record + kRecordNumberOffset);
    const int16_t aliased = i16le(body + kAliasedNumberOffset);
    if (number < 0) return Step::Next;
    const Wavesample* original =
        aliased >= 0 && aliased != number ? r.store.wave(waveKeyOf(aliased)) : nullptr;
    if (!original) {
        r.store.unlink(waveKeyOf(number));
        return Step::Next;
    }
    const Wavesample copy = *original;
    Wavesample& w = r.store.createWavesample(static_cast<uint32_t>(number), &std_Copy, nullptr, 0);
    w = copy;
    r.store.rename(waveKeyOf(number), copy.name);
    const uint8_t flags = body[kAliasFlagsOffset];
    if (flags & kFlagReverse) w.loopFlags |= kLoopReverse;
    w.fineTune = static_cast<int8_t>(body[kAliasBiasOffset]);
    const uint8_t* positions = body + kAliasPositionsOffset;
    readLoop(w, flags, u32le(positions), u32le(positions + 4), u32le(positions + 12));
    return Step::Next;
}

int readSampleRecords(const WavePatchRead& r, uint32_t position, uint32_t count) {
    r.in.seek(position);
    // Each record follows the previous one; a count beyond the file ends at its last whole record.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[kSampleRecordHeaderSize];
        if (r.in.read(record, sizeof record) != sizeof record) return 1;
        Step step = Step::Next;
        switch (i16le(record + kRecordTypeOffset)) {
            case kSampleRecord:
                step = readSample(r, record);
                break;
            case kMultisampleRecord:
                step = readMultisample(r, record);
                break;
            case kAliasRecord:
                step = readAlias(r, record);
                break;
            default:
                return setError(kWhere, "Unknown sample type encountered");
        }
        if (step == Step::Fail) return 0;
        if (step == Step::End) return 1;
    }
    return 1;
}

void readPatch(WaveStore& store, const uint8_t* patch) {
    Instrument& inst =
        store.createInstrument(u16le(patch + kPatchNumberOffset), kNoItem,
                               reinterpret_cast<const char*>(patch + kPatchNameOffset), kNameFieldSize);
    inst.layer.layerVolume = patch[kPatchAmplitudeOffset] & 0x7F;
    uint32_t n = patch[kPatchSampleOffset];
    if (patch[kPatchSampleOffset + 1] & kPatchSampleHighBit) n += 256;
    if (store.wave(kWaveKind | n)) {
        inst.zones.emplace_back(0, 127, kWaveKind | n);
    } else if (const ScratchRecord* table = store.scratch(kScratchKind | n)) {
        // A multisample: one zone per run of keys of its table.
        inst.zones = zonesFromKeyTable(table->keys, 0, kMultisampleKeys);
    } else {
        store.conversion.host().showMessage("Warning! Missing sample", "Attention!");
    }
}

void readPatches(WaveStore& store, FileReader& in, uint32_t position, uint32_t count) {
    in.seek(position);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t patch[kPatchRecordSize];
        if (in.read(patch, sizeof patch) != sizeof patch) break;
        readPatch(store, patch);
    }
}

void removeScratch(WaveStore& store) {
    std::vector<ItemKey> scratch;
    for (const auto& [key, record] : store.items())
        if ((static_cast<ItemKey>(key) & kKindMask) == kScratchKind)
            scratch.push_back(static_cast<ItemKey>(key));
    for (ItemKey key : scratch) store.unlink(key);
}

}  // namespace

// Every file may be one (the reader refuses what is not); one of the three types is certain.
int wfs_Detect(const uint8_t* head) { return isFileType(head + kTypeOffset) ? 2 : 1; }

int wfs_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kFileHeaderSize];
    // A file too short for its header is no WavePatch file, whatever its first bytes say.
    if (in.read(header, sizeof header) != sizeof header || !isFileType(header + kTypeOffset))
        return setError(kWhere, "Not a WavePatch Bank, Drum or Program file");
    if (u16le(header + kVersionOffset) < kVersion)
        return setError(kWhere, "Sorry, can't read pre-v1.2 files\nOpen it in WavePatch and save again!");
    store.createBank(reinterpret_cast<const char*>(header + kHeaderNameOffset), kHeaderNameSize);
    const WavePatchRead r{store, in, file.path()};
    int result = readSampleRecords(r, u32le(header + kSamplePosOffset), u16le(header + kSampleCountOffset));
    if (result) readPatches(store, in, u32le(header + kPatchPosOffset), u16le(header + kPatchCountOffset));
    removeScratch(store);
    return result;
}

}  // namespace kavu
