// MIDI Sample Dump Standard: the raw capture of the system-exclusive messages
// (unpacked by sds_Copy) and the compacted SDX form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "formats/sample_period.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kHeaderSize = 21;
// A zero period names no rate; take the one a zero period means for SY-series waves.
constexpr uint32_t kRateForZeroPeriod = 44100;

bool isDumpHeader(const uint8_t* h) { return h[0] == 0xF0 && h[1] == 0x7E && h[3] == 0x01 && h[20] == 0xF7; }

uint8_t loopFlagsOf(uint8_t loopType) {
    if (loopType == 0) return kLoopEnabled;
    if (loopType == 1) return kLoopEnabled | kLoopBidi;
    return 0;
}

}  // namespace

int sds_Detect(const uint8_t* head) { return isDumpHeader(head) ? 2 : 0; }

int sds_Read(WaveStore& store, File& file) {
    uint8_t h[kHeaderSize];
    FileReader(file).read(h, sizeof h);
    // A sample format of 0 would give words of no bytes: not a dump this can unpack.
    if (!isDumpHeader(h) || h[6] == 0)
        return setError("sds_Read", "Not an raw Midi Sample Dump Standard file");
    if (h[6] > 16) return setError("sds_Read", "Can't handle > 16 bits / sample");
    uint32_t number = (h[4] & 0x7F) | ((h[5] & 0x7F) << 7);
    char name[kNameSize];
    std::snprintf(name, sizeof name, "No %u", number);
    store.createBank(nullptr, 0);
    Wavesample& w = store.createWavesample(number, &sds_Copy, name, static_cast<int>(std::strlen(name)));
    uint32_t period = midi7x3(h + 7);
    w.rate = period ? rateOfSamplePeriod(period) : kRateForZeroPeriod;
    w.bits = h[6];
    w.length = midi7x3(h + 10);
    w.loopStart = midi7x3(h + 13);
    w.loopEnd = loopEndFromFile(LoopFormat::Sds, midi7x3(h + 16));
    w.loopFlags = loopFlagsOf(h[19]);
    w.isSigned = 0;
    w.dataOffset = kHeaderSize;
    return 1;
}

namespace {

constexpr char kSdxMagic[] = "SDX:";
constexpr size_t kSdxHeaderSize = 22;

// Reads a text up to its terminator (not kept); at most 80 characters are kept and
// the rest is read past. False when the file ends first.
bool readTerminated(FileReader& in, uint8_t terminator, std::string& text) {
    text.clear();
    while (!in.atEnd()) {
        uint8_t c = in.u8();
        if (c == terminator) return true;
        if (text.size() < kNameSize - 1) text.push_back(static_cast<char>(c));
    }
    return false;
}

}  // namespace

int sdx_Detect(const uint8_t* head) { return isTag(head, kSdxMagic) ? 2 : 0; }

int sdx_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t magic[4];
    in.read(magic, sizeof magic);
    std::string name, comment;
    if (!isTag(magic, kSdxMagic) || !readTerminated(in, 0x1A, name) || in.u8() != 1)
        return setError("sdx_Read", "Not an SDX v1 file");
    if (!readTerminated(in, 0, comment)) return setError("sdx_Read", "Not an SDX v1 file");
    if (comment.empty()) in.skip(1);
    uint8_t h[kSdxHeaderSize];
    in.read(h, sizeof h);
    if (h[3] > 16) return setError("sdx_Read", "Can't handle > 16 bits / sample");
    uint32_t number = u16le(h + 1);
    store.createBank(nullptr, 0);
    Instrument& inst =
        store.createInstrument(0, kWaveKind | number, name.data(), static_cast<int>(name.size()));
    copyName(inst.notice, comment.c_str());
    Wavesample& w = store.createWavesample(number, &std_Copy, name.data(), static_cast<int>(name.size()));
    w.bits = h[3];
    w.rate = u32le(h + 4);
    w.dataOffset = static_cast<uint32_t>(in.pos());
    w.length = u32le(h + 8);
    w.loopStart = u32le(h + 12);
    w.loopEnd = loopEndFromFile(LoopFormat::Sds, u32le(h + 16));
    w.loopFlags = loopFlagsOf(h[20]);
    w.isSigned = 0;
    return 1;
}

}  // namespace kavu
