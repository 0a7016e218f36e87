// Builds WavePatch banks, drum sets and programs byte by byte for the reader and writer tests:
// a 230-byte header, program records, 100-byte patch records, then the sample records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kavu::test::wavepatch {

// A 20.4 position.
constexpr uint32_t pos(uint32_t frame, uint32_t sixteenths = 0) { return (frame << 4) | sixteenths; }

// The defaults agree with one another: 8 data bytes make 4 frames of 16 bits, and pos(4) stores
// the end as 64. Only the byte count follows data; length and the positions are written as they
// stand.
struct Sample {
    int16_t number = 0;
    std::string name = "sample";
    uint32_t rate = 44100;
    std::vector<uint8_t> data = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00};
    uint32_t length = 4;              // frames, as the record says
    uint32_t byteCount = 0xFFFFFFFF;  // the data's size unless set
    uint8_t flags = 0;                // resolution 0: 16-bit
    uint32_t start = 0, loopStart = 0, loopEnd = 0, end = pos(4);
    int16_t bias = 10240;  // key 60 at 44100 Hz
    std::string source = "EMBEDDED";
    uint16_t channel = 0;
};

// Writes the 116 bytes that sample, multisample and alias records share. size covers the whole
// record, these bytes included, so each caller adds its own tail to 116.
inline Bytes recordHeader(uint32_t size, int16_t type, int16_t number, const std::string& name, uint32_t rate,
                          uint32_t bytes, uint32_t length, uint16_t channel) {
    Bytes b;
    b.u32le(size).u16le(static_cast<uint16_t>(type)).u16le(static_cast<uint16_t>(number)).text(name, 32);
    b.u32le(rate).u32le(bytes).u32le(length).u16le(channel).zeros(62);
    return b;
}

inline Bytes sampleRecord(const Sample& s) {
    // An override changes both the byte count and the record size in the header, while s.data is
    // still written whole. A test can thus declare more or less data than follows.
    const uint32_t bytes = s.byteCount != 0xFFFFFFFF ? s.byteCount : static_cast<uint32_t>(s.data.size());
    // 396 is the 116-byte header plus 280 bytes of positions, bias, flags, padding and source; the
    // sample data comes on top.
    Bytes b = recordHeader(bytes + 396, 0, s.number, s.name, s.rate, bytes, s.length, s.channel);
    b.u32le(s.start).u32le(s.loopStart).u32le(s.loopEnd).u32le(s.end);
    b.u16le(static_cast<uint16_t>(s.bias)).u8(s.flags).u8(0).text(s.source, 260).raw(s.data);
    return b;
}

// The size is fixed at 374: 116 for the header, 2 for log2Keys and 256 for the table. 128 entries
// are written whatever log2Keys says, so another value changes only that field.
inline Bytes multisampleRecord(int16_t number, const std::vector<int16_t>& keys, uint16_t log2Keys = 7) {
    Bytes b = recordHeader(374, 1, number, "multi", 44100, 0, 0, 0);
    b.u16le(log2Keys);
    // A short key list is filled up with sample number 0, and entries past 128 are ignored.
    for (int k = 0; k < 128; ++k)
        b.u16le(static_cast<uint16_t>(k < static_cast<int>(keys.size()) ? keys[k] : 0));
    return b;
}

struct Alias {
    int16_t number = 1;
    int16_t aliased = 0;
    uint32_t start = 0, loopStart = 0, end = 0, loopEnd = 0;
    int16_t bias = 0;
    uint8_t flags = 0;
};

inline Bytes aliasRecord(const Alias& a) {
    Bytes b = recordHeader(116 + 22, 2, a.number, "", 0, 0, 0, 0);
    // Here end comes before loopEnd, the reverse of a sample record. Alias declares its fields in
    // the same order, which matters to positional initializers.
    b.u16le(static_cast<uint16_t>(a.aliased)).u32le(a.start).u32le(a.loopStart).u32le(a.end).u32le(a.loopEnd);
    b.u16le(static_cast<uint16_t>(a.bias)).u8(a.flags).u8(0);
    return b;
}

struct Patch {
    uint16_t number = 0;
    uint32_t sample = 0;  // nine bits
    std::string name = "patch";
    uint8_t amplitude = 0x7F;
};

inline Bytes patchRecord(const Patch& p) {
    Bytes b;
    // The sample number is split: the low eight bits fill one byte and the ninth becomes 0x10 in
    // the next. Sample 257 gives 0x01 and 0x12.
    b.u8(0).u8(0).u8(p.amplitude).u8(0).u8(p.sample & 0xFF).u8(0x02 | ((p.sample & 0x100) ? 0x10 : 0));
    b.zeros(60).u16le(p.number).text(p.name, 32);
    return b;
}

struct PatchFile {
    std::string type = "Bank";
    uint16_t version = 120;
    std::string name = "test bank";
    // Already serialized, so a record's number is independent of its place here.
    std::vector<Bytes> samples;  // records, in order
    std::vector<Patch> patches;
    // Counts and positions as the header gives them, where a test sets them apart.
    int sampleCount = -1;
    int patchCount = -1;
    // Zero means the computed position.
    uint32_t samplePosition = 0;
};

inline std::vector<uint8_t> build(const PatchFile& f) {
    const uint32_t p = static_cast<uint32_t>(f.patches.size());
    // Programs take 50 bytes and patches 100 each, so two patches put the samples at 230 + 300 =
    // 530. An override alters only the header field; the records stay where they are.
    const uint32_t samplesAt = f.samplePosition ? f.samplePosition : 230 + 150 * p;
    Bytes b;
    b.text("Maui", 32).text(f.type, 32).u16le(f.version).u16le(p).u16le(0);
    // Zero is a usable override, since only negative values fall back to the real count.
    b.u16le(f.patchCount >= 0 ? static_cast<uint32_t>(f.patchCount) : p);
    b.u16le(f.sampleCount >= 0 ? static_cast<uint32_t>(f.sampleCount)
                               : static_cast<uint32_t>(f.samples.size()));
    b.zeros(2).u32le(230).u32le(0).u32le(230 + 50 * p).u32le(samplesAt).u32le(0).u32le(0).u32le(1);
    b.text(f.name, 64).zeros(62);
    b.zeros(50 * p);  // program records: not read
    for (const Patch& patch : f.patches) b.raw(patchRecord(patch).data);
    for (const Bytes& record : f.samples) b.raw(record.data);
    return b.data;
}

// A program of three splits as the writer lays it out: multisample 0 over samples 1 to 3.
inline PatchFile threeSplitProgram() {
    PatchFile f;
    f.type = "Program";
    std::vector<int16_t> keys(128, 1);
    // Keys 0 to 39 keep sample 1, 40 to 79 get sample 2 and 80 to 127 get sample 3.
    for (int k = 40; k < 80; ++k) keys[k] = 2;
    for (int k = 80; k < 128; ++k) keys[k] = 3;
    f.samples.push_back(multisampleRecord(0, keys));
    for (int16_t n = 1; n <= 3; ++n) {
        Sample s;
        s.number = n;
        s.name = "split" + std::to_string(n);
        s.data = {static_cast<uint8_t>(n), 0, static_cast<uint8_t>(n * 2), 0};
        s.length = 2;
        f.samples.push_back(sampleRecord(s));
    }
    f.patches.push_back({0, 0, "three", 0x7F});
    return f;
}

// A drum set with an 8-bit looped sample, an alias of it and an internal sample.
inline PatchFile drumKit() {
    PatchFile f;
    f.type = "DrumKit";
    f.name = "kit";
    Sample s;
    s.number = 0;
    s.name = "snare";
    s.flags = 0x02 | 0x08;
    s.data = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
    s.length = 8;
    s.loopStart = pos(2);
    s.loopEnd = pos(6);
    s.end = pos(8);
    f.samples.push_back(sampleRecord(s));
    // Number 1 aliases sample 0 with its own loop, frames 1 to 7 instead of 2 to 6.
    f.samples.push_back(aliasRecord({1, 0, 0, pos(1), pos(8), pos(7), 0, 0x08}));
    Sample internal;
    internal.number = 2;
    internal.source = "INTERNAL";
    // Clearing the default data makes the byte count 0 and the record 396 bytes long.
    internal.data = {};
    f.samples.push_back(sampleRecord(internal));
    f.patches.push_back({0, 0, "snare", 0x7F});
    // Reaches the snare data through the alias record; no patch refers to sample 2.
    f.patches.push_back({1, 1, "snare alias", 0x60});
    return f;
}

// A bank of a sample whose data the WAVE file that source names holds, one patch that
// plays it, and an embedded sample of its own data (a bank whose every sample is unread
// holds nothing and is refused).
inline std::vector<uint8_t> referencingBank(const std::string& sampleName, const std::string& source,
                                            const std::string& patchName = "p") {
    Sample s;
    s.name = sampleName;
    s.source = source;
    s.data = {};
    Sample embedded;
    embedded.number = 1;
    embedded.name = "embedded";
    PatchFile f;
    f.samples.push_back(sampleRecord(s));
    f.samples.push_back(sampleRecord(embedded));
    f.patches.push_back({0, 0, patchName, 0x7F});
    return build(f);
}

}  // namespace kavu::test::wavepatch
