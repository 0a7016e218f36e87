// Running a batch: one store per conversion, on worker threads of one process.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "batch/batch.h"
#include "batch/inputs.h"
#include "batch/loss_report.h"
#include "batch/unique_names.h"
#include "core/collapsed_warnings.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/tree.h"
#include "core/wavestore.h"
#include "platform/file.h"
#include "tables/carriage.h"
#include "tables/tables.h"

namespace kavu {

namespace fs = std::filesystem;

namespace {

// A conversion's host in a batch: messages are kept for the file's result, the generic
// reader is answered from the request's raw layout, and nothing waits for a user.
class BatchHost final : public Host {
public:
    // Keeps a reference, so the request's raw layout must outlive the host.
    explicit BatchHost(const std::optional<RawSpec>& raw) : raw_(raw) {}

    void showMessage(const std::string& text, const std::string& title) override {
        messages.push_back(title + ": " + text);
    }
    // Agrees only when a raw layout was given, as there is otherwise nothing to answer the
    // raw-data page with.
    bool askOkCancel(const std::string&, const std::string&) override { return raw_.has_value(); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override {
        return answerRawDataPage(raw_, store, waveKey);
    }

    std::vector<std::string> messages;

private:
    const std::optional<RawSpec>& raw_;
};

// Reads the globals set by the store's last failed call, so it must directly follow that call. The
// given file stands in when the error names none.
BatchFailure lastFailure(const std::string& file) {
    return BatchFailure{lastErrorWhere, lastErrorFile.empty() ? file : lastErrorFile, lastErrorText,
                        lastErrorReason};
}

uint64_t sizeOf(const std::string& path) {
    struct stat st {};
    // A file that cannot be examined counts as 0 bytes.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Losses are counted; with strict any loss, or frames the file misses, refuses the file
// before anything is written.
bool acceptLosses(const BatchRequest& request, const std::vector<Loss>& losses, uint64_t framesMissing,
                  BatchResult& r) {
    r.losses = losses.size();
    if (!request.strict || (losses.empty() && framesMissing == 0)) return true;
    r.status = BatchStatus::Failed;
    r.failure = BatchFailure{"kavu-convert", r.input, strictRefusal(losses, framesMissing)};
    return false;
}

// Sets status and failure together. Outputs already listed in r stay there.
void fail(BatchResult& r, BatchFailure failure) {
    r.status = BatchStatus::Failed;
    r.failure = std::move(failure);
}

// Makes the job's output (a file or a folder) at its planned name or, where another
// program took that meanwhile (two runs into one folder), at the next free one; the
// path made, or "".
std::string makeOutput(const BatchJob& job, const std::string& ext, const UniqueNames::Make& make) {
    const int reason = make(job.output);
    if (reason == 0) return job.output;
    if (reason != EEXIST) return "";
    const fs::path planned(job.output);
    std::string base = job.outputBase;
    if (base.empty()) base = ext.empty() ? planned.filename().string() : planned.stem().string();
    return UniqueNames(planned.parent_path().string(), ext).makeNext(base, make);
}

void exportChosenItem(WaveStore& store, const BatchRequest& request, int row, const BatchJob& job,
                      BatchResult& r) {
    std::string why, advice;
    std::optional<ItemKey> key = chooseItem(store, "", row, false, &why, &advice);
    if (!key) return fail(r, BatchFailure{"kavu-convert", job.input, why, 0, advice});
    if (!acceptLosses(request, exportLosses(store, row, *key), framesMissingIn(store, *key), r)) return;
    std::error_code ec;
    fs::create_directories(fs::path(job.output).parent_path(), ec);
    if (ec) return fail(r, BatchFailure{"kavu-convert", job.output, "Couldn't create directory", ec.value()});
    // The name was free when planned; a file that appeared there meanwhile stays.
    store.conversion.replaceExisting = false;
    std::string tried;
    const std::string path = makeOutput(job, plainExtensionOf(request.format), exportAt(store, *key, &tried));
    if (path.empty()) return fail(r, lastFailure(tried));
    r.outputs.push_back(path);
    r.bytes += sizeOf(path);
}

void exportEveryWavesample(WaveStore& store, const BatchRequest& request, int row, const BatchJob& job,
                           BatchResult& r) {
    if (!acceptLosses(request, everyWavesampleLosses(store, row), framesMissingIn(store, kBankKey), r))
        return;
    bool anyWave = false;
    for (const auto& entry : store.items())
        anyWave = anyWave || std::holds_alternative<Wavesample>(entry.second);
    if (!anyWave) return fail(r, BatchFailure{"kavu-convert", job.input, "the file holds no wavesample"});
    std::error_code ec;
    fs::create_directories(fs::path(job.output).parent_path(), ec);
    if (ec) return fail(r, BatchFailure{"kavu-convert", job.output, "Couldn't create directory", ec.value()});
    // The folder is the input's own: one that appeared meanwhile is not written into.
    int reason = 0;
    const std::string folder = makeOutput(job, "", [&reason](const std::string& candidate) {
        reason = ::mkdir(candidate.c_str(), 0777) == 0 ? 0 : errno;
        return reason;
    });
    if (folder.empty())
        return fail(r, BatchFailure{"kavu-convert", job.output, "Couldn't create directory", reason});
    store.conversion.replaceExisting = false;
    UniqueNames names(folder, plainExtensionOf(request.format));
    for (const auto& [k, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        // defaultSaveName drops '/', '\', ':' and '.', so a name cannot leave the folder.
        std::string path = names.next(defaultSaveName(w->name));
        if (!store.Exp(path, static_cast<ItemKey>(k))) return fail(r, lastFailure(path));
        r.outputs.push_back(path);
        r.bytes += sizeOf(path);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void count(BatchSummary& summary, const BatchResult& r) {
    if (r.status == BatchStatus::Converted) ++summary.converted;
    if (r.status == BatchStatus::Failed) ++summary.failed;
    if (r.status == BatchStatus::Skipped) ++summary.skipped;
    // Bytes are added whatever the status, so files written before a failure still count.
    summary.bytes += r.bytes;
}

}  // namespace

// Runs one job from import to export and returns its result; failures are stored in the result,
// not thrown. The store and host are local, so jobs on different threads share neither.
BatchResult convertJob(const BatchRequest& request, int row, const BatchJob& job) {
    const auto start = std::chrono::steady_clock::now();
    BatchResult r;
    r.input = job.input;
    WaveStore store;
    store.conversion.deferOutputSync = true;  // runBatch syncs them all at its end
    BatchHost batchHost(request.raw);
    store.conversion.setHost(&batchHost);
    std::optional<BatchFailure> importFailure;
    {
        // Lives in its own block so that it ends with the import, before any export begins and
        // before the messages are moved out.
        CollapsedWarnings warnings(store.conversion);
        importFailure = importInput(store, job.input, request.raw.has_value());
    }
    if (importFailure) {
        // Among the files of a folder, one no reader knows is passed over, not a failure.
        fail(r, *importFailure);
        // Only the status changes: the failure text stays for the report. A file named directly,
        // or any file when --raw was given, remains a failure.
        if (job.foundInFolder && unrecognised(store) && !request.raw) r.status = BatchStatus::Skipped;
    } else if (request.mode == BatchMode::ChosenItem) {
        exportChosenItem(store, request, row, job, r);
    } else {
        exportEveryWavesample(store, request, row, job, r);
    }
    r.warnings = std::move(batchHost.messages);
    r.seconds = secondsSince(start);
    return r;
}

namespace {

// The folders the outputs went into, each once.
std::vector<std::string> outputFolders(const BatchRequest& request, const BatchPlan& plan) {
    // The output folder is always included, even with no jobs. With --all a job's output is itself
    // the folder holding the files.
    std::set<std::string> folders = {request.outDir};
    for (const BatchJob& job : plan.jobs)
        folders.insert(request.mode == BatchMode::EveryWavesample
                           ? job.output
                           : fs::path(job.output).parent_path().string());
    return {folders.begin(), folders.end()};
}

// The folders a killed run may have left temporary files in: the outputs' own, and
// for every wavesample the folders beside each input's, where an earlier run of the
// same inputs wrote.
std::vector<std::string> foldersToClean(const BatchRequest& request, const BatchPlan& plan,
                                        const std::vector<std::string>& outputs) {
    if (request.mode != BatchMode::EveryWavesample) return outputs;
    std::set<std::string> folders(outputs.begin(), outputs.end());
    std::set<std::string> parents;
    for (const BatchJob& job : plan.jobs) parents.insert(fs::path(job.output).parent_path().string());
    for (const std::string& parent : parents) {
        folders.insert(parent);
        std::error_code ec;
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
            if (it->symlink_status(ec).type() == fs::file_type::directory)
                folders.insert(it->path().string());
    }
    return {folders.begin(), folders.end()};
}

BatchResult failedResult(const BatchJob& job, const char* text) {
    BatchResult r;
    r.input = job.input;
    fail(r, BatchFailure{"kavu-convert", job.input, text});
    return r;
}

// One job on a worker, its observer's call included: whatever goes wrong there is the
// file's failure, never the thread's, where it would end the program.
BatchResult guardedConvertJob(const BatchRequest& request, int row, const BatchJob& job,
                              const std::function<void()>& started) noexcept {
    // Made before the job runs, so that running out of memory can still be told.
    BatchResult outOfMemory;
    outOfMemory.status = BatchStatus::Failed;
    try {
        outOfMemory = failedResult(job, "Out of memory");
        started();
        return convertJob(request, row, job);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        try {
            return failedResult(job, e.what());
        } catch (const std::exception&) {
        }
    }
    return outOfMemory;
}

std::thread startStdThread(std::function<void()> work) { return std::thread(std::move(work)); }

}  // namespace

BatchSummary runBatch(const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
                      const std::atomic<bool>& stop) {
    return runBatchWith(request, plan, observer, stop, startStdThread);
}

BatchSummary runBatchWith(const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
                          const std::atomic<bool>& stop, const StartThread& startThread) {
    const auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    for (const BatchResult& r : plan.notRun) count(summary, r);
    // What an earlier run killed on the way left in these folders goes first.
    const std::vector<std::string> folders = outputFolders(request, plan);
    for (const std::string& folder : foldersToClean(request, plan, folders)) removeStaleTemporaries(folder);
    std::mutex lock;  // the summary and the observer's calls
    std::atomic<size_t> next{0};
    auto work = [&]() noexcept {
        for (;;) {
            if (stop.load()) return;
            const size_t index = next.fetch_add(1);
            if (index >= plan.jobs.size()) return;
            const BatchJob& job = plan.jobs[index];
            BatchResult r = guardedConvertJob(request, plan.row, job, [&] {
                std::lock_guard<std::mutex> held(lock);
                if (observer.started) observer.started(job, index);
            });
            r.index = index;
            std::lock_guard<std::mutex> held(lock);
            count(summary, r);
            try {
                if (observer.finished) observer.finished(r);
            } catch (const std::exception&) {
                // Counted all the same: only the observer's account of it is lost.
            }
        }
    };
    size_t workers =
        request.workers > 0 ? static_cast<size_t>(request.workers) : std::thread::hardware_concurrency();
    workers = std::clamp<size_t>(workers, 1, std::max<size_t>(plan.jobs.size(), 1));
    std::vector<std::thread> threads;
    try {
        // Reserved first: a started thread is never lost to a vector that cannot grow.
        threads.reserve(workers - 1);
        for (size_t i = 1; i < workers; ++i) threads.push_back(startThread(work));
    } catch (const std::exception&) {
        // No thread, or no memory for one: the workers that did start take its files.
    }
    work();  // the calling thread is a worker too
    for (std::thread& t : threads) t.join();
    summary.interrupted = next.load() < plan.jobs.size();
    if (!syncFileSystemsOf(folders)) summary.syncFailure = errno ? errno : EIO;
    summary.seconds = secondsSince(start);
    return summary;
}

// Builds, for example, "'a.mod': Couldn't open file (No such file or directory)". The where part
// appears only when verbose, and advice only when asked for.
std::string describeFailure(const BatchFailure& failure, bool verbose, bool withAdvice) {
    std::string line;
    if (verbose && !failure.where.empty()) line += failure.where + ": ";
    if (!failure.file.empty()) line += "'" + failure.file + "': ";
    line += failure.text;
    if (failure.reason) line += std::string(" (") + std::strerror(failure.reason) + ")";
    if (withAdvice && !failure.advice.empty()) line += "; " + failure.advice;
    return line;
}

}  // namespace kavu
