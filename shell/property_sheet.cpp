/*
 * Carries an item's values from the store into dialog controls and, on OK, back again. The
 * constructor makes one empty page per kind, and kinds_, built_ and the tabs share one index.
 * Showing a tab fills its page once: the logic functions turn the record into text and flags, and
 * the build methods put these into controls registered through keep. On accept the built pages are
 * read back by control id and handed to the matching apply functions. No record pointer is held in
 * between, since each step looks the record up again by key_.
 */
#include "shell/property_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "shell/help_viewer.h"
#include "shell/qt_text.h"

namespace kavu {

PropertySheet::PropertySheet(WaveStore& store, ItemKey key, int startPage, QWidget* owner)
    : QDialog(owner), store_(store), key_(key), kinds_(pagesFor(key)), tabs_(new QTabWidget(this)) {
    // A missing record is tolerated here and gives the caption function an empty name.
    const Record* record = store.fetch(key);
    setWindowTitle(nameText(sheetCaption(record ? recordName(*record) : "")));
    setWindowIcon(QIcon(":/icons/kavu16.png"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    // Must have its full size before buildPage or the tab signal can run, as both index it
    // unchecked.
    built_.assign(kinds_.size(), false);
    for (PageKind kind : kinds_) {
        auto* page = new QWidget;
        // The page owns this layout; the build methods cast page->layout() to QVBoxLayout and
        // depend on it being there.
        new QVBoxLayout(page);
        tabs_->addTab(page, pageTitle(kind));
    }
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    // accept is virtual, so this pointer to the base method still reaches the override below,
    // which applies the pages.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { QWhatsThis::enterWhatsThisMode(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);

    // An index out of range leaves the first tab current. The signal is connected only further
    // down, so neither adding tabs nor this jump builds a page: a sheet opened at 1 builds page 1
    // and leaves page 0 unbuilt until the user goes there.
    if (startPage >= 0 && startPage < tabs_->count()) tabs_->setCurrentIndex(startPage);
    if (tabs_->count() > 0) buildPage(tabs_->currentIndex());
    // The index is -1 when no tab is current. The built_ test keeps a return to a tab from adding
    // a second set of controls and losing what was typed.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && !built_[static_cast<size_t>(index)]) buildPage(index);
    });
}

// Input controls must pass through here with the id that applyPage later asks for. The map takes
// duplicate ids, so a second page's control does not replace the first one's.
void PropertySheet::keep(int id, QWidget* control) {
    attachControlHelp(control, id);
    controls_.emplace(id, control);
}

// Controls of a page not yet built are not in the map, so their ids give nullptr.
QWidget* PropertySheet::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

namespace {

// A text longer than maxLength is cut when the limit is set, and the shortened text is then what
// OK reads back.
QLineEdit* lineEdit(const std::string& text, int maxLength = 32767) {
    auto* edit = new QLineEdit(nameText(text));
    edit->setMaxLength(maxLength);
    return edit;
}

QCheckBox* checkBox(const char* text, bool on) {
    auto* box = new QCheckBox(text);
    box->setChecked(on);
    return box;
}

}  // namespace

void PropertySheet::buildWavesamplePage(QWidget* page, const Wavesample& wave) {
    WavesampleFields f = wavesampleFields(wave);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* info = new QLabel(nameText(f.info));
    keep(kCtlInfoLine, info);
    layout->addWidget(info);

    auto* form = new QFormLayout;
    auto* root = lineEdit(f.rootKey);
    auto* volume = lineEdit(f.volume);
    auto* pan = lineEdit(f.pan);
    keep(kCtlRootKey, root);
    keep(kCtlVolume, volume);
    keep(kCtlPan, pan);
    form->addRow("Root key:", root);
    form->addRow("Volume:", volume);
    form->addRow("Pan:", pan);
    layout->addLayout(form);

    // The controls sit inside the group box, not directly on the page; the lookup in pageText and
    // pageChecked still finds them because findChild searches all levels.
    auto* loop = new QGroupBox("Loop");
    auto* loopLayout = new QFormLayout(loop);
    auto* enabled = checkBox("Enabled", f.loopEnabled);
    auto* bidi = checkBox("Bidirectional", f.loopBidi);
    auto* reverse = checkBox("Reverse", f.loopReverse);
    auto* release = checkBox("Sampled release", f.loopRelease);
    auto* start = lineEdit(f.loopStart);
    auto* end = lineEdit(f.loopEnd);
    keep(kCtlLoopEnabled, enabled);
    keep(kCtlLoopBidi, bidi);
    keep(kCtlLoopReverse, reverse);
    keep(kCtlLoopRelease, release);
    keep(kCtlLoopStart, start);
    keep(kCtlLoopEnd, end);
    loopLayout->addRow(enabled, bidi);
    loopLayout->addRow(reverse, release);
    loopLayout->addRow("Start:", start);
    loopLayout->addRow("End:", end);
    layout->addWidget(loop);
    layout->addStretch();
}

void PropertySheet::buildAdvancedPage(QWidget* page, const Wavesample& wave) {
    AdvancedFields f = advancedFields(wave);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());

    auto* typeBox = new QGroupBox("Data type");
    auto* typeLayout = new QVBoxLayout(typeBox);
    // The group makes the radio buttons exclusive and is owned by the box. With DataType::None
    // none of them is checked, and applyPage turns that state back into None.
    auto* group = new QButtonGroup(typeBox);
    const struct {
        const char* text;
        int id;
        DataType type;
    } types[] = {{"8 bit PCM", kCtlPcm8, DataType::Pcm8},
                 {"16 bit PCM", kCtlPcm16, DataType::Pcm16},
                 {"mu-Law", kCtlMuLaw, DataType::MuLaw},
                 {"A-Law", kCtlALaw, DataType::ALaw}};
    for (const auto& t : types) {
        auto* radio = new QRadioButton(t.text);
        radio->setChecked(f.dataType == t.type);
        group->addButton(radio);
        keep(t.id, radio);
        typeLayout->addWidget(radio);
    }
    layout->addWidget(typeBox);

    auto* isSigned = checkBox("Signed", f.isSigned);
    auto* stereo = checkBox("Stereo", f.stereo);
    auto* swap = checkBox("Byte Swap", f.byteSwap);
    keep(kCtlSigned, isSigned);
    keep(kCtlStereo, stereo);
    keep(kCtlByteSwap, swap);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(isSigned);
    boxes->addWidget(stereo);
    boxes->addWidget(swap);
    layout->addLayout(boxes);

    auto* form = new QFormLayout;
    auto* rate = lineEdit(f.rate, 31);
    auto* offset = lineEdit(f.offset, 31);
    auto* size = lineEdit(f.size, 31);
    keep(kCtlFrequency, rate);
    keep(kCtlOffset, offset);
    keep(kCtlSize, size);
    form->addRow("Frequency (Hz):", rate);
    form->addRow("Sample offset (bytes):", offset);
    form->addRow("Sample size (bytes):", size);
    layout->addLayout(form);

    auto* note = new QLabel(kAdvancedNoteText);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
}

void PropertySheet::buildInstrumentPage(QWidget* page, const Instrument& inst) {
    InstrumentFields f = instrumentFields(inst);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* form = new QFormLayout;
    // The limit is in characters, and nameBytes makes one byte of each, so the notice stays below
    // kNameSize bytes.
    auto* notice = lineEdit(f.notice, kNameSize - 1);
    auto* totals = new QLabel(nameText(f.totals));
    auto* volume = lineEdit(f.volume);
    keep(kCtlInstNotice, notice);
    keep(kCtlInfoLine, totals);
    keep(kCtlVolume, volume);
    form->addRow("Notice:", notice);
    form->addRow(totals);
    form->addRow("Volume:", volume);
    layout->addLayout(form);
    layout->addStretch();
}

// Nothing here goes through keep, as the page has no values to read back.
void PropertySheet::buildFolderPage(QWidget* page) {
    auto* text = new QLabel(kFolderPageText);
    text->setWordWrap(true);
    page->layout()->addWidget(text);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

void PropertySheet::buildBankPage(QWidget* page, const BankItem& bank) {
    BankFields f = bankFields(store_, bank);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // The file is a file-system name and needs pathText; the type is plain record text and takes
    // nameText.
    auto* file = new QLabel(pathText(f.sourceFile));
    auto* type = new QLabel(nameText(f.sourceType));
    file->setWordWrap(true);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keep(kCtlBankSourceFile, file);
    keep(kCtlBankSourceType, type);
    layout->addWidget(new QLabel("Source file:"));
    layout->addWidget(file);
    layout->addWidget(new QLabel("Source type:"));
    layout->addWidget(type);
    layout->addStretch();
}

// Marks the page built before looking up the record, so a page whose record is missing stays empty
// and is not tried again.
void PropertySheet::buildPage(int index) {
    QWidget* page = tabs_->widget(index);
    built_[static_cast<size_t>(index)] = true;
    switch (kinds_[static_cast<size_t>(index)]) {
        case PageKind::Wavesample:
            if (const Wavesample* w = store_.wave(key_)) buildWavesamplePage(page, *w);
            break;
        case PageKind::Advanced:
            if (const Wavesample* w = store_.wave(key_)) buildAdvancedPage(page, *w);
            break;
        case PageKind::Instrument:
            if (const Instrument* inst = store_.instrument(key_)) buildInstrumentPage(page, *inst);
            break;
        case PageKind::Folder:
            buildFolderPage(page);
            break;
        case PageKind::BankFile:
            if (const BankItem* bank = store_.bank()) buildBankPage(page, *bank);
            break;
    }
}

namespace {

// Controls of one page only: ids repeat across pages (210 and 219).
QString pageText(QWidget* page, int id) {
    // Searches below the given page instead of using controls_, which could return another page's
    // control with the same id. A missing control or a label gives an empty text.
    QWidget* w = page->findChild<QWidget*>(QString("ctl%1").arg(id));
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return {};
}

bool pageChecked(QWidget* page, int id) {
    // QAbstractButton covers check boxes and radio buttons alike; a missing one counts as off.
    auto* button = page->findChild<QAbstractButton*>(QString("ctl%1").arg(id));
    return button && button->isChecked();
}

}  // namespace

void PropertySheet::applyPage(PageKind kind) {
    // The search has no end test, so kind must be one of kinds_; accept passes only those.
    int index = 0;
    while (kinds_[static_cast<size_t>(index)] != kind) ++index;
    QWidget* page = tabs_->widget(index);
    auto text = [page](int id) { return nameBytes(pageText(page, id)); };
    auto on = [page](int id) { return pageChecked(page, id); };
    switch (kind) {
        case PageKind::Wavesample:
            // The record may be gone by now; then the page is skipped.
            if (Wavesample* w = store_.wave(key_)) {
                WavesampleFields f;
                f.rootKey = text(kCtlRootKey);
                f.volume = text(kCtlVolume);
                f.pan = text(kCtlPan);
                f.loopStart = text(kCtlLoopStart);
                f.loopEnd = text(kCtlLoopEnd);
                f.loopEnabled = on(kCtlLoopEnabled);
                f.loopBidi = on(kCtlLoopBidi);
                f.loopReverse = on(kCtlLoopReverse);
                f.loopRelease = on(kCtlLoopRelease);
                applyWavesampleFields(*w, f);
            }
            break;
        case PageKind::Advanced:
            // Both wavesample pages settle the record when applied. With Advanced after
            // Wavesample, the last settling works with the length that the Advanced page has set.
            if (Wavesample* w = store_.wave(key_)) {
                AdvancedFields f;
                // At most one radio button is on, so the order of the tests does not matter.
                f.dataType = on(kCtlMuLaw)   ? DataType::MuLaw
                             : on(kCtlALaw)  ? DataType::ALaw
                             : on(kCtlPcm8)  ? DataType::Pcm8
                             : on(kCtlPcm16) ? DataType::Pcm16
                                             : DataType::None;
                f.byteSwap = on(kCtlByteSwap);
                f.isSigned = on(kCtlSigned);
                f.stereo = on(kCtlStereo);
                f.rate = text(kCtlFrequency);
                f.offset = text(kCtlOffset);
                f.size = text(kCtlSize);
                applyAdvancedFields(store_, *w, f);
            }
            break;
        case PageKind::Instrument:
            // Only notice and volume are read back; the totals line is left empty in the fields.
            if (Instrument* inst = store_.instrument(key_)) {
                InstrumentFields f;
                f.notice = text(kCtlInstNotice);
                f.volume = text(kCtlVolume);
                applyInstrumentFields(*inst, f);
            }
            break;
        case PageKind::Folder:
        case PageKind::BankFile:
            break;
    }
}

// Unbuilt pages must be skipped: without controls they would read as empty texts and cleared
// flags, switching off a loop, for example. With built_ {false, true} only the second page is
// written. Writing comes before QDialog::accept, so the record is up to date when exec returns.
void PropertySheet::accept() {
    for (size_t i = 0; i < kinds_.size(); ++i)
        if (built_[i]) applyPage(kinds_[i]);
    QDialog::accept();
}

void PropertySheet::keyPressEvent(QKeyEvent* event) {
    // F1 on a control shows its pop-up help, as the help request of a page did.
    if (event->key() == Qt::Key_F1 && showFocusedControlHelp(this)) return;
    // Other keys, and F1 where no help was shown, go on to the base class, which handles Escape
    // and Enter.
    QDialog::keyPressEvent(event);
}

// The sheet lives on the stack and exec blocks, so the edits are already in the store when this
// returns true.
bool showItemProperties(QWidget* owner, WaveStore& store, ItemKey key, int startPage) {
    if (!store.fetch(key) || pagesFor(key).empty()) return false;
    PropertySheet sheet(store, key, startPage, owner);
    return sheet.exec() == QDialog::Accepted;
}

}  // namespace kavu
