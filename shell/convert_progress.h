// The progress of "Convert files...": a dialog that runs the batch off the
// user-interface thread and shows files done of total, failures so far and the file
// being converted, with a Cancel that lets the running files finish; then the summary.
#pragma once

#include <QDialog>
#include <memory>

#include "shell/convert_logic.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kavu {

class ConvertProgressDialog : public QDialog {
    Q_OBJECT
public:
    // run: what runs the plan on the batch's thread (runBatch, or a test's stand-in).
    ConvertProgressDialog(BatchRequest request, QWidget* owner, BatchRunner run = runBatch);
    // Stops the batch and waits for the files being converted.
    ~ConvertProgressDialog() override;

    // Starts the batch and shows the dialog until the batch has ended.
    int runToEnd();
    // No further file starts; the dialog closes once the running ones are done.
    void stop();
    // Escape and the window's close button stop the batch rather than leave it running unseen.
    void reject() override;

    const BatchProgress& progress() const { return progress_; }
    bool stopRequested() const { return batch_->stopRequested(); }
    QPushButton* cancelButton() const { return cancel_; }
    QString countText() const;
    QString currentText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showCurrent();
    void onEnded(const BatchSummary& summary, const std::optional<BatchFailure>& refusal);

    BatchProgress progress_;
    QLabel* count_;
    QLabel* current_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QString currentFull_;
    std::unique_ptr<BackgroundBatch> batch_;
};

// The summary box after a batch: the counts, bytes and time, and the failed and skipped
// files with their messages in the details; or why nothing ran.
void showConvertSummary(QWidget* owner, const BatchProgress& progress);

}  // namespace kavu
