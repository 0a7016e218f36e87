// The details pane in the main window, headless: the fields of wavesamples from real
// sources, the keyboard of a three-split instrument, a click on a split selecting its
// wavesample, the waveform with its loop, the View toggle and the remembered sizes,
// the collapsed warnings, the save dialog's start, and the mended faults.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <deque>

#include "import/tracker_fixtures.h"
#include "shell/details_pane.h"
#include "shell/filedialog_logic.h"
#include "shell/help_viewer.h"
#include "shell/keyboard_view.h"
#include "shell/main_window.h"
#include "shell/property_sheet.h"
#include "shell/shell_fixtures.h"
#include "shell/waveform_view.h"
#include "shell/widget_helpers.h"
#include "shell/window_logic.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Answers in place of the file dialogs, so that no modal window holds up a headless run, and keeps
// the save requests for a test to look at.
class RecordingDialogs : public FileDialogPort {
public:
    std::vector<DialogRequest> saveRequests;
    DialogAnswer askOpenName(const DialogRequest&) override { return {}; }
    DialogAnswer askSaveName(const DialogRequest& r) override {
        saveRequests.push_back(r);
        return {};
    }
    bool fileExists(const std::string&) override { return false; }
    OverwriteAnswer askOverwrite(const std::string&, const std::string&) override {
        return OverwriteAnswer::Cancel;
    }
};

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(store, settings);
        window->setDialogPort(&dialogs);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.file(name);
        test::writeFile(path, bytes);
        return path;
    }
    DetailsPane* pane() const { return window->detailsPane(); }
    // Searches depth first, an item before its children, and returns the first match or null. A
    // wavesample used by two splits stands in the tree twice under one key, so this finds only its
    // first place; a test that needs another one goes through the parent's child().
    QTreeWidgetItem* findItem(ItemKey key, QTreeWidgetItem* under = nullptr) const {
        QTreeWidgetItem* root = under ? under : window->tree()->invisibleRootItem();
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* item = root->child(i);
            if (item->data(0, Qt::UserRole).toUInt() == key) return item;
            if (QTreeWidgetItem* found = findItem(key, item)) return found;
        }
        return nullptr;
    }
    // Makes the item current as a user's choice would, so the pane follows through the window's
    // own handling. A failed ASSERT leaves only this helper.
    void select(ItemKey key) {
        QTreeWidgetItem* item = findItem(key);
        ASSERT_NE(item, nullptr) << std::hex << key;
        window->tree()->setCurrentItem(item);
    }
    bool waitForWaveform() {
        WaveformView* view = pane()->waveform();
        // Asked before waiting: once the overview is there no further signal is due, and the wait
        // would run its full ten seconds and report failure.
        if (!view->pending()) return true;
        QSignalSpy ready(view, &WaveformView::overviewReady);
        return ready.wait(10000);
    }

    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    ProgramSettings settings;
    RecordingDialogs dialogs;
    // Declared last and so destroyed first, while the store, settings and dialogs it was given
    // still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(PaneTest, WavesampleFieldsOfEachKindOfSource) {
    test::WavLayout looped;
    looped.channels = 2;
    looped.rate = 44100;
    // The samples of both channels are counted together, so 2 * 4410 values make 4410 stereo
    // frames, and 4410 / 44100 gives the 0.100 s expected below.
    looped.samples = test::squareWave(2 * 4410, 200, 10000);
    looped.loopStart = 1000;
    looped.loopEnd = 3999;
    looped.rootKey = 67;
    test::WavLayout bytes;
    bytes.bits = 8;
    bytes.rate = 11025;
    bytes.samples = test::squareWave(1000, 50, 100);
    using test::trackers::S3mInst;
    S3mInst s3m;
    // No rate is set here, so the expected 8363 Hz is the fixture's default; 64 / 8363 is 0.0077,
    // shown as 0.008 s.
    s3m.length = 64;
    s3m.name = "s3m sample";
    const struct {
        std::string file;
        std::vector<uint8_t> bytes;
        ItemKey key;
        std::map<QString, QString> expected;
    } cases[] = {
        {"looped.wav",
         test::wavBytes(looped),
         0x80000001u,
         {{"Length", "4410 frames (0.100 s)"},
          {"Rate", "44100 Hz"},
          {"Width", "16-bit signed"},
          {"Channels", "Stereo"},
          {"Root key", "G4 (67)"},
          {"Loop start", "1000"},
          {"Loop end", "3999"},
          {"Loop type", "Forward"},
          {"Decoder", "std_Copy"}}},
        {"bytes.wav",
         test::wavBytes(bytes),
         0x80000001u,
         {{"Length", "1000 frames (0.091 s)"},
          {"Width", "8-bit unsigned"},
          {"Channels", "Mono"},
          {"Loop type", "Off"}}},
        {"module.xm",
         test::trackerModuleBytes(),
         0x80000000u,
         {{"Width", "8-bit signed"},
          {"Channels", "Mono"},
          {"Loop start", "1800"},
          {"Loop type", "Forward"},
          {"Decoder", "delta_Copy"}}},
        {"module.s3m",
         test::trackers::s3mModule({s3m}, {test::trackers::ramp(64, 3)}).data,
         0x80000000u,
         {{"Width", "8-bit unsigned"},
          {"Length", "64 frames (0.008 s)"},
          {"Rate", "8363 Hz"},
          {"Decoder", "std_Copy"}}},
    };
    // The files are loaded into one window one after the other and share keys, so each load has to
    // replace the records of the last. No message may appear in any of the loads.
    for (const auto& c : cases) {
        std::string path = write(c.file, c.bytes);
        window->loadFile(path);
        ASSERT_TRUE(host.messages.empty()) << c.file << ": " << host.messages[0].text;
        select(c.key);
        ASSERT_EQ(pane()->page(), DetailsPane::Page::Wavesample) << c.file;
        for (const auto& [label, value] : c.expected)
            EXPECT_EQ(pane()->fieldText(label), value) << c.file << " " << label.toStdString();
        EXPECT_EQ(pane()->fieldText("Source file").toStdString(), path) << c.file;
        EXPECT_EQ(pane()->fieldText("Format").toStdString(), store.sourceDescription) << c.file;
        EXPECT_EQ(pane()->title().toStdString(), recordName(*store.fetch(c.key)));
        // The overview can still be pending after the selection, so its frames and channels are
        // read only once it is ready.
        ASSERT_TRUE(waitForWaveform()) << c.file;
        const WaveformOverview& o = pane()->waveform()->overview();
        EXPECT_TRUE(o.decoded) << c.file << ": " << o.error;
        EXPECT_EQ(o.frames, store.wave(c.key)->length);
        EXPECT_EQ(o.channels(), store.wave(c.key)->channels);
    }
}

TEST_F(PaneTest, TheLoopIsShadedAndTheWaveDrawn) {
    test::WavLayout looped;
    // Eight frames a period: every pixel's frames swing the whole way.
    looped.samples = test::squareWave(4000, 8, 20000);
    looped.loopStart = 2000;
    looped.loopEnd = 2999;
    window->loadFile(write("looped.wav", test::wavBytes(looped)));
    select(0x80000001u);
    ASSERT_TRUE(waitForWaveform());
    WaveformView* view = pane()->waveform();
    EXPECT_TRUE(view->loop().on);
    QImage image = view->grab().toImage();
    // The grabbed image can have more pixels than the widget has units on a scaled screen, so
    // widget positions are multiplied by this before a pixel is read.
    double scale = image.width() / static_cast<double>(view->width());
    // The square wave swings to +-20000 of 32768: the rows near the edges stay empty,
    // so there the loop's shade alone shows.
    int row = static_cast<int>((view->lanes().top() + 3) * scale);
    auto pixel = [&](int x) { return image.pixelColor(static_cast<int>(x * scale), row); };
    // The loop's end frame, 2999, belongs to the loop, so its right edge is at frame 3000 and the
    // middle near 2500. Frame 1000 lies well before the start at 2000.
    int inLoop = (view->xOfFrame(2000) + view->xOfFrame(3000)) / 2;
    int beforeLoop = view->xOfFrame(1000);
    EXPECT_NE(pixel(inLoop), pixel(beforeLoop)) << "the loop is shaded";
    // A quarter of the lane's height above the centre is about half of full scale, some 16384. The
    // wave reaches 20000, so it covers this row, while the row near the top stays clear of it.
    int middle = static_cast<int>((view->lanes().center().y() - view->lanes().height() / 4) * scale);
    EXPECT_NE(image.pixelColor(static_cast<int>(beforeLoop * scale), middle), pixel(beforeLoop))
        << "the wave covers the middle of its lane";
}

TEST_F(PaneTest, KeyboardShowsTheThreeSplitsOfAnInstrument) {
    // The bank is put into the store before the load, so that the root keys can be set first and
    // are already there when the tree is built.
    test::makeBank(store);
    store.wave(test::kPianoC)->rootKey = 48;
    store.wave(test::kPianoG)->rootKey = 72;
    // The tree of the bank as loading it builds it.
    window->setImporter([](WaveStore& s, const std::string&) {
        // Adds no records and only names the file; the returned 1 lets the load go on with the
        // bank already in the store.
        s.lastFile = "/samples/test bank.wav";
        return 1;
    });
    window->loadFile("/samples/test bank.wav");
    select(test::kPiano);
    ASSERT_EQ(pane()->page(), DetailsPane::Page::Instrument);
    KeyboardView* keys = pane()->keyboard();
    ASSERT_EQ(keys->splits().size(), 3u);
    // The keys on both sides of each border are tried, 59 and 60, then 100 and 101, as well as the
    // two ends of the keyboard.
    const struct {
        int key, split;
    } cases[] = {{0, 0}, {59, 0}, {60, 1}, {72, 1}, {100, 1}, {101, 2}, {127, 2}};
    for (const auto& c : cases) EXPECT_EQ(keys->splitAtKey(c.key), c.split) << c.key;

    // Drawn: each white key tinted with its split's colour, each bar over its keys.
    QImage image = keys->grab().toImage();
    double scale = image.width() / static_cast<double>(keys->width());
    for (const auto& c : cases) {
        QRect r = keys->keyRect(c.key);
        if (r.height() == 0) continue;
        // Low on a white key, below the black keys beside it.
        QPoint at(static_cast<int>(r.center().x() * scale), static_cast<int>((r.bottom() - 2) * scale));
        // Picks out C, E, G and B by their place in the octave. Of the cases, 0, 59, 60, 100 and
        // 127 get their colour checked; 101 % 12 is 5 and 72 is a root, so both are passed over.
        bool white = c.key % 12 == 0 || c.key % 12 == 4 || c.key % 12 == 7 || c.key % 12 == 11;
        if (!white || c.key == 72 || c.key == 48) continue;  // root keys carry a mark
        EXPECT_EQ(image.pixelColor(at).rgb(), KeyboardView::splitColour(c.split).lighter(115).rgb()) << c.key;
    }
    for (int i = 0; i < 3; ++i) {
        // The bars carry the split's plain colour, unlike the keys, which show a lighter tint of
        // it.
        QRect bar = keys->rangeRect(i);
        QPoint centre(static_cast<int>(bar.center().x() * scale), static_cast<int>(bar.center().y() * scale));
        EXPECT_EQ(image.pixelColor(centre).rgb(), KeyboardView::splitColour(i).rgb()) << i;
    }
    EXPECT_LE(keys->rangeRect(0).right(), keys->rangeRect(1).left());
    // The list beside it: wavesample, keys as note names, root.
    QTreeWidget* list = pane()->splitList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Piano C");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "C-1 to B3 (0-59)");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "C3 (48)");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "C5 (72)");
    EXPECT_EQ(list->topLevelItem(2)->text(1), "F7 to G9 (101-127)");
}

TEST_F(PaneTest, ClickingASplitSelectsItsWavesampleInTheTree) {
    window->setImporter([](WaveStore& s, const std::string&) {
        test::makeBank(s);
        return 1;
    });
    window->loadFile("bank");
    QTreeWidgetItem* piano = findItem(test::kPiano);
    ASSERT_NE(piano, nullptr);
    window->tree()->setCurrentItem(piano);
    // The third split shows Piano C a second time: its own child is chosen.
    QTreeWidget* list = pane()->splitList();
    // The rectangle is in the coordinates of the list's viewport, so the click has to go to the
    // viewport and not to the list itself.
    QRect row = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // Items are compared, not keys: the first and third splits share kPianoC, so the key checked
    // next would be right even if the first child had been chosen.
    EXPECT_EQ(window->tree()->currentItem(), piano->child(2));
    EXPECT_EQ(window->selectedKey(), test::kPianoC);
    EXPECT_EQ(pane()->page(), DetailsPane::Page::Wavesample);
    EXPECT_EQ(pane()->title(), "Piano C");
    // The status gives the wavesample's own key range, 0 to 127 with root 60, not the 101 to 127
    // of the split that was clicked.
    EXPECT_EQ(window->statusText(), "Wave: [0:60:127], 22Ks, 22kHz, 16b");

    // A click on a key of the keyboard chooses the split that holds it.
    window->tree()->setCurrentItem(piano);
    KeyboardView* keys = pane()->keyboard();
    // Key 74 lies within 60 to 100, so the second split is the one expected.
    QTest::mouseClick(keys, Qt::LeftButton, {}, keys->keyRect(74).center());
    EXPECT_EQ(window->tree()->currentItem(), piano->child(1));
    EXPECT_EQ(window->selectedKey(), test::kPianoG);
}

TEST_F(PaneTest, BankAndFolderSummaries) {
    window->setImporter([](WaveStore& s, const std::string&) {
        test::makeBank(s);
        return 1;
    });
    window->loadFile("bank");
    select(kBankKey);
    // The bank and the folder share one page, so the title and the fields have to change when the
    // selection moves between them.
    ASSERT_EQ(pane()->page(), DetailsPane::Page::Summary);
    EXPECT_EQ(pane()->title(), "Test Bank");
    EXPECT_EQ(pane()->fieldText("File"), "/samples/test bank.wav");
    EXPECT_EQ(pane()->fieldText("Instruments"), "2");
    EXPECT_EQ(pane()->fieldText("Wavesamples"), "4");
    select(kFolderKey);
    ASSERT_EQ(pane()->page(), DetailsPane::Page::Summary);
    EXPECT_EQ(pane()->title(), "All Wavesamples");
    EXPECT_EQ(pane()->fieldText("Wavesamples"), "4");
}

TEST_F(PaneTest, ViewMenuHidesThePaneAndTheSizesAreRemembered) {
    QAction* toggle = nullptr;
    // value(0) gives null for an empty menu, so the ASSERT below catches both a missing View menu
    // and one without entries.
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == "&View") toggle = menu->menu()->actions().value(0);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Details Pane");
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(window->detailsPaneShown());
    // The pane is hidden through the menu action and shown again through the command; both ways
    // must keep the check mark and the pane in step.
    toggle->trigger();
    EXPECT_FALSE(window->detailsPaneShown());
    EXPECT_FALSE(toggle->isChecked());
    window->runCommand(kCmdDetailsPane);
    EXPECT_TRUE(window->detailsPaneShown());
    EXPECT_TRUE(toggle->isChecked());

    // The first size on this screen, the pane at its first width.
    QRect free = window->screen()->availableGeometry();
    // The fixture's settings are still untouched, so default settings must give the size the
    // window has. It is worked out from the real screen, so the test does not depend on one screen
    // size.
    WindowRect first = startGeometry({free.x(), free.y(), free.width(), free.height()}, ProgramSettings{}, 0);
    EXPECT_EQ(window->size(), QSize(first.width, first.height));
    auto* splitter = qobject_cast<QSplitter*>(window->centralWidget());
    ASSERT_NE(splitter, nullptr);
    // Less the splitter's handle.
    EXPECT_NEAR(splitter->sizes().value(1), paneWidthFor(ProgramSettings{}, first.width),
                2 * splitter->handleWidth());

    splitter->setSizes({200, 300});
    window->resize(first.width - 20, first.height - 10);
    // Hidden before the close, because the settings checked below are read after it and must hold
    // the pane's last state together with the last size.
    toggle->trigger();
    window->close();
    EXPECT_EQ(settings.wndWidth, static_cast<uint32_t>(first.width - 20));
    EXPECT_EQ(settings.wndHeight, static_cast<uint32_t>(first.height - 10));
    EXPECT_EQ(settings.paneHidden, 1u);

    // The next window comes back at that size, the pane hidden as it was left.
    MainWindow again(store, settings);
    EXPECT_EQ(again.size(), QSize(first.width - 20, first.height - 10));
    EXPECT_FALSE(again.detailsPaneShown());
}

TEST_F(PaneTest, RepeatedWarningsOfOneImportShowOnceWithTheirCount) {
    std::vector<uint8_t> module = test::trackers::s3mWithPackedSamples(7).data;
    window->loadFile(write("packed.s3m", module));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Skipping Packed sample 'a sample'\n\n(This occurred 7 times.)");
    EXPECT_EQ(host.messages[0].title, "Attention!");
    // The skipped samples are warnings and do not make the load fail.
    EXPECT_EQ(window->statusText(), "File loaded.");
    // The next import counts afresh.
    window->loadFile(write("packed2.s3m", module));
    ASSERT_EQ(host.messages.size(), 2u);
    // Equal texts mean that the second message also says 7 times; a count carried over from the
    // first import would make it 14.
    EXPECT_EQ(host.messages[1].text, host.messages[0].text);
}

TEST_F(PaneTest, SaveDialogStartsInTheOpenedFilesFolderWithWav) {
    test::WavLayout mono;
    mono.samples = test::squareWave(100, 10, 1000);
    std::string path = write("tone.wav", test::wavBytes(mono));
    window->loadFile(path);
    select(0x80000001u);
    window->runCommand(kCmdSave);
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    const DialogRequest& r = dialogs.saveRequests[0];
    EXPECT_EQ(r.directory, dir.path());
    // The filter is checked only where the wav writer is available, since otherwise it would not
    // be among those offered.
    if (exportRowAvailable(findExportFormat("x.wav"))) {
        // The filter index counts from 1, so 1 has to be taken off to reach the entry; the ASSERT
        // keeps a 0 from becoming a huge index.
        ASSERT_GT(r.filterIndex, 0);
        EXPECT_EQ(r.filters[static_cast<size_t>(r.filterIndex - 1)].label, "WAV - Ms Windows PCM waves");
    }
}

TEST_F(PaneTest, AfterDeleteNeitherStatusNorPaneDescribeTheDeletedItem) {
    window->setImporter([](WaveStore& s, const std::string&) {
        test::makeBank(s);
        return 1;
    });
    window->loadFile("bank");
    // An instrument and a wavesample are deleted in turn from the same bank, so the loose
    // wavesample must still be there after the piano has gone.
    for (ItemKey key : {test::kPiano, test::kLooseWave}) {
        select(key);
        // Makes sure that there is something to clear; otherwise the empty status and page below
        // would prove nothing.
        ASSERT_FALSE(window->statusText().isEmpty());
        ASSERT_NE(pane()->page(), DetailsPane::Page::Empty);
        // Set before the key press, so that a question asked during the deletion is answered with
        // OK.
        host.answerOk = true;
        QTest::keyClick(window->tree(), Qt::Key_Delete);
        EXPECT_EQ(window->selectedKey(), kNoItem);
        EXPECT_EQ(window->statusText(), "") << std::hex << key;
        EXPECT_EQ(pane()->page(), DetailsPane::Page::Empty) << std::hex << key;
    }
}

TEST_F(PaneTest, AdvancedPageOfAnEightBitModuleSampleNamesItsType) {
    window->loadFile(write("module.xm", test::trackerModuleBytes()));
    ASSERT_NE(store.wave(0x80000000u), nullptr);
    // The sheet's 8-bit choice is only expected for a sample of this width, so the fixture's
    // module is checked first.
    ASSERT_EQ(store.wave(0x80000000u)->bits, 8);
    PropertySheet sheet(store, 0x80000000u, 1, window.get());
    sheet.show();
    auto* pcm8 = sheet.control<QRadioButton>(kCtlPcm8);
    ASSERT_NE(pcm8, nullptr);
    EXPECT_TRUE(pcm8->isChecked());
    // Nothing was changed, so accepting must keep delta_Copy. Storing a decoder chosen from the
    // 8-bit button alone could replace it and make the sample decode wrongly.
    sheet.accept();
    EXPECT_STREQ(store.wave(0x80000000u)->decode->name, "delta_Copy") << "confirmed as shown, kept";
}

TEST_F(PaneTest, FirstF1AfterAFileDialogShowsTheHelp) {
    // The window's own dialogs, not the recording ones.
    MainWindow own(store, settings);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    // The test needs the window active before the dialog opens, so that the later check shows
    // activation coming back to it.
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    // Set up before the command, which does not return while the dialog is open; the callback then
    // rejects it from inside the dialog's event loop.
    test::whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    own.runCommand(kCmdOpen);
    // The next key press comes after what is queued now; nothing else (a click, the
    // window manager) reactivates the window meanwhile.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &own);
    // With no widget in focus the key goes to the window itself, so F1 has a target either way.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &own;
    QTest::keyClick(target, Qt::Key_F1);
    ASSERT_NE(own.helpViewer(), nullptr);
    EXPECT_TRUE(own.helpViewer()->isVisible());
    own.closeHelp();
}

}  // namespace
}  // namespace kavu
