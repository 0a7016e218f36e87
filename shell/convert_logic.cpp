/*
 * Holds the logic of converting files, apart from any widget. The choices of the dialog are edited
 * by addInputs and removeInputs, checked by canConvert and turned into a request by
 * batchRequestFor. BackgroundBatch plans and runs that request on a thread of its own and hands
 * each event to post_, which decides where it is carried out. BatchProgress collects such events
 * into counts and texts; it has no lock, so its calls must not overlap.
 */
#include "shell/convert_logic.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "shell/details_logic.h"
#include "shell/filedialog_logic.h"
#include "tables/tables.h"

namespace kavu {

const char kConvertTitle[] = "Convert files";

std::vector<BatchFormatChoice> batchFormats(BatchMode mode) {
    std::vector<BatchFormatChoice> formats;
    for (int row = 0; row < exportRowCount(); ++row) {
        const ExportFormat& format = exportFormat(row);
        if (!exportRowAvailable(row) || format.noFile) continue;
        // The batch's own check decides, so that the list offers what a run accepts.
        int checked = -1;
        // A row whose extension leads the check to a different row is left out too, so rows
        // sharing an extension do not appear twice.
        if (checkBatchFormat(format.ext, mode, &checked) || checked != row) continue;
        formats.push_back({format.ext, formatLabel(format.ext, format.description)});
    }
    return formats;
}

// Tries the wanted extension, then wav, then settles for the first entry; -1 means that the list
// is empty.
int batchFormatIndex(const std::vector<BatchFormatChoice>& formats, const std::string& ext) {
    for (const std::string& wanted : {ext, std::string("wav")})
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i].ext == wanted) return static_cast<int>(i);
    return formats.empty() ? -1 : 0;
}

// Skips empty paths and exact repeats, keeping the order of adding. Paths are compared as text, so
// "/a" and "/a/" count as two.
void addInputs(ConvertChoices& choices, const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (!path.empty() &&
            std::find(choices.inputs.begin(), choices.inputs.end(), path) == choices.inputs.end())
            choices.inputs.push_back(path);
}

void removeInputs(ConvertChoices& choices, std::vector<int> places) {
    // From the back, so that the places still to remove keep their meaning.
    std::sort(places.begin(), places.end());
    // A repeated place would otherwise remove a second input: {1, 1} on a, b, c would take b and
    // then c.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (auto it = places.rbegin(); it != places.rend(); ++it)
        if (*it >= 0 && static_cast<size_t>(*it) < choices.inputs.size())
            choices.inputs.erase(choices.inputs.begin() + *it);
}

bool canConvert(const ConvertChoices& choices) {
    // A relative folder would be taken from wherever the program happened to start.
    return !choices.inputs.empty() && !choices.format.empty() && !choices.outDir.empty() &&
           choices.outDir[0] == '/';
}

BatchRequest batchRequestFor(const ConvertChoices& choices) {
    BatchRequest request;
    request.mode = choices.mode;
    request.outDir = choices.outDir;
    request.format = choices.format;
    request.inputs = choices.inputs;
    // Fixed, whatever the subfolders box says; that choice travels in its own field.
    request.recursive = true;
    request.subfolders = choices.subfolders;
    request.strict = choices.strict;
    request.workers = 0;
    return request;
}

void BatchProgress::planned(const BatchPlan& plan) {
    planned_ = true;
    // Files the plan already ruled out belong to the total and count as done at once: 8 jobs and 2
    // not run start at "2 of 10 files done".
    total_ = plan.jobs.size() + plan.notRun.size();
    for (const BatchResult& r : plan.notRun) count(r);
}

void BatchProgress::started(const BatchJob& job, size_t index) { running_.emplace_back(index, job.input); }

void BatchProgress::finished(const BatchResult& result) {
    // Several jobs may be running and finish in another order than they started, so the entry is
    // found by its index.
    auto it = std::find_if(running_.begin(), running_.end(),
                           [&](const auto& entry) { return entry.first == result.index; });
    if (it != running_.end()) running_.erase(it);
    count(result);
}

void BatchProgress::count(const BatchResult& result) {
    ++done_;
    if (result.status == BatchStatus::Failed) ++failed_;
    // Skipped files are listed as problems too, but only failed ones raise failed_.
    if (result.status != BatchStatus::Converted) problems_.push_back(result);
}

void BatchProgress::ended(const BatchSummary& summary, const std::optional<BatchFailure>& refusal) {
    ended_ = true;
    summary_ = summary;
    refusal_ = refusal;
    running_.clear();
}

std::string BatchProgress::countText() const {
    if (!planned_) return "";
    std::string text = std::to_string(done_) + " of " + std::to_string(total_) + " files done";
    if (failed_) text += ", " + std::to_string(failed_) + " failed";
    return text;
}

// The order of the checks is the priority: an ended run shows nothing, and stopping hides the file
// names. Of several running files the one started last is shown.
std::string BatchProgress::currentText() const {
    if (ended_) return "";
    if (stopping_) return "Stopping once the files being converted are done...";
    if (!planned_) return "Looking for files...";
    return running_.empty() ? "" : "Converting " + running_.back().second;
}

std::string batchSummaryText(const BatchSummary& summary) {
    char text[160];
    // The size is already text here; snprintf cuts off anything beyond the buffer.
    std::snprintf(text, sizeof text, "%zu converted, %zu failed, %zu skipped.\n%s written in %.2f s.",
                  summary.converted, summary.failed, summary.skipped, sizeText(summary.bytes).c_str(),
                  summary.seconds);
    std::string out = text;
    if (summary.interrupted) out += "\nStopped: the files not started yet were not converted.";
    return out;
}

std::string batchProblemsText(const std::vector<BatchResult>& problems) {
    std::string text;
    for (const BatchResult& r : problems) {
        text += r.status == BatchStatus::Skipped ? "skipped: " : "failed: ";
        text += describeFailure(r.failure, false, false) + "\n";
    }
    return text;
}

BackgroundBatch::BackgroundBatch(BatchRequest request, BatchEvents events, Post post, BatchRunner run)
    : request_(std::move(request)),
      events_(std::move(events)),
      post_(std::move(post)),
      run_(std::move(run)) {}

BackgroundBatch::~BackgroundBatch() {
    // Asked to stop first, so that waiting does not last for the whole batch. The thread uses this
    // object's members and must be over before they go.
    stop();
    wait();
}

void BackgroundBatch::start() {
    // A second call while the thread has not been joined does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
}

// Must not be called from the worker itself, which cannot join its own thread. Without a thread it
// returns at once.
void BackgroundBatch::wait() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundBatch::work() {
    BatchSummary summary;
    std::optional<BatchFailure> refusal;
    try {
        // Shared, because the posted event may be carried out after this function has returned.
        auto plan = std::make_shared<const BatchPlan>(planBatch(request_));
        refusal = plan->refusal;
        if (!refusal) {
            post_([f = events_.planned, plan] {
                if (f) f(*plan);
            });
            BatchObserver observer;
            observer.started = [this](const BatchJob& job, size_t index) {
                // Posted functions hold copies of the handler and its data, not this, so they can
                // still run once the object is gone.
                post_([f = events_.started, job, index] {
                    if (f) f(job, index);
                });
            };
            observer.finished = [this](const BatchResult& result) {
                post_([f = events_.finished, result] {
                    if (f) f(result);
                });
            };
            summary = run_(request_, *plan, observer, stop_);
        }
    } catch (const std::exception& e) {
        // Nothing may leave the thread: the run ends with the reason instead.
        refusal = BatchFailure{"", "", e.what()};
    }
    // Reached after a finished run, a refused plan and a caught exception alike, so the receiver
    // gets its end event in each case. Without a run the summary keeps its initial values.
    post_([f = events_.ended, summary, refusal] {
        if (f) f(summary, refusal);
    });
}

}  // namespace kavu
