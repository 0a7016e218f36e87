/*
 * Builds the JSON text of the import and export tables, one object per row. Rows this build cannot
 * use are left out, and so are export rows marked noFile.
 */
#include "cli/formats_json.h"

#include "cli/json_dump.h"
#include "tables/tables.h"

namespace kavu {

namespace {

std::string kindsArray(uint32_t mask) {
    std::string kinds = "[";
    for (ItemKey kind : {kWaveKind, kInstKind, kBankKind, kFolderKind, kScratchKind}) {
        if (!(mask & kind)) continue;
        // The text starts as the lone bracket, so a size above 1 means a kind is already in it and
        // a comma is due.
        if (kinds.size() > 1) kinds += ", ";
        kinds += jsonQuoted(kindName(kind));
    }
    return kinds + "]";
}

std::string row(const char* ext, const char* description, const std::string& more) {
    return std::string("    {\"extension\": ") + jsonQuoted(ext) +
           ", \"description\": " + jsonQuoted(description) + more + "}";
}

void addRow(std::string& list, const std::string& text) { list += (list.empty() ? "\n" : ",\n") + text; }

// addRow puts a line break before each row, so the closing bracket gets its own line only when
// there are rows; an empty list becomes [].
std::string array(const std::string& rows) { return "[" + rows + (rows.empty() ? "]" : "\n  ]"); }

}  // namespace

std::string formatsToJson() {
    std::string reads, writes;
    for (int r = 0; r < importRowCount(); ++r) {
        if (!importRowAvailable(r)) continue;
        const ImportFormat& f = importFormat(r);
        addRow(reads, row(f.ext, f.description, ""));
    }
    for (int r = 0; r < exportRowCount(); ++r) {
        const ExportFormat& f = exportFormat(r);
        if (!exportRowAvailable(r) || f.noFile) continue;
        addRow(writes, row(f.ext, f.description, ", \"kinds\": " + kindsArray(f.kindMask)));
    }
    return "{\n  \"reads\": " + array(reads) + ",\n  \"writes\": " + array(writes) + "\n}\n";
}

}  // namespace kavu
