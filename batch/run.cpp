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
    explicit BatchHost(const std::optional<RawSpec>& raw) : raw_(raw) {}

    void showMessage(const std::string& text, const std::string& title) override {
        messages.push_back(title + ": " + text);
    }
    bool askOkCancel(const std::string&, const std::string&) override { return raw_.has_value(); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override {
        return answerRawDataPage(raw_, store, waveKey);
    }

    std::vector<std::string> messages;

private:
    const std::optional<RawSpec>& raw_;
};

BatchFailure lastFailure(const std::string& file) {
    return BatchFailure{lastErrorWhere, lastErrorFile.empty() ? file : lastErrorFile, lastErrorText,
                        lastErrorReason};
}

uint64_t sizeOf(const std::string& path) {
    struct stat st {};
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

void fail(BatchResult& r, BatchFailure failure) {
    r.status = BatchStatus::Failed;
    r.failure = std::move(failure);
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
    if (!store.Exp(job.output, *key)) return fail(r, lastFailure(job.output));
    r.outputs.push_back(job.output);
    r.bytes += sizeOf(job.output);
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
    // The folder is the input's own: one that appeared meanwhile is not written into.
    if (ec || ::mkdir(job.output.c_str(), 0777) != 0)
        return fail(r, BatchFailure{"kavu-convert", job.output, "Couldn't create directory",
                                    ec ? ec.value() : errno});
    store.conversion.replaceExisting = false;
    UniqueNames names(job.output, plainExtensionOf(request.format));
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
    summary.bytes += r.bytes;
}

}  // namespace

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
        CollapsedWarnings warnings(store.conversion);
        importFailure = importInput(store, job.input, request.raw.has_value());
    }
    if (importFailure) {
        // Among the files of a folder, one no reader knows is passed over, not a failure.
        fail(r, *importFailure);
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
    std::set<std::string> folders = {request.outDir};
    for (const BatchJob& job : plan.jobs)
        folders.insert(request.mode == BatchMode::EveryWavesample
                           ? job.output
                           : fs::path(job.output).parent_path().string());
    return {folders.begin(), folders.end()};
}

BatchResult guardedConvertJob(const BatchRequest& request, int row, const BatchJob& job) {
    try {
        return convertJob(request, row, job);
    } catch (const std::bad_alloc&) {
        BatchResult r;
        r.input = job.input;
        fail(r, BatchFailure{"kavu-convert", job.input, "Out of memory"});
        return r;
    } catch (const std::exception& e) {
        BatchResult r;
        r.input = job.input;
        fail(r, BatchFailure{"kavu-convert", job.input, e.what()});
        return r;
    }
}

}  // namespace

BatchSummary runBatch(const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
                      const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    for (const BatchResult& r : plan.notRun) count(summary, r);
    std::mutex lock;  // the summary and the observer's calls
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (;;) {
            if (stop.load()) return;
            const size_t index = next.fetch_add(1);
            if (index >= plan.jobs.size()) return;
            const BatchJob& job = plan.jobs[index];
            {
                std::lock_guard<std::mutex> held(lock);
                if (observer.started) observer.started(job, index);
            }
            BatchResult r = guardedConvertJob(request, plan.row, job);
            r.index = index;
            std::lock_guard<std::mutex> held(lock);
            count(summary, r);
            if (observer.finished) observer.finished(r);
        }
    };
    size_t workers =
        request.workers > 0 ? static_cast<size_t>(request.workers) : std::thread::hardware_concurrency();
    workers = std::clamp<size_t>(workers, 1, std::max<size_t>(plan.jobs.size(), 1));
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();  // the calling thread is a worker too
    for (std::thread& t : threads) t.join();
    summary.interrupted = next.load() < plan.jobs.size();
    if (!syncFileSystemsOf(outputFolders(request, plan))) summary.syncFailure = errno ? errno : EIO;
    summary.seconds = secondsSince(start);
    return summary;
}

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
