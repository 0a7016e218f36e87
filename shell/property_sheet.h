// The modal property sheet of one item: a tab per page, built when first shown, so a
// page the user never looked at applies nothing; OK applies the built pages in page
// order, Cancel writes nothing.
#pragma once

#include <QDialog>
#include <map>
#include <vector>

#include "core/wavestore.h"
#include "shell/property_logic.h"

class QTabWidget;

namespace kavu {

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    PropertySheet(WaveStore& store, ItemKey key, int startPage, QWidget* owner);

    QTabWidget* tabs() const { return tabs_; }
    bool pageBuilt(int index) const { return built_.at(static_cast<size_t>(index)); }
    // A control of a built page by its id (the first page that has it), else nullptr.
    QWidget* control(int id) const;
    template <typename T>
    T* control(int id) const {
        return qobject_cast<T*>(control(id));
    }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPage(int index);
    void buildWavesamplePage(QWidget* page, const Wavesample& wave);
    void buildAdvancedPage(QWidget* page, const Wavesample& wave);
    void buildInstrumentPage(QWidget* page, const Instrument& inst);
    void buildFolderPage(QWidget* page);
    void buildBankPage(QWidget* page, const BankItem& bank);
    void applyPage(PageKind kind);
    void keep(int id, QWidget* control);

    WaveStore& store_;
    ItemKey key_;
    std::vector<PageKind> kinds_;
    std::vector<bool> built_;
    QTabWidget* tabs_;
    std::multimap<int, QWidget*> controls_;
};

// Shows the sheet of the item at startPage (0 the first page); true when the user
// confirmed it. Nothing is shown for a missing record or a kind without pages.
bool showItemProperties(QWidget* owner, WaveStore& store, ItemKey key, int startPage);

}  // namespace kavu
