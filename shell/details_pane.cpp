/*
 * Builds a stack of four pages and, for each key passed to showItem, fills the matching page from
 * the store and brings it to the front. The pages and their widgets are made once in the
 * constructor; showItem replaces their contents. It also keeps the key and the split rows, which
 * chooseSplit reads later when the keyboard or the list reports a click, turning a row index into
 * the splitChosen signal. page, fieldText and title read back what the current page shows.
 */
#include "shell/details_pane.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/keyboard_view.h"
#include "shell/qt_text.h"
#include "shell/waveform_view.h"

namespace kavu {

namespace {

// Data role under which each list row keeps its index into splits_.
constexpr int kSplitIndexRole = Qt::UserRole;

QLabel* titleLabel() {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A form in a scroll area, for panes shorter than their fields.
QScrollArea* scrolledForm(QFormLayout** form) {
    // The form goes back through the pointer for fillFields to use later, while the page's layout
    // takes the returned scroll area, which owns holder and with it the form.
    auto* holder = new QWidget;
    *form = new QFormLayout(holder);
    (*form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    (*form)->setLabelAlignment(Qt::AlignRight);
    auto* scroll = new QScrollArea;
    scroll->setWidget(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    QPainter p(&pixmap);
    p.setPen(colour.darker(160));
    // A one-pixel outline reaches one pixel past the given width and height, so 11 ends on pixel
    // 11, the last of the 12.
    p.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

// fillFields names each value label with this and fieldText searches by it, so both must pass the
// same bare label, without the colon shown in the row.
QString fieldName(const QString& label) { return "field:" + label; }

}  // namespace

DetailsPane::DetailsPane(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(stack_);
    // The pages are added in the order of the Page enum, because showItem and page() cast between
    // its values and stack indexes: Empty is 0, Wavesample 1, Instrument 2, Summary 3.
    auto* empty = new QLabel("Select an item in the tree to see what it holds.");
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setEnabled(false);
    stack_->addWidget(empty);
    stack_->addWidget(buildWavePage());
    stack_->addWidget(buildInstrumentPage());
    stack_->addWidget(buildSummaryPage());
}

QWidget* DetailsPane::buildWavePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    waveTitle_ = titleLabel();
    waveform_ = new WaveformView;
    layout->addWidget(waveTitle_);
    layout->addWidget(waveform_, 3);
    layout->addWidget(scrolledForm(&waveFields_), 2);
    return page;
}

QWidget* DetailsPane::buildInstrumentPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    instTitle_ = titleLabel();
    keyboard_ = new KeyboardView;
    splitList_ = new QTreeWidget;
    splitList_->setColumnCount(3);
    splitList_->setHeaderLabels({"Wavesample", "Keys", "Root"});
    splitList_->setRootIsDecorated(false);
    splitList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A tree's last column takes the spare width by default; with that off, it goes to the name
    // column.
    splitList_->header()->setStretchLastSection(false);
    splitList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    splitList_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(instTitle_);
    layout->addWidget(keyboard_);
    layout->addWidget(splitList_, 3);
    layout->addWidget(scrolledForm(&instFields_), 1);
    connect(keyboard_, &KeyboardView::splitClicked, this, &DetailsPane::chooseSplit);
    connect(splitList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item) chooseSplit(item->data(0, kSplitIndexRole).toInt());
    });
    // Activation lets the keyboard choose a row as well, which itemClicked does not report.
    connect(splitList_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item) chooseSplit(item->data(0, kSplitIndexRole).toInt());
    });
    return page;
}

QWidget* DetailsPane::buildSummaryPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    summaryTitle_ = titleLabel();
    layout->addWidget(summaryTitle_);
    layout->addWidget(scrolledForm(&summaryFields_), 1);
    return page;
}

// Replaces all rows of the form. removeRow also deletes the row's widgets, so no value label of
// the previous item is left for fieldText to find.
void DetailsPane::fillFields(QFormLayout* form, const std::vector<DetailField>& fields) {
    while (form->rowCount() > 0) form->removeRow(0);
    for (const DetailField& field : fields) {
        QString label = QString::fromStdString(field.label);
        auto* value = new QLabel(nameText(field.value));
        value->setObjectName(fieldName(label));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(label + ":", value);
    }
}

void DetailsPane::showItem(WaveStore& store, ItemKey key) {
    shownKey_ = key;
    // Emptied before the kind of item is known, so chooseSplit ignores every index unless an
    // instrument is shown.
    splits_.clear();
    const Record* record = store.fetch(key);
    if (const Wavesample* w = isWaveKey(key) ? store.wave(key) : nullptr) {
        waveTitle_->setText(nameText(recordName(*record)));
        fillFields(waveFields_, wavesampleDetails(store, *w));
        waveform_->showWave(*w);
        stack_->setCurrentIndex(static_cast<int>(Page::Wavesample));
        return;
    }
    // Every key that is not a wavesample in the store drops the previous waveform.
    waveform_->clear();
    if (const Instrument* inst = isInstKey(key) ? store.instrument(key) : nullptr) {
        instTitle_->setText(nameText(inst->name));
        splits_ = instrumentSplits(store, *inst);
        keyboard_->setSplits(splits_);
        splitList_->clear();
        // Row i, swatch i and the keyboard's split i must stay the same split, since the index
        // alone links them.
        for (size_t i = 0; i < splits_.size(); ++i) {
            const SplitRow& s = splits_[i];
            auto* item = new QTreeWidgetItem(splitList_);
            item->setText(0, s.name.empty() ? QString("(deleted)") : nameText(s.name));
            item->setText(1, QString::fromStdString(keyRangeText(s.low, s.high)));
            // Key 0 is a valid root, so only a negative one, as in a split whose wavesample is
            // gone, shows as "-".
            item->setText(2, s.root >= 0 ? QString::fromStdString(noteWithNumber(s.root)) : QString("-"));
            item->setIcon(0, swatch(KeyboardView::splitColour(static_cast<int>(i))));
            item->setData(0, kSplitIndexRole, static_cast<int>(i));
        }
        fillFields(instFields_, instrumentDetails(*inst));
        stack_->setCurrentIndex(static_cast<int>(Page::Instrument));
        return;
    }
    if (record && (isBankKey(key) || isFolderKey(key))) {
        summaryTitle_->setText(nameText(recordName(*record)));
        fillFields(summaryFields_, bankDetails(store, key));
        stack_->setCurrentIndex(static_cast<int>(Page::Summary));
        return;
    }
    // Undoes the assignment at the top, so shownKey() does not report a key for which nothing is
    // shown.
    shownKey_ = kNoItem;
    stack_->setCurrentIndex(static_cast<int>(Page::Empty));
}

DetailsPane::Page DetailsPane::page() const { return static_cast<Page>(stack_->currentIndex()); }

QString DetailsPane::fieldText(const QString& label) const {
    // Only the current page is searched, because the hidden pages keep the fields of items shown
    // earlier, possibly under the same labels.
    QWidget* page = stack_->currentWidget();
    auto* value = page ? page->findChild<QLabel*>(fieldName(label)) : nullptr;
    return value ? value->text() : QString();
}

QString DetailsPane::title() const {
    switch (page()) {
        case Page::Wavesample:
            return waveTitle_->text();
        case Page::Instrument:
            return instTitle_->text();
        case Page::Summary:
            return summaryTitle_->text();
        case Page::Empty:
            break;
    }
    return {};
}

// Common end of clicks on the keyboard and in the list. With three splits, indexes 0 to 2 pass,
// while -1 and 3 are dropped. The split is not read again after the signal, so a slot may call
// showItem, which replaces splits_.
void DetailsPane::chooseSplit(int index) {
    if (index < 0 || index >= static_cast<int>(splits_.size())) return;
    const SplitRow& s = splits_[static_cast<size_t>(index)];
    emit splitChosen(shownKey_, s.treeChild, s.wave);
}

}  // namespace kavu
