// What the SoundFont bank writers of both generations share: the lists of samples and
// presets an exported item gives, the INFO list, the preset and bag records, and the RIFF
// form around the sample data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/header_builder.h"
#include "core/wavestore.h"

namespace kavu {

class File;

namespace sfbank {

struct Preset {
    const char* name;  // a record's name field; its first 20 bytes are written as they stand
    uint8_t layerVolume;
    uint8_t program;  // 255: none
    uint16_t bank;    // the instrument's bank number, 0 for a wavesample's own preset
    std::vector<Split> splits;
};

struct BankLists {
    // Version 1 banks write a wavesample at each place a split uses it, version 2 banks once.
    bool shareSamples = false;
    std::vector<Wavesample*> samples;
    std::map<ItemKey, uint32_t> sampleIndex;  // a wavesample written twice keeps its last place
    std::vector<Preset> presets;
    uint32_t zones = 0;  // splits over all presets

    void addSample(ItemKey key, Wavesample* w);
    void addPreset(Preset preset);
};

// Builds the lists for the exported item; 0 (with the error set under writerName) for a
// missing item or split.
int collectItems(WaveStore& store, ItemKey key, BankLists& lists, const char* writerName);

// One chunk of the INFO list: a version (two 16-bit numbers) or a text, which is written
// with its terminating zero and padded to an even size.
struct InfoRecord {
    const char* id;
    std::string text;
    uint16_t major = 0, minor = 0;
    bool isVersion = false;
};
void appendInfoList(HeaderBuilder& out, const std::vector<InfoRecord>& records);
// The ICOP text of banks this program writes.
std::string copyrightText();

// A phdr record (name, preset, bank, first bag, and the zeroed library, genre, morphology).
void appendPresetHeader(HeaderBuilder& out, const char* name, uint32_t preset, uint32_t bank, uint32_t bag);
// A bag chunk of count zones of generatorsPerZone generators each, and its terminal record.
void appendBags(HeaderBuilder& out, const char* id, uint32_t count, uint32_t generatorsPerZone);
// Each sample's first point in the smpl data, with padPoints zero points after each sample.
std::vector<uint32_t> sampleStarts(const BankLists& lists, uint32_t padPoints);

// How a generation lays out the form around its pdta list.
struct BankForm {
    const char* writerName;
    std::vector<InfoRecord> info;
    bool sampleNames;  // an snam chunk before the sample data
    uint32_t padPoints;
    // An sm24 chunk after smpl with the low byte of every point (version 2.04): samples
    // wider than 16 bits keep 24 of them.
    bool lowBytes = false;
};

// Whether a sample keeps more than 16 bits in a bank that has an sm24 chunk.
bool holdsLowBytes(const Wavesample& w);

// Writes the RIFF form: INFO, the sdta list with the sample data, then pdta (built whole).
int writeBank(File& file, const BankLists& lists, const BankForm& form, const HeaderBuilder& pdta);

}  // namespace sfbank
}  // namespace kavu
