/*
 * Lets the user put together a ConvertChoices, which the caller reads through choices() after the
 * dialog is accepted. The constructor builds the controls from the starting choices; from then on
 * their signals write each change back into choices_, which is the one source of truth. Changes to
 * the inputs go into choices_ first and showInputs redraws the list from it. Changes that can
 * affect whether a request is complete end in updateButtons. Controls are found again by number
 * through the controls_ map, which keep fills.
 */
#include "shell/convert_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/filedialog_logic.h"
#include "shell/help_viewer.h"
#include "shell/qt_dialogs.h"
#include "shell/qt_text.h"

namespace kavu {

namespace {

const char* const kModeTexts[] = {"Each file as one item (its bank, instrument or wavesample)",
                                  "Every wavesample of each file, in a folder of its own"};
// In the same order as kModeTexts, so that the combo box's index selects the mode; modeIndex is
// the way back and must change with them.
constexpr BatchMode kModes[] = {BatchMode::ChosenItem, BatchMode::EveryWavesample};

int modeIndex(BatchMode mode) { return mode == BatchMode::EveryWavesample ? 1 : 0; }

}  // namespace

// Both choosers keep the owner pointer, so the owner must outlive them. Cancelling yields an empty
// list or an empty string, which the dialog takes as nothing chosen.
ConvertChoosers qtConvertChoosers(QWidget* owner) {
    ConvertChoosers choosers;
    choosers.files = [owner](const std::string& startDir) {
        QStringList filters;
        for (const FileFilter& filter : openFilters()) filters << qtFilterText(filter);
        QFileDialog dialog(owner, "Add Files", pathText(startDir));
        // Qt's own dialog is used in place of the platform's, here and for folders.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(filters);
        std::vector<std::string> paths;
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& file : dialog.selectedFiles())
                paths.push_back(pathBytes(QDir::cleanPath(file)));
        return paths;
    };
    choosers.folder = [owner](const std::string& title, const std::string& startDir) {
        QString folder =
            QFileDialog::getExistingDirectory(owner, nameText(title), pathText(startDir),
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        return folder.isEmpty() ? std::string() : pathBytes(QDir::cleanPath(folder));
    };
    return choosers;
}

ConvertDialog::ConvertDialog(ConvertChoices start, ConvertChoosers choosers, std::string browseFrom,
                             QWidget* owner)
    : QDialog(owner),
      choices_(std::move(start)),
      choosers_(std::move(choosers)),
      browseFrom_(std::move(browseFrom)) {
    setWindowTitle(kConvertTitle);
    setWindowIcon(QIcon(":/icons/kavu16.png"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // Created before the other controls, because updateButtons uses convert_ without a check.
    convert_ = buttons->addButton("Convert", QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildInputs(), 1);
    layout->addLayout(buildTarget());
    layout->addWidget(buttons);
    // Only now do all the controls exist that filling the formats and the inputs looks up.
    fillFormats();
    showInputs();
    resize(560, 440);
}

void ConvertDialog::keep(int id, QWidget* control) {
    attachControlHelp(control, id);
    controls_[id] = control;
}

// The handler keeps a reference to choice, so it has to be a member that lives as long as the
// dialog, not a local variable.
QCheckBox* ConvertDialog::checkBox(int id, const char* text, bool& choice) {
    auto* box = new QCheckBox(text);
    // Set before connecting, so that the starting value does not come back as a change.
    box->setChecked(choice);
    keep(id, box);
    connect(box, &QCheckBox::toggled, this, [&choice](bool on) { choice = on; });
    return box;
}

// Gives null for a number that was never kept; the typed version in the header also gives null
// when the control is of another class.
QWidget* ConvertDialog::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QWidget* ConvertDialog::buildInputs() {
    auto* box = new QGroupBox("Files and folders to convert:");
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    keep(kCtlConvertInputs, list);
    auto* column = new QVBoxLayout;
    const struct {
        int id;
        const char* text;
        void (ConvertDialog::*act)();
    } buttons[] = {{kCtlConvertAddFiles, "Add Files...", &ConvertDialog::addFiles},
                   {kCtlConvertAddFolder, "Add Folder...", &ConvertDialog::addFolder},
                   {kCtlConvertRemove, "Remove", &ConvertDialog::removeSelected}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text);
        keep(b.id, button);
        connect(button, &QPushButton::clicked, this, b.act);
        column->addWidget(button);
    }
    column->addStretch();
    auto* row = new QHBoxLayout;
    // The stretch of 1 gives the list all the extra width, and the buttons keep theirs.
    row->addWidget(list, 1);
    row->addLayout(column);
    QCheckBox* subfolders = checkBox(kCtlConvertSubfolders, "Include subfolders", choices_.subfolders);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(row);
    layout->addWidget(subfolders);
    connect(list, &QListWidget::itemSelectionChanged, this, &ConvertDialog::updateButtons);
    return box;
}

QLayout* ConvertDialog::buildTarget() {
    auto* mode = new QComboBox;
    for (const char* text : kModeTexts) mode->addItem(text);
    // Set before the handler is connected: the handler calls fillFormats, which needs the format
    // box created further down.
    mode->setCurrentIndex(modeIndex(choices_.mode));
    keep(kCtlConvertMode, mode);
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        choices_.mode = kModes[index == 1 ? 1 : 0];
        // Each mode offers its own formats, so the list is built again.
        fillFormats();
    });
    auto* format = new QComboBox;
    keep(kCtlConvertFormat, format);
    connect(format, &QComboBox::currentIndexChanged, this, [this, format](int index) {
        // Filling the list passes through no entry; only a chosen one counts.
        if (index >= 0) choices_.format = format->itemData(index).toString().toStdString();
        updateButtons();
    });
    auto* outDir = new QLineEdit(pathText(choices_.outDir));
    outDir->setPlaceholderText("a folder; Browse... chooses one");
    keep(kCtlConvertOutDir, outDir);
    connect(outDir, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Spaces around the path are dropped from the choice but stay in the edit: " /out " is
        // kept as "/out".
        choices_.outDir = pathBytes(text.trimmed());
        updateButtons();
    });
    auto* browse = new QPushButton("Browse...");
    keep(kCtlConvertBrowse, browse);
    connect(browse, &QPushButton::clicked, this, &ConvertDialog::browseOutDir);
    auto* outRow = new QHBoxLayout;
    outRow->addWidget(outDir, 1);
    outRow->addWidget(browse);
    QCheckBox* strict =
        checkBox(kCtlConvertStrict, "Don't convert a file if anything of it would be lost", choices_.strict);

    auto* form = new QFormLayout;
    form->addRow("Convert:", mode);
    form->addRow("Format:", format);
    form->addRow("Output folder:", outRow);
    form->addRow(strict);
    return form;
}

// Keeps the chosen format if the mode still offers it, otherwise takes the one batchFormatIndex
// falls back to. The earlier choice is then gone, and switching the mode back does not restore it.
void ConvertDialog::fillFormats() {
    auto* combo = control<QComboBox>(kCtlConvertFormat);
    std::vector<BatchFormatChoice> formats = batchFormats(choices_.mode);
    int chosen = batchFormatIndex(formats, choices_.format);
    {
        // Clearing and filling a combo box changes its current index. Unblocked, the handler would
        // store the first entry as the user's choice along the way.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const BatchFormatChoice& f : formats)
            combo->addItem(nameText(f.label), QString::fromStdString(f.ext));
        combo->setCurrentIndex(chosen);
    }
    // The blocked signal did not store the selection, so it is done here. With no format at all
    // the choice becomes empty, which keeps Convert disabled.
    choices_.format = chosen < 0 ? std::string() : formats[static_cast<size_t>(chosen)].ext;
    updateButtons();
}

// Adds one row for each input in the order of choices_.inputs; removeSelected relies on a row
// being an index into it. Clearing also drops the selection, so Remove is disabled afterwards.
void ConvertDialog::showInputs() {
    auto* list = control<QListWidget>(kCtlConvertInputs);
    list->clear();
    for (const std::string& input : choices_.inputs) list->addItem(pathText(input));
    updateButtons();
}

// Has to run after every change to the choices or the list's selection, or the buttons show an
// earlier state.
void ConvertDialog::updateButtons() {
    convert_->setEnabled(canConvert(choices_));
    auto* list = control<QListWidget>(kCtlConvertInputs);
    if (QWidget* remove = control(kCtlConvertRemove))
        remove->setEnabled(list && !list->selectedItems().isEmpty());
}

void ConvertDialog::addFiles() {
    // Browsing starts near the input added last, and at browseFrom_ while there is none.
    std::string from = choices_.inputs.empty() ? browseFrom_ : directoryOf(choices_.inputs.back());
    if (!choosers_.files) return;
    // A cancelled dialog returns no paths, so this adds nothing.
    addInputs(choices_, choosers_.files(from));
    showInputs();
}

void ConvertDialog::addFolder() {
    std::string from = choices_.inputs.empty() ? browseFrom_ : directoryOf(choices_.inputs.back());
    if (!choosers_.folder) return;
    std::string folder = choosers_.folder("Add Folder", from);
    if (folder.empty()) return;
    addInputs(choices_, {folder});
    showInputs();
}

void ConvertDialog::removeSelected() {
    auto* list = control<QListWidget>(kCtlConvertInputs);
    std::vector<int> places;
    // All rows are collected before anything is removed, since a removal would shift the rows
    // after it.
    for (QListWidgetItem* item : list->selectedItems()) places.push_back(list->row(item));
    removeInputs(choices_, places);
    showInputs();
}

void ConvertDialog::browseOutDir() {
    // A chooser may be unset; the button then does nothing.
    if (!choosers_.folder) return;
    std::string folder =
        choosers_.folder("Output Folder", choices_.outDir.empty() ? browseFrom_ : choices_.outDir);
    // The edit's signal takes the folder into the choices.
    if (!folder.empty()) control<QLineEdit>(kCtlConvertOutDir)->setText(pathText(folder));
}

}  // namespace kavu
