// The dialog of "Convert files...": the files and folders to convert, what of each to
// convert, the format, the output folder and whether a file that would lose something
// is refused. Convert is enabled once the choices make a request.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/convert_logic.h"

class QCheckBox;
class QPushButton;

namespace kavu {

// The file dialogs of Qt, over owner.
ConvertChoosers qtConvertChoosers(QWidget* owner);

class ConvertDialog : public QDialog {
    Q_OBJECT
public:
    // browseFrom: where the choosers open while nothing tells them better.
    ConvertDialog(ConvertChoices start, ConvertChoosers choosers, std::string browseFrom, QWidget* owner);

    const ConvertChoices& choices() const { return choices_; }
    QPushButton* convertButton() const { return convert_; }
    QWidget* control(int id) const;
    template <typename T>
    T* control(int id) const {
        return qobject_cast<T*>(control(id));
    }

private:
    QWidget* buildInputs();
    QLayout* buildTarget();
    void keep(int id, QWidget* control);
    // A check box that keeps choice (a member of choices_) up to date.
    QCheckBox* checkBox(int id, const char* text, bool& choice);
    void addFiles();
    void addFolder();
    void removeSelected();
    void browseOutDir();
    void fillFormats();
    void showInputs();
    void updateButtons();

    ConvertChoices choices_;
    ConvertChoosers choosers_;
    std::string browseFrom_;
    QPushButton* convert_ = nullptr;
    std::map<int, QWidget*> controls_;
};

}  // namespace kavu
