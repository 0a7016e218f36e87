// Filter lists, default names, remembered filters and the steps of the two dialogs,
// with a scripted dialog in place of the widgets.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/features.h"
#include "shell/filedialog_logic.h"
#include "shell/shell_fixtures.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

class ScriptedDialogs : public FileDialogPort {
public:
    std::deque<DialogAnswer> answers;
    // Must hold an entry for each overwrite question a test provokes: unlike the name answers,
    // there is no fallback, and front() on an empty deque is undefined.
    std::deque<OverwriteAnswer> overwriteAnswers;
    std::set<std::string> existing;
    std::vector<DialogRequest> openRequests, saveRequests;
    std::vector<std::pair<std::string, std::string>> overwriteQuestions;

    DialogAnswer askOpenName(const DialogRequest& request) override {
        // The request is copied before the answer is taken, so a test can still inspect title,
        // directory and filters after the dialog code has returned.
        openRequests.push_back(request);
        return next();
    }
    DialogAnswer askSaveName(const DialogRequest& request) override {
        saveRequests.push_back(request);
        return next();
    }
    bool fileExists(const std::string& path) override {
        // Real files count as well as listed names, so a test that writes its target into a
        // temporary directory gets the overwrite question without filling the set.
        return existing.count(path) || std::filesystem::exists(path);
    }
    OverwriteAnswer askOverwrite(const std::string& text, const std::string& title) override {
        overwriteQuestions.emplace_back(text, title);
        OverwriteAnswer a = overwriteAnswers.front();
        overwriteAnswers.pop_front();
        return a;
    }

private:
    DialogAnswer next() {
        // An exhausted script yields a default answer, the same value tests push as {} to play a
        // cancelled dialog.
        if (answers.empty()) return {};
        DialogAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

DialogAnswer chosen(const std::string& path, int filterIndex) {
    // The last field is the error code, 0 for a successful choice. The filter index is 1-based, as
    // in the requests.
    return {DialogAnswer::Chosen, path, filterIndex, 0};
}
DialogAnswer failed(int error) { return {DialogAnswer::Failed, "", 0, error}; }

// 1-based index of a filter by its label, 0 when absent.
int filterIndexOf(const std::vector<FileFilter>& filters, const std::string& label) {
    // Adding 1 frees 0 to mean absent and gives the numbering the dialogs use, so callers subtract
    // 1 before indexing the vector.
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].label == label) return static_cast<int>(i) + 1;
    return 0;
}

TEST(ShellFileDialogs, OpenFiltersStartWithAllSupportedAndAllFilesThenTheRowsThisBuildReads) {
    std::vector<FileFilter> filters = openFilters();
    ASSERT_GE(filters.size(), 2u);
    EXPECT_EQ(filters[0].label, "All supported files");
    EXPECT_EQ(filters[1].label, "All files");
    EXPECT_EQ(filters[1].pattern, "*.*");
    // Starts past the two fixed entries. It advances only for rows this build can read, so an
    // unavailable row must leave no gap in the filter list.
    size_t next = 2;
    std::string ext, description;
    std::string supported;
    for (int row = 0; getImportFormat(row, &ext, &description); ++row) {
        if (!importRowAvailable(row)) continue;
        // Fatal on purpose: with too few filters the lookups below would read past the end of the
        // vector.
        ASSERT_LT(next, filters.size());
        EXPECT_EQ(filters[next].pattern, "*." + ext);
        // The description follows the first " - " in the label. In "WAV - Ms Windows wave file"
        // the separator is found at 3, so the text from 6 on is compared.
        EXPECT_EQ(filters[next].label.substr(filters[next].label.find(" - ") + 3), description);
        // Every extension once, in table order; the raw reader's "*" is no extension.
        bool listed = (";" + supported + ";").find(";*." + ext + ";") != std::string::npos;
        // Wrapping both sides in semicolons makes the search match whole entries, so a short
        // extension is not taken as listed because a longer one begins with it. The separator is
        // left out for the first entry: "*.wav", then "*.wav;*.xm".
        if (ext != "*" && !listed) supported += (supported.empty() ? "*." : ";*.") + ext;
        ++next;
    }
    // The loop checks that no row is missing; this checks that no extra filter follows the last
    // one.
    EXPECT_EQ(next, filters.size());
    EXPECT_EQ(filters[0].pattern, supported);
    // The semicolon after wav and the one before xm show that both stand in one joined pattern.
    // The check runs only where both formats are available.
    if (importRowAvailable(importRowOf("wav")) && importRowAvailable(importRowOf("xm"))) {
        EXPECT_NE(filters[0].pattern.find("*.wav;"), std::string::npos);
        EXPECT_NE(filters[0].pattern.find(";*.xm"), std::string::npos);
    }
    // A "*.*" inside the joined pattern would make the first filter match everything, just like
    // the second.
    EXPECT_EQ(filters[0].pattern.find("*.*"), std::string::npos);
    if (importRowAvailable(importRowOf("wav"))) {
        int wav = filterIndexOf(filters, "WAV - Ms Windows wave file");
        ASSERT_GT(wav, 0);
        EXPECT_EQ(filters[wav - 1].pattern, "*.wav");
    }
    // The raw reader's extension is "*", so its own filter becomes "*.*" although it is kept out
    // of the joined pattern.
    if (importRowAvailable(genericImportRow())) {
        const int generic = filterIndexOf(filters, "* - Generic Raw Audio File");
        ASSERT_GT(generic, 0);
        EXPECT_EQ(filters[static_cast<size_t>(generic) - 1].pattern, "*.*");
    }
}

TEST(ShellFileDialogs, SaveFiltersFollowTheKindMask) {
    // One key per kind: a wavesample, an instrument, the bank and the folder.
    const ItemKey kinds[] = {0x80000001u, 0x40000001u, kBankKey, kFolderKey};
    for (ItemKey key : kinds) {
        std::vector<FileFilter> filters = saveFilters(key);
        std::string ext, description;
        uint32_t mask = 0;
        size_t next = 0;
        for (int row = 0; getExportFormat(row, &ext, &description, &mask); ++row) {
            // A row is offered when its mask shares a bit with the key and the row is reachable.
            // Skipped rows do not advance next, so the filters must keep table order without gaps.
            if (!(mask & key) || !exportRowReachable(row)) continue;
            ASSERT_LT(next, filters.size());
            EXPECT_EQ(filters[next].pattern, "*." + ext);
            ++next;
        }
        EXPECT_EQ(next, filters.size()) << std::hex << key;
    }
    // The text writer takes every kind; the folder takes nothing else.
    std::vector<FileFilter> folder = saveFilters(kFolderKey);
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].label, "TXT - Ascii Text Description");
    EXPECT_EQ(folder[0].pattern, "*.txt");
    // The table row is found through a sample file name, and the WAV checks are skipped where that
    // writer is not available.
    if (exportRowAvailable(findExportFormat("x.wav"))) {
        std::vector<FileFilter> wave = saveFilters(0x80000001u);
        int wav = filterIndexOf(wave, "WAV - Ms Windows PCM waves");
        ASSERT_GT(wav, 0);
        EXPECT_EQ(wave[wav - 1].pattern, "*.wav");
        // 0 is the helper's absent value: the same label that a wavesample offers must not turn up
        // for the folder.
        EXPECT_EQ(filterIndexOf(saveFilters(kFolderKey), "WAV - Ms Windows PCM waves"), 0);
    }
    // The player and the clipboard come first for a wavesample, and never for a folder.
    std::vector<FileFilter> wave = saveFilters(0x80000001u);
    ASSERT_GE(wave.size(), 2u);
    EXPECT_EQ(wave[0].label, "'DAC' - Digital Audio Playback Device");
    EXPECT_EQ(wave[0].pattern, "*.'DAC'");
    EXPECT_EQ(wave[1].label, "'CLIP' - Copy to Windows Clipboard");
    EXPECT_EQ(filterIndexOf(saveFilters(kFolderKey), "'CLIP' - Copy to Windows Clipboard"), 0);
}

TEST(ShellFileDialogs, DefaultSaveNames) {
    // Colon, slash, backslash, dot, control characters and bytes such as 0xE9 are dropped, while
    // spaces and 0x7F stay. "Lead: A/B.1" becomes "Lead AB1". A name with nothing left, such as
    // "...", becomes "unnamed".
    const struct {
        std::string name, expected;
    } cases[] = {
        {"Lead: A/B.1", "Lead AB1"},  {"...", "unnamed"},           {"", "unnamed"},
        {"back\\slash", "backslash"}, {"tab\there\x01", "tabhere"}, {"caf\xE9 \xFF!", "caf !"},
        {"del\x7F", "del\x7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultSaveName(c.name.c_str()), c.expected) << c.name;
}

TEST(ShellFileDialogs, KindWordsTitlesAndRememberedFilters) {
    ProgramSettings settings;
    const struct {
        ItemKey key;
        const char* word;
        // A pointer to the setting itself, because the test is about which field is used and not
        // about its value.
        uint32_t* remembered;
    } cases[] = {
        {kBankKey, "bank file", &settings.LastExp[0]},
        {kFolderKey, "folder", &settings.LastExp[1]},
        {0x40000003u, "instrument", &settings.LastExp[2]},
        {0x80000003u, "wavesample", &settings.waveExpIndex},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(kindWord(c.key), c.word);
        // Comparing addresses proves that the function returns a reference into the settings, so
        // an index assigned through it is really remembered. Equal values would prove nothing
        // here, as a copy could match too.
        EXPECT_EQ(&rememberedFilter(settings, c.key), c.remembered);
    }
    EXPECT_EQ(saveTitle(0x40000003u, "Piano"), "Save instrument: Piano");
}

TEST(ShellFileDialogs, PathHelpers) {
    FileFilter wav{"WAV - Ms Windows PCM waves", "*.wav"};
    FileFilter dac{"'DAC' - Digital Audio Playback Device", "*.'DAC'"};
    EXPECT_EQ(withFilterExtension("/tmp/song", &wav), "/tmp/song.wav");
    // An extension already typed is kept, even when it differs from the chosen filter's.
    EXPECT_EQ(withFilterExtension("/tmp/song.aif", &wav), "/tmp/song.aif");
    // The dot in "dir.d" belongs to a directory, so the file name still counts as having no
    // extension.
    EXPECT_EQ(withFilterExtension("/tmp/dir.d/song", &wav), "/tmp/dir.d/song.wav");
    // The quotes are part of the extension and are carried over unchanged.
    EXPECT_EQ(withFilterExtension("song", &dac), "song.'DAC'");
    // Without a filter there is no extension to add, and the path comes back as it was.
    EXPECT_EQ(withFilterExtension("/tmp/song", nullptr), "/tmp/song");
    EXPECT_EQ(directoryOf("/a/b/c.wav"), "/a/b");
    // A bare file name has no directory part, which gives an empty string and not ".".
    EXPECT_EQ(directoryOf("c.wav"), "");
    EXPECT_EQ(fileNameOf("/a/b/c.wav"), "c.wav");
}

TEST(ShellFileDialogs, OpenDialogLoadsTheChosenFile) {
    test::RecordingHost host;
    ProgramSettings settings;
    settings.szLastFile = "/music/old/bank.sbk";
    ScriptedDialogs dialogs;
    dialogs.answers.push_back(chosen("/music/new.wav", 1));
    std::vector<std::string> loaded;
    // The result is 1 here and also after a cancel or an error, so for opening it does not tell
    // whether a file was loaded. The recorded paths do.
    EXPECT_EQ(runOpenFileDialog(settings, dialogs, [&](const std::string& p) { loaded.push_back(p); }), 1);
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    const DialogRequest& request = dialogs.openRequests[0];
    EXPECT_EQ(request.title, "Open New File");
    // Taken from the folder of szLastFile, "/music/old/bank.sbk".
    EXPECT_EQ(request.directory, "/music/old");
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_EQ(request.filters[0].label, "All supported files");
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(loaded, std::vector<std::string>{"/music/new.wav"});
    // The dialog step leaves the last file alone; the loader passed in here only records the path
    // and does not touch the setting either.
    EXPECT_EQ(settings.szLastFile, "/music/old/bank.sbk");
    EXPECT_TRUE(host.messages.empty());
}

TEST(ShellFileDialogs, OpenDialogCancelAndError) {
    test::RecordingHost host;
    ProgramSettings settings;
    ScriptedDialogs dialogs;
    int loads = 0;
    auto load = [&](const std::string&) { ++loads; };
    // A cancel must be silent: no load and no message.
    dialogs.answers.push_back({});
    EXPECT_EQ(runOpenFileDialog(settings, dialogs, load), 1);
    EXPECT_TRUE(host.messages.empty());
    // With no last file there is no folder to start in, so the request leaves the directory empty.
    EXPECT_EQ(dialogs.openRequests[0].directory, "");
    // An error, unlike a cancel, brings up one message box, but still loads nothing and still
    // returns 1.
    dialogs.answers.push_back(failed(0x3003));
    EXPECT_EQ(runOpenFileDialog(settings, dialogs, load), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "CommDlg GetOpenFileName error");
    EXPECT_EQ(host.messages[0].title, "Attention!");
    EXPECT_EQ(loads, 0);
}

// Gives each save test a fresh bank, empty settings apart from the output directory, and a
// recording host for message boxes. Tests script the dialog, run the save, then compare requests,
// settings and files on disk.
class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeBank(store);
        // The name holds characters a default file name drops, so tests can tell the raw name in
        // the title from the cleaned one in the name field.
        store.rename(test::kPianoG, "Lead: A/B.1");
        settings.szLastOutDir = dir.path();
        // Looked up by label because the position depends on which writers the build offers. The
        // text writer suits these tests as it accepts every kind.
        txtIndex = filterIndexOf(saveFilters(test::kPianoG), "TXT - Ascii Text Description");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with index
        // 0.
        ASSERT_GT(txtIndex, 0);
    }
    WaveStore store;
    ProgramSettings settings;
    test::TempDir dir;
    test::RecordingHost host;
    ScriptedDialogs dialogs;
    int txtIndex = 0;
};

TEST_F(SaveDialogTest, SavesWithTheFilterExtensionAndRemembersDirectoryAndFilter) {
    test::TempDir other;
    // No extension is given; the text filter must add it, which is why "lead.txt" is read back
    // below.
    dialogs.answers.push_back(chosen(other.file("lead"), txtIndex));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 1);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const DialogRequest& request = dialogs.saveRequests[0];
    EXPECT_EQ(request.title, "Save wavesample: Lead: A/B.1");
    EXPECT_EQ(request.fileName, "Lead AB1");
    EXPECT_EQ(request.directory, dir.path());
    // The remembered index is still 0, meaning nothing chosen yet, so the request falls back to
    // the first suitable filter.
    EXPECT_EQ(request.filterIndex, firstSaveFilter(test::kPianoG));
    EXPECT_FALSE(test::readFile(other.file("lead.txt")).empty());
    EXPECT_TRUE(dialogs.overwriteQuestions.empty());
    // Follows the directory of the chosen path, not the one the dialog started in.
    EXPECT_EQ(settings.szLastOutDir, other.path());
    EXPECT_EQ(settings.waveExpIndex, static_cast<uint32_t>(txtIndex));
    EXPECT_TRUE(host.messages.empty());

    // The next save of a wavesample starts with that filter; instruments keep their own.
    dialogs.answers.push_back({});
    // A cancelled save returns 0. This is a different wavesample, which shows that the filter is
    // remembered per kind and not per item.
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoC, settings, dialogs), 0);
    EXPECT_EQ(dialogs.saveRequests[1].filterIndex, txtIndex);
    EXPECT_EQ(dialogs.saveRequests[1].directory, other.path());
    dialogs.answers.push_back({});
    EXPECT_EQ(runSaveItemDialog(store, test::kPiano, settings, dialogs), 0);
    // The earlier save set only the wavesample's index, so the instrument still gets its own
    // starting filter.
    EXPECT_EQ(dialogs.saveRequests[2].filterIndex, firstSaveFilter(test::kPiano));
    EXPECT_EQ(dialogs.saveRequests[2].title, "Save instrument: Piano");
}

TEST_F(SaveDialogTest, FirstSaveStartsInTheOpenedFilesFolderAndOffersWav) {
    // Without a remembered output folder the opened file's folder is next in line. szLastFile is
    // set to another place to show that it ranks below store.lastFile.
    settings.szLastOutDir.clear();
    store.lastFile = "/music/banks/piano set.sbk";
    settings.szLastFile = "/elsewhere/older.wav";
    for (ItemKey key : {test::kPianoG, test::kPiano, kBankKey}) {
        dialogs.answers.push_back({});
        EXPECT_EQ(runSaveItemDialog(store, key, settings, dialogs), 0);
    }
    ASSERT_EQ(dialogs.saveRequests.size(), 3u);
    for (const DialogRequest& r : dialogs.saveRequests) EXPECT_EQ(r.directory, "/music/banks") << r.title;
    // WAV where the kind has it; else the first entry that writes a file, not the
    // player or the clipboard.
    const DialogRequest& wave = dialogs.saveRequests[0];
    if (exportRowAvailable(findExportFormat("x.wav"))) {
        ASSERT_GT(wave.filterIndex, 0);
        EXPECT_EQ(wave.filters[static_cast<size_t>(wave.filterIndex - 1)].label,
                  "WAV - Ms Windows PCM waves");
    }
    const DialogRequest& inst = dialogs.saveRequests[1];
    ASSERT_GT(inst.filterIndex, 0);
    EXPECT_EQ(inst.filters[static_cast<size_t>(inst.filterIndex - 1)].label,
              "PAT - Advanced Gravis UltraSound Patch");
    const DialogRequest& bank = dialogs.saveRequests[2];
    ASSERT_GT(bank.filterIndex, 0);
    EXPECT_EQ(bank.filters[static_cast<size_t>(bank.filterIndex - 1)].label,
              "SBK - Emu SoundFonts Bank / SB AWE32");

    // Without an opened file the last file's folder; a remembered output folder wins.
    store.lastFile.clear();
    // With lastFile cleared, the folder of szLastFile, "/elsewhere/older.wav", is used.
    dialogs.answers.push_back({});
    runSaveItemDialog(store, test::kPianoG, settings, dialogs);
    EXPECT_EQ(dialogs.saveRequests.back().directory, "/elsewhere");
    // Both output folder and last file are now set, and the output folder must win.
    settings.szLastOutDir = dir.path();
    dialogs.answers.push_back({});
    runSaveItemDialog(store, test::kPianoG, settings, dialogs);
    EXPECT_EQ(dialogs.saveRequests.back().directory, dir.path());
}

TEST_F(SaveDialogTest, ARememberedFilterIndexKeepsItsMeaning) {
    // Index 1 is the player for a bank item: remembered, it is what the user chose.
    settings.LastExp[0] = 1;
    settings.waveExpIndex = 2;
    dialogs.answers.push_back({});
    dialogs.answers.push_back({});
    runSaveItemDialog(store, kBankKey, settings, dialogs);
    runSaveItemDialog(store, test::kPianoC, settings, dialogs);
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(dialogs.saveRequests[0].filterIndex, 1);
    EXPECT_EQ(dialogs.saveRequests[0].filters[0].label, "'DAC' - Digital Audio Playback Device");
    EXPECT_EQ(dialogs.saveRequests[1].filterIndex, 2);
    EXPECT_EQ(dialogs.saveRequests[1].filters[1].label, "'CLIP' - Copy to Windows Clipboard");
}

TEST_F(SaveDialogTest, NoAtTheOverwriteQuestionShowsTheDialogAgain) {
    // Both scripted choices lead to this file: "lead" gains ".txt" from the filter, and "lead.txt"
    // already has it. The file exists beforehand, so both raise the question.
    std::string target = dir.file("lead.txt");
    test::writeFile(target, {'o', 'l', 'd'});
    dialogs.answers.push_back(chosen(dir.file("lead"), txtIndex));
    dialogs.answers.push_back(chosen(dir.file("lead.txt"), txtIndex));
    // No returns to the name dialog and Yes lets the export go ahead, so one run shows two dialogs
    // and asks two questions.
    dialogs.overwriteAnswers = {OverwriteAnswer::No, OverwriteAnswer::Yes};
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 1);
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    // The second showing starts from the rejected choice with its extension added, not from the
    // item's default name.
    EXPECT_EQ(dialogs.saveRequests[1].fileName, "lead.txt");
    EXPECT_EQ(dialogs.saveRequests[1].filterIndex, txtIndex);
    ASSERT_EQ(dialogs.overwriteQuestions.size(), 2u);
    EXPECT_EQ(dialogs.overwriteQuestions[0].first, "File already exists!\nOverwrite it?");
    EXPECT_EQ(dialogs.overwriteQuestions[0].second, target);
    // The old content was 3 bytes, so a longer file shows that the export replaced it.
    EXPECT_GT(test::readFile(target).size(), 3u);
}

TEST_F(SaveDialogTest, CancelAtTheOverwriteQuestionSavesNothing) {
    std::string target = dir.file("lead.txt");
    test::writeFile(target, {'o', 'l', 'd'});
    // A marker value: the chosen path lies elsewhere, so any early update of the output directory
    // would show.
    settings.szLastOutDir = "/somewhere";
    dialogs.answers.push_back(chosen(target, txtIndex));
    dialogs.overwriteAnswers = {OverwriteAnswer::Cancel};
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 0);
    EXPECT_EQ(test::readFile(target).size(), 3u);
    // Directory and filter are stored only once the overwrite question has been passed, so Cancel
    // leaves both as they were. It also ends the save without showing the name dialog again.
    EXPECT_EQ(settings.szLastOutDir, "/somewhere");
    EXPECT_EQ(settings.waveExpIndex, 0u);
    EXPECT_EQ(dialogs.saveRequests.size(), 1u);
}

TEST_F(SaveDialogTest, ARejectedDefaultNameIsDroppedOnTheFirstShowingOnly) {
    // The first failure is retried without a message and with an empty name, in case the default
    // name was the cause. The same error on the second showing is reported and ends the save.
    dialogs.answers.push_back(failed(0x3002));
    dialogs.answers.push_back(failed(0x3002));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 0);
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(dialogs.saveRequests[0].fileName, "Lead AB1");
    EXPECT_EQ(dialogs.saveRequests[1].fileName, "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "CommDlg GetSaveFileName() error");
    EXPECT_EQ(host.messages[0].title, "Attention!");
}

TEST_F(SaveDialogTest, OtherDialogErrorsAndCancel) {
    // This code gets no retry: one showing, one message, result 0.
    dialogs.answers.push_back(failed(0xFFFF));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 0);
    EXPECT_EQ(host.messages.size(), 1u);
    dialogs.answers.push_back({});
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 0);
    // Still 1, the message from the failed run above; the cancel added none.
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests.size(), 2u);
}

TEST_F(SaveDialogTest, AFailedExportShowsItsError) {
    // The directory "missing" is never created, so opening the output file fails after the dialog
    // has accepted the name.
    dialogs.answers.push_back(chosen(dir.file("missing/lead"), txtIndex));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "WaveStore::Exp");
    // The box names the file and the system's reason under the message.
    EXPECT_EQ(host.messages[0].text, "Couldn't create output file\n\n'" + dir.file("missing/lead.txt") +
                                         "' (No such file or directory)");
    // The directory and filter are remembered before the export runs.
    EXPECT_EQ(settings.szLastOutDir, dir.file("missing"));
}

TEST_F(SaveDialogTest, AMissingRecordShowsNoDialog) {
    // The bank has no record under this key, so the save must stop before a title or default name
    // is built from it.
    EXPECT_EQ(runSaveItemDialog(store, 0x80000099u, settings, dialogs), 0);
    EXPECT_TRUE(dialogs.saveRequests.empty());
}

TEST_F(SaveDialogTest, TheSaveCountsWhatTheWrittenFileDoesNotCarry) {
    // Optional last argument that receives one text per item of data the written format could not
    // hold.
    std::vector<std::string> losses;
    dialogs.answers.push_back(chosen(dir.file("lead"), txtIndex));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs, &losses), 1);
    // A text description converts nothing: nothing to lose.
    EXPECT_TRUE(losses.empty());
    EXPECT_EQ(saveStatusText({}), "Item saved");
    // One entry takes the singular "field", two take "fields", and an empty list leaves just "Item
    // saved".
    EXPECT_EQ(saveStatusText({"'Bass': stereo mixed to mono (GUS patch)"}),
              "Item saved; 1 field not carried over (point here for the list)");
    EXPECT_EQ(saveStatusText({"a", "b"}), "Item saved; 2 fields not carried over (point here for the list)");

    // A save that fails leaves no list behind, though the rate alone would be lost.
    const int auIndex = filterIndexOf(saveFilters(test::kPianoG), "AU - Sun Audio Format");
    ASSERT_GT(auIndex, 0);
    store.wave(test::kPianoG)->rate = 44100;
    // The missing directory makes this export fail. The list is still empty from the first save,
    // so an entry added before the failure and not taken back would show up in the last check.
    dialogs.answers.push_back(chosen(dir.file("missing/lead"), auIndex));
    EXPECT_EQ(runSaveItemDialog(store, test::kPianoG, settings, dialogs, &losses), 0);
    EXPECT_TRUE(losses.empty());
}

}  // namespace
}  // namespace kavu
