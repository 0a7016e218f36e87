/*
 * Builds the requests for the open and save dialogs, shows them through a FileDialogPort and acts
 * on the answers. A save runs from runSaveItemDialog, which fills the request, through
 * askSavePath, which loops until a name is settled or given up, to exportItem. Filter indices are
 * 1-based positions in the list built for the dialog, not rows of the format tables, because rows
 * that cannot be used are left out of the list.
 */
#include "shell/filedialog_logic.h"

#include "core/errors.h"
#include "core/host.h"
#include "shell/features.h"
#include "shell/startup_logic.h"
#include "tables/carriage.h"
#include "tables/tables.h"

namespace kavu {

const char kOpenTitle[] = "Open New File";
const char kAllSupportedText[] = "All supported files";
const char kOverwriteText[] = "File already exists!\nOverwrite it?";
const char kOpenDialogErrorText[] = "CommDlg GetOpenFileName error";
const char kSaveDialogErrorText[] = "CommDlg GetSaveFileName() error";

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

FileFilter filterFor(const std::string& ext, const std::string& description) {
    return {formatLabel(ext, description), "*." + ext};
}

}  // namespace

std::string formatLabel(const std::string& ext, const std::string& description) {
    return upper(ext) + " - " + description;
}

std::vector<FileFilter> openFilters() {
    // The first pattern starts empty and grows in the loop below as each available row adds its
    // extension.
    std::vector<FileFilter> filters{{kAllSupportedText, ""}, {"All files", "*.*"}};
    std::string ext, description;
    for (int row = 0; getImportFormat(row, &ext, &description); ++row) {
        if (!importRowAvailable(row)) continue;
        FileFilter filter = filterFor(ext, description);
        // The generic raw reader takes any name; it makes no extension supported.
        std::string& all = filters[0].pattern;
        // The added semicolons make the search match whole patterns: "*.sf" is not taken as listed
        // because "*.sf2" is, since ";*.sf;" does not occur in ";*.sf2;".
        bool listed = (";" + all + ";").find(";" + filter.pattern + ";") != std::string::npos;
        if (filter.pattern != "*.*" && !listed) all += (all.empty() ? "" : ";") + filter.pattern;
        filters.push_back(filter);
    }
    return filters;
}

std::vector<FileFilter> saveFilters(ItemKey key) {
    std::vector<FileFilter> filters;
    std::string ext, description;
    uint32_t kindMask = 0;
    // One shared bit between the row's mask and key is enough to admit the row.
    for (int row = 0; getExportFormat(row, &ext, &description, &kindMask); ++row)
        if ((kindMask & key) && exportRowReachable(row)) filters.push_back(filterFor(ext, description));
    return filters;
}

std::string saveTitle(ItemKey key, const std::string& name) {
    return std::string("Save ") + kindWord(key) + ": " + name;
}

// Returns a reference so that the save dialog reads and later updates the same setting. A key with
// none of the three tested bits falls through to the wavesample index.
uint32_t& rememberedFilter(ProgramSettings& settings, ItemKey key) {
    if (key & kBankKind) return settings.LastExp[0];
    if (key & kFolderKind) return settings.LastExp[1];
    if (key & kInstKind) return settings.LastExp[2];
    return settings.waveExpIndex;
}

// Patterns *.'DAC', *.txt, *.wav give 3, the place of WAV; without the last one the result is 2,
// as the quote rules out the first.
int firstSaveFilter(ItemKey key) {
    std::vector<FileFilter> filters = saveFilters(key);
    int firstFile = 0;
    for (size_t i = 0; i < filters.size(); ++i) {
        if (filters[i].pattern == "*.wav") return static_cast<int>(i) + 1;
        // The pseudo-formats play or copy the item instead of saving it.
        bool writesFile = filters[i].pattern.find('\'') == std::string::npos;
        if (writesFile && firstFile == 0) firstFile = static_cast<int>(i) + 1;
    }
    return firstFile;
}

std::string firstSaveDirectory(WaveStore& store, const ProgramSettings& settings) {
    if (!settings.szLastOutDir.empty()) return settings.szLastOutDir;
    if (!store.lastFile.empty()) return directoryOf(store.lastFile);
    return directoryOf(settings.szLastFile);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withFilterExtension(const std::string& path, const FileFilter* filter) {
    // Only the file name is searched, so a dot in a folder name does not count. A dot anywhere in
    // the name does: "take.1" stays as it is.
    if (fileNameOf(path).find('.') != std::string::npos || !filter) return path;
    const std::string& pattern = filter->pattern;
    // The star is dropped from the pattern, so "kick" with "*.wav" becomes "kick.wav".
    return path + (pattern.empty() || pattern[0] != '*' ? pattern : pattern.substr(1));
}

int runOpenFileDialog(const ProgramSettings& settings, FileDialogPort& port,
                      const std::function<void(const std::string&)>& loadFile) {
    DialogRequest request;
    request.title = kOpenTitle;
    request.filters = openFilters();
    request.filterIndex = 1;
    request.directory = directoryOf(settings.szLastFile);
    DialogAnswer answer = port.askOpenName(request);
    // A cancelled dialog, or a failure with error 0, ends without a message.
    if (answer.kind == DialogAnswer::Chosen)
        loadFile(answer.path);
    else if (answer.kind == DialogAnswer::Failed && answer.error != 0)
        host().showMessage(kOpenDialogErrorText, kAttentionTitle);
    return 1;
}

namespace {

// Errors of a default name that the dialog rejects: the name is dropped and the dialog shown again.
bool isBadDefaultName(int error) { return error == 2 || error == 5 || error == 0x3002; }

// Index 0 or one past the list gives null, on which withFilterExtension leaves the path unchanged.
// The pointer refers into request.filters and holds only while that list is not changed.
const FileFilter* chosenFilter(const DialogRequest& request, int index) {
    if (index < 1 || index > static_cast<int>(request.filters.size())) return nullptr;
    return &request.filters[static_cast<size_t>(index - 1)];
}

// Shows the dialog until a name is settled: empty when the user gave up.
std::string askSavePath(DialogRequest& request, FileDialogPort& port, int* filterIndex) {
    for (bool firstShowing = true;; firstShowing = false) {
        DialogAnswer answer = port.askSaveName(request);
        if (answer.kind == DialogAnswer::Failed) {
            // The name is dropped on the first showing only. The same error on a later showing is
            // reported and ends the loop, which could otherwise repeat without end.
            if (firstShowing && isBadDefaultName(answer.error)) {
                request.fileName.clear();
                continue;
            }
            if (answer.error != 0) host().showMessage(kSaveDialogErrorText, kAttentionTitle);
            return {};
        }
        if (answer.kind == DialogAnswer::Cancelled) return {};
        // The extension is added before the file is looked for, so the overwrite question is about
        // the name that will be written.
        std::string path = withFilterExtension(answer.path, chosenFilter(request, answer.filterIndex));
        *filterIndex = answer.filterIndex;
        if (port.fileExists(path)) {
            OverwriteAnswer overwrite = port.askOverwrite(kOverwriteText, path);
            if (overwrite == OverwriteAnswer::Cancel) return {};
            if (overwrite == OverwriteAnswer::No) {
                // The dialog comes back with the name and filter just chosen.
                request.directory = directoryOf(path);
                request.fileName = fileNameOf(path);
                request.filterIndex = answer.filterIndex;
                continue;
            }
        }
        return path;
    }
}

}  // namespace

int runSaveItemDialog(WaveStore& store, ItemKey key, ProgramSettings& settings, FileDialogPort& port,
                      std::vector<std::string>* losses) {
    const Record* record = store.fetch(key);
    if (!record) return 0;
    // The name is kept in a string of its own, so record is not needed once the dialog has run.
    std::string name = recordName(*record);

    DialogRequest request;
    request.title = saveTitle(key, name);
    request.filters = saveFilters(key);
    // A remembered index keeps its meaning; until then the dialog offers WAV.
    uint32_t remembered = rememberedFilter(settings, key);
    // Zero can stand for "nothing remembered" because the indices start at 1.
    request.filterIndex = remembered ? static_cast<int>(remembered) : firstSaveFilter(key);
    request.directory = firstSaveDirectory(store, settings);
    request.fileName = defaultSaveName(name.c_str());

    int filterIndex = 0;
    std::string path = askSavePath(request, port, &filterIndex);
    // Giving up leaves the remembered folder and filter as they were.
    if (path.empty()) return 0;

    // Folder and filter are stored before the export runs, so they are remembered even when it
    // fails. A filterIndex of 0 clears the remembered choice, and the next dialog falls back to
    // firstSaveFilter.
    settings.szLastOutDir = directoryOf(path);
    rememberedFilter(settings, key) = static_cast<uint32_t>(filterIndex);
    if (losses)
        for (const Loss& loss : exportLosses(store, findExportFormat(path), key))
            losses->push_back(lossLine(loss));
    if (!exportItem(store, path, key)) {
        // Empties the whole list, including lines the caller had put there, so that a failed save
        // reports no losses.
        if (losses) losses->clear();
        host().showMessage(lastErrorMessage(), lastErrorWhere);
        return 0;
    }
    return 1;
}

std::string saveStatusText(const std::vector<std::string>& losses) {
    if (losses.empty()) return "Item saved";
    const size_t n = losses.size();
    return "Item saved; " + std::to_string(n) + (n == 1 ? " field" : " fields") +
           " not carried over (point here for the list)";
}

}  // namespace kavu
