// The import and export tables and their dispatch.
#pragma once

#include <cstdint>
#include <string>

#include "core/wavestore.h"

namespace kavu {

class File;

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
};

constexpr int kImportRows = 59;
constexpr int kExportRows = 14;

const ImportFormat& importFormat(int row);
const ExportFormat& exportFormat(int row);

// Description of an import row, or "" for an index outside the table.
const char* importDescription(int row);

// The text after the last '.' of the whole path, or the whole path.
std::string pathExtension(const std::string& path);
// ASCII case-insensitive equality.
bool equalsNoCase(const std::string& a, const std::string& b);

int getImportFormat(int index, std::string* ext, std::string* description);
// Like getImportFormat, but only rows whose reader is present.
bool importRowAvailable(int index);
int detectFormat(const std::string& path, File& file);
// The completion pass after a reader succeeded: channel checks, defaults, program
// numbers, key splits and sizes, the bank item's source path. Lengths whose data runs
// past the end of the source (fileSize bytes for the imported file) are cut to it.
void completeImport(WaveStore& store, const std::string& path, uint64_t fileSize = UINT64_MAX);

int getExportFormat(int index, std::string* ext, std::string* description, uint32_t* kindMask);
bool exportRowAvailable(int index);
int findExportFormat(const std::string& path);

// The detector that always scores 1: rows chosen by extension alone.
int detectAlways(const uint8_t* head);

}  // namespace kavu
