// What the details pane beside the tree shows, apart from its widgets: the fields of
// a wavesample, the splits of an instrument, the summary of the bank and the folder.
#pragma once

#include <string>
#include <vector>

#include "core/tree.h"
#include "core/wavestore.h"

namespace kavu {

struct DetailField {
    std::string label;
    std::string value;
    bool operator==(const DetailField&) const = default;
};

// "C4 (60)" (noteName of core/tree.h with the key's number).
std::string noteWithNumber(int key);
// "C-1 to B3 (0-59)"; one key alone is its note.
std::string keyRangeText(int low, int high);
// A byte count for people: "512 bytes", "1.5 KB", "3.2 MB".
std::string sizeText(uint64_t bytes);

// Length, rate, width, channels, keys, tuning, loop, volume, pan, source, in that order.
std::vector<DetailField> wavesampleDetails(const WaveStore& store, const Wavesample& wave);

// Loop start and end in frames as the pane marks them, and whether the loop is on.
struct LoopMarks {
    bool on = false;
    uint32_t start = 0, end = 0;  // end inclusive
};
LoopMarks loopMarksOf(const Wavesample& wave);

struct SplitRow {
    ItemKey wave = kNoItem;
    std::string name;  // the wavesample's name, empty when it is gone
    int low = 0, high = 0;
    int root = -1;       // the wavesample's root key; -1 when it is gone
    int treeChild = -1;  // which child of the instrument's tree item shows it; -1 none
};
// The splits of an instrument's layer in order. The tree shows, under an instrument,
// one child per split whose wavesample exists: treeChild is that child's index.
std::vector<SplitRow> instrumentSplits(WaveStore& store, const Instrument& inst);
std::vector<DetailField> instrumentDetails(const Instrument& inst);

// The bank item's or the folder's summary: the file, its format, the counts of
// instruments and wavesamples, the size of the sample data and of the file.
std::vector<DetailField> bankDetails(WaveStore& store, ItemKey key);

}  // namespace kavu
