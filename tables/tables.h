// The import and export tables and their dispatch (WaveStore::Imp and Exp are
// defined here too, with the completion pass after a reader).
#pragma once

#include <cstdint>
#include <string>

#include "core/formats.h"
#include "core/wavestore.h"

namespace kavu {

class File;

// The number of rows of each table.
int importRowCount();
int exportRowCount();

// The first import row with that extension (any case), or -1.
int importRowOf(const std::string& ext);
// The generic reader's row: the one files no other reader claims end up in.
int genericImportRow();

const ImportFormat& importFormat(int row);
const ExportFormat& exportFormat(int row);

// Description of an import row, or "" for an index outside the table.
const char* importDescription(int row);
// Records the import row a store's data came from, with the row's description.
void setSourceFormat(WaveStore& store, int row);

int getImportFormat(int index, std::string* ext, std::string* description);
// Like getImportFormat, but only rows whose reader is present.
bool importRowAvailable(int index);
int detectFormat(const std::string& path, File& file);
// For a file no reader took: the description of the format its signature or extension
// names when this build does not read it (or not that kind of it), else "".
std::string unreadFormatOf(const std::string& path);
// The completion pass after a reader succeeded: channel and rate checks, defaults,
// program numbers, key splits and sizes, the bank item's source path. Lengths whose data
// runs past the end of the source (fileSize bytes for the imported file) are cut to it,
// with a warning of the frames missing (kept in framesMissing). 0, with the error set,
// when no wavesample with frames is left: the file gave nothing its format should hold
// (a wholeSong, a tracker module read to its end, may hold no wavesample at all).
int completeImport(WaveStore& store, const std::string& path, uint64_t fileSize = UINT64_MAX,
                   bool wholeSong = false);

// Formats this build reads (import rows with a reader) and writes to files (export
// rows with a writer that need a file): what the About box and the README count.
int readableFormatCount();
int writableFormatCount();

int getExportFormat(int index, std::string* ext, std::string* description, uint32_t* kindMask);
bool exportRowAvailable(int index);
// The row of the path's extension; .aiff and .aifc name the aif row.
int findExportFormat(const std::string& path);
// The other extensions that name a row ("aiff, aifc" for aif), or "".
std::string exportAliasesOf(int row);

}  // namespace kavu
