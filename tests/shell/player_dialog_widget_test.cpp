// The player dialog and the clipboard on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "core/errors.h"
#include "playback/clipboard.h"
#include "playback/playback_fixture.h"
#include "shell/player_dialog.h"
#include "shell/qt_clipboard.h"
#include "shell/widget_helpers.h"

namespace kavu {
namespace {

// Drives the player dialog and the clipboard writer with scripted sound hardware, so a test can
// inspect what was played. The fixture installs its own view as the player view before a test and
// puts the earlier one back afterwards. PlayWave and dac_Write open the dialog and come back after
// Next is clicked, so a test first leaves a callback with whenShown, which reads the dialog and
// then clicks Next. The clipboard test opens no dialog: it compares the held bytes with an
// exported file.
class PlayerDialogTest : public test::ScriptedPlayerTest {
protected:
    PlayerDialogTest() {
        backend.devices.push_back(test::scriptedDevice(test::kAllFormats, 2));
        previous_ = setPlayerView(&view);
        // Three mono samples at 2 per second last 1.5 seconds, which the dialog shows as "2 s".
        Wavesample& w = test::rawWave(store, dir, 1, test::pcm16({10, 20, 30}), 16, 1, true, "Bass Drum");
        w.rate = 2;
        store.lastFile = "/sounds/kit.wav";
    }
    ~PlayerDialogTest() override { setPlayerView(previous_); }

    QtPlayerView view;

private:
    // Kept because setPlayerView hands back the view it replaces, and view must not stay installed
    // once it is destroyed with the fixture.
    PlayerView* previous_;
};

TEST_F(PlayerDialogTest, ShowsTheWaveAndPlaysItWhenOpen) {
    std::string title, name, size;
    // Each flag starts at the opposite of what is expected, so a callback that did not run fails
    // the checks below. The count of 99 serves the same end.
    bool onTop = false, closeBox = true, systemMenu = true, nextIsDefault = false;
    Qt::Alignment sizeAlignment;
    size_t playedWhenOpen = 99;
    // Left before PlayWave is called, as that call stays in the dialog until Next is clicked.
    test::whenShown<PlayerDialog>([&](PlayerDialog* d) {
        // The sound starts from the dialog's own loop, once it is up.
        QTest::qWait(20);
        playedWhenOpen = backend.played.size();
        title = d->windowTitle().toStdString();
        name = d->nameLabel()->text().toStdString();
        size = d->sizeLabel()->text().toStdString();
        sizeAlignment = d->sizeLabel()->alignment();
        onTop = d->windowFlags() & Qt::WindowStaysOnTopHint;
        closeBox = d->windowFlags() & Qt::WindowCloseButtonHint;
        systemMenu = d->windowFlags() & Qt::WindowSystemMenuHint;
        nextIsDefault = d->nextButton()->isDefault();
        EXPECT_EQ(d->againButton()->text(), ">");
        EXPECT_EQ(d->nextButton()->text(), ">> Next >>");
        for (int id : {kPlayerNameId, kPlayerSizeId, kPlayerAgainId, kPlayerNextId}) {
            auto* control = d->findChild<QWidget*>(QString("ctl%1").arg(id));
            ASSERT_TRUE(control) << id;
            EXPECT_FALSE(control->whatsThis().isEmpty()) << id;
        }
        d->nextButton()->click();
    });
    EXPECT_EQ(PlayWave(store, 0x80000001u), 1);
    EXPECT_EQ(title, "kit.wav - KAVU Audio Player");
    EXPECT_EQ(name, "Bass Drum");
    EXPECT_EQ(size, "3 samples, 2 s");
    EXPECT_TRUE(sizeAlignment & Qt::AlignRight);
    EXPECT_TRUE(onTop);
    EXPECT_FALSE(closeBox);
    EXPECT_FALSE(systemMenu);
    EXPECT_TRUE(nextIsDefault);
    EXPECT_EQ(playedWhenOpen, 1u);
}

TEST_F(PlayerDialogTest, AgainPlaysOnceMoreAndEscapeDoesNotClose) {
    bool stillOpen = false;
    test::whenShown<PlayerDialog>([&](PlayerDialog* d) {
        d->againButton()->click();
        QTest::keyClick(d, Qt::Key_Escape);
        // Read before Next is clicked, since that click does close the dialog.
        stillOpen = d->isVisible();
        d->nextButton()->click();
    });
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    EXPECT_TRUE(stillOpen);
    // One play comes from opening the dialog and one from the Again button.
    ASSERT_EQ(backend.played.size(), 2u);
    EXPECT_EQ(backend.played[1].bytes, test::pcm16({10, 20, 30}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerDialogTest, ClipboardHoldsTheWaveFile) {
    test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    QtClipboard clipboard;
    ClipboardPort* previous = setClipboardPort(&clipboard);
    int result = clip_Write(store, nullptr, 0x80000001u);
    // Put back before the ASSERT, which leaves the test at once on failure and would leave the
    // port pointing at a destroyed local.
    setClipboardPort(previous);
    ASSERT_EQ(result, 1) << lastErrorWhere << ": " << lastErrorText;

    // Exporting the same key gives the reference bytes that both MIME types must hold.
    ASSERT_EQ(store.Exp(dir.file("same.wav"), 0x80000001u), 1);
    std::vector<uint8_t> file = test::readFile(dir.file("same.wav"));
    QByteArray expected(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->data("audio/wav"), expected);
    EXPECT_EQ(held->data("audio/x-wav"), expected);
    // The runtime directory was pointed at this empty one, so a file left there by the clipboard
    // write would show.
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

}  // namespace
}  // namespace kavu
