// The property sheet headless: pages built when first shown, OK applies them in
// order, Cancel writes nothing; the raw-data page through the GUI host; the real
// save dialog driven like a user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "codecs/decoders.h"
#include "shell/property_sheet.h"
#include "shell/qt_dialogs.h"
#include "shell/qt_host.h"
#include "shell/shell_fixtures.h"
#include "shell/widget_helpers.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Runs the real property sheet and file dialogs without a person. Sheets made directly are edited
// through their controls and then accepted or rejected, and the checks read the wave in the store,
// which changes on accept. Dialogs opened by a call that waits for an answer are driven by a
// callback left with whenShown beforehand. A page gets its controls when it is first shown, and
// accept applies just the pages built so far.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeBank(store);
        // The Advanced page limits the length to this size, so it has to be set before a sheet is
        // applied.
        store.fileSize = 100000;
        wave = store.wave(test::kPianoG);
    }
    WaveStore store;
    Wavesample* wave = nullptr;
};

TEST_F(SheetTest, WavesampleSheetStartsAtItsFirstPage) {
    // The third argument is the page to start at; the sheet needs no parent window.
    PropertySheet sheet(store, test::kPianoG, 0, nullptr);
    EXPECT_EQ(sheet.windowTitle(), "Piano G Properties");
    ASSERT_EQ(sheet.tabs()->count(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(0), "Wavesample");
    EXPECT_EQ(sheet.tabs()->tabText(1), "Advanced");
    EXPECT_TRUE(sheet.pageBuilt(0));
    EXPECT_FALSE(sheet.pageBuilt(1));
    EXPECT_EQ(sheet.control<QLabel>(kCtlInfoLine)->text(), "16:16bits 22050samps, 22050Hz, signed mono");
    EXPECT_EQ(sheet.control<QLineEdit>(kCtlRootKey)->text(), "60");
    EXPECT_EQ(sheet.control<QLineEdit>(kCtlLoopEnd)->text(), "22049.00");
    EXPECT_FALSE(sheet.control<QCheckBox>(kCtlLoopEnabled)->isChecked());
    EXPECT_FALSE(sheet.control(kCtlRootKey)->whatsThis().isEmpty());
    // The size field belongs to the Advanced page, which is not built yet, so looking it up gives
    // null.
    EXPECT_EQ(sheet.control(kCtlSize), nullptr);
}

TEST_F(SheetTest, OkAppliesOnlyThePagesThatWereShown) {
    PropertySheet sheet(store, test::kPianoG, 0, nullptr);
    sheet.control<QLineEdit>(kCtlRootKey)->setText("200");
    sheet.control<QCheckBox>(kCtlLoopEnabled)->setChecked(true);
    sheet.control<QLineEdit>(kCtlLoopStart)->setText("100.5");
    // Applies the pages directly; the sheet need not be on screen.
    sheet.accept();
    EXPECT_EQ(wave->rootKey, 127);
    EXPECT_EQ(wave->loopFlags, kLoopEnabled);
    EXPECT_EQ(wave->loopStart, 100u);
    EXPECT_EQ(wave->loopStartFrac, 128);
    // The Advanced page was never looked at: its length rule did not run.
    EXPECT_EQ(wave->length, 22050u);
}

TEST_F(SheetTest, LookingAtAdvancedMakesItApplyToo) {
    PropertySheet sheet(store, test::kPianoG, 0, nullptr);
    // Changing the tab builds the page, and only then do its controls exist for the lookups below.
    sheet.tabs()->setCurrentIndex(1);
    ASSERT_TRUE(sheet.pageBuilt(1));
    EXPECT_TRUE(sheet.control<QRadioButton>(kCtlPcm16)->isChecked());
    // 22050 mono frames of 2 bytes each.
    EXPECT_EQ(sheet.control<QLineEdit>(kCtlSize)->text(), "44100");
    sheet.control<QCheckBox>(kCtlStereo)->setChecked(true);
    sheet.control<QLineEdit>(kCtlOffset)->setText("44");
    sheet.control<QLineEdit>(kCtlSize)->setText("200000");
    // The first page keeps its controls while Advanced is in front, and both pages are applied:
    // the key is raised from -5 to 0.
    sheet.control<QLineEdit>(kCtlRootKey)->setText("-5");
    sheet.accept();
    EXPECT_EQ(wave->rootKey, 0);
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->dataOffset, 44u);
    // The file holds 100000 - 44 = 99956 bytes after the offset, and 99956 / 4 per stereo frame is
    // 24989.
    EXPECT_EQ(wave->length, 24989u);
}

TEST_F(SheetTest, CancelWritesNothing) {
    // Starting at page 1 builds Advanced at once, so its controls can be used without changing the
    // tab.
    PropertySheet sheet(store, test::kPianoG, 1, nullptr);
    sheet.control<QRadioButton>(kCtlMuLaw)->setChecked(true);
    sheet.control<QLineEdit>(kCtlFrequency)->setText("8000");
    sheet.reject();
    EXPECT_EQ(wave->decode, &std_Copy);
    EXPECT_EQ(wave->rate, 22050u);
}

TEST_F(SheetTest, InstrumentFolderAndBankPages) {
    {
        // Scoped, so that this sheet is gone before the next one is made on the same store.
        PropertySheet sheet(store, test::kPiano, 0, nullptr);
        ASSERT_EQ(sheet.tabs()->count(), 1);
        EXPECT_EQ(sheet.tabs()->tabText(0), "Instrument");
        EXPECT_EQ(sheet.control<QLabel>(kCtlInfoLine)->text(), "Total: 1 layers, 3 waves, 129KB");
        sheet.control<QLineEdit>(kCtlInstNotice)->setText("Recorded 1995");
        sheet.control<QLineEdit>(kCtlVolume)->setText("90");
        sheet.accept();
        EXPECT_STREQ(store.instrument(test::kPiano)->notice, "Recorded 1995");
        EXPECT_EQ(store.instrument(test::kPiano)->layer.layerVolume, 90);
    }
    {
        PropertySheet sheet(store, kBankKey, 0, nullptr);
        EXPECT_EQ(sheet.tabs()->tabText(0), "Bank File");
        EXPECT_EQ(sheet.control<QLabel>(kCtlBankSourceFile)->text(), "/samples/test bank.wav");
        EXPECT_EQ(sheet.control<QLabel>(kCtlBankSourceType)->text(), "Ms Windows wave file");
    }
    // The folder page needs its record first; without one, showItemProperties returns false, as
    // the next test checks.
    store.createFolder(0, "All Wavesamples");
    PropertySheet sheet(store, kFolderKey, 0, nullptr);
    EXPECT_EQ(sheet.tabs()->tabText(0), "Folder");
    auto* text = sheet.tabs()->widget(0)->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("This special item contains all the wavesamples"));
}

TEST_F(SheetTest, NothingIsShownForMissingRecordsOrOtherKinds) {
    // The key is of the wavesample kind, but the store has no such record.
    EXPECT_FALSE(showItemProperties(nullptr, store, 0x80000099u, 0));
    EXPECT_FALSE(showItemProperties(nullptr, store, kFolderKey, 0));  // no folder record yet
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SheetTest, RawDataPageOpensTheSheetAtAdvanced) {
    QtHost qtHost;
    int openedAt = -1;
    // Left before rawDataPage is called, because that call returns after the sheet is closed.
    test::whenShown<PropertySheet>([&](PropertySheet* sheet) {
        openedAt = sheet->tabs()->currentIndex();
        sheet->control<QRadioButton>(kCtlPcm8)->setChecked(true);
        sheet->control<QCheckBox>(kCtlSigned)->setChecked(false);
        sheet->accept();
    });
    EXPECT_TRUE(qtHost.rawDataPage(store, test::kPianoG));
    EXPECT_EQ(openedAt, 1);
    EXPECT_EQ(wave->bits, 8);
    EXPECT_EQ(wave->bytesPerSample, 1);
    EXPECT_EQ(wave->isSigned, 0u);
    // The size shown was 44100 bytes; at 8 bits mono the same bytes make 44100 samples, twice the
    // earlier length.
    EXPECT_EQ(wave->length, 44100u);

    // The result tells whether the page was confirmed, so rejecting the sheet gives false.
    test::whenShown<QDialog>([](QDialog* sheet) { sheet->reject(); });
    EXPECT_FALSE(qtHost.rawDataPage(store, test::kPianoG));
}

TEST(ShellQtDialogs, FilterTextsIgnoreLetterCase) {
    // Letters become pairs such as [wW], so the pattern itself matches either case; digits as in
    // *.669 stay as they are. A pattern that names no real extension, *.* or the quoted device,
    // becomes a plain star.
    EXPECT_EQ(qtFilterText({"WAV - Ms Windows wave file", "*.wav"}),
              "WAV - Ms Windows wave file (*.[wW][aA][vV])");
    EXPECT_EQ(qtFilterText({"All files", "*.*"}), "All files (*)");
    EXPECT_EQ(qtFilterText({"'DAC' - Digital Audio Playback Device", "*.'DAC'"}),
              "'DAC' - Digital Audio Playback Device (*)");
    EXPECT_EQ(qtFilterText({"669 - 669 tracker module", "*.669"}), "669 - 669 tracker module (*.669)");
}

TEST(ShellQtDialogs, SaveDialogReturnsTheTypedNameAndChosenFilter) {
    test::TempDir dir;
    QtFileDialogs dialogs(nullptr);
    DialogRequest request;
    request.title = "Save wavesample: Lead";
    request.filters = {{"AU - Sun Audio Format", "*.au"}, {"TXT - Ascii Text Description", "*.txt"}};
    // Counted from 1, so 2 preselects TXT. The callback then picks the filter at Qt's index 0, and
    // the answer reports it as 1.
    request.filterIndex = 2;
    request.directory = dir.path();
    request.fileName = "Lead";
    QString title, preselected, name;
    test::whenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        preselected = dialog->selectedNameFilter();
        // The object name Qt gives the name field in its own file dialog. If it is not found, name
        // stays empty and the check below fails.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (edit) name = edit->text();
        dialog->selectNameFilter(dialog->nameFilters().at(0));
        dialog->selectFile("lead take 2");
        // QFileDialog has accept as a protected method while QDialog has it public. The call is
        // virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    DialogAnswer answer = dialogs.askSaveName(request);
    EXPECT_EQ(title, "Save wavesample: Lead");
    EXPECT_TRUE(preselected.startsWith("TXT - Ascii Text Description")) << preselected.toStdString();
    EXPECT_EQ(name, "Lead");
    EXPECT_EQ(answer.kind, DialogAnswer::Chosen);
    // The name comes back as typed, joined to the directory, with no extension added for the
    // chosen filter.
    EXPECT_EQ(answer.path, dir.file("lead take 2"));
    EXPECT_EQ(answer.filterIndex, 1);

    test::whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs.askSaveName(request).kind, DialogAnswer::Cancelled);
}

TEST(ShellQtDialogs, OverwriteQuestionButtons) {
    QtFileDialogs dialogs(nullptr);
    const struct {
        QMessageBox::StandardButton button;
        OverwriteAnswer answer;
    } cases[] = {{QMessageBox::Yes, OverwriteAnswer::Yes},
                 {QMessageBox::No, OverwriteAnswer::No},
                 {QMessageBox::Cancel, OverwriteAnswer::Cancel}};
    for (const auto& c : cases) {
        QString text, title;
        test::whenShown<QMessageBox>([&](QMessageBox* box) {
            // Copied before the click, which closes the box and lets askOverwrite return.
            text = box->text();
            title = box->windowTitle();
            box->button(c.button)->click();
        });
        EXPECT_EQ(dialogs.askOverwrite("File already exists!\nOverwrite it?", "/tmp/x.wav"), c.answer);
        EXPECT_EQ(text, "File already exists!\nOverwrite it?");
        EXPECT_EQ(title, "/tmp/x.wav");
    }
}

}  // namespace
}  // namespace kavu
