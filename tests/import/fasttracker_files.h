// Small XI and XM files built byte by byte, for the FastTracker reader's tests and
// its libxmp peer check. Sample data is given as PCM and stored delta-coded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kavu::test {

inline std::vector<uint8_t> deltaEncode8(const std::vector<int>& pcm) {
    std::vector<uint8_t> out;
    int previous = 0;
    for (int v : pcm) {
        out.push_back(static_cast<uint8_t>(v - previous));
        previous = v;
    }
    return out;
}

inline std::vector<uint8_t> deltaEncode16(const std::vector<int>& pcm) {
    std::vector<uint8_t> out;
    int previous = 0;
    for (int v : pcm) {
        uint16_t d = static_cast<uint16_t>(v - previous);
        out.push_back(static_cast<uint8_t>(d));
        out.push_back(static_cast<uint8_t>(d >> 8));
        previous = v;
    }
    return out;
}

struct FtSample {
    std::vector<uint8_t> data;          // as stored (delta-coded)
    uint32_t byteLength = 0xFFFFFFFFu;  // the declared length; all of data when left so
    uint32_t loopStart = 0;             // in bytes, as the header stores it
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t type = 0;  // bits 0-1 loop, bit 4 16-bit
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
};

inline void appendSampleHeader(Bytes& b, const FtSample& s, uint32_t headerSize = 40) {
    b.u32le(s.byteLength == 0xFFFFFFFFu ? static_cast<uint32_t>(s.data.size()) : s.byteLength);
    b.u32le(s.loopStart).u32le(s.loopLength);
    b.u8(s.volume).u8(static_cast<uint8_t>(s.finetune)).u8(s.type).u8(s.panning);
    b.u8(static_cast<uint8_t>(s.relativeNote)).u8(0).text(s.name, 22);
    if (headerSize > 40 && headerSize <= 4096) b.zeros(headerSize - 40);  // a huge size is not padded
}

inline void appendSampleData(Bytes& b, const std::vector<FtSample>& samples) {
    for (const FtSample& s : samples) b.raw(s.data);
}

inline std::array<uint8_t, 96> notesAll(uint8_t sample) {
    std::array<uint8_t, 96> n;
    n.fill(sample);
    return n;
}

// An XI file: header, 232-byte instrument body, sample headers, sample data.
inline std::vector<uint8_t> buildXi(const std::string& name, const std::array<uint8_t, 96>& notes,
                                    const std::vector<FtSample>& samples, int declaredCount = -1) {
    Bytes b;
    b.text("Extended Instrument: ", 21).text(name, 22).u8(0x1A).text("FastTracker v2.00", 20).u16le(0x0102);
    for (uint8_t n : notes) b.u8(n);
    b.zeros(232 - 96 - 2);  // envelopes, vibrato, fadeout, reserved
    b.u16le(declaredCount < 0 ? static_cast<uint32_t>(samples.size()) : static_cast<uint32_t>(declaredCount));
    for (const FtSample& s : samples) appendSampleHeader(b, s);
    appendSampleData(b, samples);
    return b.data;
}

struct FtInstrument {
    std::string name;
    std::array<uint8_t, 96> notes = notesAll(0);
    std::vector<FtSample> samples;
    uint32_t size = 263;             // declared instrument header size
    uint32_t sampleHeaderSize = 40;  // declared sample header size
    int declaredCount = -1;          // the sample count field; the samples' count when -1
};

struct FtPattern {
    uint32_t headerLength = 9;
    uint16_t rows = 64;
    std::vector<uint8_t> packed;  // packed pattern data
    int declaredPackedSize = -1;
};

struct FtModule {
    std::string name = "test module";
    uint16_t version = 0x0104;
    uint16_t flags = 1;  // bit 0: linear frequency table
    uint32_t songHeaderSize = 276;
    std::vector<FtPattern> patterns;
    std::vector<FtInstrument> instruments;
    int declaredPatterns = -1;
    int declaredInstruments = -1;
};

inline void appendXmPattern(Bytes& b, const FtPattern& p, bool shortHead) {
    b.u32le(p.headerLength).u8(0);
    if (shortHead)
        b.u8(p.rows - 1u);
    else
        b.u16le(p.rows);
    b.u16le(p.declaredPackedSize < 0 ? static_cast<uint32_t>(p.packed.size())
                                     : static_cast<uint32_t>(p.declaredPackedSize));
    const size_t headSize = shortHead ? 8 : 9;
    if (p.headerLength > headSize && p.headerLength <= 4096) b.zeros(p.headerLength - headSize);
    b.raw(p.packed);
}

// The instrument header up to its declared size (263 in FastTracker's own files):
// 29-byte head, then with samples the sample header size, the note table, the
// envelopes and the rest, zero here.
inline void appendXmInstrumentHeader(Bytes& b, const FtInstrument& in) {
    Bytes h;
    const uint32_t count = in.declaredCount < 0 ? static_cast<uint32_t>(in.samples.size())
                                                : static_cast<uint32_t>(in.declaredCount);
    h.u32le(in.size).text(in.name, 22).u8(0).u16le(count);
    if (count) {
        h.u32le(in.sampleHeaderSize);
        for (uint8_t n : in.notes) h.u8(n);
        h.zeros(263 - h.size());
    }
    h.data.resize(std::min<size_t>(h.size(), in.size), 0);
    if (in.size > h.size() && in.size <= 4096) h.zeros(in.size - h.size());
    b.raw(h.data);
}

inline void appendXmSampleHeaders(Bytes& b, const FtInstrument& in) {
    for (const FtSample& s : in.samples) appendSampleHeader(b, s, in.sampleHeaderSize);
}

// An XM file. Version 1.04 interleaves each instrument's headers and data after the
// patterns; older versions put the instruments first and all data after the patterns.
inline std::vector<uint8_t> buildXm(const FtModule& m) {
    Bytes b;
    b.text("Extended Module: ", 17).text(m.name, 20).u8(0x1A).text("FastTracker v2.00", 20).u16le(m.version);
    const uint32_t patterns = m.declaredPatterns < 0 ? static_cast<uint32_t>(m.patterns.size())
                                                     : static_cast<uint32_t>(m.declaredPatterns);
    const uint32_t instruments = m.declaredInstruments < 0 ? static_cast<uint32_t>(m.instruments.size())
                                                           : static_cast<uint32_t>(m.declaredInstruments);
    Bytes song;
    song.u32le(m.songHeaderSize).u16le(1).u16le(0).u16le(4).u16le(patterns).u16le(instruments);
    song.u16le(m.flags).u16le(6).u16le(125);
    song.zeros(m.songHeaderSize > song.size() ? m.songHeaderSize - song.size() : 0);
    song.data.resize(m.songHeaderSize, 0);
    b.raw(song.data);
    const bool old = m.version < 0x0104;
    if (old) {
        for (const FtInstrument& in : m.instruments) {
            appendXmInstrumentHeader(b, in);
            appendXmSampleHeaders(b, in);
        }
    }
    for (const FtPattern& p : m.patterns) appendXmPattern(b, p, m.version <= 0x0102);
    for (const FtInstrument& in : m.instruments) {
        if (!old) {
            appendXmInstrumentHeader(b, in);
            appendXmSampleHeaders(b, in);
        }
        appendSampleData(b, in.samples);
    }
    return b.data;
}

// The 1.02 layout: instruments first, 8-byte pattern heads.
inline void makeVersion102(FtModule& m) {
    m.version = 0x0102;
    for (FtPattern& p : m.patterns) p.headerLength = 8;
}

}  // namespace kavu::test
