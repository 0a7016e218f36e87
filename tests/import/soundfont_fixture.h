// Builds SoundFont banks of both generations byte by byte for the bank reader and writer tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kavu::test {

// Turns a bank described by plain structs into the bytes of a RIFF file of form sfbk. buildBank
// fills the INFO, sdta and pdta lists, and zoneChunks flattens the nested zones into bag and
// generator lists that the preset and instrument records index. Sample and instrument numbers,
// offsets and ranges go out unchecked, so a test can describe a bank with bad references.
struct SfGen {
    uint16_t op;
    // Raw bits: a signed value goes in as two's complement (-500 is 0xFE0C), a range as the high
    // bound in the upper byte and the low one in the lower (0x7F40 is 64 to 127).
    uint16_t amount;
};

struct SfZone {
    std::vector<SfGen> gens;
};

struct SfSample {
    std::string name;
    // Counted in points from the start of smpl; end and loopEnd are one past the last point, so
    // 100 to 200 is 100 points.
    uint32_t start, end, loopStart, loopEnd;
    // Version 2 only.
    uint32_t rate = 44100;
    uint8_t key = 60;
    int8_t correction = 0;
    // Index in samples of the other half of a stereo pair.
    uint16_t link = 0;
    uint16_t type = 1;  // mono
};

struct SfInstrument {
    std::string name;
    std::vector<SfZone> zones;
};

struct SfPreset {
    std::string name;
    uint16_t number = 0;
    std::vector<SfZone> zones;
    uint16_t bank = 0;
};

struct SfBank {
    int version = 1;        // 2 (or 3): no snam, 46-byte sample headers ending in EOS, 10-byte modulators
    int minorVersion = -1;  // ifil's minor version; -1: 1 for version 2 and later, 0 for version 1
    std::string name;       // INAM when not empty
    std::vector<SfSample> samples;
    std::vector<int16_t> points;       // the smpl data
    std::vector<uint8_t> lowBytes;     // an sm24 chunk after smpl when not empty, as given
    std::string terminalName = "EOS";  // of the last sample header, version 2 and later
    std::vector<SfInstrument> instruments;
    std::vector<SfPreset> presets;
};

// The size field counts the body alone, without the eight bytes of id and size.
inline void chunk(Bytes& out, const char* id, const Bytes& body) {
    out.tag(id).u32le(static_cast<uint32_t>(body.size())).raw(body.data);
}

// Gives only the body of a LIST; the caller wraps it with chunk, so the size also covers the four
// type bytes.
inline Bytes list(const char* type, const Bytes& chunks) {
    Bytes b;
    b.tag(type).raw(chunks.data);
    return b;
}

// Zones of a list: the bag records (with the terminal) and the generator records.
inline void zoneChunks(const std::vector<std::vector<SfZone>>& owners, Bytes& bags, Bytes& gens,
                       std::vector<uint16_t>& firstBag) {
    // Both counters run on across owners, since all of them share one bag list and one generator
    // list.
    uint32_t bag = 0, gen = 0;
    for (const auto& zones : owners) {
        // Taken before the owner's zones are added: owners of 2, 0 and 1 zones give 0, 2, 2 and,
        // with the closing entry, 3.
        firstBag.push_back(static_cast<uint16_t>(bag));
        for (const SfZone& z : zones) {
            // A bag stores the index of its first generator, so it must be written before gen
            // advances.
            bags.u16le(gen).u16le(0);
            ++bag;
            for (const SfGen& g : z.gens) {
                gens.u16le(g.op).u16le(g.amount);
                ++gen;
            }
        }
    }
    // The extra entry ends the last owner's zones; buildBank puts it in the EOP and EOI records.
    firstBag.push_back(static_cast<uint16_t>(bag));
    bags.u16le(gen).u16le(0);
    gens.u32le(0);
}

inline std::vector<uint8_t> buildBank(const SfBank& bank) {
    Bytes info;
    const bool v2 = bank.version >= 2;
    const int minor = bank.minorVersion >= 0 ? bank.minorVersion : v2 ? 1 : 0;
    chunk(info, "ifil",
          Bytes().u16le(static_cast<uint32_t>(bank.version)).u16le(static_cast<uint32_t>(minor)));
    if (!bank.name.empty()) chunk(info, "INAM", Bytes().text(bank.name, bank.name.size() + 1));
    Bytes names, points;
    for (const SfSample& s : bank.samples) names.text(s.name, 20);
    for (int16_t p : bank.points) points.u16le(static_cast<uint16_t>(p));
    Bytes sdta;
    // Version 1 keeps sample names here, apart from its 16-byte headers; version 2 puts them in
    // shdr.
    if (!v2) chunk(sdta, "snam", names);
    chunk(sdta, "smpl", points);
    if (!bank.lowBytes.empty()) chunk(sdta, "sm24", Bytes().raw(bank.lowBytes));

    std::vector<std::vector<SfZone>> presetZones, instZones;
    for (const SfPreset& p : bank.presets) presetZones.push_back(p.zones);
    for (const SfInstrument& i : bank.instruments) instZones.push_back(i.zones);
    Bytes pbag, pgen, ibag, igen, phdr, inst, shdr;
    std::vector<uint16_t> presetBags, instBags;
    zoneChunks(presetZones, pbag, pgen, presetBags);
    zoneChunks(instZones, ibag, igen, instBags);
    for (size_t i = 0; i < bank.presets.size(); ++i)
        phdr.text(bank.presets[i].name, 20)
            .u16le(bank.presets[i].number)
            .u16le(bank.presets[i].bank)
            .u16le(presetBags[i])
            .zeros(12);
    phdr.text("EOP", 20).u16le(0).u16le(0).u16le(presetBags.back()).zeros(12);
    for (size_t i = 0; i < bank.instruments.size(); ++i)
        inst.text(bank.instruments[i].name, 20).u16le(instBags[i]);
    inst.text("EOI", 20).u16le(instBags.back());
    for (const SfSample& s : bank.samples) {
        if (v2) shdr.text(s.name, 20);
        shdr.u32le(s.start).u32le(s.end).u32le(s.loopStart).u32le(s.loopEnd);
        if (v2)
            shdr.u32le(s.rate).u8(s.key).u8(static_cast<uint8_t>(s.correction)).u16le(s.link).u16le(s.type);
    }
    if (v2) shdr.text(bank.terminalName, 20).zeros(26);
    // Each modulator list holds just its terminal record, which matches the modulator index 0 in
    // every bag.
    const size_t modulators = v2 ? 10 : 6;
    Bytes pdta;
    chunk(pdta, "phdr", phdr);
    chunk(pdta, "pbag", pbag);
    chunk(pdta, "pmod", Bytes().zeros(modulators));
    chunk(pdta, "pgen", pgen);
    chunk(pdta, "inst", inst);
    chunk(pdta, "ibag", ibag);
    chunk(pdta, "imod", Bytes().zeros(modulators));
    chunk(pdta, "igen", igen);
    chunk(pdta, "shdr", shdr);

    Bytes form;
    form.tag("sfbk");
    chunk(form, "LIST", list("INFO", info));
    chunk(form, "LIST", list("sdta", sdta));
    chunk(form, "LIST", list("pdta", pdta));
    Bytes file;
    chunk(file, "RIFF", form);
    return file.data;
}

// A small second-generation bank with what the writers never make: a stereo pair, velocity
// layers, global zones in an instrument and a preset, tuning and address offsets.
inline SfBank seedSoundFont2Bank() {
    SfBank b;
    b.version = 2;
    b.name = "seed";
    for (int i = 0; i < 3 * 80; ++i) b.points.push_back(static_cast<int16_t>((i * 611) % 20000 - 10000));
    b.samples = {{"seed L", 0, 32, 4, 28, 32000, 60, -5, 1, 4},
                 {"seed R", 80, 112, 84, 108, 32000, 60, -5, 0, 2},
                 {"seed mono", 160, 192, 164, 190, 22050, 67, 12}};
    // The first zone names no sample, so its loop mode and tuning are defaults for the two after
    // it, panned hard left and right.
    b.instruments.push_back({"stereo",
                             {SfZone{{{54, 1}, {51, 2}}}, SfZone{{{17, uint16_t(-500)}, {53, 0}}},
                              SfZone{{{17, 500}, {53, 1}}}}});
    // Both layers play sample 2 on keys 48 to 127, split at velocities 63 and 64. The soft one
    // starts 2 points later and ends its loop 1 point earlier, at 162 and 189.
    b.instruments.push_back({"layers",
                             {SfZone{{{43, 0x7F30}, {44, 0x3F00}, {0, 2}, {3, uint16_t(-1)}, {53, 2}}},
                              SfZone{{{43, 0x7F30}, {44, 0x7F40}, {58, 64}, {52, uint16_t(-20)}, {53, 2}}}}});
    // The global zone's fine tuning of 7 applies to both others: "stereo" on keys 0 to 47, and
    // "layers", whose own zones start at key 48.
    b.presets.push_back({"seed", 1, {SfZone{{{52, 7}}}, SfZone{{{43, 0x2F00}, {41, 0}}}, SfZone{{{41, 1}}}}});
    return b;
}

}  // namespace kavu::test
