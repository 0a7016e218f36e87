/*
 * Shows the compiled-in help pages in a window of their own and gives dialog controls their pop-up
 * help. attachControlHelp stores the text in the control as its What's This, where
 * showFocusedControlHelp finds it again. initShellResources has to run before the first text is
 * asked for, because the texts are read once and kept.
 */
#include "shell/help_viewer.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <map>

#include "shell/help_logic.h"

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
void initShellResources() { Q_INIT_RESOURCE(kavu); }

namespace kavu {

HelpViewer::HelpViewer(QWidget* owner) : QDialog(owner, Qt::Window), browser_(new QTextBrowser(this)) {
    setWindowTitle("KAVU Help");
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(560, 480);
}

void HelpViewer::showContents() {
    browser_->setSource(QUrl(QString("qrc:/help/") + kHelpContentsPage));
    show();
    raise();
    activateWindow();
}

namespace {

const std::map<int, std::string>& popupTexts() {
    static const std::map<int, std::string> texts = [] {
        QFile file(":/help/popups.txt");
        // A failed open leaves the map empty for the rest of the run.
        if (!file.open(QIODevice::ReadOnly)) return std::map<int, std::string>{};
        return parsePopupTexts(file.readAll().toStdString());
    }();
    return texts;
}

}  // namespace

QString popupText(int controlId) {
    auto it = popupTexts().find(controlId);
    return it == popupTexts().end() ? QString() : QString::fromStdString(it->second);
}

void attachControlHelp(QWidget* control, int controlId) {
    control->setObjectName(QString("ctl%1").arg(controlId));
    control->setWhatsThis(popupText(controlId));
}

bool showFocusedControlHelp(QWidget* dialog) {
    QWidget* focus = dialog->focusWidget();
    if (!focus || focus->whatsThis().isEmpty()) return false;
    QWhatsThis::showText(focus->mapToGlobal(QPoint(0, focus->height())), focus->whatsThis(), focus);
    return true;
}

}  // namespace kavu
