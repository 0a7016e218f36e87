// kavu: the desktop converter, and the command-line player "kavu -AP FILE...".
#include <QApplication>
#include <QProxyStyle>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/chainlist.h"
#include "core/host.h"
#include "platform/midi.h"
#include "shell/audition_seam.h"
#include "shell/command_logic.h"
#include "shell/features.h"
#include "shell/help_viewer.h"
#include "shell/instance_slot.h"
#include "shell/main_window.h"
#include "shell/player_dialog.h"
#include "shell/player_startup.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_host.h"
#include "shell/settings.h"
#include "shell/startup_logic.h"

namespace kavu {

namespace {

// The tree's hint comes up after the delay it always had.
class ShellStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return kTreeHintDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class QtStartup final : public PlayerStartup {
public:
    QtStartup(WaveStore& store, QtHost& host, QtPlayerView& player)
        : PlayerStartup(store), host_(host), player_(player) {}

    int openAudition() override {
        return auditionOpen(store_, programSettings().mtInDev, programSettings().mtOutDev);
    }
    void closeAudition() override { auditionClose(); }
    bool createMainWindow() override {
        try {
            window_ = std::make_unique<MainWindow>(store_, programSettings());
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A further instance opens beside the ones already running, not on top of them.
        slot_ = std::make_unique<InstanceSlot>();
        window_->placeWindow(slot_->number());
        host_.setOwner(window_.get());
        player_.setOwner(window_.get());
        QObject::connect(window_.get(), &MainWindow::closed, [] { QCoreApplication::exit(0); });
        window_->show();
        return true;
    }
    void loadFile(const std::string& path) override { window_->loadFile(path); }
    bool spawnInstance(const std::string& program, const std::string& file) override {
        // An argument vector: a name with blanks reaches the new instance whole.
        return F_SPAWNEXE(program.c_str(), {file}) != 0;
    }
    int runMessageLoop() override { return QApplication::exec(); }
    void quitHelp() override {
        if (window_) window_->closeHelp();
    }

private:
    QtHost& host_;
    QtPlayerView& player_;
    std::unique_ptr<InstanceSlot> slot_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace

}  // namespace kavu

namespace {

const char kUsage[] =
    "Usage:\n"
    "  kavu [FILE [MORE FILES...]]   open FILE; every further file opens in a new window\n"
    "  kavu -AP FILE [MORE FILES...]  the command-line player\n"
    "  kavu --help | --version\n"
    "\n"
    "kavu-convert is the converter for scripts and batch work.\n";

const char kNoDisplay[] =
    "kavu: the desktop program needs a display, and none is set (DISPLAY, WAYLAND_DISPLAY).\n"
    "Use kavu-convert to convert files without one; kavu -AP FILE... plays in the terminal.\n";

// --help and --version answer before any window system is needed.
bool answeredFromCommandLine(int argc, char** argv, int* exitCode) {
    if (argc != 2) return false;
    std::string a = argv[1];
    if (a == "--help" || a == "-h") {
        std::fputs(kUsage, stdout);
    } else if (a == "--version") {
        std::printf("kavu %s (%s)\n", KAVU_VERSION, kavu::kProgramTitle);
    } else {
        return false;
    }
    *exitCode = 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    if (answeredFromCommandLine(argc, argv, &exitCode)) return exitCode;
    // The store outlives everything that shows or edits it.
    kavu::WaveStore store;
    kavu::StartPlan plan = kavu::planStart(std::vector<std::string>(argv, argv + argc));
    // With no display to show the player on, it plays in the terminal, without Qt.
    if (plan.mode == kavu::StartMode::Player && kavu::playerUsesTerminal())
        return kavu::runTerminalPlayer(plan, store);
    // Qt would abort without a display: say what is missing and what works without one.
    if (kavu::windowSystemMissing()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(new kavu::ShellStyle);
    QApplication::setApplicationName("KAVU");
    initShellResources();

    kavu::QtHost qtHost;
    kavu::setHost(&qtHost);
    kavu::QtPlayerView playerView;
    kavu::setPlayerView(&playerView);
    kavu::QtClipboard clipboard;
    kavu::setClipboardPort(&clipboard);
    // MIDI input arrives on the MIDI layer's threads; it is handled in the event loop.
    kavu::setMidiInputWaker([] {
        QMetaObject::invokeMethod(
            qApp, [] { kavu::deliverMidiInput(); }, Qt::QueuedConnection);
    });
    kavu::auditionStart();
    // Qt has taken its own options out of argv by now.
    std::vector<std::string> args(argv, argv + argc);
    kavu::QtStartup startup(store, qtHost, playerView);
    exitCode = kavu::runProgram(kavu::planStart(args), startup);
    kavu::auditionEnd();
    kavu::setMidiInputWaker(nullptr);
    kavu::setClipboardPort(nullptr);
    kavu::setPlayerView(nullptr);
    kavu::setHost(nullptr);
    return exitCode;
}
