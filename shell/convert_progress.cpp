/*
 * Runs a batch conversion behind a modal dialog and then reports the outcome in a message box. The
 * batch's thread reports through four callbacks that are queued to the dialog's thread, where each
 * one updates progress_ and redraws the labels and the bar from it, so progress_ needs no lock.
 * The constructor prepares the batch, runToEnd starts it, and the ended event closes the dialog.
 * Stopping is a request: the dialog stays up until that last event arrives.
 */
#include "shell/convert_progress.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "shell/qt_text.h"

namespace kavu {

ConvertProgressDialog::ConvertProgressDialog(BatchRequest request, QWidget* owner, BatchRunner run)
    : QDialog(owner), count_(new QLabel), current_(new QLabel), bar_(new QProgressBar), cancel_(nullptr) {
    setWindowTitle(kConvertTitle);
    setWindowIcon(QIcon(":/icons/kavu16.png"));
    setModal(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    // Cancel leads to stop and not to a close, so the dialog stays until onEnded accepts it.
    connect(buttons, &QDialogButtonBox::rejected, this, &ConvertProgressDialog::stop);
    current_->setMinimumWidth(420);
    current_->setTextFormat(Qt::PlainText);
    bar_->setRange(0, 0);  // busy until the plan gives the total
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(count_);
    layout->addWidget(bar_);
    layout->addWidget(current_);
    layout->addWidget(buttons);

    // Every event reaches this dialog through its own event queue; a call still queued
    // when the dialog goes is dropped with it.
    BatchEvents events;
    events.planned = [this](const BatchPlan& plan) {
        progress_.planned(plan);
        refresh();
    };
    events.started = [this](const BatchJob& job, size_t index) {
        progress_.started(job, index);
        refresh();
    };
    events.finished = [this](const BatchResult& result) {
        progress_.finished(result);
        refresh();
    };
    events.ended = [this](const BatchSummary& summary, const std::optional<BatchFailure>& refusal) {
        onEnded(summary, refusal);
    };
    auto post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    // Built after the widgets and callbacks, because both are used as soon as events arrive; no
    // event can come before runToEnd calls start.
    batch_ = std::make_unique<BackgroundBatch>(std::move(request), std::move(events), post, std::move(run));
    // Fills the labels before the first event; while the total is 0 the bar keeps its busy state.
    refresh();
}

ConvertProgressDialog::~ConvertProgressDialog() {
    // Joined here, before the dialog's object goes: a worker may still be posting to it.
    batch_.reset();
}

int ConvertProgressDialog::runToEnd() {
    batch_->start();
    return exec();
}

void ConvertProgressDialog::stop() {
    // A second request, or one made after the end, changes nothing.
    if (progress_.hasEnded() || progress_.stopping()) return;
    batch_->stop();
    progress_.stopRequested();
    cancel_->setEnabled(false);
    refresh();
}

void ConvertProgressDialog::reject() { stop(); }

QString ConvertProgressDialog::countText() const { return count_->text(); }
QString ConvertProgressDialog::currentText() const { return currentFull_; }

void ConvertProgressDialog::refresh() {
    count_->setText(QString::fromStdString(progress_.countText()));
    // The text is kept unshortened, so that a resize can shorten it afresh and currentText can
    // return it whole.
    currentFull_ = pathText(progress_.currentText());
    showCurrent();
    if (progress_.total() > 0) {
        // The bar takes int, so both counts are capped at INT32_MAX. With 3 of 10 files done the
        // range is 0 to 10 and the value 3.
        bar_->setRange(0, static_cast<int>(std::min<size_t>(progress_.total(), INT32_MAX)));
        bar_->setValue(static_cast<int>(std::min<size_t>(progress_.done(), INT32_MAX)));
    }
}

void ConvertProgressDialog::showCurrent() {
    // A long path keeps its start and its file name.
    current_->setText(current_->fontMetrics().elidedText(currentFull_, Qt::ElideMiddle, current_->width()));
}

void ConvertProgressDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showCurrent();
}

void ConvertProgressDialog::onEnded(const BatchSummary& summary, const std::optional<BatchFailure>& refusal) {
    // The outcome is recorded before accept, so progress() is complete by the time exec returns
    // from runToEnd.
    progress_.ended(summary, refusal);
    refresh();
    // The batch's thread has nothing left to do but return.
    batch_->wait();
    accept();
}

void showConvertSummary(QWidget* owner, const BatchProgress& progress) {
    // A refusal means that nothing ran, so the reason is shown alone, without counts.
    if (progress.refusal()) {
        QMessageBox box(
            QMessageBox::Warning, kConvertTitle,
            pathText("Nothing was converted: " + describeFailure(*progress.refusal(), false, false)),
            QMessageBox::Ok, owner);
        box.exec();
        return;
    }
    const BatchSummary& summary = progress.summary();
    QMessageBox box(summary.failed ? QMessageBox::Warning : QMessageBox::Information, kConvertTitle,
                    QString::fromStdString(batchSummaryText(summary)), QMessageBox::Ok, owner);
    std::string problems = batchProblemsText(progress.problems());
    if (!problems.empty()) box.setDetailedText(pathText(problems));
    box.exec();
}

}  // namespace kavu
