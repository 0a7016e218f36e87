/*
 * Builds the options dialog around two copies of the settings: the caller's, held by reference,
 * and an edit copy shared by both pages. Pages start as empty tabs and are filled the first time
 * they are shown, each registering its controls by id. OK reads the chosen entries back through
 * those ids and hands them to the confirm functions, which write the caller's settings; the
 * uninstall path leaves through reject instead, so nothing is written. Devices and actions come in
 * through OptionsPorts, which lets the sheet run without the real ones.
 */
#include "shell/options_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <new>

#include "core/host.h"
#include "shell/audition_seam.h"
#include "shell/help_viewer.h"
#include "shell/property_logic.h"
#include "shell/qt_text.h"
#include "shell/startup_logic.h"

namespace kavu {

namespace {

enum Page { kGeneralPage = 0, kAuditioningPage = 1 };

// The selection has to be set after the entries are added: Qt makes the first item added to an
// empty combo box current, so a -1 set earlier would be lost and the first device would look
// chosen.
QComboBox* comboOf(const std::vector<std::string>& entries, int selected) {
    auto* combo = new QComboBox;
    for (const std::string& entry : entries) combo->addItem(nameText(entry));
    combo->setCurrentIndex(selected);
    return combo;
}

}  // namespace

// The device lists are read once, here, and stay as they are while the sheet is open. The store is
// captured by reference and the owner by pointer, so both must outlive the ports.
OptionsPorts defaultOptionsPorts(WaveStore& store, QWidget* owner) {
    OptionsPorts ports;
    ports.devices = optionsDevices();
    ports.audition.close = [] { auditionClose(); };
    ports.audition.open = [&store](int32_t in, int32_t out) { return auditionOpen(store, in, out); };
    ports.confirmUninstall = [owner] {
        QMessageBox box(QMessageBox::Critical, kUninstallTitle, kUninstallQuestion,
                        QMessageBox::Ok | QMessageBox::Cancel, owner);
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    };
    ports.uninstall = [] { kavu::uninstall(); };
    return ports;
}

OptionsSheet::OptionsSheet(ProgramSettings& current, OptionsPorts ports, QWidget* owner)
    : QDialog(owner),
      current_(current),
      edit_(current),
      ports_(std::move(ports)),
      tabs_(new QTabWidget(this)) {
    setWindowTitle(sheetCaption(kOptionsCaption).c_str());
    setWindowIcon(QIcon(":/icons/kavu16.png"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    // The order of the titles must match the Page values, because the same index picks the tab,
    // the built_ flag and the builder. Each page gets just a layout here, which the builder later
    // fetches and fills.
    for (const char* title : {"General", "Auditioning"}) {
        auto* page = new QWidget;
        new QVBoxLayout(page);
        tabs_->addTab(page, title);
    }
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { QWhatsThis::enterWhatsThisMode(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);

    // Built by hand because the first tab became current while the tabs were being added, before
    // the signal below was connected. Later pages are built by that signal, once each.
    buildPage(kGeneralPage);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < 2 && !built_[index]) buildPage(index);
    });
}

// A control must be registered here before anything looks it up by id. The same id also selects
// its pop-up help.
void OptionsSheet::keep(int id, QWidget* control) {
    attachControlHelp(control, id);
    controls_[id] = control;
}

// Null for an id not registered yet, as with the controls of a page that was never shown. The
// typed variant also gives null when the control is of another class.
QWidget* OptionsSheet::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void OptionsSheet::buildPage(int index) {
    built_[index] = true;
    // No user choice is lost by this reset: a combo box holds its choice itself until OK, and the
    // Enable flag can only flip once the Auditioning page, the last to be built, exists.
    edit_ = current_;  // each page starts from the current settings
    QWidget* page = tabs_->widget(index);
    if (index == kGeneralPage)
        buildGeneralPage(page);
    else
        buildAuditioningPage(page);
}

void OptionsSheet::buildGeneralPage(QWidget* page) {
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* player = new QGroupBox("Audio Player:");
    auto* playerForm = new QFormLayout(player);
    auto* waveOut = comboOf(ports_.devices.waveOutputs, waveOutSelection(edit_, ports_.devices));
    keep(kCtlWaveOut, waveOut);
    playerForm->addRow("WaveOut:", waveOut);
    layout->addWidget(player);

    auto* program = new QGroupBox("Program:");
    auto* programLayout = new QVBoxLayout(program);
    auto* uninstallButton = new QPushButton("Unistall...");
    keep(kCtlUninstall, uninstallButton);
    connect(uninstallButton, &QPushButton::clicked, this, &OptionsSheet::runUninstall);
    programLayout->addWidget(uninstallButton, 0, Qt::AlignLeft);
    layout->addWidget(program);

    auto* maker = new QLabel;
    maker->setPixmap(QPixmap(":/icons/kavu32.png"));
    auto* makerRow = new QHBoxLayout;
    makerRow->addWidget(maker);
    makerRow->addWidget(new QLabel("QZR-Software"));
    makerRow->addStretch();
    layout->addLayout(makerRow);
    layout->addStretch();
}

void OptionsSheet::buildAuditioningPage(QWidget* page) {
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* enable = new QCheckBox("Enable");
    enable->setChecked(edit_.mtEnable != 0);
    keep(kCtlAuditionEnable, enable);
    layout->addWidget(enable);

    auto* form = new QFormLayout;
    auto* midiLabel = new QLabel("MIDI-Input:");
    auto* midiIn = comboOf(midiInEntries(ports_.devices), midiInSelection(edit_, ports_.devices));
    auto* synthLabel = new QLabel("WaveSynth:");
    // Each item carries its row as data, since a synthesizer's row need not equal its position in
    // the list. OK reads that data, not the index.
    auto* synth = new QComboBox;
    for (const SynthChoice& choice : ports_.devices.synths)
        synth->addItem(nameText(choice.description), choice.row);
    synth->setCurrentIndex(synthSelection(edit_, ports_.devices));
    keep(kCtlMidiInLabel, midiLabel);
    keep(kCtlMidiIn, midiIn);
    keep(kCtlWaveSynthLabel, synthLabel);
    keep(kCtlWaveSynth, synth);
    form->addRow(midiLabel, midiIn);
    form->addRow(synthLabel, synth);
    layout->addLayout(form);
    layout->addStretch();

    // Must follow the four keep calls above: the controls are looked up by id and used without a
    // null check.
    setDeviceControlsEnabled(edit_.mtEnable != 0);
    // A click, not a state change from code: the edit copy flips with each one.
    connect(enable, &QCheckBox::clicked, this, [this] { setDeviceControlsEnabled(toggleAudition(edit_)); });
}

void OptionsSheet::setDeviceControlsEnabled(bool on) {
    for (int id : {kCtlMidiIn, kCtlMidiInLabel, kCtlWaveSynth, kCtlWaveSynthLabel})
        control(id)->setEnabled(on);
}

// A missing confirmUninstall port counts as a refusal, so nothing is removed without a confirmed
// question.
void OptionsSheet::runUninstall() {
    if (!ports_.confirmUninstall || !ports_.confirmUninstall()) return;
    if (ports_.uninstall) ports_.uninstall();
    host().showMessage(kUninstallDoneText, kUninstallTitle);
    // Set before reject ends the dialog's loop, because showOptions reads it as soon as exec
    // returns.
    uninstalled_ = true;
    // The program ends now; nothing of this sheet is applied.
    reject();
}

// A page never shown is skipped, as its controls do not exist and its settings cannot have
// changed. Both confirms work on the same edit copy, so the wave output written by the first is
// still in it when the second copies everything over the current settings again.
void OptionsSheet::accept() {
    if (built_[kGeneralPage])
        confirmGeneral(edit_, current_, control<QComboBox>(kCtlWaveOut)->currentIndex());
    if (built_[kAuditioningPage]) {
        auto* synth = control<QComboBox>(kCtlWaveSynth);
        // Without a selection the item data is invalid and would convert to 0, which could be a
        // real row, so -1 is passed instead.
        int row = synth->currentIndex() < 0 ? -1 : synth->currentData().toInt();
        confirmAuditioning(edit_, current_, control<QComboBox>(kCtlMidiIn)->currentIndex(), row,
                           ports_.audition);
    }
    QDialog::accept();
}

// OK and Cancel both give Closed; whether anything changed shows just in the settings themselves.
// The sheet is destroyed on return, which also takes it off its Qt parent, so it is not deleted
// twice.
OptionsOutcome showOptions(QWidget* owner, ProgramSettings& current, OptionsPorts ports) {
    std::unique_ptr<OptionsSheet> sheet;
    try {
        sheet = std::make_unique<OptionsSheet>(current, std::move(ports), owner);
    } catch (const std::bad_alloc&) {
        // Running out of memory while building the sheet is reported and treated like a cancelled
        // one.
        host().showMessage(kNoSheetText, kAttentionTitle);
        return OptionsOutcome::Closed;
    }
    sheet->exec();
    return sheet->uninstalled() ? OptionsOutcome::Uninstalled : OptionsOutcome::Closed;
}

}  // namespace kavu
