// MIDI Sample Dump Standard: the raw capture of the system-exclusive messages
// (unpacked packet by packet by sds_Copy) and the compacted SDX form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kHeaderSize = 21;
constexpr size_t kPacketSize = 127;
constexpr size_t kPacketDataOffset = 5;
constexpr size_t kPacketDataBytes = 120;
// A zero period names no rate; take the one a zero period means for SY-series waves.
constexpr uint32_t kRateForZeroPeriod = 44100;

bool isDumpHeader(const uint8_t* h) { return h[0] == 0xF0 && h[1] == 0x7E && h[3] == 0x01 && h[20] == 0xF7; }

bool isDataPacket(const uint8_t* p) { return p[0] == 0xF0 && p[1] == 0x7E && p[3] == 0x02 && p[126] == 0xF7; }

uint8_t loopFlagsOf(uint8_t loopType) {
    if (loopType == 0) return kLoopEnabled;
    if (loopType == 1) return kLoopEnabled | kLoopBidi;
    return 0;
}

// Dumps hold 1 to 16 bits a sample (the reader refuses others); a record claiming
// another width is decoded as the nearest of those.
uint32_t dumpBits(const Wavesample& wave) { return std::clamp<uint32_t>(wave.bits, 1, 16); }

// Data bytes per sample word: 7 bits each, the word left-justified.
uint32_t bytesPerWord(uint32_t bits) { return (bits + 6) / 7; }

// One word of k bytes (most significant 7 bits first) as the decoded sample: the
// top 8 bits for 8-bit dumps and narrower (which decode to bytes), else the top 16.
uint32_t unpackWord(const uint8_t* p, uint32_t k, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; ++i) v = (v << 7) | (p[i] & 0x7F);
    int shift = int(7 * k) - (bits <= 8 ? 8 : 16);
    return shift > 0 ? v >> shift : v << -shift;
}

int decodeSds(WaveStore& store, void* sinkArg, Wavesample& wave) {
    File file;
    // The dump decoder has a message of its own for a missing source.
    if (!file.openRead(wave.sourcePath)) return setError("sds_Copy", "Couldn't open file");
    FileReader in(file);
    in.seek(wave.dataOffset);
    const uint32_t bits = dumpBits(wave);
    const uint32_t k = bytesPerWord(bits);
    const uint32_t wordsPerPacket = kPacketDataBytes / k;
    const bool bytes = bits <= 8;
    uint8_t packet[kPacketSize];
    // Room for what a sink reads of a packet's words whatever the record claims
    // (two channels of two bytes); what the words do not fill stays silent.
    uint8_t out[kPacketDataBytes * 4] = {};
    uint32_t remaining = wave.length;
    bool delivered = false;
    while (remaining > 0) {
        in.read(packet, sizeof packet);
        if (!isDataPacket(packet)) return setError("sds_Copy", "Error in file");
        uint32_t n = std::min(wordsPerPacket, remaining);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = unpackWord(packet + kPacketDataOffset + i * k, k, bits);
            if (bytes)
                out[i] = static_cast<uint8_t>(v);
            else
                put16le(out + 2 * i, v);
        }
        store.sampleSink(sinkArg, wave, out, n);
        delivered = true;
        remaining -= n;
    }
    if (!delivered) store.sampleSink(sinkArg, wave, out, 0);
    return 1;
}

// Words in the whole packets that the file holds after the header.
uint64_t sdsFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / kPacketSize * (kPacketDataBytes / bytesPerWord(dumpBits(wave)));
}

}  // namespace

const Decoder sds_Copy{"sds_Copy", decodeSds, sdsFramesHeld};

int sds_Detect(const uint8_t* head) { return isDumpHeader(head) ? 2 : 0; }

int sds_Read(WaveStore& store, File& file) {
    uint8_t h[kHeaderSize];
    file.readAt(0, h, sizeof h);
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
    w.rate = period ? 1000000000u / period : kRateForZeroPeriod;
    w.bits = h[6];
    w.length = midi7x3(h + 10);
    w.loopStart = midi7x3(h + 13);
    w.loopEnd = midi7x3(h + 16);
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
    w.loopEnd = u32le(h + 16);
    w.loopFlags = loopFlagsOf(h[20]);
    w.isSigned = 0;
    return 1;
}

}  // namespace kavu
