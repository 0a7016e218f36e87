// The main window: the tree of the store over a status bar, the menus, the context
// menu, the mouse shortcuts, renaming and deleting in the tree, dropped files, and
// the commands, which end in the store, the dialogs and the property sheet.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/wavestore.h"
#include "shell/command_logic.h"
#include "shell/convert_logic.h"
#include "shell/settings.h"
#include "shell/tree_logic.h"

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace kavu {

class AuditionView;
class ConvertProgressDialog;
class DetailsPane;
class FileDialogPort;
class HelpViewer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // How a file gets into the store; WaveStore::Imp unless a test says otherwise.
    using Importer = std::function<int(WaveStore&, const std::string&)>;

    MainWindow(WaveStore& store, ProgramSettings& settings);
    ~MainWindow() override;

    // Imports path and rebuilds the tree; the tree stays empty when the import fails.
    void loadFile(const std::string& path);
    // Runs one command (the low 16 bits of its number); ignored before the window is
    // ready and after it is closed. The mouse shortcuts are off meanwhile.
    void runCommand(unsigned command);
    // What the mouse shortcuts do with one mouse event; true when it is swallowed.
    bool mouseShortcut(MouseEventKind kind, const QPoint& globalPos);

    ItemKey selectedKey() const { return selectedKey_; }
    QTreeWidget* tree() const { return tree_; }
    QString statusText() const;
    bool hintPresent() const { return hintPresent_; }
    bool shortcutsEnabled() const { return hookEnabled_; }
    HelpViewer* helpViewer() const { return help_; }
    QPoint menuPoint() const { return menuPoint_; }

    DetailsPane* detailsPane() const { return pane_; }
    bool detailsPaneShown() const;
    // Places the window as instance number `instance` of those running (0 the first):
    // the remembered size, further instances cascaded from the first.
    void placeWindow(int instance);

    void setDialogPort(FileDialogPort* port) { dialogs_ = port; }
    void setImporter(Importer importer) { importer_ = std::move(importer); }
    // What the buttons of "Convert files..." choose with; the file dialogs unless a test says otherwise.
    void setConvertChoosers(ConvertChoosers choosers) { convertChoosers_ = std::move(choosers); }
    // What runs a batch's plan on its thread; runBatch unless a test says otherwise.
    void setBatchRunner(BatchRunner run) { batchRunner_ = std::move(run); }
    void closeHelp();

signals:
    // The window is gone for good: the program's message loop ends with exit code 0.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class RenameDelegate;

    void buildMenus();
    void buildTreeImages();
    void insertNodes(const std::vector<TreeNode>& nodes);
    void onSelectionChanged();
    void renameItemAt(ItemKey key, const QString& text);
    void askDelete();
    void showContextMenu();
    void openFile();
    void saveSelected();
    void showProperties();
    void playSelected();
    void copySelected();
    void showOptionsSheet();
    void showAbout();
    void showHelpContents();
    void convertFiles();
    void setStatus(const QString& text);
    void postCommand(int command);
    void removeHint();
    void setDetailsPaneShown(bool shown);
    void showSplitInTree(ItemKey instrument, int treeChild, ItemKey wave);
    void refreshDetails();

    WaveStore& store_;
    ProgramSettings& settings_;
    // The status bar and cursor of the uploads.
    std::unique_ptr<AuditionView> auditionView_;
    std::unique_ptr<FileDialogPort> ownDialogs_;
    FileDialogPort* dialogs_;
    Importer importer_;
    QTreeWidget* tree_;
    QLabel* status_;
    QSplitter* splitter_;
    DetailsPane* pane_;
    QAction* paneAction_ = nullptr;
    int instance_ = 0;
    HelpViewer* help_ = nullptr;
    QIcon images_[5];
    bool hintPresent_ = true;
    bool hookEnabled_ = false;
    bool shellReady_ = false;
    bool loadingFile_ = false;
    ItemKey selectedKey_ = kNoItem;
    QPoint menuPoint_;
    QTreeWidgetItem* bankTreeItem_ = nullptr;
    // "Convert files...": the last choices of the run (inputs aside), the batch running,
    // and a close that waits for the batch to stop.
    ConvertChoices lastConvert_;
    ConvertChoosers convertChoosers_;
    BatchRunner batchRunner_ = runBatch;
    ConvertProgressDialog* converting_ = nullptr;
    bool closeAfterConvert_ = false;
};

}  // namespace kavu
