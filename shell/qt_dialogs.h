// The file dialogs and the overwrite question on Qt widgets.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "shell/filedialog_logic.h"

namespace kavu {

// The filter text a Qt file dialog shows and matches for a filter: the label with
// patterns that ignore letter case (old libraries come with upper-case names).
QString qtFilterText(const FileFilter& filter);

class QtFileDialogs final : public FileDialogPort {
public:
    explicit QtFileDialogs(QWidget* owner) : owner_(owner) {}
    DialogAnswer askOpenName(const DialogRequest& request) override;
    DialogAnswer askSaveName(const DialogRequest& request) override;
    bool fileExists(const std::string& path) override;
    OverwriteAnswer askOverwrite(const std::string& text, const std::string& title) override;

private:
    DialogAnswer run(const DialogRequest& request, bool save);
    QPointer<QWidget> owner_;
};

}  // namespace kavu
