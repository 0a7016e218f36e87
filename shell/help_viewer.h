// The help pages (contents page and topics) and the pop-up help of dialog controls.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kavu {

class HelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* owner);
    void showContents();
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

// The pop-up text of a dialog control; empty when the help has none.
QString popupText(int controlId);
// Gives a control its pop-up help (What's This) and its id as object name.
void attachControlHelp(QWidget* control, int controlId);
// F1 in a dialog: shows the pop-up help of its focused control; false when it has none.
bool showFocusedControlHelp(QWidget* dialog);

}  // namespace kavu

// Registers the compiled-in resources (help pages, icons); call once after the application object.
void initShellResources();
