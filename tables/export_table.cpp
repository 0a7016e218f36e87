// The export table: the path's extension alone chooses the writer.
#include <array>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"
#include "tables/carriage.h"
#include "tables/tables.h"

namespace kavu {

namespace {

// The kinds of item a writer takes. The last field of a row is its carriage: what the
// format holds of an item (tables/carriages.cpp).
constexpr uint32_t kWaves = kWaveKind;
constexpr uint32_t kWavesInstruments = kWaveKind | kInstKind;
constexpr uint32_t kWavesInstrumentsBank = kWaveKind | kInstKind | kBankKind;
constexpr uint32_t kEveryItem = kWaveKind | kInstKind | kBankKind | kFolderKind;

constexpr auto kExportTable = std::to_array<ExportFormat>({
    {"'DAC'", nullptr, "Digital Audio Playback Device", kWavesInstrumentsBank, 1, &kDescriptionCarriage},
    {"'CLIP'", nullptr, "Copy to Windows Clipboard", kWaves, 1, &kWavCarriage},
    {"au", au_Write, "Sun Audio Format", kWaves, 0, &kAuCarriage},
    {"aif", aiff_Write, "Audio Interchange File Format", kWaves, 0, &kAiffCarriage},
    {"iff", iff_Write, "Interchange File Format", kWaves, 0, &kIffCarriage},
    {"pat", pat_Write, "Advanced Gravis UltraSound Patch", kWavesInstruments, 0, &kPatCarriage},
    {"raw", raw_Write, "Raw Signed Data", kWaves, 0, &kRawCarriage},
    {"sbk", sbk_Write, "Emu SoundFonts Bank / SB AWE32", kWavesInstrumentsBank, 0, &kSbkCarriage},
    {"sds", sds_Write, "Midi Sample Dump", kWaves, 0, &kSdsCarriage},
    {"snd", snd_Write, "Raw Unsigned Data", kWaves, 0, &kRawCarriage},
    {"txt", txt_Write, "Ascii Text Description", kEveryItem, 0, &kDescriptionCarriage},
    {"wav", wav_Write, "Ms Windows PCM waves", kWaves, 0, &kWavCarriage},
    {"wfb", wfs_Write, "Turtle Beach WaveFront Bank", kBankKind, 0, &kWfsCarriage},
    {"wfp", wfs_Write, "Turtle Beach WaveFront Program", kWavesInstruments, 0, &kWfsCarriage},
    // Rows added later come after the others, so saved filter indices keep their rows.
    {"sf2", sf2_Write, "SoundFont 2 Bank", kWavesInstrumentsBank, 0, &kSf2Carriage},
    {"sfz", sfz_Write, "SFZ Instrument with WAV samples", kWavesInstrumentsBank, 0, &kSfzCarriage},
});

constexpr int kExportRows = static_cast<int>(kExportTable.size());

}  // namespace

int exportRowCount() { return kExportRows; }

const ExportFormat& exportFormat(int row) { return kExportTable.at(static_cast<size_t>(row)); }

int getExportFormat(int index, std::string* ext, std::string* description, uint32_t* kindMask) {
    if (index < 0 || index >= kExportRows) return 0;
    const ExportFormat& row = kExportTable[static_cast<size_t>(index)];
    if (ext) *ext = row.ext;
    if (description) *description = row.description;
    if (kindMask) *kindMask = row.kindMask;
    return 1;
}

bool exportRowAvailable(int index) {
    return index >= 0 && index < kExportRows && kExportTable[static_cast<size_t>(index)].write;
}

int findExportFormat(const std::string& path) {
    std::string ext = pathExtension(path);
    for (int row = 0; row < kExportRows; ++row)
        if (equalsNoCase(ext, kExportTable[static_cast<size_t>(row)].ext)) return row;
    return -1;
}

int WaveStore::Exp(const std::string& path, ItemKey key) {
    int row = findExportFormat(path);
    if (row < 0 || !kExportTable[static_cast<size_t>(row)].write)
        return setError("WaveStore::Exp", "Not a supported export extension type");
    const ExportFormat& f = kExportTable[static_cast<size_t>(row)];
    if (f.noFile) return f.write(*this, nullptr, key);
    if (isStoreSource(*this, path))
        return setError("WaveStore::Exp", "The output file holds the sample data being read");
    File out;
    if (!out.create(path)) return setError("WaveStore::Exp", "Couldn't create output file");
    int result = f.write(*this, &out, key);
    out.close();
    return result;
}

}  // namespace kavu
