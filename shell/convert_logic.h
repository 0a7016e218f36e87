// The "Convert files..." command apart from its widgets: the dialog's choices and the
// batch request they make, the formats offered for each mode, the batch run on a
// thread of its own that hands every event to the user-interface thread, the progress
// shown meanwhile and the summary at the end.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch.h"

namespace kavu {

extern const char kConvertTitle[];  // "Convert files"

// Control ids of the dialog (their pop-up help lives in the help resources).
enum ConvertControl {
    kCtlConvertInputs = 501,
    kCtlConvertAddFiles = 502,
    kCtlConvertAddFolder = 503,
    kCtlConvertRemove = 504,
    kCtlConvertSubfolders = 505,
    kCtlConvertMode = 506,
    kCtlConvertFormat = 507,
    kCtlConvertOutDir = 508,
    kCtlConvertBrowse = 509,
    kCtlConvertStrict = 510,
};

// One entry of the format list: the extension the request takes, the text shown.
struct BatchFormatChoice {
    std::string ext;
    std::string label;  // "WAV - Ms Windows PCM waves"
};

// The export rows this build writes to files that the batch takes for the mode, in
// table order.
std::vector<BatchFormatChoice> batchFormats(BatchMode mode);
// The entry of ext in formats, else the WAV entry, else the first; -1 for none.
int batchFormatIndex(const std::vector<BatchFormatChoice>& formats, const std::string& ext);

struct ConvertChoices {
    std::vector<std::string> inputs;  // files and folders, in the order added
    bool subfolders = false;          // the folders inside listed folders too
    BatchMode mode = BatchMode::ChosenItem;
    std::string format = "wav";
    std::string outDir;
    bool strict = false;
};

// The choosers behind the dialog's buttons; startDir is where they open. Empty: nothing chosen.
struct ConvertChoosers {
    std::function<std::vector<std::string>(const std::string& startDir)> files;
    std::function<std::string(const std::string& title, const std::string& startDir)> folder;
};

// Appends the paths not listed yet, in order.
void addInputs(ConvertChoices& choices, const std::vector<std::string>& paths);
// Removes the inputs at the given places (any order; places outside the list are ignored).
void removeInputs(ConvertChoices& choices, std::vector<int> places);
// An input, a format and an output folder given as an absolute path.
bool canConvert(const ConvertChoices& choices);
// Listed folders are always entered: the choice is only whether their own folders are.
BatchRequest batchRequestFor(const ConvertChoices& choices);

// What the progress dialog shows; fed on the user-interface thread.
class BatchProgress {
public:
    // The entries the plan decided not to run count as done at once.
    void planned(const BatchPlan& plan);
    void started(const BatchJob& job, size_t index);
    void finished(const BatchResult& result);
    void stopRequested() { stopping_ = true; }
    void ended(const BatchSummary& summary, const std::optional<BatchFailure>& refusal);

    size_t total() const { return total_; }
    size_t done() const { return done_; }
    size_t failed() const { return failed_; }
    bool stopping() const { return stopping_; }
    bool hasEnded() const { return ended_; }
    const BatchSummary& summary() const { return summary_; }
    // Why nothing ran at all (no output folder, an error of the run itself).
    const std::optional<BatchFailure>& refusal() const { return refusal_; }
    // The failed and skipped files, in the order they were reported.
    const std::vector<BatchResult>& problems() const { return problems_; }

    std::string countText() const;    // "3 of 10 files done, 1 failed"
    std::string currentText() const;  // the file being converted, or that the run stops

private:
    void count(const BatchResult& result);

    size_t total_ = 0, done_ = 0, failed_ = 0;
    bool planned_ = false, stopping_ = false, ended_ = false;
    // Running jobs by place in the plan; the one started last is shown.
    std::vector<std::pair<size_t, std::string>> running_;
    std::vector<BatchResult> problems_;
    BatchSummary summary_;
    std::optional<BatchFailure> refusal_;
};

// "12 converted, 1 failed, 0 skipped.\n3.4 MB written in 1.25 s." and whether it was stopped.
std::string batchSummaryText(const BatchSummary& summary);
// One line per problem: "failed: 'FILE': TEXT", "skipped: 'FILE': TEXT".
std::string batchProblemsText(const std::vector<BatchResult>& problems);

// The batch's events, each called on the thread that post hands it to.
struct BatchEvents {
    std::function<void(const BatchPlan&)> planned;  // only for a plan that runs
    std::function<void(const BatchJob&, size_t)> started;
    std::function<void(const BatchResult&)> finished;
    // Last, once: the summary, and why nothing ran when it did not.
    std::function<void(const BatchSummary&, const std::optional<BatchFailure>&)> ended;
};

using BatchRunner = std::function<BatchSummary(const BatchRequest&, const BatchPlan&, const BatchObserver&,
                                               const std::atomic<bool>&)>;

// Plans and runs a batch on a thread of its own (runBatch makes that thread one of its
// workers). The events go through post as calls that own copies of what they report,
// so the workers never wait for the user interface and touch nothing of it.
class BackgroundBatch {
public:
    using Post = std::function<void(std::function<void()>)>;

    BackgroundBatch(BatchRequest request, BatchEvents events, Post post, BatchRunner run = runBatch);
    // Stops the batch and waits for the running conversions.
    ~BackgroundBatch();
    BackgroundBatch(const BackgroundBatch&) = delete;
    BackgroundBatch& operator=(const BackgroundBatch&) = delete;

    void start();
    // No new file starts; the running ones finish.
    void stop() { stop_ = true; }
    bool stopRequested() const { return stop_.load(); }
    bool running() const { return thread_.joinable(); }
    void wait();

private:
    void work();

    BatchRequest request_;
    BatchEvents events_;
    Post post_;
    BatchRunner run_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kavu
