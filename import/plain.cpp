// Single-sample sound files with a header: Sun/NeXT/DEC audio, Audio Visual Research,
// IRCAM, Samplevision, Sndtool, Sounder, Yamaha SY-series and TX16W waves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "formats/loop_conventions.h"
#include "formats/sample_period.h"
#include "import/fields.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr ItemKey kWave1 = kWaveKind | 1;

// The bank item (named by the import row) and Wavesample 1, unnamed.
Wavesample& createPlainWave(WaveStore& store, const Decoder* decoder, const char* name = nullptr,
                            int nameLength = 0) {
    store.createBank(nullptr, 0);
    return store.createWavesample(1, decoder, name, nameLength);
}

// An 8-bit unsigned sample that runs from the end of its header to the end of the file.
void setUnsigned8ToEnd(WaveStore& store, Wavesample& w, uint32_t headerSize, uint32_t rate) {
    w.bits = 8;
    w.isSigned = 0;
    w.rate = rate;
    w.dataOffset = headerSize;
    w.length = store.fileSize > headerSize ? store.fileSize - headerSize : 0;
}

// ---- Sun/NeXT/DEC audio

// The byte order a file's magic names, or None when it names neither.
enum class StoredOrder { None, Big, Little };

// The magic names the byte order of the header fields and of linear data.
StoredOrder auByteOrder(const uint8_t* head) {
    if (isTag(head, ".snd") || std::memcmp(head, "\0ds.", 4) == 0) return StoredOrder::Big;
    if (isTag(head, "dns.") || std::memcmp(head, ".sd\0", 4) == 0) return StoredOrder::Little;
    return StoredOrder::None;
}

struct AuEncoding {
    uint32_t code;
    uint8_t bits;
    uint8_t bytesPerSample;  // 0: filled from bits after the import
    const Decoder* decoder;  // null: linear, by byte order
    uint32_t storedBytes;
};

constexpr AuEncoding kAuEncodings[] = {
    {1, 8, 2, &mulaw_Copy, 1},
    {2, 8, 0, nullptr, 1},
    {3, 16, 0, nullptr, 2},
    {4, 24, 0, nullptr, 3},
    {5, 32, 0, nullptr, 4},
    {27, 8, 2, &alaw_Copy, 1},
    // 32- and 64-bit IEEE floats, in the byte order the magic names.
    {6, 32, 2, &float_Copy, 4},
    {7, 64, 2, &float_Copy, 8},
};

const AuEncoding* findAuEncoding(uint32_t code) {
    for (const AuEncoding& e : kAuEncodings)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

int au_Detect(const uint8_t* head) { return auByteOrder(head) != StoredOrder::None ? 2 : 0; }

int au_Read(WaveStore& store, File& file) {
    uint8_t h[24];
    FileReader(file).read(h, sizeof h);
    StoredOrder order = auByteOrder(h);
    if (order == StoredOrder::None)
        return setError("au_Read", "Unknown .AU type or not an Sun/Dec audio file");
    auto field = [&](int at) { return order == StoredOrder::Big ? u32be(h + at) : u32le(h + at); };
    uint32_t headerSize = field(4), dataSize = field(8), encoding = field(12), channels = field(20);
    if (channels > 2) return setError("au_Read", "Can't read > 2 channel files!");
    if (headerSize > file.size()) {
        char text[96];
        std::snprintf(text, sizeof text, "Data offset %u past the end of the file (%llu bytes)", headerSize,
                      static_cast<unsigned long long>(file.size()));
        return setError("au_Read", text);
    }
    const Decoder* linear = order == StoredOrder::Big ? &mms_Copy : &std_Copy;
    Wavesample& w = createPlainWave(store, linear);
    // The size is unknown when written to a pipe.
    if (dataSize == 0 || dataSize == 0xFFFFFFFFu)
        dataSize = store.fileSize > headerSize ? store.fileSize - headerSize : 0;
    w.channels = static_cast<uint8_t>(channels);
    // No channels: the length stays 0 and the completion pass drops the wavesample.
    w.length = channels ? dataSize / channels : 0;
    const AuEncoding* e = findAuEncoding(encoding);
    if (!e) return setError("au_Read", "Unsupported compression type");
    w.bits = e->bits;
    w.bytesPerSample = e->bytesPerSample;
    if (e->decoder) setDecoder(w, e->decoder);
    w.isFloat = w.decode->encoding == Encoding::Float;
    if (w.isFloat && order == StoredOrder::Big) w.layout.byteOrder = ByteOrder::Big;
    w.length /= e->storedBytes;
    w.isSigned = 1;
    w.rate = field(16);
    w.dataOffset = headerSize;
    return 1;
}

// ---- Audio Visual Research

namespace {
constexpr size_t kAvrHeaderSize = 128;
bool isAvr(const uint8_t* head) { return isTag(head, "2BIT"); }
}  // namespace

int avr_Detect(const uint8_t* head) { return isAvr(head) ? 2 : 0; }

int avr_Read(WaveStore& store, File& file) {
    uint8_t h[kAvrHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isAvr(h)) return setError("avr_Read", "Not an Audio Visual Research, .AVR file");
    store.createBank(reinterpret_cast<const char*>(h + 64), 64);
    // The 8-byte name continues in the 20-byte extension only when it fills all 8.
    char name[29] = {};
    std::memcpy(name, h + 4, 8);
    if (std::strlen(name) == 8) std::memcpy(name + 8, h + 44, 20);
    int nameLength = static_cast<int>(std::strlen(name));
    store.createInstrument(0, kWaveKind | 0, name, nameLength);
    Wavesample& w = store.createWavesample(0, &mms_Copy, name, nameLength);
    w.channels = u16be(h + 12) ? 2 : 1;
    w.bits = h[15];
    w.isSigned = u16be(h + 16);
    if (u16be(h + 18)) w.loopFlags = kLoopEnabled;
    w.rate = u32be(h + 22);
    w.dataOffset = kAvrHeaderSize;
    w.length = u32be(h + 26);
    w.loopStart = u32be(h + 30);
    w.loopEnd = loopEndFromFile(LoopFormat::Avr, u32be(h + 34));
    return 1;
}

// ---- IRCAM

namespace {

constexpr size_t kSfHeaderSize = 1024;
constexpr uint32_t kSfDefaultRate = 22050;

// 64 A3 01 00 and 64 A3 03 00 are little-endian machines' files, 64 A3 02 00 and
// 64 A3 04 00 big-endian ones: header and data are in that order.
StoredOrder sfByteOrder(const uint8_t* head) {
    if (head[0] != 0x64 || head[1] != 0xA3 || head[3] != 0) return StoredOrder::None;
    if (head[2] == 1 || head[2] == 3) return StoredOrder::Little;
    if (head[2] == 2 || head[2] == 4) return StoredOrder::Big;
    return StoredOrder::None;
}

bool sfByteSwapped(const uint8_t* head) { return u32le(head) == 0x64A30100u; }

// A rate that is no finite number in the 32-bit range keeps the store's default.
uint32_t sfRate(float rate) {
    if (!std::isfinite(rate) || rate < 0.0f || rate >= 4294967296.0f) return kSfDefaultRate;
    return static_cast<uint32_t>(rate);
}

struct SfTexts {
    std::string name;    // code 2
    std::string notice;  // code 4
};

// The codes after the fixed fields: 16-bit code, 16-bit size, size bytes of data,
// up to code 0 or the end of the header.
SfTexts readSfCodes(const uint8_t* h, StoredOrder order) {
    auto u16 = [&](size_t at) { return order == StoredOrder::Big ? u16be(h + at) : u16le(h + at); };
    SfTexts texts;
    for (size_t at = 16; at + 4 <= kSfHeaderSize; at += 4 + u16(at + 2)) {
        uint16_t code = u16(at);
        if (code == 0) break;
        size_t textBytes = std::min<size_t>({u16(at + 2), kSfHeaderSize - at - 4, kNameSize - 1});
        if (code == 2) texts.name = fieldText(h + at + 4, textBytes);
        if (code == 4) texts.notice = fieldText(h + at + 4, textBytes);
    }
    return texts;
}

}  // namespace

int sf_Detect(const uint8_t* head) {
    if (sfByteOrder(head) != StoredOrder::None) return 2;
    return sfByteSwapped(head) ? 1 : 0;
}

int sf_Read(WaveStore& store, File& file) {
    uint8_t h[kSfHeaderSize];
    FileReader(file).read(h, sizeof h);
    StoredOrder order = sfByteOrder(h);
    if (order == StoredOrder::None) {
        if (sfByteSwapped(h)) return setError("sf_Read", "Can't read .SF, it's probably byte-swapped");
        return setError("sf_Read", "Not an IRCAM SoundFile");
    }
    auto u32 = [&](size_t at) { return order == StoredOrder::Big ? u32be(h + at) : u32le(h + at); };
    uint32_t channels = u32(8);
    if (channels > 2) return setError("sf_Read", "Can't handle > 2 channels");
    if (u32(12) != 2) return setError("sf_Read", "Can only handle 16bit .SF");
    uint32_t rateBits = u32(4);
    float rate;
    std::memcpy(&rate, &rateBits, sizeof rate);
    SfTexts texts = readSfCodes(h, order);
    int nameLength = static_cast<int>(texts.name.size());
    store.createBank(nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWave1, texts.name.data(), nameLength);
    copyName(inst.notice, texts.notice.c_str());
    const Decoder* decoder = order == StoredOrder::Big ? &mms_Copy : &std_Copy;
    Wavesample& w = store.createWavesample(1, decoder, texts.name.data(), nameLength);
    w.rate = sfRate(rate);
    w.bits = 16;
    w.isSigned = 1;
    w.channels = static_cast<uint8_t>(channels);
    w.dataOffset = kSfHeaderSize;
    uint32_t available = store.fileSize > kSfHeaderSize ? store.fileSize - kSfHeaderSize : 0;
    w.length = channels ? available / (channels * 2) : 0;
    return 1;
}

// ---- Samplevision

namespace {

constexpr size_t kSmpHeaderSize = 116;
constexpr size_t kSmpTrailerSize = 215;
constexpr char kSmpId[] = "SOUND SAMPLE DATA";

bool isSmpId(const uint8_t* head) {
    for (size_t i = 0; i < sizeof kSmpId - 1; ++i) {
        uint8_t c = head[i];
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        if (c != static_cast<uint8_t>(kSmpId[i])) return false;
    }
    return true;
}

}  // namespace

int smp_Detect(const uint8_t* head) { return isSmpId(head) ? 2 : 0; }

int smp_Read(WaveStore& store, File& file) {
    uint8_t h[kSmpHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isSmpId(h)) return setError("smp_Read", "Invalid SMP Id");
    const char* name = reinterpret_cast<const char*>(h + 82);
    store.createBank(nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWave1, name, 30);
    copyName(inst.notice, fieldText(h + 22, 60).c_str());
    Wavesample& w = store.createWavesample(1, &std_Copy, name, 30);
    w.dataOffset = kSmpHeaderSize;
    w.length = u32le(h + 112);
    w.bits = 16;
    w.isSigned = 1;
    // The trailer follows the data the header declares.
    uint8_t t[kSmpTrailerSize];
    FileReader trailer(file, kSmpHeaderSize + uint64_t(w.length) * 2, UINT64_MAX);
    trailer.read(t, sizeof t);
    w.rate = u32le(t + 203);
    w.rootKey = static_cast<uint8_t>(t[202] - 4);
    if (t[10] == 1 || t[10] == 2) {
        w.loopFlags = t[10] == 1 ? kLoopEnabled : kLoopEnabled | kLoopBidi;
        w.loopStart = u32le(t + 2);
        w.loopEnd = loopEndFromFile(LoopFormat::Smp, u32le(t + 6));
    }
    return 1;
}

// ---- Sndtool and Sounder: 8-bit unsigned data after a small header

namespace {
constexpr uint32_t kSndtHeaderSize = 124;
constexpr uint32_t kSndrHeaderSize = 8;

bool isSndt(const uint8_t* head) { return std::memcmp(head, "SOUND\x1A", 6) == 0; }
}  // namespace

int sndt_Detect(const uint8_t* head) { return isSndt(head) ? 2 : 0; }

int sndt_Read(WaveStore& store, File& file) {
    uint8_t h[kSndtHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isSndt(h)) return setError("sndt_Read", "Not a Sndtool (.SNDT) file!");
    store.createBank(nullptr, 0);
    Instrument& inst = store.createInstrument(1, kWave1, nullptr, 0);
    copyName(inst.notice, fieldText(h + 28, 80).c_str());
    Wavesample& w = store.createWavesample(1, &std_Copy, nullptr, 0);
    setUnsigned8ToEnd(store, w, kSndtHeaderSize, u16le(h + 20));
    return 1;
}

namespace {
// A zero word, then a rate that must not be zero.
bool isSndr(const uint8_t* head) { return u16le(head) == 0 && u16le(head + 2) != 0; }
}  // namespace

int sndr_Detect(const uint8_t* head) { return isSndr(head) ? 1 : 0; }

int sndr_Read(WaveStore& store, File& file) {
    uint8_t h[kSndrHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isSndr(h)) return setError("sndr_Read", "Not a Sounder (.SNDR) file!");
    setUnsigned8ToEnd(store, createPlainWave(store, &std_Copy), kSndrHeaderSize, u16le(h + 2));
    return 1;
}

// ---- Yamaha SY-series waves

namespace {

constexpr uint32_t kSywHeaderSize = 64;
constexpr uint32_t kSywDataOffset = 1024;

uint8_t sywLoopFlags(uint8_t mode) {
    switch (mode) {
        case 2:
            return 0x24;
        case 3:
            return 0x2C;
        case 5:
            return 0x10;
        case 6:
            return 0x34;
        case 7:
            return 0x3C;
        default:
            return 0;
    }
}

bool isSyw(const uint8_t* head) { return head[0] == 'S' && head[1] == 'Y'; }

}  // namespace

int syw_Detect(const uint8_t* head) { return isSyw(head) ? 2 : 0; }

int syw_Read(WaveStore& store, File& file) {
    uint8_t h[kSywHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isSyw(h)) return setError("syw_Read", "Not a Yamaha SY-series wave file");
    Wavesample& w = createPlainWave(store, &mms_Copy);
    w.rootKey = static_cast<uint8_t>(h[18] - 48);
    w.loopFlags = sywLoopFlags(h[24]);
    w.volume = static_cast<uint8_t>(127 - h[34]);
    w.bits = h[44] ? h[44] : 16;
    // The period's groups run most significant first, the other numbers least first.
    uint32_t period = h[45] * 16384u + h[46] * 128u + h[47];
    w.rate = period ? rateOfSamplePeriod(period) : 44100;
    // A length of 0 means the data runs to the end of the file: frames, not bytes,
    // so that 16-bit data does not read twice its length.
    uint32_t dataBytes = store.fileSize > kSywDataOffset ? store.fileSize - kSywDataOffset : 0;
    uint32_t length = midi7x3(h + 48);
    w.length = length ? length : dataBytes / ((w.bits + 7u) / 8);
    w.loopStart = midi7x3(h + 51);
    uint32_t loopEnd = midi7x3(h + 54);
    // An end of 0 loops to the last frame.
    w.loopEnd = loopEnd ? loopEndFromFile(LoopFormat::Sy, loopEnd) : (w.length ? w.length - 1 : 0);
    w.isSigned = 1;
    w.dataOffset = kSywDataOffset;
    return 1;
}

// ---- Yamaha TX16W

namespace {

constexpr uint32_t kTxwHeaderSize = 32;
constexpr uint8_t kTxwNoLoop = 201;

// The sampler's three rates: 50 kHz and its two thirds and one third.
uint32_t txwRate(uint8_t code, uint32_t fallback) {
    switch (code) {
        case 1:
            return 33333;
        case 2:
            return 50000;
        case 3:
            return 16667;
        default:
            return fallback;
    }
}

// A 17-bit length: two bytes and the low bit of the third (its other bits carry
// the rate on some machines).
uint32_t txw17(const uint8_t* p) { return p[0] + p[1] * 256u + (p[2] & 1u) * 65536u; }

bool isTxw(const uint8_t* head) { return std::memcmp(head, "LM8953", 6) == 0; }

}  // namespace

int txw_Detect(const uint8_t* head) { return isTxw(head) ? 2 : 0; }

int txw_Read(WaveStore& store, File& file) {
    uint8_t h[kTxwHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isTxw(h)) return setError("txw_Read", "Not a Yamaha TX16W wave file");
    Wavesample& w = createPlainWave(store, &txw_Copy);
    if (h[22] != kTxwNoLoop) w.loopFlags = kLoopEnabled;
    w.rate = txwRate(h[23], w.rate);
    uint32_t attack = txw17(h + 24), loop = txw17(h + 27);
    w.bits = 12;
    w.isSigned = 1;
    w.dataOffset = kTxwHeaderSize;
    w.length = attack + loop;
    w.loopStart = attack;
    w.loopEnd = loopEndFromFile(LoopFormat::Txw, uint64_t{attack} + loop);
    return 1;
}

}  // namespace kavu
