/*
 * Turns user actions on the tree, the menus and the mouse into work on the WaveStore. loadFile
 * imports a file and fills the tree; its items carry their record's key, and selecting one copies
 * that key into selectedKey_, which the pane and the item commands then read. Menu actions enter
 * runCommand directly, while the context menu and mouse shortcuts post their commands, so these
 * start after the current event is done. A filter on the whole application sees clicks before the
 * widgets do; hookEnabled_ turns its shortcuts off during a command. shellReady_ becomes true at
 * the end of construction and false on closing, and the handlers test it first.
 */
#include "shell/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>

#include "audition/play.h"
#include "core/collapsed_warnings.h"
#include "core/errors.h"
#include "core/host.h"
#include "shell/audition_seam.h"
#include "shell/convert_dialog.h"
#include "shell/convert_progress.h"
#include "shell/details_pane.h"
#include "shell/features.h"
#include "shell/filedialog_logic.h"
#include "shell/help_logic.h"
#include "shell/help_viewer.h"
#include "shell/options_sheet.h"
#include "shell/property_sheet.h"
#include "shell/qt_dialogs.h"
#include "shell/qt_text.h"
#include "shell/startup_logic.h"
#include "shell/window_logic.h"

namespace kavu {

namespace {

// Reads the shared last-error state, so call it straight after the call that failed, before
// another one can replace the message.
void showError() { host().showMessage(lastErrorMessage(), lastErrorWhere); }

constexpr int kKeyRole = Qt::UserRole;
// Counted in bytes, since it is applied to the std::string that pathBytes returns.
constexpr int kDroppedPathLimit = 515;

// Null is allowed and gives kNoItem, so a caller can pass the tree's current item without testing
// it.
ItemKey keyOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKeyRole).toUInt() : kNoItem; }

}  // namespace

// The label edit of the tree: at most 80 characters, and the name the record took
// is what the item shows afterwards.
class RenameDelegate : public QStyledItemDelegate {
public:
    // The window is the parent and so frees the delegate; setItemDelegate does not take ownership.
    explicit RenameDelegate(MainWindow* window) : QStyledItemDelegate(window), window_(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class picks the editor by the type of the data, so the cast checks that it
        // really is a line edit.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(kNameSize - 1);
        return editor;
    }

    // The store is renamed before the item's text changes. The record is found by the key stored
    // in the index, and an editor that is not a line edit changes neither.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        window_->renameItemAt(index.data(kKeyRole).toUInt(), line->text());
        model->setData(index, line->text());
    }

private:
    MainWindow* window_;
};

namespace {

class WindowAuditionView final : public AuditionView {
public:
    explicit WindowAuditionView(QLabel* status) : status_(status) {}
    std::string statusText() override { return status_->text().toStdString(); }
    void setStatusText(const std::string& text) override {
        status_->setText(QString::fromStdString(text));
        // An upload keeps the event loop from running, so an ordinary update would show the text
        // only afterwards; repaint draws it at once.
        status_->repaint();
    }
    // Qt keeps override cursors on a stack, so each beginWait needs its own endWait or the wait
    // cursor stays.
    void beginWait() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void endWait() override { QApplication::restoreOverrideCursor(); }

private:
    QLabel* status_;
};

}  // namespace

// Members are initialised in the order the header declares them: ownDialogs_ has to stand before
// dialogs_, which starts out pointing at it. The widgets get the window as parent and are freed
// with it.
MainWindow::MainWindow(WaveStore& store, ProgramSettings& settings)
    : store_(store),
      settings_(settings),
      ownDialogs_(std::make_unique<QtFileDialogs>(this)),
      dialogs_(ownDialogs_.get()),
      importer_([](WaveStore& s, const std::string& path) { return s.Imp(path); }),
      tree_(new QTreeWidget(this)),
      status_(new QLabel(this)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      pane_(new DetailsPane(this)) {
    setWindowTitle(kProgramTitle);
    setWindowIcon(QIcon(":/icons/kavu32.png"));

    statusBar()->addWidget(status_, 1);
    auditionView_ = std::make_unique<WindowAuditionView>(status_);
    // The audition layer is handed a plain pointer while the window keeps ownership, so the
    // destructor withdraws it before auditionView_ is freed.
    setAuditionView(auditionView_.get());
    buildTreeImages();

    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setDragEnabled(false);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tree_->setItemDelegate(new RenameDelegate(this));
    tree_->setToolTip(kTreeHintText);
    // The tree stays the main control: it keeps its width when the window grows.
    splitter_->addWidget(tree_);
    splitter_->addWidget(pane_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // A drag of the handle cannot shrink the pane to nothing, which leaves showing and hiding to
    // setDetailsPaneShown and its check mark.
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onSelectionChanged);
    connect(pane_, &DetailsPane::splitChosen, this, &MainWindow::showSplitInTree);

    // Has to come before placeWindow, which ends in setDetailsPaneShown and there sets the check
    // mark of the paneAction_ created here.
    buildMenus();
    placeWindow(0);
    convertChoosers_ = qtConvertChoosers(this);

    hookEnabled_ = true;
    // Installed on the application, the filter also sees clicks in dialogs and menus. That is why
    // hookEnabled_ must be off while a command has one open.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    selectedKey_ = kNoItem;
    shellReady_ = true;
}

// Repeats part of closeEvent, because a window can be destroyed without having been closed.
// Removing a filter that is already gone does no harm.
MainWindow::~MainWindow() {
    setAuditionView(nullptr);
    shellReady_ = false;
    hookEnabled_ = false;
    qApp->removeEventFilter(this);
}

void MainWindow::buildTreeImages() {
    // One strip of five 16x16 images; magenta is transparent.
    QPixmap strip(":/icons/tree_images.png");
    // The loop below copies columns 0 to 79, the fifth image being 64 to 79, so a strip under 80
    // pixels wide cannot supply them all.
    if (strip.isNull() || strip.width() < 5 * 16) fatalExit("Couldn't load image list bitmap");
    strip.setMask(strip.createMaskFromColor(QColor(255, 0, 255)));
    // The position in the strip is the numeric value of TreeNode's image, which insertNodes uses
    // as the index; the two orders must stay the same.
    for (int i = 0; i < 5; ++i) images_[i] = QIcon(strip.copy(i * 16, 0, 16, 16));
    tree_->setIconSize(QSize(16, 16));
}

void MainWindow::buildMenus() {
    for (const MenuSpec& spec : mainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(spec.title));
        for (const MenuEntry& entry : spec.entries) {
            if (entry.command == kCmdNone) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(entry.text));
            if (!entry.shortcut.empty())
                action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
            action->setData(entry.command);
            action->setCheckable(entry.checkable);
            if (entry.command == kCmdDetailsPane) paneAction_ = action;
            // Copied so that the lambda holds the number itself; entry is a reference that is good
            // only inside the loop.
            int command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
        }
    }
}

QString MainWindow::statusText() const { return status_->text(); }

// Can be called again: the constructor places the window as instance 0, and startup places it once
// more with its slot number before showing it. Without any screen, a rectangle of the default
// window size stands in for the free area.
void MainWindow::placeWindow(int instance) {
    instance_ = instance;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QRect free = screen ? screen->availableGeometry() : QRect(0, 0, kFirstWindowWidth, kFirstWindowHeight);
    WindowRect frame = startGeometry({free.x(), free.y(), free.width(), free.height()}, settings_, instance);
    resize(frame.width, frame.height);
    move(frame.x, frame.y);
    int pane = paneWidthFor(settings_, frame.width);
    // The order is that of addWidget, tree then pane. A frame 900 wide with a pane of 300 gives
    // {600, 300}.
    splitter_->setSizes({frame.width - pane, pane});
    setDetailsPaneShown(settings_.paneHidden == 0);
}

// isHidden tells whether the pane itself was hidden. isVisible would also be false while the main
// window is not yet on screen, as during construction.
bool MainWindow::detailsPaneShown() const { return !pane_->isHidden(); }

void MainWindow::setDetailsPaneShown(bool shown) {
    pane_->setVisible(shown);
    // A click on the checkable action has already flipped its mark; this sets it to the real
    // state, whatever caused the change. setChecked does not emit triggered, so runCommand is not
    // entered again.
    if (paneAction_) paneAction_->setChecked(shown);
    // refreshDetails skips a hidden pane, so what it last showed may be out of date and is filled
    // in anew.
    if (shown) pane_->showItem(store_, selectedKey_);
}

void MainWindow::refreshDetails() {
    if (detailsPaneShown()) pane_->showItem(store_, selectedKey_);
}

void MainWindow::showSplitInTree(ItemKey instrument, int treeChild, ItemKey wave) {
    // The instrument is the tree's selection while the pane shows it; under it, the
    // split's own child, since a wavesample may appear under several splits.
    QTreeWidgetItem* current = tree_->currentItem();
    QTreeWidgetItem* parent = current && keyOf(current) == instrument ? current : nullptr;
    QTreeWidgetItem* target =
        parent && treeChild >= 0 && treeChild < parent->childCount() ? parent->child(treeChild) : nullptr;
    // Positions shift when a tree item is deleted: with child 1 of 0, 1, 2 gone, index 1 means the
    // former child 2. Comparing keys refuses a child that stands for another record.
    if (target && keyOf(target) != wave) target = nullptr;
    if (!target || !isItemSelected(wave)) return;
    if (parent) parent->setExpanded(true);
    // This changes the selection, so onSelectionChanged runs and moves selectedKey_, the status
    // bar and the pane on to the wave.
    tree_->setCurrentItem(target);
    tree_->scrollToItem(target);
}

void MainWindow::setStatus(const QString& text) {
    status_->setText(text);
    status_->setToolTip({});  // a save's list of losses goes with its own line
    // Drawn at once, because callers such as loadFile go on working without returning to the event
    // loop.
    status_->repaint();
}

// The command runs from the event loop, once the present handler has returned. With this as the
// context object, Qt drops the call if the window is destroyed first.
void MainWindow::postCommand(int command) {
    QMetaObject::invokeMethod(
        this, [this, command] { runCommand(command); }, Qt::QueuedConnection);
}

void MainWindow::runCommand(unsigned number) {
    if (!shellReady_) return;
    // The old value is restored instead of plain true, so a command started inside another leaves
    // the shortcuts off until the outer one ends.
    bool previous = hookEnabled_;
    hookEnabled_ = false;
    switch (commandNumber(number)) {
        case kCmdOpen:
            openFile();
            break;
        case kCmdSave:
            saveSelected();
            break;
        case kCmdAbout:
            showAbout();
            break;
        case kCmdHelpTopics:
            showHelpContents();
            break;
        case kCmdProperties:
            showProperties();
            break;
        case kCmdExit:
            close();
            break;
        case kCmdOptions:
            showOptionsSheet();
            break;
        case kCmdContextMenu:
            showContextMenu();
            break;
        case kCmdPlay:
            playSelected();
            break;
        case kCmdCopy:
            copySelected();
            break;
        case kCmdDetailsPane:
            setDetailsPaneShown(!detailsPaneShown());
            break;
        case kCmdConvertFiles:
            convertFiles();
            break;
        default:
            break;
    }
    // After kCmdExit this can turn the flag on again; the shortcuts stay off because mouseShortcut
    // also tests shellReady_, which closing has cleared.
    hookEnabled_ = previous;
}

void MainWindow::removeHint() {
    if (!hintPresent_) return;
    tree_->setToolTip(QString());
    hintPresent_ = false;
}

void MainWindow::openFile() {
    // The hint has done its job once the user knows how to open a file.
    removeHint();
    // Keeps onSelectionChanged from starting an audition upload while the tree is emptied and
    // refilled.
    loadingFile_ = true;
    runOpenFileDialog(settings_, *dialogs_, [this](const std::string& path) { loadFile(path); });
    loadingFile_ = false;
    selectedKey_ = kNoItem;
}

void MainWindow::saveSelected() {
    if (!isItemSelected(selectedKey_)) return;
    std::vector<std::string> losses;
    if (!runSaveItemDialog(store_, selectedKey_, settings_, *dialogs_, &losses)) return;
    setStatus(QString::fromStdString(saveStatusText(losses)));
    QStringList lines;
    for (const std::string& line : losses) lines << QString::fromStdString(line);
    // Has to follow setStatus, which clears the tooltip. With no losses the joined text is empty
    // and no tooltip appears.
    status_->setToolTip(lines.join('\n'));
}

void MainWindow::showProperties() {
    if (!isItemSelected(selectedKey_)) return;
    showItemProperties(this, store_, selectedKey_, 0);
    // The sheet may have changed the record, so both the pane and the data loaded for audition are
    // brought up to date.
    refreshDetails();
    if (!auditionLoad(store_, selectedKey_)) showError();
}

void MainWindow::playSelected() {
    // With nothing selected the first test ends the expression, so playItem is not called and no
    // error is shown.
    if (isItemSelected(selectedKey_) && !playItem(store_, selectedKey_)) showError();
}

void MainWindow::copySelected() {
    if (isItemSelected(selectedKey_) && !copyItem(store_, selectedKey_)) showError();
}

void MainWindow::showOptionsSheet() {
    // After an uninstall the program ends at once, writing nothing.
    if (showOptions(this, settings_, defaultOptionsPorts(store_, this)) == OptionsOutcome::Uninstalled)
        postCommand(kCmdExit);
    selectedKey_ = kNoItem;
    tree_->clearSelection();
}

void MainWindow::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, kAboutTitle, QString::fromStdString(aboutText()), QMessageBox::Ok,
                    this);
    box.setIconPixmap(QPixmap(":/icons/kavu32.png"));
    box.exec();
}

void MainWindow::showHelpContents() {
    // Built on the first call and reused after that; until then help_ is null, which closeHelp
    // allows for.
    if (!help_) help_ = new HelpViewer(this);
    help_->showContents();
}

void MainWindow::closeHelp() {
    if (help_) help_->close();
}

// Asks for the choices, runs the batch to its end and shows the summary. converting_ is set while
// the batch runs and stops a second one from starting inside it.
void MainWindow::convertFiles() {
    if (converting_) return;
    // Fills in the folder from the settings only when there is none yet; a folder chosen in an
    // earlier run is kept.
    if (lastConvert_.outDir.empty()) lastConvert_.outDir = settings_.szLastOutDir;
    ConvertDialog dialog(lastConvert_, convertChoosers_, directoryOf(settings_.szLastFile), this);
    if (dialog.exec() != QDialog::Accepted) return;
    lastConvert_ = dialog.choices();
    lastConvert_.inputs.clear();  // a second run starts from a fresh list
    // Built from the dialog's own choices, which still hold the inputs; the list in lastConvert_
    // has just been cleared.
    ConvertProgressDialog progress(batchRequestFor(dialog.choices()), this, batchRunner_);
    converting_ = &progress;
    progress.runToEnd();
    // Must be reset before the close below, or closeEvent would take the batch for still running
    // and refuse again. It also pointed at a local object that ends with this function.
    converting_ = nullptr;
    if (closeAfterConvert_) {
        close();
        return;
    }
    showConvertSummary(this, progress.progress());
}

void MainWindow::showContextMenu() {
    QMenu menu(this);
    bool defaultSet = false;
    for (const MenuEntry& entry : contextMenu(isItemSelected(selectedKey_))) {
        if (entry.command == kCmdNone) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(entry.text));
        action->setData(entry.command);
        // Of two default entries the first is shown in bold.
        if (entry.isDefault && !defaultSet) {
            menu.setDefaultAction(action);
            defaultSet = true;
        }
    }
    // menuPoint_ was stored by mouseShortcut when the click came in. exec returns null if the menu
    // is dismissed without a choice.
    QAction* chosen = menu.exec(menuPoint_);
    // The chosen command runs after this one, as a posted command.
    if (chosen) postCommand(chosen->data().toInt());
}

void MainWindow::insertNodes(const std::vector<TreeNode>& nodes) {
    // Each node goes under the last node one level up; items are appended in order.
    std::vector<QTreeWidgetItem*> parents;
    for (const TreeNode& node : nodes) {
        // Cuts the chain back to the node's ancestors. For depths 0, 1, 2, 1 the chain holds three
        // items before the fourth node; resizing to 1 leaves the root, which becomes its parent. A
        // node may be at most one level deeper than the one before it, since a larger step would
        // put null parents in the chain.
        parents.resize(static_cast<size_t>(std::max(node.depth, 0)));
        auto* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
        item->setText(0, nameText(node.text));
        item->setIcon(0, images_[static_cast<int>(node.image)]);
        item->setData(0, kKeyRole, node.key);
        // Tree items are not editable by default; without this flag the edit triggers would never
        // open the rename editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (node.hasChildren) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        if (parents.empty()) bankTreeItem_ = item;
        parents.push_back(item);
    }
}

// Empties the tree and the pane before importing, so that nothing on screen refers to records
// being replaced. The wait cursor is pushed once and must be popped on both ways out.
void MainWindow::loadFile(const std::string& path) {
    tree_->clear();
    // clear has deleted the item this pointed to.
    bankTreeItem_ = nullptr;
    // The import replaces the records the pane showed.
    pane_->showItem(store_, kNoItem);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatus("Reading data...");
    // Declared outside the block because the collapsed warnings must end with the block, before
    // the result is looked at.
    int imported = 0;
    {
        // A warning that every packed sample of a module repeats comes once, counted.
        CollapsedWarnings warnings(store_.conversion);
        imported = importer_(store_, path);
    }
    if (!imported) {
        // Comes before the message so that the user does not answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        showError();
        return;
    }
    settings_.szLastFile = store_.lastFile.empty() ? path : store_.lastFile;
    // Saves a redraw for each inserted item; the tree is painted once updates are on again.
    tree_->setUpdatesEnabled(false);
    setWindowTitle(pathText(titleForPath(path)));
    insertNodes(buildTree(store_));
    if (bankTreeItem_) bankTreeItem_->setExpanded(true);
    tree_->setUpdatesEnabled(true);
    setStatus("File loaded.");
    QApplication::restoreOverrideCursor();
    selectedKey_ = kNoItem;
}

void MainWindow::onSelectionChanged() {
    if (!shellReady_) return;
    QList<QTreeWidgetItem*> items = tree_->selectedItems();
    selectedKey_ = items.isEmpty() ? kNoItem : keyOf(items.first());
    // Comes before the upload below, which can read and replace the same status line through
    // WindowAuditionView.
    setStatus(nameText(statusTextFor(store_, selectedKey_)));
    refreshDetails();
    if (!loadingFile_ && isItemSelected(selectedKey_) && !auditionLoad(store_, selectedKey_)) showError();
}

void MainWindow::renameItemAt(ItemKey key, const QString& text) {
    // The edited item's own key: the view may already have moved the selection on
    // when it hands over the edit (a click on another item ends the edit).
    if (!shellReady_) return;
    renameItem(store_, key, nameBytes(text));
    if (key == pane_->shownKey()) refreshDetails();
}

void MainWindow::askDelete() {
    if (!isItemSelected(selectedKey_)) return;
    if (!host().askOkCancel(kDeleteQuestionText, kAttentionTitle)) return;
    // The record goes first, while selectedKey_ still names it; the tree item is looked up
    // separately through the selection.
    deleteItem(store_, selectedKey_);
    QList<QTreeWidgetItem*> items = tree_->selectedItems();
    if (!items.isEmpty()) {
        QTreeWidgetItem* item = items.first();
        if (item == bankTreeItem_) bankTreeItem_ = nullptr;
        // The tree must not pick a neighbour as the new selection meanwhile.
        const QSignalBlocker blocker(tree_);
        // Deleting the item also takes it and its children out of the tree. bankTreeItem_ had to
        // be cleared first if it was this item, or it would dangle.
        delete item;
        tree_->clearSelection();
        tree_->setCurrentItem(nullptr);
    }
    // The blocked signals kept onSelectionChanged from running, so the key, the status bar and the
    // pane are reset by hand here.
    selectedKey_ = kNoItem;
    // Nothing is selected now: the status bar and the pane describe nothing.
    setStatus(QString());
    pane_->showItem(store_, kNoItem);
}

bool MainWindow::mouseShortcut(MouseEventKind kind, const QPoint& globalPos) {
    QRect treeRect(tree_->mapToGlobal(QPoint(0, 0)), tree_->size());
    // QRect's right() is left + width - 1, so the added 1 makes the far edge count as inside. A
    // tree at x 100 with width 200 has right() 299 and accepts 100 to 300.
    bool insideTree = globalPos.x() >= treeRect.left() && globalPos.x() <= treeRect.right() + 1 &&
                      globalPos.y() >= treeRect.top() && globalPos.y() <= treeRect.bottom() + 1;
    MouseShortcut shortcut =
        mouseShortcutFor(kind, hookEnabled_ && shellReady_, insideTree, isItemSelected(selectedKey_));
    // Stored before the command is posted, because showContextMenu reads it later, when the mouse
    // may have moved on.
    if (shortcut.setMenuPoint) menuPoint_ = globalPos;
    if (shortcut.command != kCmdNone) postCommand(shortcut.command);
    return shortcut.swallow;
}

namespace {

// The cast is valid for mouse events alone; eventFilter passes in just presses, releases and
// double clicks. Single left clicks come out as Other and go on to the widgets untouched.
MouseEventKind mouseKindOf(const QEvent* event) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return mouse->button() == Qt::RightButton ? MouseEventKind::RightDown : MouseEventKind::Other;
        case QEvent::MouseButtonRelease:
            return mouse->button() == Qt::RightButton ? MouseEventKind::RightUp : MouseEventKind::Other;
        case QEvent::MouseButtonDblClick:
            if (mouse->button() == Qt::RightButton) return MouseEventKind::RightDoubleClick;
            if (mouse->button() == Qt::LeftButton) return MouseEventKind::LeftDoubleClick;
            return MouseEventKind::Other;
        default:
            return MouseEventKind::Other;
    }
}

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every mouse event of the program's windows passes here before any widget sees it.
    if (watched->isWindowType()) {
        // Qt delivers a click to the native window first and then to widgets, possibly several in
        // turn. Looking at the window object alone handles each click once.
        QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick) {
            MouseEventKind kind = mouseKindOf(event);
            if (kind != MouseEventKind::Other)
                return mouseShortcut(kind, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
        return false;
    }
    // While a name is being edited the focus is in the line edit, so Delete reaches that first and
    // edits the text. Otherwise the question opens with the shortcuts off, as for a command, and
    // returning true keeps the key from the tree.
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && shellReady_) {
        bool previous = hookEnabled_;
        hookEnabled_ = false;
        askDelete();
        hookEnabled_ = previous;
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the drop only if the drag was accepted here. Whether the URL is a local file is not
    // tested until dropEvent.
    if (shellReady_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!shellReady_ || !event->mimeData()->hasUrls()) return;
    // Only the first file of a drop is loaded.
    QUrl first = event->mimeData()->urls().first();
    if (!first.isLocalFile()) return;
    event->acceptProposedAction();
    std::string path = pathBytes(first.toLocalFile()).substr(0, kDroppedPathLimit);
    loadFile(path);
    selectedKey_ = kNoItem;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (converting_) {
        // The batch stops first; its files being converted finish, then the window closes.
        converting_->stop();
        closeAfterConvert_ = true;
        // The window stays open for now; convertFiles sees closeAfterConvert_ once the batch has
        // ended and calls close again.
        event->ignore();
        return;
    }
    // Of a maximised or full-screen window the normal size is remembered, not that of the whole
    // screen.
    QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    QList<int> sizes = splitter_->sizes();
    rememberGeometry(settings_, size.width(), size.height(), sizes.value(1), detailsPaneShown());
    // From here on, commands still waiting in the event queue find shellReady_ false and do
    // nothing.
    shellReady_ = false;
    hookEnabled_ = false;
    qApp->removeEventFilter(this);
    setAcceptDrops(false);
    closeHelp();
    event->accept();
    // Comes last, because the handler connected at startup ends the message loop.
    emit closed();
}

}  // namespace kavu
