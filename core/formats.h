// The row types of the import and export tables, and the path helpers their
// readers and writers share. The tables themselves live above the readers (tables/).
#pragma once

#include <cstdint>
#include <string>

#include "core/wavestore.h"

namespace kavu {

class File;
struct Carriage;  // what a writer's format holds of an item (tables/carriage.h)

constexpr int kDetectSize = 512;

using ReadFn = int (*)(WaveStore& store, File& file);
using DetectFn = int (*)(const uint8_t* head);  // head holds kDetectSize bytes
using WriteFn = int (*)(WaveStore& store, File* file, ItemKey key);

struct ImportFormat {
    const char* ext;
    ReadFn read;  // null: the row's reader is not built into this program
    DetectFn detect;
    const char* description;
};

struct ExportFormat {
    const char* ext;
    WriteFn write;  // null: the row's writer is not built into this program
    const char* description;
    uint32_t kindMask;
    uint32_t noFile;
    // What the format holds of an item; null: not declared, and every export to the row
    // says so in its loss report.
    const Carriage* carries = nullptr;
    // The kinds the writer takes when they are more than kindMask offers (0: kindMask):
    // the dispatch refuses the others before it creates anything.
    uint32_t writerKinds = 0;
};

// The text after the last '.' of the whole path, or the whole path.
std::string pathExtension(const std::string& path);
// ASCII case-insensitive equality.
bool equalsNoCase(const std::string& a, const std::string& b);

// A count with its thousands grouped, as messages show it: 12345 is "12,345".
std::string groupedDigits(uint64_t n);

// The detector that always scores 1: rows chosen by extension alone.
int detectAlways(const uint8_t* head);

}  // namespace kavu
