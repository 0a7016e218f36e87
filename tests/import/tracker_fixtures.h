// Small tracker modules built byte by byte for the tracker reader tests and the libxmp
// comparison: each builder writes a format's header and records as the format lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kavu::test::trackers {

// Recognisable sample bytes: a different ramp for every seed.
inline std::vector<uint8_t> ramp(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + seed * 11 + 1);
    return v;
}

// ---- Amiga-style modules ----

struct ModRecord {
    std::string name;
    uint32_t words = 0;  // length in words
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint32_t loopStart = 0;   // words (bytes in the 15-sample layout)
    uint32_t loopLength = 1;  // words; 1 means no loop
};

// Title, the sample records (31, or 15 without a tag), song length, restart byte,
// 128 orders and the tag: 1084 bytes, or 600 for the old layout.
inline Bytes modHeader(const std::vector<ModRecord>& records, uint8_t songLength,
                       const std::vector<uint8_t>& orders, const char* tag) {
    Bytes b;
    b.text("test module", 20);
    size_t count = tag ? 31 : 15;
    for (size_t i = 0; i < count; ++i) {
        ModRecord r = i < records.size() ? records[i] : ModRecord{};
        b.text(r.name, 22).u16be(r.words).u8(r.finetune).u8(r.volume).u16be(r.loopStart).u16be(r.loopLength);
    }
    b.u8(songLength).u8(tag ? 127 : 120);
    for (size_t i = 0; i < 128; ++i) b.u8(i < orders.size() ? orders[i] : 0);
    if (tag) b.tag(tag);
    return b;
}

// Soundtracker 2.6 / Ice Tracker: 31 records, song length, track count, 128 orders of four
// track numbers and the tag at 1464; `tracks` tracks of 256 bytes follow (zeros here).
inline Bytes iceModule(const std::vector<ModRecord>& records, uint8_t songLength, uint8_t tracks,
                       const char* tag) {
    Bytes b = modHeader(records, songLength, {}, "M.K.");
    b.data.resize(950);
    b.u8(songLength).u8(tracks);
    for (uint32_t i = 0; i < 128u * 4; ++i) b.u8(i < songLength * 4u && tracks ? i % tracks : 0);
    b.raw({uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3])});
    b.zeros(size_t(tracks) * 256);
    return b;
}

// ModPlug 4-bit ADPCM of 8-bit signed PCM whose every step is in the table: the
// table, then the table index of each step, two to a byte, low nibble first.
inline const int8_t kAdpcmSteps[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -48, -64};

inline std::vector<uint8_t> adpcmEncode(const std::vector<int8_t>& pcm) {
    std::vector<uint8_t> out(kAdpcmSteps, kAdpcmSteps + 16);
    int previous = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        int step = static_cast<int8_t>(static_cast<uint8_t>(pcm[i] - previous));
        uint8_t index = 0;
        while (index < 16 && kAdpcmSteps[index] != step) ++index;
        if (i % 2 == 0)
            out.push_back(index & 0x0F);
        else
            out.back() |= uint8_t(index << 4);
        previous = pcm[i];
    }
    return out;
}

// ---- Scream Tracker 3 ----

struct S3mInst {
    uint8_t type = 1;
    std::string file = "SAMPLE.SMP";
    uint32_t length = 0;
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;
    uint8_t volume = 64;
    uint8_t pack = 0;
    uint8_t flags = 0;  // 1 loop, 2 stereo, 4 16-bit
    uint32_t c2 = 8363;
    std::string name = "a sample";
    uint16_t paragraph = 0;
    uint8_t paragraphHigh = 0;  // bits 16..23 of the paragraph
};

inline Bytes s3mInstrument(const S3mInst& s) {
    Bytes b;
    b.u8(s.type)
        .text(s.file, 12)
        .u8(s.paragraphHigh)
        .u16le(s.paragraph)
        .u32le(s.length)
        .u32le(s.loopBegin)
        .u32le(s.loopEnd);
    b.u8(s.volume).u8(0).u8(s.pack).u8(s.flags).u32le(s.c2).zeros(12).text(s.name, 28).tag("SCRS");
    return b;
}

inline void padToParagraph(Bytes& b) {
    while (b.size() % 16) b.u8(0);
}

// A whole module: header, orders {0, end}, pointers, one empty pattern, the instruments
// and their data, each on a paragraph of its own. `data[i]` is instrument i's stored data.
// Format version 2 stores unsigned samples, 1 signed ones.
inline Bytes s3mModule(std::vector<S3mInst> insts, const std::vector<std::vector<uint8_t>>& data,
                       uint16_t formatVersion = 2) {
    const uint16_t orders = 2;
    size_t count = insts.size();
    size_t tableEnd = 96 + orders + 2 * count + 2;
    size_t first = (tableEnd + 15) / 16;
    size_t pattern = first + 5 * count;  // 80-byte records take 5 paragraphs
    size_t next = pattern + 5;           // the empty pattern: 66 bytes
    for (size_t i = 0; i < count; ++i) {
        if (insts[i].paragraph == 0 && i < data.size() && !data[i].empty()) {
            insts[i].paragraph = static_cast<uint16_t>(next);
            next += (data[i].size() + 15) / 16;
        }
    }
    Bytes b;
    b.text("s3m test", 28).u8(0x1A).u8(16).u16le(0);
    b.u16le(orders)
        .u16le(static_cast<uint32_t>(count))
        .u16le(1)
        .u16le(0)
        .u16le(0x1320)
        .u16le(formatVersion)
        .tag("SCRM");
    b.u8(64).u8(6).u8(125).u8(0xB0).u8(0).u8(0).zeros(10);
    for (int c = 0; c < 32; ++c) b.u8(c < 4 ? c : 255);
    b.u8(0).u8(255);
    for (size_t i = 0; i < count; ++i) b.u16le(static_cast<uint32_t>(first + 5 * i));
    b.u16le(static_cast<uint32_t>(pattern));
    padToParagraph(b);
    for (const S3mInst& s : insts) b.raw(s3mInstrument(s).data);
    b.u16le(66).zeros(64);  // 64 empty rows
    padToParagraph(b);
    for (size_t i = 0; i < count && i < data.size(); ++i) {
        b.raw(data[i]);
        padToParagraph(b);
    }
    return b;
}

// A module of `packed` packed samples, which the reader skips with a warning each,
// and one plain sample after them.
inline Bytes s3mWithPackedSamples(size_t packed) {
    std::vector<S3mInst> insts(packed);
    for (S3mInst& s : insts) {
        s.length = 16;
        s.pack = 1;
    }
    S3mInst plain;
    plain.length = 8;
    insts.push_back(plain);
    std::vector<std::vector<uint8_t>> data(packed, ramp(16, 1));
    data.push_back(ramp(8, 2));
    return s3mModule(insts, data);
}

// ---- Protracker Studio ----

struct PsmRecord {
    std::string file = "user.001";
    std::string name = "psm sample";
    uint32_t dataPos = 0;
    uint16_t number = 1;
    uint8_t flags = 0x10;  // plain data
    uint32_t bytes = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t volume = 64;
    uint16_t halfRate = 4181;
};

inline Bytes psmRecord(const PsmRecord& r) {
    Bytes b;
    b.text(r.file, 13).text(r.name, 24).u32le(r.dataPos).u32le(0).u16le(r.number).u8(r.flags);
    b.u32le(r.bytes).u32le(r.loopStart).u32le(r.loopEnd).u8(0).u8(r.volume).u16le(r.halfRate);
    return b;
}

// Header, the records right after it, then the data in record order.
inline Bytes psmModule(std::vector<PsmRecord> records, const std::vector<std::vector<uint8_t>>& data,
                       uint8_t songType = 0) {
    uint32_t at = static_cast<uint32_t>(146 + 64 * records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].dataPos == 0) records[i].dataPos = at;
        at += static_cast<uint32_t>(i < data.size() ? data[i].size() : 0);
    }
    Bytes b;
    b.raw({'P', 'S', 'M', 0xFE}).text("psm test", 60).u8(songType).zeros(11);
    b.u16le(static_cast<uint32_t>(records.size())).zeros(16).u32le(146).zeros(48);
    for (const PsmRecord& r : records) b.raw(psmRecord(r).data);
    for (const auto& d : data) b.raw(d);
    return b;
}

// ---- UltraTracker ----

struct UltRecord {
    std::string name = "ult sample";
    std::string file = "ULTSMP.WAV";
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t sizeStart = 0;
    uint32_t sizeEnd = 0;
    uint8_t volume = 255;
    uint8_t flags = 0;  // 4 16-bit, 8 loop, 16 backwards
};

// Header with no text lines, the records (with the version-4 tail) and `filler` bytes
// that stand for orders and patterns; the caller appends the sample data.
inline Bytes ultModule(const std::vector<UltRecord>& records, char version, size_t filler) {
    Bytes b;
    b.text("MAS_UTrack_V00", 14).u8(static_cast<uint8_t>(version)).text("ult test", 32).u8(0);
    b.u8(static_cast<uint32_t>(records.size()));
    for (const UltRecord& r : records) {
        b.text(r.name, 32).text(r.file, 12).u32le(r.loopStart).u32le(r.loopEnd).u32le(r.sizeStart);
        b.u32le(r.sizeEnd).u8(r.volume).u8(r.flags);
        if (version >= '4') b.u16le(8363);
        b.u16le(0);
    }
    b.zeros(filler);
    return b;
}

// Zeros up to size.
inline Bytes padTo(Bytes b, size_t size) {
    if (b.size() < size) b.zeros(size - b.size());
    return b;
}

// ---- 669 ----

inline Bytes header669(uint8_t samples, uint8_t patterns) {
    Bytes b;
    b.text("if", 2).text("669 song title", 108).u8(samples).u8(patterns);
    return padTo(b, 497);
}

inline Bytes record669(const std::string& name, uint32_t length, uint32_t loopStart, uint32_t loopEnd) {
    Bytes b;
    b.text(name, 13).u32le(length).u32le(loopStart).u32le(loopEnd);
    return b;
}

// ---- Scream Tracker 2 ----

inline Bytes stmRecord(const std::string& name, uint16_t paragraph, uint16_t length, uint16_t loopStart,
                       uint16_t loopEnd) {
    Bytes b;
    b.text(name, 12).u8(0).u8(0).u16le(paragraph).u16le(length).u16le(loopStart).u16le(loopEnd).u8(64);
    return padTo(b, 32);
}

// ---- small modules of every tracker row ----

// One small valid file of a row: its extension and bytes.
struct RowFile {
    const char* ext;
    Bytes bytes;
};

// A small valid module of every tracker row, each with at least one sample.
inline std::vector<RowFile> smallModules() {
    S3mInst s;
    s.length = 16;
    s.flags = 1;
    s.loopEnd = 16;
    S3mInst st = s;
    st.flags = 2 | 4;
    PsmRecord p;
    p.bytes = 16;
    p.flags = 0x80;
    p.loopEnd = 12;
    UltRecord u;
    u.sizeEnd = 16;
    Bytes mod = padTo(modHeader({{"a", 8}, {"b", 4, 3, 40, 1, 2}}, 0, {0}, "M.K."), 1084 + 1024);
    mod.raw(ramp(24, 1));
    Bytes old = padTo(modHeader({{"a", 8}}, 0, {0}, nullptr), 600 + 1024);
    old.raw(ramp(16, 1));
    Bytes s669 = header669(1, 1);
    s669.raw(record669("x", 16, 2, 16).data).zeros(1536).raw(ramp(16, 1));
    Bytes mtm;
    mtm.text("MTM", 3).u8(0x10).text("m", 20).u16le(1).u8(0).u8(64).u16le(0).u8(1).u8(0).u8(64).u8(4);
    mtm = padTo(mtm, 66);
    mtm.text("s", 22).u32le(16).u32le(2).u32le(14).u8(0).u8(64).u8(0).zeros(128 + 192 + 64).raw(ramp(16, 1));
    Bytes uwf;
    uwf.text("w", 32).u16le(0).tag("MUWF").zeros(8).u32le(16).u32le(2).u32le(14).u16le(0).u16le(5).zeros(4);
    uwf.raw(ramp(16, 1));
    Bytes stm;
    stm.text("s", 20).text("!Scream!", 8).u8(0x1A).u8(2).u8(2).u8(0x60).u8(64).u8(1);
    stm = padTo(stm, 48);
    stm.raw(stmRecord("s", 80, 16, 2, 16).data);
    for (int i = 1; i < 31; ++i) stm.raw(stmRecord("", 0, 0, 0, 0).data);
    stm = padTo(stm, 80 * 16).raw(ramp(16, 1));
    return {
        {"mod", mod},
        {"mod", old},
        {"669", s669},
        {"mtm", mtm},
        {"stm", stm},
        {"s3m", s3mModule({s, st}, {ramp(16, 1), ramp(64, 2)})},
        {"s3i",
         [&] {
             S3mInst one = s;
             one.paragraph = 5;
             return padTo(s3mInstrument(one), 80).raw(ramp(16, 3));
         }()},
        {"psm", psmModule({p}, {ramp(16, 1)})},
        {"ult", ultModule({u}, '4', 10).raw(ramp(16, 1))},
        {"uwf", uwf},
    };
}

}  // namespace kavu::test::trackers
