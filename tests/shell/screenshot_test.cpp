// Screenshots of the main window on a real X server (Xvfb): a tracker module with an
// instrument selected, and a looped wavesample. They are kept as test artifacts for
// people to look at; the checks here are what a glance at them would tell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "shell/convert_dialog.h"
#include "shell/details_pane.h"
#include "shell/help_viewer.h"
#include "shell/keyboard_view.h"
#include "shell/main_window.h"
#include "shell/shell_fixtures.h"
#include "shell/waveform_view.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Shows the main window and the convert dialog on a real display, checks them roughly and saves
// pictures of them. The fixture takes the output directory from the environment and fails if it is
// not set, then opens a window on an empty store. A test writes a sound file into a temporary
// directory, loads it through the window, selects a tree item and waits for the details pane
// before it takes the picture. The tree searches go depth first and return null when nothing
// matches.
QTreeWidgetItem* itemNamed(QTreeWidgetItem* under, const QString& text) {
    for (int i = 0; i < under->childCount(); ++i) {
        if (under->child(i)->text(0) == text) return under->child(i);
        if (QTreeWidgetItem* found = itemNamed(under->child(i), text)) return found;
    }
    return nullptr;
}

// Finds a wavesample by the key kept in column 0 under Qt::UserRole, so it does not depend on the
// text shown. An item is tested before its children, and a whole branch before the next sibling.
QTreeWidgetItem* firstWave(QTreeWidgetItem* under) {
    for (int i = 0; i < under->childCount(); ++i) {
        if (isWaveKey(under->child(i)->data(0, Qt::UserRole).toUInt())) return under->child(i);
        if (QTreeWidgetItem* found = firstWave(under->child(i))) return found;
    }
    return nullptr;
}

// Pixels of the image that differ from the colour at its top left corner.
int pixelsOtherThanCorner(const QImage& image) {
    // The corner stands for the background, so the count is a rough measure of how much has been
    // drawn.
    QRgb corner = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != corner;
    return count;
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        outDir = qEnvironmentVariable("KAVU_SCREENSHOT_DIR");
        ASSERT_FALSE(outDir.isEmpty()) << "KAVU_SCREENSHOT_DIR names where the pictures go";
        ASSERT_TRUE(QDir().mkpath(outDir));
        window = std::make_unique<MainWindow>(store, settings);
        window->placeWindow(0);
        window->show();
        // Nothing may be grabbed before the window is really on the screen, so the setup waits for
        // that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void shoot(const QString& name) {
        // Runs the event loop for a moment, so that pending layout and painting are done before
        // the grab.
        QTest::qWait(200);
        QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        QString path = outDir + "/" + name;
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(path));
    }
    void selectNamed(const QString& text) {
        QTreeWidgetItem* item = itemNamed(window->tree()->invisibleRootItem(), text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // Opens the direct parent, so that the selected row shows in the picture.
        if (item->parent()) item->parent()->setExpanded(true);
        window->tree()->setCurrentItem(item);
    }

    QString outDir;
    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    ProgramSettings settings;
    // Declared after the store and the settings it was built with, and so destroyed before them.
    std::unique_ptr<MainWindow> window;
};

TEST_F(Screenshots, TrackerModuleWithAnInstrumentSelected) {
    // A screen with room: the first size shows tree and pane.
    ASSERT_GE(window->screen()->availableGeometry().width(), 1000);
    EXPECT_GE(window->width(), 900);
    EXPECT_GE(window->height(), 600);
    std::string path = dir.file("pane demo.xm");
    test::writeFile(path, test::trackerModuleBytes());
    window->loadFile(path);
    // The recording host collects messages, so an empty list means that loading reported nothing.
    ASSERT_TRUE(host.messages.empty());
    selectNamed("Strings");
    ASSERT_EQ(window->detailsPane()->page(), DetailsPane::Page::Instrument);
    EXPECT_EQ(window->detailsPane()->keyboard()->splits().size(), 3u);
    EXPECT_TRUE(window->detailsPane()->keyboard()->isVisible());
    shoot("tracker_module_instrument.png");
}

TEST_F(Screenshots, LoopedWavesample) {
    test::WavLayout looped;
    looped.channels = 2;
    looped.rate = 44100;
    // One second of sound. The envelope rises over the first 2000 frames, then falls steadily from
    // about 0.97 to 0.4, which gives the picture a shape that is easy to recognise.
    for (int i = 0; i < 44100; ++i) {
        double t = i / 44100.0;
        double envelope = i < 2000 ? i / 2000.0 : 1.0 - 0.6 * t;
        // Left and right samples alternate, 220 Hz then 330 Hz. The peaks of 24000 and 16000 stay
        // inside the 16-bit range.
        looped.samples.push_back(static_cast<int>(24000 * envelope * std::sin(2 * 3.14159265 * 220 * t)));
        looped.samples.push_back(static_cast<int>(16000 * envelope * std::sin(2 * 3.14159265 * 330 * t)));
    }
    // The loop starts halfway through the 44100 frames and ends before the last one, so both of
    // its ends lie inside the wave.
    looped.loopStart = 22050;
    looped.loopEnd = 39999;
    looped.rootKey = 57;
    std::string path = dir.file("looped pad.wav");
    test::writeFile(path, test::wavBytes(looped));
    window->loadFile(path);
    ASSERT_TRUE(host.messages.empty());
    ASSERT_EQ(window->tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* wave = firstWave(window->tree()->invisibleRootItem());
    ASSERT_NE(wave, nullptr);
    if (wave->parent()) wave->parent()->setExpanded(true);
    WaveformView* view = window->detailsPane()->waveform();
    // Connected before the item is selected, as the selection starts the overview and its signal
    // could otherwise be missed.
    QSignalSpy ready(view, &WaveformView::overviewReady);
    window->tree()->setCurrentItem(wave);
    // The signal may already have come during the selection. The count is looked at first, because
    // wait would then wait for another one.
    ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
    EXPECT_TRUE(view->overview().decoded);
    EXPECT_TRUE(view->loop().on);
    // On average more than four drawn pixels for each column, which a flat line one pixel high
    // would not reach.
    EXPECT_GT(pixelsOtherThanCorner(view->grab().toImage()), view->width() * 4) << "a waveform is drawn";
    shoot("looped_wavesample.png");
}

TEST_F(Screenshots, ConvertFilesDialog) {
    ConvertChoices choices;
    choices.inputs = {"/home/user/archive/drums", "/home/user/archive/strings.sbk",
                      "/home/user/archive/lead.pat"};
    choices.subfolders = true;
    choices.format = "aif";
    choices.outDir = "/home/user/converted";
    // Built straight from the choices, with empty choosers, since nothing is browsed for here.
    ConvertDialog dialog(choices, ConvertChoosers{}, "/home/user", window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.convertButton()->isEnabled());
    QTest::qWait(200);
    QImage image = dialog.grab().toImage();
    EXPECT_GT(pixelsOtherThanCorner(image), image.width() * 4);
    ASSERT_TRUE(image.save(outDir + "/convert_files.png"));
}

}  // namespace
}  // namespace kavu

// The application object has to exist before any widget is made. It takes its own arguments out of
// argc and argv first, and the test library then reads what is left.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    initShellResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
