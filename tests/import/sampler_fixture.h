// Kurzweil object files, Roland 12-bit disk images and AKAI MPC3000 samples built from
// their layouts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kavu::test::samplers {

// ---- Kurzweil

struct KrzSampleHeader {
    uint8_t rootKey = 60;
    uint8_t flags = 0x80;  // no loop
    uint32_t start = 0, loopStart = 1, end = 0;
    uint32_t period = 22675;
};

// One object: the 10-byte head, the name and the body, padded to the 4-byte size the
// head's size field gives.
inline std::vector<uint8_t> krzObject(uint8_t type, uint8_t number, const std::string& name,
                                      const std::vector<uint8_t>& body) {
    Bytes b;
    size_t total = (10 + name.size() + body.size() + 3) / 4 * 4;
    b.u16be(0xFFFF).u16be(0).u8(type).u8(number).u16be(uint32_t(total - 4)).u16be(uint32_t(name.size()));
    b.text(name, name.size()).raw(body);
    b.zeros(total - b.size());
    return b.data;
}

inline std::vector<uint8_t> krzSampleObject(uint8_t number, const std::string& name,
                                            const std::vector<KrzSampleHeader>& headers) {
    Bytes body;
    body.u16be(uint32_t(headers.size() - 1)).zeros(8);
    for (const KrzSampleHeader& h : headers) {
        body.u8(h.rootKey).u8(h.flags).zeros(6).u32be(h.start).zeros(4).u32be(h.loopStart).u32be(h.end);
        body.zeros(4).u32be(h.period);
    }
    return krzObject(0x98, number, name, body.data);
}

// entries: entrySize bytes each, for keys 12, 13, ...
inline std::vector<uint8_t> krzKeyMapObject(uint8_t number, const std::string& name, uint16_t entrySize,
                                            const std::vector<uint8_t>& entries, uint16_t lastIndex) {
    Bytes body;
    body.zeros(6).u16be(lastIndex).u16be(entrySize).zeros(16).raw(entries);
    return krzObject(0x94, number, name, body.data);
}

// The header, the objects, padding up to the data area and the big-endian data.
inline std::vector<uint8_t> krzFile(const std::vector<std::vector<uint8_t>>& objects,
                                    const std::vector<int16_t>& data, uint32_t dataStart = 0) {
    Bytes b;
    b.tag("PRAM").u32be(0).zeros(24);
    for (const auto& o : objects) b.raw(o);
    if (dataStart == 0) dataStart = uint32_t(b.size() + 4);  // a list ends at a head without marker
    b.zeros(dataStart > b.size() ? dataStart - b.size() : 0);
    b.data[4] = uint8_t(dataStart >> 24);
    b.data[5] = uint8_t(dataStart >> 16);
    b.data[6] = uint8_t(dataStart >> 8);
    b.data[7] = uint8_t(dataStart);
    for (int16_t s : data) b.u16be(uint16_t(s));
    return b.data;
}

inline std::vector<int16_t> ramp(size_t n, int step, int from = 0) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + int(i) * step);
    return v;
}

// ---- Roland 12-bit disk images

struct SdkRecord {
    std::string name = "WAVE";
    uint8_t rateBit = 0;
    uint8_t key = 72;
    uint8_t bank = 0, segment = 0;
    uint32_t start = 0, end = 0, loopStart = 0;
    uint8_t loopMode = 0;
    uint8_t fine = 0;
};

inline void put24be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 16);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v);
}

// The image up to the sample data (0x12000), with the model text and disk name at 4.
inline std::vector<uint8_t> sdkImage(const std::string& model, const std::vector<SdkRecord>& records,
                                     const std::string& systemName = "") {
    std::vector<uint8_t> b(0x12000, 0);
    std::string head = model + " DISK";
    std::copy(head.begin(), head.end(), b.begin() + 4);
    for (size_t i = 0; i < systemName.size() && i < 24; ++i)
        b[0x10C00 + (i < 12 ? 51 + i : 63 + 4 * (i - 12))] = uint8_t(systemName[i]);
    for (size_t i = 0; i < records.size(); ++i) {
        const SdkRecord& r = records[i];
        size_t at = 0x10E00 + 128 * i;
        std::copy(r.name.begin(), r.name.end(), b.begin() + long(at));
        b[at + 11] = r.rateBit;
        b[at + 12] = r.key;
        b[at + 13] = r.bank;
        b[at + 14] = r.segment;
        put24be(b, at + 16, r.start);
        put24be(b, at + 19, r.end);
        put24be(b, at + 22, r.loopStart);
        b[at + 25] = r.loopMode;
        b[at + 37] = r.fine;
    }
    return b;
}

// 12-bit values packed two to three bytes (the inverse of the unpacking).
inline std::vector<uint8_t> pack12(const std::vector<int>& values) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < values.size(); i += 2) {
        uint32_t a = uint32_t(values[i]) & 0xFFF,
                 c = i + 1 < values.size() ? uint32_t(values[i + 1]) & 0xFFF : 0;
        b.push_back(uint8_t(a >> 4));
        b.push_back(uint8_t(((a & 0xF) << 4) | (c & 0xF)));
        b.push_back(uint8_t(c >> 4));
    }
    return b;
}

// ---- AKAI MPC3000

inline std::vector<uint8_t> akaiFile(const std::string& name, uint32_t start, uint32_t loop, uint32_t end,
                                     const std::vector<int16_t>& data) {
    Bytes b;
    b.u8(0x01).u8(0x02).text(name, 16).zeros(4).u32le(start).u32le(loop).u32le(end).zeros(4);
    for (int16_t s : data) b.u16le(uint16_t(s));
    return b.data;
}

}  // namespace kavu::test::samplers
