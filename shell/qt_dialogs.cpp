#include "shell/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "shell/qt_text.h"

namespace kavu {

namespace {

// "*.wav" -> "*.[wW][aA][vV]"; "*.*" names every file, with or without a dot. The
// pseudo-formats ('DAC', 'CLIP') write no file and so match everything.
QString casePattern(const std::string& pattern) {
    if (pattern == "*.*" || pattern.find('\'') != std::string::npos) return "*";
    QString result;
    for (char c : pattern) {
        QChar ch = QChar::fromLatin1(c);
        if (ch.isLetter())
            result += QString("[%1%2]").arg(ch.toLower()).arg(ch.toUpper());
        else
            result += ch;
    }
    return result;
}

// Runs a modal dialog and gives the keyboard back to the window it came from: the
// window system need not reactivate it when the dialog closes, and until something
// does, keys such as F1 reach no window.
int execAndReturnFocus(QDialog& dialog, QWidget* owner) {
    QWidget* window = owner ? owner->window() : nullptr;
    QPointer<QWidget> focus = window ? window->focusWidget() : nullptr;
    int result = dialog.exec();
    dialog.hide();
    if (window && window->isVisible()) {
        window->activateWindow();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    }
    return result;
}

}  // namespace

QString qtFilterText(const FileFilter& filter) {
    // A list of patterns is separated by ';'; the dialog wants blanks.
    QStringList patterns;
    for (const QString& one : QString::fromStdString(filter.pattern).split(';', Qt::SkipEmptyParts))
        patterns << casePattern(one.toStdString());
    return nameText(filter.label) + " (" + patterns.join(' ') + ")";
}

DialogAnswer QtFileDialogs::run(const DialogRequest& request, bool save) {
    QStringList filters;
    for (const FileFilter& f : request.filters) filters << qtFilterText(f);

    QFileDialog dialog(owner_, nameText(request.title), pathText(request.directory));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The program asks its own question, with a No that shows the dialog again.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.fileName.empty()) dialog.selectFile(nameText(request.fileName));

    DialogAnswer answer;
    int result = execAndReturnFocus(dialog, owner_);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.kind = DialogAnswer::Chosen;
    answer.path = pathBytes(QDir::cleanPath(dialog.selectedFiles().first()));
    // With the patterns hidden the dialog reports the label alone.
    QString selected = dialog.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (selected == filters[i] || selected == nameText(request.filters[static_cast<size_t>(i)].label))
            answer.filterIndex = static_cast<int>(i) + 1;
    return answer;
}

DialogAnswer QtFileDialogs::askOpenName(const DialogRequest& request) { return run(request, false); }
DialogAnswer QtFileDialogs::askSaveName(const DialogRequest& request) { return run(request, true); }

bool QtFileDialogs::fileExists(const std::string& path) { return QFileInfo::exists(pathText(path)); }

OverwriteAnswer QtFileDialogs::askOverwrite(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Warning, pathText(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner_);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return OverwriteAnswer::Yes;
        case QMessageBox::No:
            return OverwriteAnswer::No;
        default:
            return OverwriteAnswer::Cancel;
    }
}

}  // namespace kavu
