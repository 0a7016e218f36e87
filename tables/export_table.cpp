// The export table: the path's extension alone chooses the writer.
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unordered_set>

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
    {"wfb", wfs_Write, "Turtle Beach WaveFront Bank", kBankKind, 0, &kWfsCarriage, kWavesInstrumentsBank},
    {"wfp", wfs_Write, "Turtle Beach WaveFront Program", kWavesInstruments, 0, &kWfsCarriage,
     kWavesInstrumentsBank},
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

int readableFormatCount() {
    int count = 0;
    for (int row = 0; row < importRowCount(); ++row) count += importRowAvailable(row) ? 1 : 0;
    return count;
}

int writableFormatCount() {
    int count = 0;
    for (const ExportFormat& f : kExportTable) count += f.write && !f.noFile ? 1 : 0;
    return count;
}

bool exportRowAvailable(int index) {
    return index >= 0 && index < kExportRows && kExportTable[static_cast<size_t>(index)].write;
}

namespace {

// Other names of a row's extension: what users call the same files.
struct ExtensionAlias {
    const char* alias;
    const char* ext;
};
constexpr ExtensionAlias kExportAliases[] = {{"aiff", "aif"}, {"aifc", "aif"}};

}  // namespace

int findExportFormat(const std::string& path) {
    std::string ext = pathExtension(path);
    for (const ExtensionAlias& a : kExportAliases)
        if (equalsNoCase(ext, a.alias)) ext = a.ext;
    for (int row = 0; row < kExportRows; ++row)
        if (equalsNoCase(ext, kExportTable[static_cast<size_t>(row)].ext)) return row;
    return -1;
}

std::string exportAliasesOf(int row) {
    std::string list;
    if (row < 0 || row >= kExportRows) return list;
    for (const ExtensionAlias& a : kExportAliases) {
        if (!equalsNoCase(a.ext, kExportTable[static_cast<size_t>(row)].ext)) continue;
        if (!list.empty()) list += ", ";
        list += a.alias;
    }
    return list;
}

namespace {

// Every source that wavesamples of the store read is still the file that was imported.
bool allSourcesUnchanged(WaveStore& store) {
    std::unordered_set<const SourceFile*> checked;
    for (const auto& [k, record] : store.items()) {
        const auto* w = std::get_if<Wavesample>(&record);
        if (w && w->source && checked.insert(w->source.get()).second &&
            !store.sourceUnchanged(w->source.get()))
            return false;
    }
    return true;
}

// Every source the item's wavesamples read is still the file that was imported. A
// wavesample or an instrument looks at its own wavesamples only, so exporting each
// item of a large bank in turn costs no walk over the store each time; the bank item
// and folders stand for every wavesample.
bool sourcesUnchanged(WaveStore& store, ItemKey item) {
    if (isWaveKey(item)) {
        const Wavesample* w = store.wave(item);
        return !w || store.sourceUnchanged(w->source.get());
    }
    const Instrument* inst = store.instrument(item);
    if (!inst) return allSourcesUnchanged(store);
    std::unordered_set<const SourceFile*> checked;
    for (int i = 0; i < inst->layer.splitCount && i < 128; ++i) {
        const Wavesample* w = store.wave(inst->layer.splits[i].waveKey);
        if (w && w->source && checked.insert(w->source.get()).second &&
            !store.sourceUnchanged(w->source.get()))
            return false;
    }
    return true;
}

// Runs the writer into an output that replaces path only when everything succeeded.
int writeFile(WaveStore& store, const ExportFormat& f, const std::string& path, ItemKey key) {
    OutputFile out;
    out.deferSync(store.conversion.deferOutputSync);
    if (!out.open(path, OutputFile::kKeepMode, store.conversion.replaceExisting))
        return setFileError("WaveStore::Exp", "Couldn't create output file", path, out.error());
    if (!f.write(store, &out.file(), key)) {
        // The writer's own message stays; a failed write gets the system's reason.
        if (!lastErrorReason && out.file().error()) lastErrorReason = out.file().error();
        if (lastErrorFile.empty()) lastErrorFile = path;
        return 0;
    }
    if (!out.commit())
        return setFileError("WaveStore::Exp",
                            out.error() == EEXIST ? "Couldn't create output file" : "File Write Error", path,
                            out.error());
    return 1;
}

}  // namespace

int WaveStore::Exp(const std::string& path, ItemKey key) {
    int row = findExportFormat(path);
    if (row < 0 || !kExportTable[static_cast<size_t>(row)].write)
        return setError("WaveStore::Exp", "Not a supported export extension type");
    const ExportFormat& f = kExportTable[static_cast<size_t>(row)];
    // A kind the format cannot hold is refused before anything is created: every
    // writer checks the kind first, so without a file it gives its own refusal.
    const uint32_t takes = f.writerKinds ? f.writerKinds : f.kindMask;
    if (!(key & kKindMask & takes) || f.noFile) {
        int result = f.write(*this, nullptr, key);
        if (!f.noFile && result) return setError("WaveStore::Exp", "Export type not supported");
        return result;
    }
    if (isStoreSource(*this, path))
        return setError("WaveStore::Exp", "The output file holds the sample data being read");
    if (!sourcesUnchanged(*this, key)) return 0;
    return writeFile(*this, f, path, key);
}

}  // namespace kavu
