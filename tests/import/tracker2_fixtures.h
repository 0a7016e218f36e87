// Small Farandoyle, Delusion/XTracker, digital sound, Oktalyzer, OctaMED, Digitrakker
// and Unimod files built byte by byte as each format lays them out, for the reader
// tests, the libxmp comparison and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/tracker_fixtures.h"
#include "support/test_support.h"

namespace kavu::test::trackers {

// ---- Farandoyle ----

struct FarSample {
    std::string name = "far sample";
    std::vector<uint8_t> data;  // stored bytes
    uint32_t loopStart = 0;     // bytes
    uint32_t loopEnd = 0;       // bytes, one past the loop
    uint8_t type = 0;           // 1: 16-bit
    uint8_t loopMode = 0;       // 8: loop
};

inline void farRecord(Bytes& b, const FarSample& s) {
    b.text(s.name, 32).u32le(static_cast<uint32_t>(s.data.size())).u8(0).u8(0xF0);
    b.u32le(s.loopStart).u32le(s.loopEnd).u8(s.type).u8(s.loopMode).raw(s.data);
}

// Header, song text, orders and pattern sizes (one 66-byte pattern), the pattern, the
// sample map and the present samples.
inline Bytes farModule(const std::vector<std::pair<int, FarSample>>& samples) {
    const std::string text = "song text";
    Bytes b;
    // The header length counts the song text and the 771 bytes of orders and sizes.
    b.raw({'F', 'A', 'R', 0xFE}).text("far test", 40).raw({0x0D, 0x0A, 0x1A});
    b.u16le(static_cast<uint32_t>(98 + text.size() + 771)).u8(0x10);
    for (int c = 0; c < 16; ++c) b.u8(1);
    b.zeros(9).u8(4).zeros(16).zeros(4).u16le(static_cast<uint32_t>(text.size()));
    b.text(text, text.size());
    b.u8(0).zeros(255).u8(1).u8(1).u8(0);  // orders, pattern count, song length, loop
    b.u16le(2 + 64);
    for (int i = 1; i < 256; ++i) b.u16le(0);
    b.u8(0).u8(0).zeros(64);  // break row, tempo, one row of 16 channels
    uint8_t map[8] = {};
    for (const auto& [i, s] : samples) map[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    b.raw(std::vector<uint8_t>(map, map + 8));
    for (const auto& [i, s] : samples) farRecord(b, s);
    return b;
}

inline Bytes fsmFile(const FarSample& s) {
    Bytes b;
    b.raw({'F', 'S', 'M', 0xFE}).text(s.name, 32).raw({0x0A, 0x0D, 0x1A});
    b.u32le(static_cast<uint32_t>(s.data.size())).u8(0).u8(0xF0).u32le(s.loopStart).u32le(s.loopEnd);
    b.u8(s.type).u8(s.loopMode).raw(s.data);
    return b;
}

inline Bytes f2rModule(const std::vector<FarSample>& samples) {
    Bytes b;
    b.text("F2R", 3).zeros(3).text("f2r test", 40).u16le(4).zeros(4);  // 48 bytes, 4 skipped
    b.u8(0).u8(2).u8(0).zeros(2).u8(static_cast<uint32_t>(samples.size()));
    for (const FarSample& s : samples) {
        b.text(s.name, 32).u32le(static_cast<uint32_t>(s.data.size())).u8(0).u8(0);
        b.u32le(s.loopStart).u32le(s.loopEnd).u8(s.type).raw(s.data);
    }
    return b;
}

// ---- Delusion/XTracker ----

struct DelusionSample {
    std::string name = "dmf sample";
    std::vector<uint8_t> data;
    uint32_t length = 0;  // frames
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint16_t rate = 8363;
    uint8_t volume = 255;
    uint8_t type = 0;  // 1 loop, 2 16-bit, 0x0C packing, 0x80 not in the file
};

inline Bytes dsfFile(const DelusionSample& s) {
    Bytes b;
    b.tag("DDSF").u8(1).text(s.name, 30).u32le(s.length).u32le(s.loopStart).u32le(s.loopEnd);
    b.u16le(s.rate).u8(s.volume).u8(s.type).raw(s.data);
    return b;
}

// A version-8 header (library names in the sample headers), then SMPI, INST and SMPD.
inline Bytes dmfModule(const std::vector<DelusionSample>& samples, const Bytes& inst = {}) {
    Bytes smpi;
    smpi.u8(static_cast<uint32_t>(samples.size()));
    for (const DelusionSample& s : samples) {
        smpi.u8(static_cast<uint32_t>(s.name.size())).text(s.name, s.name.size());
        smpi.u32le(s.length).u32le(s.loopStart).u32le(s.loopEnd).u16le(s.rate).u8(s.volume).u8(s.type);
        smpi.text("library", 8).u16le(0).u32le(0);
    }
    Bytes smpd;
    for (const DelusionSample& s : samples) smpd.u32le(static_cast<uint32_t>(s.data.size())).raw(s.data);
    Bytes b;
    b.tag("DDMF").u8(8).text("XTRACKER", 8).text("dmf test", 30).zeros(20).zeros(3);
    b.tag("SMPI").u32le(static_cast<uint32_t>(smpi.size())).raw(smpi.data);
    if (inst.size()) b.tag("INST").u32le(static_cast<uint32_t>(inst.size())).raw(inst.data);
    b.tag("SMPD").u32le(static_cast<uint32_t>(smpd.size())).raw(smpd.data);
    b.tag("ENDE").u32le(0);
    return b;
}

// ---- digital sound module ----

struct DsmSample {
    std::string file = "dsm.smp";
    std::string name = "dsm sample";
    std::vector<uint8_t> data;
    uint16_t flags = 2;  // 1 loop, 2 signed
    uint8_t volume = 64;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t rate = 8363;
};

inline Bytes dsmInst(const DsmSample& s) {
    Bytes body;
    body.text(s.file, 13).u16le(s.flags).u8(s.volume).u32le(static_cast<uint32_t>(s.data.size()));
    body.u32le(s.loopStart).u32le(s.loopEnd).u32le(0).u32le(s.rate).text(s.name, 28).raw(s.data);
    Bytes b;
    b.tag("INST").u32le(static_cast<uint32_t>(body.size())).raw(body.data);
    return b;
}

// A RIFF form with a song chunk and one instrument chunk per sample; `before` comes
// between the song and the instruments.
inline Bytes dsmModule(const std::vector<DsmSample>& samples, const Bytes& before = {}) {
    Bytes inner;
    inner.tag("SONG").u32le(192).text("dsm test", 28).zeros(192 - 28).raw(before.data);
    for (const DsmSample& s : samples) inner.raw(dsmInst(s).data);
    Bytes b;
    b.tag("RIFF").u32le(static_cast<uint32_t>(4 + inner.size())).tag("DSMF").raw(inner.data);
    return b;
}

// ---- Oktalyzer ----

struct OktSample {
    std::string name = "okt sample";
    std::vector<uint8_t> data;
    uint16_t repeatStart = 0;  // words
    uint16_t repeatLength = 0;
    uint16_t volume = 64;
    uint16_t mode = 1;  // 8-bit samples
};

// SAMP with 36 records (the given ones first), then one SBOD per sample with data.
inline Bytes oktModule(const std::vector<OktSample>& samples) {
    Bytes b;
    b.tag("OKTA").tag("SONG").tag("CMOD").u32be(8).u16be(0).u16be(0).u16be(0).u16be(0);
    b.tag("SAMP").u32be(36 * 32);
    for (size_t i = 0; i < 36; ++i) {
        OktSample s = i < samples.size() ? samples[i] : OktSample{"", {}, 0, 0, 0, 1};
        b.text(s.name, 20).u32be(static_cast<uint32_t>(s.data.size())).u16be(s.repeatStart);
        b.u16be(s.repeatLength).u16be(s.volume).u16be(s.mode);
    }
    b.tag("SPEE").u32be(2).u16be(6).tag("SLEN").u32be(2).u16be(1).tag("PLEN").u32be(2).u16be(1);
    b.tag("PATT").u32be(128).zeros(128).tag("PBOD").u32be(2 + 64 * 16).u16be(64).zeros(64 * 16);
    for (const OktSample& s : samples)
        if (!s.data.empty()) b.tag("SBOD").u32be(static_cast<uint32_t>(s.data.size())).raw(s.data);
    return b;
}

// ---- OctaMED ----

struct MedSample {
    std::string name = "med sample";
    std::vector<uint8_t> data;
    int16_t type = 0;
    uint16_t repeat = 0;  // words
    uint16_t repeatLength = 0;
    uint8_t volume = 64;
    int8_t transpose = 0;
};

// An MMD0 module: header, song, one empty block, the sample array, the samples, the
// expansion with instrument names and the song name.
inline Bytes medModule(const std::vector<MedSample>& samples) {
    const uint32_t songAt = 52, blockAt = songAt + 788, blockArrayAt = blockAt + 2 + 3 * 4 * 64;
    const uint32_t sampleArrayAt = blockArrayAt + 4, firstSample = sampleArrayAt + 4 * 63;
    std::vector<uint32_t> at;
    uint32_t next = firstSample;
    for (const MedSample& s : samples) {
        at.push_back(next);
        next += 6 + static_cast<uint32_t>(s.data.size());
    }
    const uint32_t expansionAt = next, infoAt = expansionAt + 84;
    const uint32_t nameAt = infoAt + 40 * static_cast<uint32_t>(samples.size());
    const std::string title = "med test";
    Bytes b;
    b.text("MMD0", 4).u32be(0).u32be(songAt).u32be(0).u32be(blockArrayAt).u32be(0).u32be(sampleArrayAt);
    b.u32be(0).u32be(expansionAt).u32be(0).zeros(52 - 40);
    for (size_t i = 0; i < 63; ++i) {
        MedSample s = i < samples.size() ? samples[i] : MedSample{};
        b.u16be(s.repeat)
            .u16be(s.repeatLength)
            .u8(0)
            .u8(0)
            .u8(s.volume)
            .u8(static_cast<uint8_t>(s.transpose));
    }
    b.u16be(1).u16be(1).zeros(256).u16be(6).u8(0).u8(0).u8(6).u8(0).zeros(16).u8(64);
    b.u8(static_cast<uint32_t>(samples.size()));
    b.u8(4).u8(63).zeros(3 * 4 * 64);  // one block of 4 tracks and 64 empty lines
    b.u32be(blockAt);
    for (size_t i = 0; i < 63; ++i) b.u32be(i < at.size() ? at[i] : 0);
    for (const MedSample& s : samples)
        b.u32be(static_cast<uint32_t>(s.data.size())).u16be(static_cast<uint16_t>(s.type)).raw(s.data);
    b.u32be(0).u32be(0).zeros(12).u32be(infoAt).u16be(static_cast<uint32_t>(samples.size())).u16be(40);
    b.zeros(44 - 28).u32be(nameAt).u32be(static_cast<uint32_t>(title.size())).zeros(84 - 52);
    for (const MedSample& s : samples) b.text(s.name, 40);
    b.text(title, title.size());
    return b;
}

// ---- Digitrakker ----

// The packed form of 8-bit samples: each delta to the previous sample as a sign bit
// and a value, least significant bit first.
inline std::vector<uint8_t> packDigitrakker(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> out;
    int bit = 0;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit % 8 == 0) out.push_back(0);
            if ((v >> i) & 1) out.back() |= static_cast<uint8_t>(1u << (bit % 8));
        }
    };
    uint8_t previous = 0;
    for (uint8_t s : samples) {
        uint8_t delta = static_cast<uint8_t>(s - previous);
        previous = s;
        bool negative = delta >= 128;
        uint32_t value = negative ? delta ^ 0xFFu : delta;
        put(negative ? 1 : 0, 1);
        if (value < 8) {
            put(1, 1);
            put(value, 3);
        } else {
            for (uint32_t z = 0; z < (value - 8) / 16; ++z) put(0, 1);
            put(0, 1);
            put(1, 1);
            put((value - 8) % 16, 4);
        }
    }
    return out;
}

struct MdlSample {
    uint8_t number = 1;
    std::string name = "mdl sample";
    std::string file = "mdl.smp";
    std::vector<uint8_t> data;  // unpacked sample bytes
    uint32_t rate = 8363;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 128;
    uint8_t flags = 0;  // 1 16-bit, 2 bidirectional, 4 packed
};

// The 56-byte record of format version 0 and of sample files.
inline Bytes mdlRecord0(const MdlSample& s) {
    Bytes b;
    b.text(s.name, 32).text(s.file, 8).u16le(s.rate).u32le(static_cast<uint32_t>(s.data.size()));
    b.u32le(s.loopStart).u32le(s.loopLength).u8(s.volume).u8(s.flags);
    return b;
}

// The stored data: packed samples lead with their size in bytes.
inline Bytes mdlStored(const MdlSample& s) {
    Bytes b;
    if (s.flags & 4) {
        std::vector<uint8_t> packed = packDigitrakker(s.data);
        b.u32le(static_cast<uint32_t>(packed.size())).raw(packed);
    } else {
        b.raw(s.data);
    }
    return b;
}

// A version 0 or version 1.1 module: IN, IS and SA chunks.
inline Bytes mdlModule(const std::vector<MdlSample>& samples, uint8_t version = 0) {
    Bytes in, is, sa;
    in.text("mdl test", 32).text("composer", 20).u16le(1).u16le(0).u8(64).u8(6).u8(125).zeros(32);
    is.u8(static_cast<uint32_t>(samples.size()));
    for (const MdlSample& s : samples) {
        is.u8(s.number);
        if (version >= 0x10) {
            is.text(s.name, 32).text(s.file, 8).u32le(s.rate).u32le(static_cast<uint32_t>(s.data.size()));
            is.u32le(s.loopStart).u32le(s.loopLength).u8(0).u8(s.flags);
        } else {
            is.raw(mdlRecord0(s).data);
        }
        sa.raw(mdlStored(s).data);
    }
    Bytes b;
    b.tag("DMDL").u8(version);
    b.text("IN", 2).u32le(static_cast<uint32_t>(in.size())).raw(in.data);
    b.text("IS", 2).u32le(static_cast<uint32_t>(is.size())).raw(is.data);
    b.text("SA", 2).u32le(static_cast<uint32_t>(sa.size())).raw(sa.data);
    return b;
}

inline Bytes splFile(const MdlSample& s) {
    Bytes b;
    b.tag("DSPL").u8(0).raw(mdlRecord0(s).data).raw(mdlStored(s).data);
    return b;
}

// ---- Unimod ----

struct UniSample {
    std::string name = "uni sample";
    std::vector<uint8_t> data;  // stored bytes
    uint16_t speed = 8363;
    uint8_t volume = 64;
    uint8_t pan = 128;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint16_t flags = 0x04;  // 1 16-bit, 4 signed, 8 loop, 0x10 bidi, 0x20 delta
};

struct UniInstrument {
    std::string name = "uni instrument";
    std::vector<uint8_t> notes = std::vector<uint8_t>(96, 0);
    std::vector<UniSample> samples;
};

inline void uniText(Bytes& b, const std::string& text) {
    b.u16le(static_cast<uint32_t>(text.size())).text(text, text.size());
}

// Header, three texts, the instruments, one pattern of the given channels and tracks,
// then the sample data.
inline Bytes uniModule(const std::vector<UniInstrument>& instruments, char version = '4',
                       uint8_t channels = 4) {
    Bytes b;
    b.text("UN0", 3).u8(static_cast<uint8_t>(version)).u8(channels).zeros(2).u16le(1).u16le(channels);
    b.u16le(static_cast<uint32_t>(instruments.size()));
    b.zeros(304 - 13);
    uniText(b, "uni test");
    uniText(b, "a tracker");
    if (version >= '1') uniText(b, "comment");
    for (const UniInstrument& inst : instruments) {
        b.u8(static_cast<uint32_t>(inst.samples.size())).raw(inst.notes).zeros(209 - 97);
        uniText(b, inst.name);
        for (const UniSample& s : inst.samples) {
            uint32_t frames = static_cast<uint32_t>(s.data.size() / ((s.flags & 1) ? 2 : 1));
            b.u16le(s.speed).u8(0).u8(s.volume).u8(s.pan).u32le(frames).u32le(s.loopStart).u32le(s.loopEnd);
            b.u16le(s.flags);
            uniText(b, s.name);
        }
    }
    b.u16le(64).zeros(2 * channels);  // pattern rows, track numbers
    for (int t = 0; t < channels; ++t) b.u16le(3).zeros(3);
    for (const UniInstrument& inst : instruments)
        for (const UniSample& s : inst.samples) b.raw(s.data);
    return b;
}

// ---- one small file of every row here ----

inline std::vector<RowFile> smallModules2() {
    FarSample fs;
    fs.data = ramp(32, 1);
    fs.loopStart = 4;
    fs.loopEnd = 32;
    fs.loopMode = 8;
    DelusionSample ds;
    ds.data = ramp(24, 2);
    ds.length = 24;
    ds.type = 1;
    ds.loopStart = 2;
    ds.loopEnd = 20;
    DsmSample dm;
    dm.data = ramp(20, 3);
    OktSample ok;
    ok.data = ramp(16, 4);
    MedSample md;
    md.data = ramp(16, 5);
    MdlSample ml;
    ml.data = ramp(40, 6);
    ml.flags = 4;
    UniInstrument ui;
    ui.samples = {UniSample{"u", ramp(12, 7)}};
    return {
        {"far", farModule({{0, fs}})}, {"fsm", fsmFile(fs)},     {"f2r", f2rModule({fs})},
        {"dsf", dsfFile(ds)},          {"dmf", dmfModule({ds})}, {"dsm", dsmModule({dm})},
        {"okt", oktModule({ok})},      {"med", medModule({md})}, {"mdl", mdlModule({ml})},
        {"spl", splFile(ml)},          {"uni", uniModule({ui})},
    };
}

}  // namespace kavu::test::trackers
