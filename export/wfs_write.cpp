// WavePatch bank and program export: every instrument becomes a program with one patch and,
// when it has several splits, a multisample over its keys; every split's wavesample an embedded
// sample of 16-bit signed or 8-bit unsigned mono data.
//
// In a bank, program i plays patch i, and patch i plays sample record n_i: instrument i's
// multisample, or its only sample. The records are numbered from 0 in the order written, so
// the reader finds each instrument's samples through its patch.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/encode.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "export/writers.h"
#include "formats/wavepatch.h"
#include "platform/file.h"

namespace kavu {

namespace {

using namespace wfs;

constexpr char kWhere[] = "wfs_Write";
constexpr char kSynthesizerName[] = "Maui";
constexpr uint32_t kMultisampleRecordSize = kSampleRecordHeaderSize + kMultisampleBodySize;
constexpr uint32_t kSampleRecordOverhead = kSampleRecordHeaderSize + kSampleHeaderSize + kSourceFieldSize;

struct Program {
    const char* name;  // a record's name field; its first 32 bytes are written
    uint8_t volume;
    const Wavesample* reference;       // gives the envelope and the multisample's rate
    std::vector<Wavesample*> samples;  // one sample record each, in this order
    std::vector<Split> splits;         // an instrument's key ranges; several make a multisample
    uint32_t firstRecord = 0;          // the multisample, else the only sample

    bool hasMultisample() const { return splits.size() > 1; }
};

struct WavePatchFile {
    const char* fileType;
    std::string headerName;
    std::vector<Program> programs;
    uint32_t sampleRecords = 0;
    uint64_t sampleBytes = 0;
};

bool loopOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }
bool wide(const Wavesample& w) { return w.bytesPerSample > 1; }
uint64_t dataBytes(const Wavesample& w) { return uint64_t{w.length} * (wide(w) ? 2 : 1); }

// 0, with the error set, for an instrument without splits or with a split whose wave is gone.
int instrumentProgram(WaveStore& store, const Instrument& inst, Program& out) {
    const int splitCount = std::clamp(inst.layer.splitCount, 0, 128);
    if (splitCount == 0) return setError(kWhere, "Instrument has no wavesamples");
    out = {inst.name, inst.layer.layerVolume, nullptr, {}, {}};
    out.splits.assign(inst.layer.splits.begin(), inst.layer.splits.begin() + splitCount);
    for (const Split& split : out.splits) {
        Wavesample* w = store.wave(split.waveKey);
        if (!w) return setError(kWhere, "Wavesample of a split is missing");
        out.samples.push_back(w);
    }
    out.reference = out.samples[static_cast<size_t>(splitCount / 2)];
    return 1;
}

// Instruments in store order; those without splits play nothing and are left out.
int collectBank(WaveStore& store, WavePatchFile& out) {
    const BankItem* bank = store.bank();
    out.fileType = kTypeBank;
    out.headerName = bank ? bank->name : "";
    for (const auto& [key, record] : store.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (!inst || inst->layer.splitCount <= 0) continue;
        Program program;
        if (!instrumentProgram(store, *inst, program)) return 0;
        out.programs.push_back(std::move(program));
    }
    return 1;
}

int collectItem(WaveStore& store, ItemKey key, WavePatchFile& out) {
    const uint32_t kind = key & kKindMask;
    if (kind == kBankKind) return collectBank(store, out);
    out.fileType = kTypeProgram;
    Program program;
    if (kind == kInstKind) {
        const Instrument* inst = store.instrument(key);
        if (!inst) return setError(kWhere, "No such item");
        if (!instrumentProgram(store, *inst, program)) return 0;
        out.headerName = inst->notice;
    } else {
        Wavesample* w = store.wave(key);
        if (!w) return setError(kWhere, "No such item");
        program = {w->name, w->volume, w, {w}, {}};
        out.headerName = kProductBanner;
    }
    out.programs.push_back(std::move(program));
    return 1;
}

// Numbers the sample records and sums their data; 0 when the numbers or sizes do not fit.
int numberRecords(WavePatchFile& f) {
    for (Program& p : f.programs) {
        p.firstRecord = f.sampleRecords;
        // A patch names its sample in nine bits.
        if (p.firstRecord > kMaxPatchSample) return setError(kWhere, "Too many samples for a WavePatch bank");
        f.sampleRecords += static_cast<uint32_t>(p.samples.size()) + (p.hasMultisample() ? 1 : 0);
        for (const Wavesample* w : p.samples) {
            if (dataBytes(*w) > 0xFFFFFFFFu - kSampleRecordOverhead)
                return setError(kWhere, "Too much sample data for a WavePatch file");
            f.sampleBytes += dataBytes(*w);
        }
    }
    if (f.sampleBytes > 0xFFFFFFFFu) return setError(kWhere, "Too much sample data for a WavePatch file");
    return 1;
}

void putFileHeader(HeaderBuilder& h, const WavePatchFile& f) {
    const uint32_t programs = static_cast<uint32_t>(f.programs.size());
    h.text(kSynthesizerName, kTypeFieldSize).text(f.fileType, kTypeFieldSize);
    h.u16(kVersion).u16(programs).u16(0).u16(programs).u16(f.sampleRecords).zeros(2);
    h.u32(kFileHeaderSize).u32(0);
    h.u32(static_cast<uint32_t>(kFileHeaderSize + kProgramRecordSize * programs));
    h.u32(static_cast<uint32_t>(kFileHeaderSize + (kProgramRecordSize + kPatchRecordSize) * programs));
    h.u32(0).u32(static_cast<uint32_t>(f.sampleBytes)).u32(1);
    h.text(f.headerName.c_str(), kHeaderNameSize).zeros(kFileHeaderSize - h.size());
}

// Four layers; only the first plays, patch number within the program's own numbering.
void putProgram(HeaderBuilder& h, const Program& p, uint32_t patchNumber) {
    const uint8_t mixLevel = static_cast<uint8_t>(0x80 | (((p.volume >> 1) + 64) & 0x7F));
    h.u8(patchNumber & 0xFF).u8(mixLevel).u8(0x00).u8(0x18);
    for (int layer = 1; layer < 4; ++layer) h.u8(0x00).u8(0x7F).u8(0x00).u8(0x18);
    h.u16(0).text(p.name, kNameFieldSize);
}

void putPatch(HeaderBuilder& h, const Program& p, uint32_t patchNumber) {
    uint8_t head[12] = {0x00, 0x00, 0x7F, 0x00, 0x00, 0x02, 0x40, 0xA0, 0x02, 0x00, 0x0A, 0x40};
    head[kPatchAmplitudeOffset] = p.volume & 0x7F;
    head[kPatchSampleOffset] = static_cast<uint8_t>(p.firstRecord & 0xFF);
    if (p.firstRecord & 0x100) head[kPatchSampleOffset + 1] |= kPatchSampleHighBit;
    static constexpr uint8_t kEnvelopeLoopOff[14] = {0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x00, 0x7F,
                                                     0x7F, 0x7F, 0x7F, 0x7F, 0x00, 0x00, 0x00};
    static constexpr uint8_t kEnvelopeLoopOn[14] = {0x00, 0x00, 0x00, 0x66, 0x4B, 0x00, 0x7F,
                                                    0x7F, 0x7F, 0x2A, 0x81, 0x7F, 0x7F, 0x0C};
    h.field(head, sizeof head).zeros(22);
    h.field(loopOn(*p.reference) ? kEnvelopeLoopOn : kEnvelopeLoopOff, 14).zeros(18);
    h.u16(patchNumber).text(p.name, kNameFieldSize);
}

void putRecordHeader(HeaderBuilder& h, const Wavesample& w, const char* name, uint32_t size, RecordType type,
                     uint32_t number, uint64_t bytes, uint32_t length) {
    h.u32(size).u16(static_cast<uint16_t>(type)).u16(number).text(name, kNameFieldSize);
    h.u32(w.rate).u32(static_cast<uint32_t>(bytes)).u32(length).u16(0).zeros(62);
}

// Every key starts on the first split's sample; each split in turn takes its own keys.
void putMultisample(HeaderBuilder& h, const Program& p, uint32_t number) {
    putRecordHeader(h, *p.reference, p.name, kMultisampleRecordSize, kMultisampleRecord, number, 0, 0);
    uint32_t table[kMultisampleKeys];
    std::fill(std::begin(table), std::end(table), number + 1);
    for (size_t i = 0; i < p.splits.size(); ++i)
        for (int key = p.splits[i].lowKey; key <= p.splits[i].highKey && key < kMultisampleKeys; ++key)
            table[key] = number + 1 + static_cast<uint32_t>(i);
    h.u16(kMultisampleLog2Keys);
    for (uint32_t entry : table) h.u16(entry);
}

void putSampleHeaders(HeaderBuilder& h, const Wavesample& w, uint32_t number) {
    const uint64_t bytes = dataBytes(w);
    putRecordHeader(h, w, w.name, static_cast<uint32_t>(bytes + kSampleRecordOverhead), kSampleRecord, number,
                    bytes, w.length);
    uint8_t flags = wide(w) ? kResolution16Bit : kResolution8Bit;
    if (loopOn(w)) flags |= kFlagLoop;
    if (w.loopFlags & kLoopBidi) flags |= kFlagBidirectional;
    if (w.loopFlags & kLoopReverse) flags |= kFlagReverse;
    h.u32(0).u32(packPosition(w.loopStart, w.loopStartFrac)).u32(packPosition(w.loopEnd, w.loopEndFrac));
    h.u32(packPosition(w.length, 0)).u16(static_cast<uint16_t>(frequencyBias(w.rate, w.rootKey)));
    h.u8(flags).u8(0).text(kSourceEmbedded, kSourceFieldSize);
}

// Passes at most the record's own bytes to the sample writer, so that a decoder that delivers
// more or fewer frames than the length cannot shift the records after it.
class RecordData : public SampleSink {
public:
    RecordData(SampleWriter writer, uint32_t frameBytes, uint64_t frames)
        : SampleSink(writer.format()),
          frameBytes(frameBytes),
          framesLeft(frames),
          writer_(std::move(writer)) {}

    void take(const Wavesample& w, uint8_t* frames, uint32_t count) override {
        const auto taken = static_cast<uint32_t>(std::min<uint64_t>(count, framesLeft));
        framesLeft -= taken;
        if (taken) writer_.take(w, frames, taken);
    }

    uint32_t frameBytes;
    uint64_t framesLeft;

private:
    SampleWriter writer_;
};

int writeSample(File& file, Wavesample& w, uint32_t number) {
    HeaderBuilder h(ByteOrder::Little);
    putSampleHeaders(h, w, number);
    h.writeTo(file);
    RecordData d(wide(w) ? putSignedLittleMix(&file) : putUnsignedLittleMix(&file), wide(w) ? 2u : 1u,
                 w.length);
    if (!decodeWave({w, d})) {
        if (!w.decode) setError(kWhere, "No decoder for wavesample");
        return 0;
    }
    // Frames the decoder did not deliver are silence: 0, or 0x80 in unsigned 8-bit data.
    const std::vector<uint8_t> silence(static_cast<size_t>(d.framesLeft * d.frameBytes),
                                       wide(w) ? 0x00 : 0x80);
    if (!silence.empty()) file.write(silence.data(), silence.size());
    return 1;
}

int writeSampleRecords(File& file, const WavePatchFile& f) {
    for (const Program& p : f.programs) {
        uint32_t number = p.firstRecord;
        if (p.hasMultisample()) {
            HeaderBuilder h(ByteOrder::Little);
            putMultisample(h, p, number++);
            h.writeTo(file);
        }
        for (Wavesample* w : p.samples)
            if (!writeSample(file, *w, number++)) return 0;
    }
    return 1;
}

}  // namespace

int wfs_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind && kind != kBankKind) || !file)
        return setError(kWhere, "Export type not supported by .WFP/.WFB");
    WavePatchFile f;
    if (!collectItem(store, key, f) || !numberRecords(f)) return 0;
    HeaderBuilder h(ByteOrder::Little);
    putFileHeader(h, f);
    for (size_t i = 0; i < f.programs.size(); ++i) putProgram(h, f.programs[i], static_cast<uint32_t>(i));
    for (size_t i = 0; i < f.programs.size(); ++i) putPatch(h, f.programs[i], static_cast<uint32_t>(i));
    h.writeTo(*file);
    if (!writeSampleRecords(*file, f)) return 0;
    // Buffered bytes count too: a full disk shows at the flush.
    if (!file->flush() || file->writeFailed()) return setError(kWhere, "File Write Error");
    return 1;
}

}  // namespace kavu
