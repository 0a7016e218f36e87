/*
 * Answers the core's calls by running a modal dialog to its end, so the caller waits and gets the
 * user's decision as a plain bool.
 */
#include "shell/qt_host.h"

#include <QMessageBox>

#include "shell/property_sheet.h"

namespace kavu {

namespace {

// Returns the pressed button's value, which callers compare with the one that means consent;
// closing the box therefore counts as refusal.
int ask(QWidget* owner, QMessageBox::Icon icon, const std::string& text, const std::string& title,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons, owner);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void QtHost::showMessage(const std::string& text, const std::string& title) {
    // Owned by no window, as the program's warnings and errors always were.
    ask(nullptr, QMessageBox::Warning, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtHost::askOkCancel(const std::string& text, const std::string& title) {
    return ask(owner_, QMessageBox::Question, text, title, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok) == QMessageBox::Ok;
}

// No is the default here, so a bare Enter declines, while in askOkCancel it confirms.
bool QtHost::askYesNo(const std::string& text, const std::string& title) {
    return ask(owner_, QMessageBox::Warning, text, title, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
}

// Pages count from 0, so 1 opens the second tab.
bool QtHost::rawDataPage(WaveStore& store, uint32_t waveKey) {
    return showItemProperties(owner_, store, waveKey, 1);
}

}  // namespace kavu
