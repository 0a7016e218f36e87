// "Convert files..." headless: the dialog's controls and choosers, the progress dialog
// over a real batch and over one held until Cancel, and the whole command from the
// main window's menu to the summary, including a close while the batch runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "shell/batch_fixtures.h"
#include "shell/convert_dialog.h"
#include "shell/convert_progress.h"
#include "shell/main_window.h"
#include "shell/widget_helpers.h"
#include "support/test_support.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;

// Choosers that answer from lists and note where they were asked to open.
struct ScriptedChoosers {
    // Each inner list is the answer to one call of the files chooser, used up from the front.
    std::vector<std::vector<std::string>> files;
    std::vector<std::string> folders;
    std::vector<std::string> asked;  // "files START" or "TITLE START"

    // The choosers capture this, so the script must stay in place and outlive the dialog or window
    // that holds them. A call with no answer left returns an empty result instead of failing.
    ConvertChoosers choosers() {
        ConvertChoosers c;
        c.files = [this](const std::string& start) {
            asked.push_back("files " + start);
            if (files.empty()) return std::vector<std::string>{};
            auto next = files.front();
            files.erase(files.begin());
            return next;
        };
        c.folder = [this](const std::string& title, const std::string& start) {
            asked.push_back(title + " " + start);
            if (folders.empty()) return std::string();
            std::string next = folders.front();
            folders.erase(folders.begin());
            return next;
        };
        return c;
    }
};

// Reads the entries from the list widget itself, so the tests check what is displayed and not only
// what choices() reports.
QStringList listed(ConvertDialog& dialog) {
    QStringList entries;
    auto* list = dialog.control<QListWidget>(kCtlConvertInputs);
    for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    return entries;
}

// The extension is kept as the item's data, apart from the visible label: "wfb" is the data behind
// "WFB - Turtle Beach WaveFront Bank".
QStringList formatExts(ConvertDialog& dialog) {
    QStringList exts;
    auto* combo = dialog.control<QComboBox>(kCtlConvertFormat);
    for (int i = 0; i < combo->count(); ++i) exts << combo->itemData(i).toString();
    return exts;
}

// Qt ignores click() on a disabled button, so a test that depends on the click checks isEnabled()
// first or looks at the result afterwards.
void click(ConvertDialog& dialog, int id) { dialog.control<QPushButton>(id)->click(); }

TEST(ConvertDialog, ConvertWaitsForAnInputAndAnOutputFolder) {
    ScriptedChoosers script;
    script.files = {{"/music/a.wav", "/music/b.aif"}, {"/music/a.wav"}};
    // Add Folder and Browse share the folder chooser, so the order of the clicks decides who gets
    // which answer: the first goes to the inputs, the second to the output folder.
    script.folders = {"/music/loops", "/tmp/out"};
    ConvertDialog dialog(ConvertChoices{}, script.choosers(), "/home/me", nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Convert files");
    EXPECT_EQ(dialog.convertButton()->text(), "Convert");
    EXPECT_FALSE(dialog.convertButton()->isEnabled());
    EXPECT_FALSE(dialog.control(kCtlConvertRemove)->isEnabled());  // nothing selected

    click(dialog, kCtlConvertAddFiles);
    EXPECT_EQ(listed(dialog), (QStringList{"/music/a.wav", "/music/b.aif"}));
    EXPECT_FALSE(dialog.convertButton()->isEnabled());
    click(dialog, kCtlConvertAddFolder);
    click(dialog, kCtlConvertAddFiles);  // a.wav again: listed once
    EXPECT_EQ(listed(dialog), (QStringList{"/music/a.wav", "/music/b.aif", "/music/loops"}));
    click(dialog, kCtlConvertBrowse);
    EXPECT_EQ(dialog.control<QLineEdit>(kCtlConvertOutDir)->text(), "/tmp/out");
    EXPECT_TRUE(dialog.convertButton()->isEnabled());
    // The first chooser opens where the caller said, the next ones beside the last input.
    EXPECT_EQ(script.asked, (std::vector<std::string>{"files /home/me", "Add Folder /music", "files /music",
                                                      "Output Folder /home/me"}));

    auto* list = dialog.control<QListWidget>(kCtlConvertInputs);
    // Rows 0 and 2 are not adjacent, so removing by row number has to allow for the shift after
    // the first removal. Only /music/b.aif, the old row 1, may remain.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    ASSERT_TRUE(dialog.control(kCtlConvertRemove)->isEnabled());
    click(dialog, kCtlConvertRemove);
    EXPECT_EQ(listed(dialog), (QStringList{"/music/b.aif"}));
    EXPECT_EQ(dialog.choices().inputs, (std::vector<std::string>{"/music/b.aif"}));
    list->item(0)->setSelected(true);
    click(dialog, kCtlConvertRemove);
    // The output folder is still /tmp/out here, so it is the empty input list alone that disables
    // Convert.
    EXPECT_FALSE(dialog.convertButton()->isEnabled());

    // A typed folder counts once it is absolute.
    script.files = {{"/music/c.wav"}};
    // With an input listed again, only the folder text decides whether Convert is enabled in the
    // checks that follow.
    click(dialog, kCtlConvertAddFiles);
    dialog.control<QLineEdit>(kCtlConvertOutDir)->setText("relative/out");
    EXPECT_FALSE(dialog.convertButton()->isEnabled());
    // Spaces around a typed path are trimmed before it is judged and stored: " /srv/out " enables
    // the button and is reported as "/srv/out".
    dialog.control<QLineEdit>(kCtlConvertOutDir)->setText(" /srv/out ");
    EXPECT_TRUE(dialog.convertButton()->isEnabled());
    EXPECT_EQ(dialog.choices().outDir, "/srv/out");
}

TEST(ConvertDialog, TheModeDecidesTheFormatsAndTheChoiceIsKept) {
    ScriptedChoosers script;
    ConvertChoices start;
    start.format = "wfb";
    start.strict = true;
    ConvertDialog dialog(start, script.choosers(), "", nullptr);
    auto* mode = dialog.control<QComboBox>(kCtlConvertMode);
    auto* format = dialog.control<QComboBox>(kCtlConvertFormat);
    ASSERT_EQ(mode->count(), 2);
    // The expected list is built from batchFormats, so a new format needs no change here as long
    // as the dialog offers the same entries in the same order.
    EXPECT_EQ(formatExts(dialog), [] {
        QStringList exts;
        for (const BatchFormatChoice& f : batchFormats(BatchMode::ChosenItem))
            exts << QString::fromStdString(f.ext);
        return exts;
    }());
    EXPECT_EQ(format->currentData().toString(), "wfb");
    EXPECT_EQ(format->currentText(), "WFB - Turtle Beach WaveFront Bank");
    EXPECT_TRUE(dialog.control<QCheckBox>(kCtlConvertStrict)->isChecked());

    // A bank format holds no single wavesample: the list changes and falls back to WAV.
    mode->setCurrentIndex(1);
    EXPECT_EQ(dialog.choices().mode, BatchMode::EveryWavesample);
    EXPECT_FALSE(formatExts(dialog).contains("wfb"));
    EXPECT_TRUE(formatExts(dialog).contains("aif"));
    EXPECT_EQ(dialog.choices().format, "wav");
    // The position is looked up by extension because the list is refilled for each mode, and an
    // index from one mode may mean another format in the other.
    format->setCurrentIndex(formatExts(dialog).indexOf("aif"));
    EXPECT_EQ(dialog.choices().format, "aif");
    mode->setCurrentIndex(0);
    EXPECT_EQ(dialog.choices().format, "aif");  // offered in both modes: it stays
    EXPECT_EQ(format->currentData().toString(), "aif");

    dialog.control<QCheckBox>(kCtlConvertSubfolders)->click();
    dialog.control<QCheckBox>(kCtlConvertStrict)->click();
    EXPECT_TRUE(dialog.choices().subfolders);
    EXPECT_FALSE(dialog.choices().strict);
    // The loop relies on the control numbers from kCtlConvertInputs to kCtlConvertStrict being
    // consecutive, with a widget behind each. A number added inside that range needs its own help
    // text.
    for (int id = kCtlConvertInputs; id <= kCtlConvertStrict; ++id)
        EXPECT_FALSE(dialog.control(id)->whatsThis().isEmpty()) << id;
}

// Two good files and one bad one, with an output path that is named but not created here. temp has
// to be declared before out, whose initializer uses it.
struct Inputs {
    test::TempDir temp;
    std::string out = temp.file("out");
    Inputs() {
        test::writeTestWav(temp.file("one.wav"));
        test::writeTestWav(temp.file("two.wav"), 600, true);
        // These 12 bytes are a RIFF header whose size of 4 covers just the "WAVE" tag. No format
        // or data chunk follows, so the file is found as an input but fails to convert.
        test::writeFile(temp.file("broken.wav"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    }
    BatchRequest request() const {
        ConvertChoices choices;
        addInputs(choices, {temp.file("one.wav"), temp.file("two.wav"), temp.file("broken.wav")});
        choices.outDir = out;
        return batchRequestFor(choices);
    }
};

TEST(ConvertProgressDialog, RunsTheBatchToItsEndAndCloses) {
    Inputs inputs;
    ConvertProgressDialog dialog(inputs.request(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Convert files");
    EXPECT_EQ(dialog.currentText(), "Looking for files...");
    // A file that fails does not turn the result into a rejection: the run reached its end, so the
    // dialog is accepted.
    EXPECT_EQ(dialog.runToEnd(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    const BatchProgress& progress = dialog.progress();
    ASSERT_TRUE(progress.hasEnded());
    EXPECT_EQ(progress.summary().converted, 2u);
    EXPECT_EQ(progress.summary().failed, 1u);
    // A failed file counts as done too: 2 converted and 1 failed make 3 of 3.
    EXPECT_EQ(dialog.countText(), "3 of 3 files done, 1 failed");
    EXPECT_FALSE(dialog.stopRequested());
    EXPECT_TRUE(fs::exists(inputs.out + "/one.wav"));
    EXPECT_TRUE(fs::exists(inputs.out + "/two.wav"));
    EXPECT_FALSE(fs::exists(inputs.out + "/broken.wav"));
}

TEST(ConvertProgressDialog, CancelStopsAndTheDialogStaysUntilTheEnd) {
    Inputs inputs;
    ConvertProgressDialog dialog(inputs.request(), nullptr, test::runnerHeldUntilStopped());
    QString duringStop;
    // The starting values are the opposite of what is expected, so the test also fails if the
    // callback never runs.
    bool visibleAfterEscape = false, cancelEnabled = true;
    // The callback is registered before runToEnd, which does not return until the batch has ended.
    // The dialog's state during the stop has to be noted inside it, since the dialog is closed
    // afterwards.
    test::whenShown<ConvertProgressDialog>([&](ConvertProgressDialog* shown) {
        // Escape (reject) stops the batch but does not close the dialog.
        shown->reject();
        visibleAfterEscape = shown->isVisible();
        duringStop = shown->currentText();
        cancelEnabled = shown->cancelButton()->isEnabled();
    });
    dialog.runToEnd();
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_EQ(duringStop, "Stopping once the files being converted are done...");
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(dialog.stopRequested());
    EXPECT_TRUE(dialog.progress().summary().interrupted);
    // The held runner calls the real one only after the stop flag is set, so no file is begun and
    // no output appears.
    EXPECT_EQ(dialog.progress().summary().converted, 0u);
    EXPECT_FALSE(fs::exists(inputs.out + "/one.wav"));
}

TEST(ConvertProgressDialog, TheCancelButtonSetsTheStopFlag) {
    Inputs inputs;
    ConvertProgressDialog dialog(inputs.request(), nullptr, test::runnerHeldUntilStopped());
    bool stoppedBefore = true;
    test::whenShown<ConvertProgressDialog>([&](ConvertProgressDialog* shown) {
        stoppedBefore = shown->stopRequested();
        shown->cancelButton()->click();
    });
    dialog.runToEnd();
    EXPECT_FALSE(stoppedBefore);
    EXPECT_TRUE(dialog.stopRequested());
    EXPECT_TRUE(dialog.progress().summary().interrupted);
}

class ConvertCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>(store, settings);
        window->setConvertChoosers(script.choosers());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Searches only the first menu of the bar and compares the whole text. It returns null when
    // nothing matches, so callers check the result before using it.
    QAction* fileMenuAction(const QString& text) {
        for (QAction* a : window->menuBar()->actions().first()->menu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    WaveStore store;
    ProgramSettings settings;
    test::RecordingHost host;
    ScriptedChoosers script;
    // Declared last and so destroyed first, while the script its choosers point into still exists.
    std::unique_ptr<MainWindow> window;
};

TEST_F(ConvertCommandTest, FromTheMenuToTheSummary) {
    QAction* action = fileMenuAction("Convert files...");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut().toString(), "Ctrl+Shift+C");

    Inputs inputs;
    script.files = {
        {inputs.temp.file("one.wav"), inputs.temp.file("two.wav"), inputs.temp.file("broken.wav")}};
    script.folders = {inputs.out};
    QString summary, details;
    test::whenShown<ConvertDialog>([&](ConvertDialog* dialog) {
        dialog->control<QPushButton>(kCtlConvertAddFiles)->click();
        dialog->control<QPushButton>(kCtlConvertBrowse)->click();
        // The handler for the summary is set up before Convert is clicked, because the click leads
        // on to the run and its message box, which would otherwise wait for an answer.
        test::whenShown<QMessageBox>([&](QMessageBox* box) {
            summary = box->text();
            details = box->detailedText();
            box->accept();
        });
        dialog->convertButton()->click();
    });
    action->trigger();
    EXPECT_TRUE(summary.startsWith("2 converted, 1 failed, 0 skipped.\n")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(" written in ")) << summary.toStdString();
    EXPECT_TRUE(
        details.startsWith("failed: '" + QString::fromStdString(inputs.temp.file("broken.wav")) + "': "))
        << details.toStdString();
    EXPECT_TRUE(fs::exists(inputs.out + "/one.wav"));
    EXPECT_TRUE(fs::exists(inputs.out + "/two.wav"));

    // The next run starts from the same format and folder, with no inputs.
    bool convertEnabled = true;
    QString outDir;
    test::whenShown<ConvertDialog>([&](ConvertDialog* dialog) {
        convertEnabled = dialog->convertButton()->isEnabled();
        outDir = dialog->control<QLineEdit>(kCtlConvertOutDir)->text();
        dialog->reject();
    });
    // The script's answers are used up by now, so the folder shown can only come from what the
    // window kept of the first run.
    window->runCommand(kCmdConvertFiles);
    EXPECT_FALSE(convertEnabled);
    EXPECT_EQ(outDir.toStdString(), inputs.out);
}

TEST_F(ConvertCommandTest, ANothingToRunRequestSaysWhy) {
    test::TempDir temp;
    test::writeTestWav(temp.file("one.wav"));
    // A plain file stands where the output folder should go, so the directory cannot be created
    // and the request fails before any conversion.
    test::writeFile(temp.file("taken"), {'x'});
    script.files = {{temp.file("one.wav")}};
    script.folders = {temp.file("taken")};
    QString text;
    test::whenShown<ConvertDialog>([&](ConvertDialog* dialog) {
        dialog->control<QPushButton>(kCtlConvertAddFiles)->click();
        dialog->control<QPushButton>(kCtlConvertBrowse)->click();
        test::whenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            box->accept();
        });
        dialog->convertButton()->click();
    });
    window->runCommand(kCmdConvertFiles);
    EXPECT_TRUE(text.startsWith("Nothing was converted: '" + QString::fromStdString(temp.file("taken")) +
                                "': Couldn't create directory"))
        << text.toStdString();
}

TEST_F(ConvertCommandTest, ClosingTheWindowDuringARunStopsItThenCloses) {
    window->setBatchRunner(test::runnerHeldUntilStopped());
    // The spy is connected before the command starts, so it can show both that no closed signal
    // came during the stop and that exactly one came in the end.
    QSignalSpy closed(window.get(), &MainWindow::closed);
    Inputs inputs;
    script.files = {{inputs.temp.file("one.wav"), inputs.temp.file("two.wav")}};
    script.folders = {inputs.out};
    bool openAfterClose = false, stopped = false, summaryShown = false;
    test::whenShown<ConvertDialog>([&](ConvertDialog* dialog) {
        dialog->control<QPushButton>(kCtlConvertAddFiles)->click();
        dialog->control<QPushButton>(kCtlConvertBrowse)->click();
        test::whenShown<ConvertProgressDialog>([&](ConvertProgressDialog* progress) {
            // Closing in the middle of a run only requests the stop. The window stays visible
            // until the batch has ended, and both facts must be read here, before the command
            // unwinds.
            window->close();
            openAfterClose = window->isVisible() && closed.isEmpty();
            stopped = progress->stopRequested();
        });
        dialog->convertButton()->click();
    });
    // No summary may come after such a close; one that did is answered here, not left hanging.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The cast gives null for the convert and progress dialogs, so the timer leaves them alone
        // and answers only a message box. It fires inside the modal event loops, where the test's
        // own code is blocked.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            summaryShown = true;
            box->accept();
        }
    });
    watch.start();
    window->runCommand(kCmdConvertFiles);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(summaryShown);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(fs::exists(inputs.out + "/one.wav"));
}

}  // namespace
}  // namespace kavu
