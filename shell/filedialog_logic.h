// The open and save dialogs apart from the widgets that show them: filter lists
// from the import and export tables, the default file name, the remembered filter
// per kind of item, the overwrite question and the order of the steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/tree.h"
#include "core/wavestore.h"
#include "shell/settings.h"

namespace kavu {

struct FileFilter {
    std::string label;    // "WAV - Ms Windows wave file"
    std::string pattern;  // "*.wav"
};

// How a format is named in the dialogs: "WAV - Ms Windows wave file".
std::string formatLabel(const std::string& ext, const std::string& description);

// "All supported files" (the extensions of the rows below, as one ';'-separated
// pattern list) and "All files" first, then every import row whose reader this
// build has, in table order.
std::vector<FileFilter> openFilters();
// Every export row whose writer this build has and whose kind mask admits key.
std::vector<FileFilter> saveFilters(ItemKey key);

std::string saveTitle(ItemKey key, const std::string& name);
// The save filter (1-based) offered while none is remembered for the kind of key: WAV
// when the kind can be saved as WAV, else the first that writes a file; 0 for none.
int firstSaveFilter(ItemKey key);
// Where the save dialog starts: the remembered output folder, else the folder of the
// opened file.
std::string firstSaveDirectory(WaveStore& store, const ProgramSettings& settings);
// The save filter index (1-based, 0 none) remembered for the kind of key.
uint32_t& rememberedFilter(ProgramSettings& settings, ItemKey key);

// The directory part of path (before its last '/'), empty when there is none.
std::string directoryOf(const std::string& path);
// The text after the last '/' of path (the whole path when it has none).
std::string fileNameOf(const std::string& path);
// path with the chosen filter's extension appended when its file name has none.
std::string withFilterExtension(const std::string& path, const FileFilter* filter);

extern const char kOpenTitle[];            // "Open New File"
extern const char kAllSupportedText[];     // "All supported files"
extern const char kOverwriteText[];        // "File already exists!\nOverwrite it?"
extern const char kOpenDialogErrorText[];  // "CommDlg GetOpenFileName error"
extern const char kSaveDialogErrorText[];  // "CommDlg GetSaveFileName() error"

struct DialogRequest {
    std::string title;
    std::vector<FileFilter> filters;
    int filterIndex = 0;  // 1-based; 0 lets the dialog preselect the first
    std::string directory;
    std::string fileName;
};

struct DialogAnswer {
    enum Kind { Chosen, Cancelled, Failed } kind = Cancelled;
    std::string path;
    int filterIndex = 0;  // 1-based index of the chosen filter
    int error = 0;        // the dialog's error code when it failed
};

enum class OverwriteAnswer { Yes, No, Cancel };

// The platform side of the two dialogs.
class FileDialogPort {
public:
    virtual ~FileDialogPort() = default;
    virtual DialogAnswer askOpenName(const DialogRequest& request) = 0;
    virtual DialogAnswer askSaveName(const DialogRequest& request) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    virtual OverwriteAnswer askOverwrite(const std::string& text, const std::string& title) = 0;
};

// The Open command's dialog: loads the chosen file through loadFile. Always 1.
int runOpenFileDialog(const ProgramSettings& settings, FileDialogPort& port,
                      const std::function<void(const std::string&)>& loadFile);

// The save dialog of an item: 1 when the item was written (or played or copied). losses, when
// given, receives a line for each field the written file does not carry.
int runSaveItemDialog(WaveStore& store, ItemKey key, ProgramSettings& settings, FileDialogPort& port,
                      std::vector<std::string>* losses = nullptr);

// The status line after a save: "Item saved", with the count of losses when there are any.
std::string saveStatusText(const std::vector<std::string>& losses);

}  // namespace kavu
