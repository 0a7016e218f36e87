// Builds GF1 patches byte by byte for the patch reader and writer tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kavu::test {

// Describes a patch as nested values, with instruments holding layers and layers holding waves,
// and turns that tree into bytes. buildPatch walks it depth first, so each header is directly
// followed by its children and each wave header by its sample data. The counts come from the
// vector sizes and occupy one byte each.
struct PatWave {
    std::string name = "wave";
    uint8_t fractions = 0;
    std::vector<uint8_t> data = {1, 2, 3, 4};
    // Loop points are byte positions with an exclusive end: on 16-bit data, 1000 and 19000 import
    // as frames 500 and 9499.
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint16_t rate = 22050;
    uint32_t lowFrequency = 8175;
    uint32_t highFrequency = 12543853;
    uint32_t rootFrequency = 261626;
    uint8_t balance = 7;
    uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    uint8_t offsets[6] = {0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6};
    uint8_t modes = 0x00;
    uint16_t scaleFrequency = 60;
    uint16_t scaleFactor = 1024;
    // A wave header may claim more data than follows it (a cut file).
    uint32_t claimedSize = 0xFFFFFFFFu;
};

struct PatLayer {
    std::vector<PatWave> waves;
};

struct PatInstrument {
    std::string name = "Instrument";
    std::vector<PatLayer> layers;
};

struct PatFile {
    std::string magic = "GF1PATCH110";
    std::string description = "Test patch";
    uint8_t voices = 14;
    uint16_t masterVolume = 100;
    std::vector<PatInstrument> instruments;
};

inline std::vector<uint8_t> buildPatch(const PatFile& p) {
    Bytes b;
    // The file header takes 129 bytes, an instrument 63, a layer 47 and a wave 96. Tests compute
    // offsets from these sizes.
    b.text(p.magic, 12).text("ID#000002", 10).text(p.description, 60);
    b.u8(static_cast<uint32_t>(p.instruments.size())).u8(p.voices).u8(1).u16le(0);
    b.u16le(p.masterVolume).u32le(0).zeros(36);
    for (const PatInstrument& inst : p.instruments) {
        b.u16le(0).text(inst.name, 16).u32le(0).u8(static_cast<uint32_t>(inst.layers.size())).zeros(40);
        for (const PatLayer& layer : inst.layers) {
            b.u8(0).u8(0).u32le(0).u8(static_cast<uint32_t>(layer.waves.size())).zeros(40);
            for (const PatWave& w : layer.waves) {
                // 0xFFFFFFFF means "use the real size", so a test cannot claim exactly that value.
                // The data is written whole either way.
                uint32_t size =
                    w.claimedSize != 0xFFFFFFFFu ? w.claimedSize : static_cast<uint32_t>(w.data.size());
                b.text(w.name, 7).u8(w.fractions).u32le(size).u32le(w.loopStart).u32le(w.loopEnd);
                b.u16le(w.rate).u32le(w.lowFrequency).u32le(w.highFrequency).u32le(w.rootFrequency);
                b.u16le(0).u8(w.balance);
                for (uint8_t r : w.rates) b.u8(r);
                for (uint8_t o : w.offsets) b.u8(o);
                b.zeros(6).u8(w.modes).u16le(w.scaleFrequency).u16le(w.scaleFactor).zeros(36);
                b.raw(w.data);
            }
        }
    }
    return b.data;
}

}  // namespace kavu::test
