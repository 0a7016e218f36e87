// The details pane beside the tree: for a wavesample its waveform with the loop and
// its fields; for an instrument its splits on a keyboard and in a list; for the bank
// item and the folder the file's summary. It follows the tree's selection and holds
// no pointer into the store between two items shown.
#pragma once

#include <QWidget>

#include "core/wavestore.h"
#include "shell/details_logic.h"

class QFormLayout;
class QLabel;
class QStackedWidget;
class QTreeWidget;

namespace kavu {

class KeyboardView;
class WaveformView;

class DetailsPane : public QWidget {
    Q_OBJECT
public:
    explicit DetailsPane(QWidget* parent = nullptr);

    // Shows the item of key (nothing for kNoItem or a missing record).
    void showItem(WaveStore& store, ItemKey key);
    ItemKey shownKey() const { return shownKey_; }

    enum class Page { Empty, Wavesample, Instrument, Summary };
    Page page() const;
    // The value shown beside a field's label on the current page; empty when absent.
    QString fieldText(const QString& label) const;
    QString title() const;

    WaveformView* waveform() const { return waveform_; }
    KeyboardView* keyboard() const { return keyboard_; }
    QTreeWidget* splitList() const { return splitList_; }

signals:
    // The user chose split `index` of the instrument shown; treeChild is the child of
    // the instrument's tree item that shows its wavesample (-1 when it is gone).
    void splitChosen(ItemKey instrument, int treeChild, ItemKey wave);

private:
    QWidget* buildWavePage();
    QWidget* buildInstrumentPage();
    QWidget* buildSummaryPage();
    void fillFields(QFormLayout* form, const std::vector<DetailField>& fields);
    void chooseSplit(int index);

    QStackedWidget* stack_;
    QLabel* waveTitle_;
    QLabel* instTitle_;
    QLabel* summaryTitle_;
    WaveformView* waveform_;
    KeyboardView* keyboard_;
    QTreeWidget* splitList_;
    QFormLayout* waveFields_;
    QFormLayout* instFields_;
    QFormLayout* summaryFields_;
    ItemKey shownKey_ = kNoItem;
    std::vector<SplitRow> splits_;
};

}  // namespace kavu
