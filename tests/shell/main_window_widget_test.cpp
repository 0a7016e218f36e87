// The main window headless: loading through loadFile, selecting, renaming,
// deleting, saving with a scripted dialog, the context menu, shortcuts and drops.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <deque>
#include <functional>

#include "core/errors.h"
#include "platform/wave_out_scripted.h"
#include "playback/clipboard.h"
#include "playback/player.h"
#include "shell/features.h"
#include "shell/filedialog_logic.h"
#include "shell/help_viewer.h"
#include "shell/main_window.h"
#include "shell/options_sheet.h"
#include "shell/property_sheet.h"
#include "shell/shell_fixtures.h"
#include "shell/widget_helpers.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Answers the dialogs from a script and can act while "the dialog is open".
class ScriptedDialogs : public FileDialogPort {
public:
    // Used from the front, one per dialog. Once the queue is empty a dialog returns a
    // default-built answer, which the tests use for a dialog that picks no file.
    std::deque<DialogAnswer> answers;
    std::vector<DialogRequest> openRequests, saveRequests;
    std::function<void()> whileOpen;

    DialogAnswer askOpenName(const DialogRequest& r) override {
        openRequests.push_back(r);
        return next();
    }
    DialogAnswer askSaveName(const DialogRequest& r) override {
        saveRequests.push_back(r);
        return next();
    }
    // No name counts as taken, even one that is on disk, so a save in these tests is not held up
    // by an overwrite question.
    bool fileExists(const std::string&) override { return false; }
    OverwriteAnswer askOverwrite(const std::string&, const std::string&) override {
        return OverwriteAnswer::Cancel;
    }

private:
    DialogAnswer next() {
        // The hook runs before the queue is looked at, so it can still push the answer that this
        // same dialog will return.
        if (whileOpen) whileOpen();
        if (answers.empty()) return {};
        DialogAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    // The dialogs and the importer are replaced before the window is shown. The importer never
    // opens the path it gets, so the tests can load names that do not exist. It reads failImport
    // and oneInstrument at the time of the load, which lets a test switch them between two loads.
    void SetUp() override {
        window = std::make_unique<MainWindow>(store, settings);
        window->setDialogPort(&dialogs);
        window->setImporter([this](WaveStore& s, const std::string& path) {
            importedPaths.push_back(path);
            if (failImport) return setError("wav_Read", "Not a WAVE file!");
            test::makeBank(s, oneInstrument);
            s.lastFile = path;
            return 1;
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Null while the tree is empty. Every load may rebuild the tree, so fetch items again after
    // loadFile instead of keeping old pointers.
    QTreeWidgetItem* root() const { return window->tree()->topLevelItem(0); }
    QTreeWidgetItem* child(QTreeWidgetItem* parent, int i) const { return parent->child(i); }
    void select(QTreeWidgetItem* item) { window->tree()->setCurrentItem(item); }
    // The tree items carry the key of their store record in the user role of column 0. Two items
    // may carry the same key when an instrument uses a wave twice.
    ItemKey keyOf(QTreeWidgetItem* item) const { return item->data(0, Qt::UserRole).toUInt(); }
    // Starts a label edit of item and returns its editor.
    QLineEdit* startEdit(QTreeWidgetItem* item) {
        window->tree()->editItem(item);
        // The view makes its editor a child of the viewport. An editor that was closed earlier can
        // still wait there for deletion, so the visible one is taken, and null means that no edit
        // began.
        for (QLineEdit* edit : window->tree()->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible()) return edit;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the window goes before the store, the settings
    // and the dialogs it was given. Keep it declared after them.
    WaveStore store;
    ProgramSettings settings;
    ScriptedDialogs dialogs;
    test::RecordingHost host;
    std::unique_ptr<MainWindow> window;
    std::vector<std::string> importedPaths;
    bool failImport = false;
    bool oneInstrument = false;
};

TEST_F(MainWindowTest, StartsEmptyWithTitleHintAndMenus) {
    EXPECT_EQ(window->windowTitle(), "KAVU v2.0");
    EXPECT_EQ(window->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(window->selectedKey(), kNoItem);
    EXPECT_TRUE(window->hintPresent());
    EXPECT_EQ(window->tree()->toolTip(),
              "Use right mouse button for context menu or left doubleclick for default action");
    QStringList menus, fileEntries;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Options", "&Help"}));
    // An entry without a shortcut keeps the joining blank, which is why the expected text for the
    // audio player ends in a space.
    for (QAction* a : window->menuBar()->actions().first()->menu()->actions())
        fileEntries << (a->isSeparator() ? "-" : a->text() + " " + a->shortcut().toString());
    EXPECT_EQ(fileEntries,
              (QStringList{"Open New File... Ctrl+O", "Convert files... Ctrl+Shift+C", "-",
                           "Save Item As... Ctrl+S", "Run Audio Player ", "Copy to Clipboard Ctrl+C",
                           "Item Properties... Alt+Return", "-", "Exit Ctrl+Q"}));
}

TEST_F(MainWindowTest, LoadFileBuildsTheTree) {
    // The title shows the bare file name, while the settings remember the full path.
    window->loadFile("/samples/test bank.wav");
    EXPECT_EQ(window->windowTitle(), "test bank.wav");
    EXPECT_EQ(window->statusText(), "File loaded.");
    EXPECT_EQ(settings.szLastFile, "/samples/test bank.wav");
    ASSERT_EQ(window->tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* bank = root();
    EXPECT_EQ(bank->text(0), "Test Bank");
    EXPECT_EQ(keyOf(bank), kBankKey);
    EXPECT_TRUE(bank->isExpanded());
    // Two instruments, the wave that belongs to no instrument, and the folder that lists all
    // waves.
    ASSERT_EQ(bank->childCount(), 4);
    QStringList texts;
    for (int i = 0; i < bank->childCount(); ++i) texts << bank->child(i)->text(0);
    EXPECT_EQ(texts, (QStringList{"Piano", "Strings", "Loose", "All Wavesamples"}));
    QTreeWidgetItem* piano = child(bank, 0);
    EXPECT_FALSE(piano->isExpanded());
    // The expand mark is forced on, so the collapsed instrument can be seen to have content.
    EXPECT_EQ(piano->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    ASSERT_EQ(piano->childCount(), 3);
    EXPECT_EQ(piano->child(2)->text(0), "Piano C");
    // Items 0 and 2 of Piano stand for the same wave, Piano C, with Piano G between them. The
    // rename and delete tests depend on this.
    EXPECT_EQ(keyOf(piano->child(2)), test::kPianoC);
    EXPECT_FALSE(piano->child(0)->icon(0).isNull());
    EXPECT_EQ(child(bank, 3)->childCount(), 4);
    EXPECT_EQ(window->selectedKey(), kNoItem);
}

// The first load succeeds so that there is a tree to lose and a title to keep. The failing load
// clears the tree but leaves the old title, and the error set by the importer reaches the host
// once, with its source as the title.
TEST_F(MainWindowTest, FailedLoadLeavesTheTreeEmptyAndShowsTheError) {
    window->loadFile("/samples/first.wav");
    failImport = true;
    window->loadFile("/samples/broken.wav");
    EXPECT_EQ(window->tree()->topLevelItemCount(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Not a WAVE file!");
    EXPECT_EQ(host.messages[0].title, "wav_Read");
    EXPECT_EQ(window->windowTitle(), "first.wav");
    // A busy cursor set for the load has to be taken back on the failing path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, SelectionShowsTheStatusText) {
    window->loadFile("/samples/bank.wav");
    select(child(root(), 0));
    EXPECT_EQ(window->selectedKey(), test::kPiano);
    // The count is of splits, not of different waves: Piano has three splits but only two waves,
    // because Piano C is used twice.
    EXPECT_EQ(window->statusText(), "Inst: 3 waves, 129KB");
    select(child(child(root(), 0), 1));
    EXPECT_EQ(window->selectedKey(), test::kPianoG);
    EXPECT_EQ(window->statusText(), "Wave: [0:60:127], 22Ks, 22kHz, 16b");
    select(root());
    EXPECT_EQ(window->statusText(), "Bank: Ms Windows wave file");
    select(child(root(), 3));
    EXPECT_EQ(window->statusText(), "Folder: Contains all wavesamples");
}

// Three renames: one confirmed with Return, one ended by moving the selection, and one on a wave
// that has two tree items. Store and tree are checked separately because they are not kept in step
// for the second item.
TEST_F(MainWindowTest, LabelEditRenamesTheSelectedRecord) {
    window->loadFile("/samples/bank.wav");
    QTreeWidgetItem* loose = child(root(), 2);
    select(loose);
    QLineEdit* editor = startEdit(loose);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 80);
    editor->setText("Kick drum");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate queues the commit when Return is pressed, so the store holds the new name
    // only after the event loop has run.
    QCoreApplication::processEvents();
    EXPECT_STREQ(store.wave(test::kLooseWave)->name, "Kick drum");
    EXPECT_EQ(loose->text(0), "Kick drum");
    select(child(root(), 0));
    editor = startEdit(child(root(), 0));
    ASSERT_NE(editor, nullptr);
    editor->setText("Grand");
    // Moving the selection ends the edit: the edited item is renamed, not the new selection.
    select(child(root(), 1));
    QCoreApplication::processEvents();
    EXPECT_STREQ(store.instrument(test::kPiano)->name, "Grand");
    EXPECT_STREQ(store.instrument(test::kStrings)->name, "Strings");
    // The other tree item of a renamed record keeps its text until the next load.
    select(child(root(), 0)->child(0));
    editor = startEdit(child(root(), 0)->child(0));
    ASSERT_NE(editor, nullptr);
    editor->setText("Low C");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_STREQ(store.wave(test::kPianoC)->name, "Low C");
    // Item 0 was renamed and item 2 shows the same record, yet its text is still the old one
    // although the store already says Low C.
    EXPECT_EQ(child(root(), 0)->child(2)->text(0), "Piano C");
}

// The refusal comes first and must leave both tree and store as they were. Then the same key press
// with a Yes removes the wave from the instrument.
TEST_F(MainWindowTest, DeleteKeyAsksThenRemovesTheItem) {
    window->loadFile("/samples/bank.wav");
    QTreeWidgetItem* piano = child(root(), 0);
    select(piano->child(0));
    window->tree()->setFocus();

    host.answerOk = false;
    QTest::keyClick(window->tree(), Qt::Key_Delete);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, "Delete selected item?");
    EXPECT_EQ(host.questions[0].title, "Attention!");
    EXPECT_EQ(piano->childCount(), 3);
    EXPECT_EQ(store.instrument(test::kPiano)->layer.splitCount, 3);

    host.answerOk = true;
    QTest::keyClick(window->tree(), Qt::Key_Delete);
    // Both splits that use Piano C leave the instrument, 3 down to 1, although one tree item was
    // selected. From here until the next load the tree shows more than the store holds.
    EXPECT_EQ(store.instrument(test::kPiano)->layer.splitCount, 1);
    // Only the selected tree item goes; the second one stays until the next load.
    ASSERT_EQ(piano->childCount(), 2);
    // The former item 2 has moved up to index 1 and still carries the key of the removed wave's
    // splits.
    EXPECT_EQ(keyOf(piano->child(1)), test::kPianoC);
    // Qt would normally make a neighbour current when an item goes. The selection is cleared
    // instead, so a second Delete cannot hit an item the user did not pick.
    EXPECT_EQ(window->selectedKey(), kNoItem);
    EXPECT_TRUE(window->tree()->selectedItems().isEmpty());

    // Deleting the bank item empties the tree and leaves the store.
    size_t count = store.count();
    select(root());
    QTest::keyClick(window->tree(), Qt::Key_Delete);
    EXPECT_EQ(window->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(store.count(), count);
    host.questions.clear();
    // With nothing selected both commands must return without a dialog. A property sheet opened
    // here would have nobody to close it.
    window->runCommand(kCmdSave);
    window->runCommand(kCmdProperties);
    EXPECT_TRUE(dialogs.saveRequests.empty());
}

TEST_F(MainWindowTest, SaveCommandRunsTheSaveDialogAndReportsSaved) {
    test::TempDir dir;
    window->loadFile("/samples/bank.wav");
    select(child(root(), 0));
    // Filter numbers in a dialog answer start at 1, so the pattern at index i is number i + 1 and
    // 0 can mean that it was not found.
    int txt = 0;
    std::vector<FileFilter> filters = saveFilters(test::kPiano);
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].pattern == "*.txt") txt = static_cast<int>(i) + 1;
    ASSERT_GT(txt, 0);
    // The chosen name has no extension. The save has to add .txt from the chosen filter, as the
    // file read back below is piano.txt.
    dialogs.answers.push_back({DialogAnswer::Chosen, dir.file("piano"), txt, 0});
    window->runCommand(kCmdSave);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].title, "Save instrument: Piano");
    EXPECT_EQ(dialogs.saveRequests[0].fileName, "Piano");
    EXPECT_FALSE(test::readFile(dir.file("piano.txt")).empty());
    EXPECT_EQ(window->statusText(), "Item saved");
    // Slot 2 keeps the filter number last used for an instrument, in the same numbering from 1 as
    // the dialog answer.
    EXPECT_EQ(settings.LastExp[2], static_cast<uint32_t>(txt));
    EXPECT_TRUE(host.messages.empty());
}

// The hint is there from the start and goes with the first Open command. The chosen path must
// reach the importer exactly once and leave nothing selected.
TEST_F(MainWindowTest, OpenCommandRemovesTheHintAndLoads) {
    dialogs.answers.push_back({DialogAnswer::Chosen, "/samples/opened.wav", 1, 0});
    window->runCommand(kCmdOpen);
    EXPECT_FALSE(window->hintPresent());
    EXPECT_TRUE(window->tree()->toolTip().isEmpty());
    EXPECT_EQ(importedPaths, std::vector<std::string>{"/samples/opened.wav"});
    EXPECT_EQ(window->windowTitle(), "opened.wav");
    EXPECT_EQ(window->selectedKey(), kNoItem);
}

TEST_F(MainWindowTest, ShortcutsAreOffWhileACommandRuns) {
    window->loadFile("/samples/bank.wav");
    select(root());
    // Starts as true so that the check fails when the hook never ran, not just when the click was
    // taken.
    bool swallowedMeanwhile = true;
    // The save dialog stands for a command in progress. A right click arriving in that time must
    // be refused, or a second command could start inside the first. The dialog gets no scripted
    // answer, so this also shows that the shortcuts come back when nothing was chosen.
    dialogs.whileOpen = [&] {
        swallowedMeanwhile = window->mouseShortcut(MouseEventKind::RightDown, QPoint(5, 5));
    };
    window->runCommand(kCmdSave);
    EXPECT_FALSE(swallowedMeanwhile);
    EXPECT_TRUE(window->shortcutsEnabled());
}

// The double click runs the default action: Open while there is no tree, Save for a selected item.
// The return value says whether the window took the click or left it to Qt.
TEST_F(MainWindowTest, DoubleClickInTheTreeOpensOrSaves) {
    // The shortcut takes screen coordinates, so the point is mapped to global ones. It stays valid
    // for the whole test because the window does not move.
    QPoint inside = window->tree()->mapToGlobal(window->tree()->rect().center());
    EXPECT_TRUE(window->mouseShortcut(MouseEventKind::LeftDoubleClick, inside));
    // The event loop runs before the dialogs are counted, since the command need not have run when
    // mouseShortcut returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests.size(), 0u);

    window->loadFile("/samples/bank.wav");
    select(child(root(), 2));
    EXPECT_TRUE(window->mouseShortcut(MouseEventKind::LeftDoubleClick, inside));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(window->menuPoint(), inside);

    // Twenty pixels up and left of the tree's corner. The event loop runs here too, so a command
    // started by mistake would show up as a second save request.
    QPoint outside = window->tree()->mapToGlobal(QPoint(-20, -20));
    EXPECT_FALSE(window->mouseShortcut(MouseEventKind::LeftDoubleClick, outside));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.saveRequests.size(), 1u);
}

// The other double click tests call mouseShortcut directly. This one sends the event to the native
// window, so it also covers the way from Qt's event delivery to the shortcut.
TEST_F(MainWindowTest, RealDoubleClickGoesThroughTheShortcut) {
    window->loadFile("/samples/bank.wav");
    QTreeWidgetItem* piano = child(root(), 0);
    QRect r = window->tree()->visualItemRect(piano);
    // visualItemRect answers in viewport coordinates, while the event is sent to the window, so
    // the centre has to be mapped up.
    QPoint inWindow = window->tree()->viewport()->mapTo(window.get(), r.center());
    select(piano);
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_FALSE(piano->isExpanded());  // the shortcut takes the double click
}

// Press and release are both taken. The menu is built for the selected item, not for whatever lies
// under the point, so the selection must survive the click.
TEST_F(MainWindowTest, RightClickOpensTheContextMenuForTheSelectedItem) {
    window->loadFile("/samples/bank.wav");
    select(child(root(), 2));
    QStringList entries;
    QString defaultEntry;
    // Set up before the click, because the callback has to act while the menu is open and also
    // close it. The entries are copied out since the menu may be gone when they are compared.
    test::whenShown<QMenu>([&](QMenu* menu) {
        for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "-" : a->text());
        if (menu->defaultAction()) defaultEntry = menu->defaultAction()->text();
        menu->close();
    });
    EXPECT_TRUE(window->mouseShortcut(MouseEventKind::RightDown, QPoint(40, 40)));
    EXPECT_TRUE(window->mouseShortcut(MouseEventKind::RightUp, QPoint(40, 40)));
    QCoreApplication::processEvents();
    EXPECT_EQ(entries, (QStringList{"Save As...", "Audio Player...", "Properties...", "-", "Open New File...",
                                    "-", "Help"}));
    EXPECT_EQ(defaultEntry, "Save As...");
    EXPECT_EQ(window->menuPoint(), QPoint(40, 40));
    EXPECT_EQ(window->selectedKey(), test::kLooseWave);
}

// The tree is empty here, so Open New File must be offered without a selection. The entry is found
// by its text and confirmed with Return, which does not depend on its position.
TEST_F(MainWindowTest, ContextMenuChoiceRunsItsCommand) {
    test::whenShown<QMenu>([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->text() == "Open New File...") menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    window->mouseShortcut(MouseEventKind::RightDown, QPoint(10, 10));
    QCoreApplication::processEvents();
    // A second pass gives work posted during the first one, such as the chosen command, its turn
    // before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.openRequests.size(), 1u);
}

TEST_F(MainWindowTest, PlayAndCopyReachThePlayerAndTheClipboard) {
    window->loadFile("/samples/bank.wav");
    // The loose wave gets sample data of its own: 4 frames of 16-bit mono.
    test::TempDir dir;
    // Little-endian samples 1, 2, 32767 and -32768: both extremes are included so that a change of
    // sign, width or volume on the way to the device would show.
    const std::vector<uint8_t> pcm{1, 0, 2, 0, 0xFF, 0x7F, 0x00, 0x80};
    test::writeFile(dir.file("loose.pcm"), pcm);
    Wavesample* loose = store.wave(test::kLooseWave);
    loose->source = store.keepSource(dir.file("loose.pcm"));
    // Counted in frames, not bytes: 8 bytes of 16-bit mono make 4 frames, numbered 0 to 3, and the
    // loop end stays inside them.
    loose->length = 4;
    loose->loopEnd = 3;

    ScriptedWaveOut backend;
    backend.devices.resize(1);
    // The device takes the wave's own format, 22 kHz 16-bit mono, so the bytes played can be
    // compared with the source without any conversion.
    backend.devices[0].formats = kFormat22kMono16 | kFormat22kMono8;
    // The backend, the view and the clipboard are global ports that now point at locals of this
    // test. Each setter returns the previous port for putting back.
    WaveOutBackend* previousBackend = setWaveOutBackend(&backend);
    // Takes the place of the player window: it notes the name, starts playing at once and returns
    // without waiting for a user.
    struct NamesView : PlayerView {
        std::vector<std::string> names;
        int run(PlayerSession& session) override {
            names.push_back(session.waveName());
            session.start();
            return 1;
        }
    } view;
    PlayerView* previousView = setPlayerView(&view);
    struct HeldClipboard : ClipboardPort {
        std::vector<uint8_t> held;
        bool open() override { return true; }
        bool setWave(const std::vector<uint8_t>& file) override {
            held = file;
            return true;
        }
        void close() override {}
    } clipboard;
    ClipboardPort* previousClipboard = setClipboardPort(&clipboard);

    select(child(root(), 2));
    window->runCommand(kCmdPlay);
    window->runCommand(kCmdCopy);
    // The ports are restored before the first assertion that can leave the test early. Otherwise
    // later tests would reach objects that no longer exist.
    setClipboardPort(previousClipboard);
    setPlayerView(previousView);
    setWaveOutBackend(previousBackend);

    // The streamed text is evaluated only when the check fails, so reading messages[0] does no
    // harm when the list is empty.
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].title << ": " << host.messages[0].text;
    EXPECT_EQ(view.names, std::vector<std::string>{"Loose"});
    ASSERT_EQ(backend.played.size(), 1u);
    EXPECT_EQ(backend.played[0].bytes, pcm);
    // The expected clipboard content comes from an ordinary export of the same wave: copying must
    // give byte for byte the file that saving would write.
    ASSERT_EQ(store.Exp(dir.file("same.wav"), test::kLooseWave), 1);
    EXPECT_EQ(clipboard.held, test::readFile(dir.file("same.wav")));
}

TEST_F(MainWindowTest, OptionsOpenTheProgramSheet) {
    window->loadFile("/samples/bank.wav");
    select(child(root(), 2));
    // Without this flag the test would pass even if no sheet ever opened.
    bool sheetShown = false;
    test::whenShown<OptionsSheet>([&](OptionsSheet* sheet) {
        sheetShown = true;
        // The sheet is cancelled, and the selection is still dropped afterwards, so that does not
        // depend on confirming.
        sheet->reject();
    });
    window->runCommand(kCmdOptions);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(host.messages.empty());
    // After the options the selection is gone.
    EXPECT_EQ(window->selectedKey(), kNoItem);
    EXPECT_TRUE(window->tree()->selectedItems().isEmpty());
}

TEST_F(MainWindowTest, DroppedFileIsLoaded) {
    QMimeData data;
    // Two files are dropped and the first one is loaded. The importer's list proves that the
    // second was not even tried.
    data.setUrls({QUrl::fromLocalFile("/samples/dropped.wav"), QUrl::fromLocalFile("/samples/ignored.wav")});
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(importedPaths, std::vector<std::string>{"/samples/dropped.wav"});
    EXPECT_EQ(window->windowTitle(), "dropped.wav");
}

// Closing hides the viewer and keeps the object, so the pointer can still be asked after
// closeHelp.
TEST_F(MainWindowTest, HelpTopicsShowsTheContentsPage) {
    window->runCommand(kCmdHelpTopics);
    ASSERT_NE(window->helpViewer(), nullptr);
    EXPECT_TRUE(window->helpViewer()->isVisible());
    EXPECT_EQ(window->helpViewer()->browser()->source(), QUrl("qrc:/help/index.html"));
    EXPECT_EQ(window->helpViewer()->browser()->documentTitle(), "KAVU Help Topics");
    window->closeHelp();
    EXPECT_FALSE(window->helpViewer()->isVisible());
}

TEST_F(MainWindowTest, PropertiesCommandOpensTheSheetOfTheSelection) {
    window->loadFile("/samples/bank.wav");
    select(child(root(), 0));
    QString caption;
    test::whenShown<PropertySheet>([&](PropertySheet* sheet) {
        caption = sheet->windowTitle();
        // 300 is above the range and is stored as 127 on accept: the sheet limits the value
        // instead of refusing it or letting it wrap.
        sheet->control<QLineEdit>(kCtlVolume)->setText("300");
        sheet->accept();
    });
    window->runCommand(kCmdProperties);
    EXPECT_EQ(caption, "Piano Properties");
    EXPECT_EQ(store.instrument(test::kPiano)->layer.layerVolume, 127);
    // The tree is not rebuilt by the sheet.
    EXPECT_EQ(child(root(), 0)->text(0), "Piano");
}

// Commands can still arrive after the window has closed. Open must then do nothing, not bring up a
// dialog without a window.
TEST_F(MainWindowTest, ExitClosesTheWindowAndIgnoresLaterCommands) {
    window->runCommand(kCmdExit);
    EXPECT_FALSE(window->isVisible());
    window->runCommand(kCmdOpen);
    EXPECT_TRUE(dialogs.openRequests.empty());
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

// The real import: a wave file written by sox goes through WaveStore::Imp into the tree.
TEST(MainWindowImport, LoadFileReadsARealWaveFile) {
    if (!test::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    if (!importRowAvailable(importRowOf("wav"))) GTEST_SKIP() << "no wave reader in this build";
    test::TempDir dir;
    std::string path = dir.file("tone.wav");
    // One second at 22050 Hz, 16-bit mono, gives 22050 samples, which is where the 22Ks, 22kHz and
    // 16b in the status text below come from.
    ASSERT_EQ(test::runProgram(
                  {"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", path, "synth", "1", "sine", "440"}),
              0);
    WaveStore store;
    ProgramSettings settings;
    test::RecordingHost host;
    // No importer or dialog port is set, so the load goes through the window's own import.
    MainWindow window(store, settings);
    window.loadFile(path);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(window.windowTitle(), "tone.wav");
    EXPECT_EQ(settings.szLastFile, path);
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* bank = window.tree()->topLevelItem(0);
    // The wavesample, loose or under the instrument the reader made for it.
    QTreeWidgetItem* wave = nullptr;
    // Walks the bank and what lies below it, and stops at the first item whose key has the wave
    // bit. This way the test does not depend on how deep the reader puts the wave.
    for (QTreeWidgetItemIterator it(bank); *it && !wave; ++it)
        if ((*it)->data(0, Qt::UserRole).toUInt() & kWaveKind) wave = *it;
    ASSERT_NE(wave, nullptr);
    window.tree()->setCurrentItem(wave);
    EXPECT_EQ(window.statusText(), "Wave: [0:60:127], 22Ks, 22kHz, 16b");
    window.tree()->setCurrentItem(bank);
    EXPECT_EQ(window.statusText(), "Bank: Ms Windows wave file");

    // The good load before it left no message, so the one counted here belongs to the missing
    // file. The tree of the good file is cleared all the same.
    window.loadFile(dir.file("missing.wav"));
    EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].title, "WaveStore::Imp");
}

}  // namespace
}  // namespace kavu
