// Ensoniq EPS family files built from their layouts: instruments (layers, waves with
// big-endian 16-bit data), single instrument files, and disk images (GKH container and
// compacted image) with directories.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kavu::test::eps {

inline void putWordName(std::vector<uint8_t>& b, size_t at, const std::string& name) {
    for (size_t i = 0; i < 12 && i < name.size(); ++i) b[at + 2 * i] = static_cast<uint8_t>(name[i]);
}

// A 32-bit number as four words w0..w3 holding its four bytes.
inline void putPacked32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + 2 * i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A block pointer to a byte offset (a multiple of 16 below 1 MiB).
inline void putPointer(std::vector<uint8_t>& b, size_t at, uint32_t offset) {
    b[at] = static_cast<uint8_t>(offset / 4096);
    b[at + 2] = static_cast<uint8_t>(offset % 4096 / 16);
}

struct Wave {
    std::string name = "wave";
    uint8_t rootKey = 60;
    uint8_t fineTune = 0;
    uint8_t volume = 100;
    uint16_t loopMode = 0;
    uint8_t rateCode = 1;
    std::vector<int16_t> pcm;  // the wave's own data, big-endian in the file
    // The four addresses as stored (bytes x 256 with a fraction in the low 8 bits);
    // when left at ~0 they are made from pcm: start 0, end at the last sample.
    uint32_t start = 0, end = ~0u, loopStart = 0, loopEnd = ~0u;
    uint16_t sharedWave = 0, sharedLayerPlus1 = 0;
};

struct Instrument {
    std::string name = "inst";
    // Layer index -> wave number of each of the 88 keys 21..108.
    std::map<int, std::vector<uint16_t>> layers;
    std::map<int, Wave> waves;
    // Pointers to set to an offset of their own (layer or wave index -> offset).
    std::map<int, uint32_t> layerPointerOverride, wavePointerOverride;
};

inline std::vector<uint16_t> allKeys(uint16_t wave) { return std::vector<uint16_t>(88, wave); }

inline void pad16(std::vector<uint8_t>& b) { b.resize((b.size() + 15) / 16 * 16, 0); }

inline std::vector<uint8_t> waveBlock(const Wave& w) {
    std::vector<uint8_t> b(288, 0);
    putWordName(b, 10, w.name);
    b[34] = static_cast<uint8_t>(w.sharedWave);
    b[35] = static_cast<uint8_t>(w.sharedWave >> 8);
    b[36] = static_cast<uint8_t>(w.sharedLayerPlus1);
    b[37] = static_cast<uint8_t>(w.sharedLayerPlus1 >> 8);
    b[170] = w.rootKey;
    b[182] = w.fineTune;
    b[208] = w.volume;
    b[238] = static_cast<uint8_t>(w.loopMode);
    uint32_t lastByte = w.pcm.empty() ? 0 : uint32_t(w.pcm.size() - 1) * 2;
    putPacked32(b, 240, w.start);
    putPacked32(b, 248, w.end == ~0u ? lastByte * 256 : w.end);
    putPacked32(b, 256, w.loopStart);
    putPacked32(b, 264, w.loopEnd == ~0u ? lastByte * 256 : w.loopEnd);
    b[272] = w.rateCode;
    for (int16_t s : w.pcm) {
        b.push_back(static_cast<uint8_t>(uint16_t(s) >> 8));
        b.push_back(static_cast<uint8_t>(s));
    }
    return b;
}

// The instrument image: block, layers, waves, each on a 16-byte boundary.
inline std::vector<uint8_t> instrumentImage(const Instrument& inst) {
    std::vector<uint8_t> b(648, 0);
    putWordName(b, 10, inst.name);
    pad16(b);
    for (const auto& [l, keys] : inst.layers) {
        putPointer(b, 100 + 4 * l, uint32_t(b.size()));
        size_t at = b.size();
        b.resize(at + 224, 0);
        for (size_t k = 0; k < 88 && k < keys.size(); ++k) {
            b[at + 48 + 2 * k] = static_cast<uint8_t>(keys[k]);
            b[at + 49 + 2 * k] = static_cast<uint8_t>(keys[k] >> 8);
        }
    }
    for (const auto& [w, wave] : inst.waves) {
        putPointer(b, 132 + 4 * w, uint32_t(b.size()));
        std::vector<uint8_t> block = waveBlock(wave);
        b.insert(b.end(), block.begin(), block.end());
        pad16(b);
    }
    for (const auto& [l, offset] : inst.layerPointerOverride) putPointer(b, 100 + 4 * l, offset);
    for (const auto& [w, offset] : inst.wavePointerOverride) putPointer(b, 132 + 4 * w, offset);
    return b;
}

inline std::vector<uint8_t> efeFile(const Instrument& inst,
                                    const char* magic = "EPS File:", const char* kind = "Inst") {
    std::vector<uint8_t> b(512, 0);
    std::copy_n(magic, 9, b.begin() + 2);
    std::copy_n(kind, 4, b.begin() + 34);
    std::vector<uint8_t> image = instrumentImage(inst);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// A disk image: the label at base + 512, the root directory (2 blocks) at base + 1054,
// and items at first block n, which lies at n x 512 - bias.
struct Disk {
    std::vector<uint8_t> bytes;
    int64_t bias;
    uint64_t base;
    uint32_t nextBlock;

    Disk(uint64_t imageBase, int64_t blockBias, uint32_t firstFreeBlock)
        : bytes(imageBase + 1054 + 1024, 0), bias(blockBias), base(imageBase), nextBlock(firstFreeBlock) {}

    uint64_t rootAt() const { return base + 1054; }
    uint64_t blockAt(uint32_t block) const { return uint64_t(int64_t(block) * 512 - bias); }

    void label(const std::string& name, uint8_t flag = 1) {
        bytes[base + 512 + 30] = flag;
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 7), bytes.begin() + long(base + 512 + 31));
    }

    // Places bytes at the next free block; returns its number.
    uint32_t place(const std::vector<uint8_t>& item) {
        uint32_t block = nextBlock;
        uint64_t at = blockAt(block);
        if (bytes.size() < at + item.size()) bytes.resize(at + item.size(), 0);
        std::copy(item.begin(), item.end(), bytes.begin() + long(at));
        nextBlock += uint32_t((item.size() + 511) / 512);
        return block;
    }
    // A directory of `blocks` blocks, empty; returns its first block.
    uint32_t directory(uint32_t blocks) { return place(std::vector<uint8_t>(blocks * 512, 0)); }

    // Entry e of the directory at byte offset dirAt.
    void entry(uint64_t dirAt, int e, uint8_t type, uint16_t size, uint32_t firstBlock) {
        uint8_t* p = bytes.data() + dirAt + 26 * e;
        p[1] = type;
        p[14] = static_cast<uint8_t>(size >> 8);
        p[15] = static_cast<uint8_t>(size);
        for (int i = 0; i < 4; ++i) p[18 + i] = static_cast<uint8_t>(firstBlock >> (24 - 8 * i));
    }
    void instrument(uint64_t dirAt, int e, const Instrument& inst) {
        std::vector<uint8_t> image = instrumentImage(inst);
        entry(dirAt, e, 3, uint16_t((image.size() + 511) / 512), place(image));
    }
};

// The GKH container: 88-byte header with its tags, then the disk image at imageStart.
struct GkhTag {
    uint8_t type;
    uint32_t value1, value2;
};

inline Disk gkhDisk(uint64_t imageStart = 88) { return Disk(imageStart, -int64_t(imageStart), 5); }

inline std::vector<uint8_t> gkhFile(Disk disk, const std::vector<GkhTag>& tags, char order = 'I') {
    std::vector<uint8_t>& b = disk.bytes;
    std::copy_n("TDDF", 4, b.begin());
    b[4] = static_cast<uint8_t>(order);
    b[6] = static_cast<uint8_t>(tags.size());
    for (size_t t = 0; t < tags.size() && t < 8; ++t) {
        uint8_t* p = b.data() + 8 + 10 * t;
        p[0] = tags[t].type;
        for (int i = 0; i < 4; ++i) {
            p[2 + i] = static_cast<uint8_t>(tags[t].value1 >> (8 * i));
            p[6 + i] = static_cast<uint8_t>(tags[t].value2 >> (8 * i));
        }
    }
    return b;
}

// The tags of a plain EPS disk whose image starts at 88.
inline std::vector<GkhTag> epsTags() { return {{1, 1, 1}, {11, 0, 88}}; }

// The compacted image: blocks at n x 512 - 2674.
inline Disk euiDisk() { return Disk(0, 2674, 10); }

// A small looped instrument of one layer and two waves.
inline Instrument smallInstrument(const std::string& name = "Piano") {
    Instrument inst;
    inst.name = name;
    std::vector<uint16_t> keys = allKeys(0);
    for (size_t k = 44; k < keys.size(); ++k) keys[k] = 1;
    inst.layers[0] = keys;
    Wave low;
    low.name = "Low";
    low.pcm = {0, 1000, 2000, 3000, -3000, -2000, -1000, 0};
    low.loopMode = 2;
    low.loopStart = 2 * 2 * 256;
    Wave high = low;
    high.name = "High";
    high.pcm = {-32768, 32767, 5, -5};
    high.rateCode = 24;
    inst.waves[0] = low;
    inst.waves[1] = high;
    return inst;
}

}  // namespace kavu::test::eps
