// Converting many files in one process: a plan of what to convert where, and worker
// threads that run one conversion (one store) each. kavu-convert --batch/--all and the
// desktop program's "Convert files..." both run on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/raw_option.h"

namespace kavu {

enum class BatchMode {
    ChosenItem,       // each input's one item (the bank, a lone instrument or wavesample)
    EveryWavesample,  // every wavesample of each input, in a folder of its own
};

struct BatchRequest {
    BatchMode mode = BatchMode::ChosenItem;
    std::string outDir;
    std::string format = "wav";       // a plain extension the export table writes
    std::vector<std::string> inputs;  // files, and folders with recursive
    bool recursive = false;           // descend into folders (never through a link)
    bool subfolders = true;           // with recursive: the folders inside the named ones too
    bool strict = false;              // refuse a file whose conversion would lose anything
    int workers = 0;                  // threads; 0: one per core
    std::optional<RawSpec> raw;       // the layout of files no reader recognises
};

// One input and where its output goes: the file itself for ChosenItem, the folder
// that receives every wavesample for EveryWavesample.
struct BatchJob {
    std::string input;
    std::string output;
    bool foundInFolder = false;  // met while descending: an unreadable file is skipped, not failed
    // The name output was numbered from ("song" for "song (2).wav"): where another
    // program takes output meanwhile, the job takes the next free name from it. Empty:
    // output's own name.
    std::string outputBase = {};
};

enum class BatchStatus { Converted, Failed, Skipped };

// What went wrong, in the parts kavu-convert prints as [WHERE: ]'FILE': TEXT (REASON).
struct BatchFailure {
    std::string where, file, text;
    int reason = 0;
    // What kavu-convert's options could do about it ("describe its layout with --raw
    // SPEC ..."): shown after the text on the command line, not in the desktop program.
    std::string advice = {};
};

struct BatchResult {
    size_t index = 0;  // the job's place in the plan; skipped entries of a walk have none
    std::string input;
    BatchStatus status = BatchStatus::Converted;
    std::vector<std::string> outputs;
    uint64_t bytes = 0;
    size_t losses = 0;                  // fields the conversion could not carry
    std::vector<std::string> warnings;  // what the reader had to say, collapsed
    BatchFailure failure;               // for Failed and Skipped
    double seconds = 0;
};

struct BatchPlan {
    int row = -1;  // the export row of the request's format
    std::vector<BatchJob> jobs;
    // Inputs that cannot be converted at all (missing, a folder without recursive) and
    // entries a walk passed over (links, the output folder): reported, never run.
    std::vector<BatchResult> notRun;
    // Set when the request as a whole cannot run (no such format, no output folder).
    std::optional<BatchFailure> refusal;
};

struct BatchSummary {
    size_t converted = 0, failed = 0, skipped = 0;
    uint64_t bytes = 0;
    double seconds = 0;
    bool interrupted = false;  // stopped before every job had run
    // The system's reason when the outputs could not be flushed to disk at the end
    // (they are written without a sync each, and synced together once).
    int syncFailure = 0;
};

// Whether ext is a plain extension (letters and digits): nothing that could lead out
// of the output folder.
bool isPlainExtension(const std::string& ext);

// The format as an extension: without a leading dot.
std::string plainExtensionOf(const std::string& format);

// The extensions the export table writes to files, with their other names.
std::string writtenExtensions();

// The export row that writes files of ext (a leading dot is dropped) for the mode's
// items; otherwise why not.
std::optional<BatchFailure> checkBatchFormat(const std::string& ext, BatchMode mode, int* row);

// Decides every job's input and output: walks folders, gives each output a name free
// in its folder (a number added where names meet) and creates the output folder.
BatchPlan planBatch(const BatchRequest& request);

// Called from the worker threads, one call at a time.
struct BatchObserver {
    std::function<void(const BatchJob& job, size_t index)> started;
    std::function<void(const BatchResult& result)> finished;
};

// Starts a worker thread as std::thread does, throwing std::system_error when the system
// gives no thread.
using StartThread = std::function<std::thread(std::function<void()>)>;

// Runs the plan's jobs on request.workers threads. Once stop is set no new job starts;
// the running ones finish. The summary counts the plan's notRun entries too (they are
// not passed to the observer). A worker thread that cannot start leaves its jobs to the
// others (the calling thread is always one), and whatever goes wrong in a job (running
// out of memory, the observer's calls) is that job's failure.
BatchSummary runBatch(const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
                      const std::atomic<bool>& stop);
// The same, starting its worker threads with startThread.
BatchSummary runBatchWith(const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
                          const std::atomic<bool>& stop, const StartThread& startThread);

// Runs one job in the calling thread (what each worker does).
BatchResult convertJob(const BatchRequest& request, int row, const BatchJob& job);

// "[WHERE: ]'FILE': TEXT[ (REASON)][; ADVICE]"; WHERE only when verbose, ADVICE only
// when withAdvice.
std::string describeFailure(const BatchFailure& failure, bool verbose, bool withAdvice = true);

}  // namespace kavu
