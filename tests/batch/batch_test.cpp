// Planning and running batches in the process: which files are taken, the names their
// outputs get, and what the runner does with workers and a stop flag.
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;

// The folder's files (not folders) by their path below it.
std::set<std::string> filesBelow(const std::string& dir) {
    // Names come back relative, such as "sub/a.wav", and hidden ones are included, so a temporary
    // file left behind by a run changes the sizes the tests below compare.
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
    return files;
}

// Keeps the order of plan.jobs, so comparing the result with a vector checks the order of the jobs
// as well as their names.
std::vector<std::string> outputsOf(const BatchPlan& plan, const std::string& outDir) {
    std::vector<std::string> outputs;
    for (const BatchJob& job : plan.jobs) outputs.push_back(fs::relative(job.output, outDir).string());
    return outputs;
}

// Fills in only the output folder and the inputs; the format, mode, worker count and recursion
// keep their defaults until a test sets them. The folder "out" is named here but not created.
BatchRequest requestFor(const test::TempDir& dir, std::vector<std::string> inputs) {
    BatchRequest request;
    request.outDir = dir.file("out");
    request.inputs = std::move(inputs);
    return request;
}

// Converting to wav makes different inputs meet at one name. In sorted order a.aif takes "a.wav"
// first, so the input a.wav becomes "a (2).wav", while b.wav moves to "b (2).wav" because a file
// already holds its name. sub/a.wav keeps its folder and so meets nobody.
TEST(BatchPlan, OutputNamesKeepRelativeFoldersAndMeetingNamesGetNumbers) {
    test::TempDir dir;
    fs::create_directories(dir.file("in/sub"));
    for (const char* name :
         {"in/a.wav", "in/a.aif", "in/b.wav", "in/sub/a.wav", "in/.a.wav.kavu-0123456789ab"})
        test::writeFile(dir.file(name), test::pcmWave(8000, 4));
    fs::create_directories(dir.file("out"));
    test::writeFile(dir.file("out/b.wav"), {1, 2, 3});  // stands there already

    BatchRequest request = requestFor(dir, {dir.file("in")});
    request.recursive = true;
    BatchPlan plan = planBatch(request);
    ASSERT_FALSE(plan.refusal);
    EXPECT_TRUE(plan.notRun.empty());
    // Sorted by name in each folder; our own temporary files are never inputs.
    EXPECT_EQ(outputsOf(plan, request.outDir),
              (std::vector<std::string>{"a.wav", "a (2).wav", "b (2).wav", "sub/a.wav"}));

    // In this mode each output is a folder carrying the input's whole file name, so a.aif and
    // a.wav no longer meet. b.wav still does, with the file standing in out, and the number now
    // goes after the whole name: "b.wav (2)".
    request.mode = BatchMode::EveryWavesample;
    plan = planBatch(request);
    EXPECT_EQ(outputsOf(plan, request.outDir),
              (std::vector<std::string>{"a.aif", "a.wav", "b.wav (2)", "sub/a.wav"}));
}

// Two kinds of link must be told apart: one that leads out of the walked folder is skipped for
// that reason, and one that leads to a file inside it is skipped as a duplicate of that file. The
// result must be the same whether the link sits beside its target or in a subfolder.
TEST(BatchPlan, InputsThatCannotRunAreReportedAndTheWalkPassesOverLinksAndTheOutputFolder) {
    test::TempDir dir;
    fs::create_directories(dir.file("in/deeper"));
    fs::create_directories(dir.file("elsewhere"));
    test::writeFile(dir.file("in/a.wav"), test::pcmWave(8000, 4));
    test::writeFile(dir.file("elsewhere/secret.wav"), test::pcmWave(8000, 4));
    fs::create_symlink(dir.file("elsewhere/secret.wav"), dir.file("in/out-link.wav"));
    fs::create_symlink(dir.file("in/a.wav"), dir.file("in/same.wav"));
    fs::create_symlink(dir.file("elsewhere"), dir.file("in/folder-link"));
    fs::create_symlink(dir.file("nothing"), dir.file("in/dangling.wav"));
    fs::create_symlink(dir.file("in/a.wav"), dir.file("in/deeper/inside.wav"));

    BatchRequest request = requestFor(dir, {dir.file("in"), dir.file("missing.wav"), dir.file("elsewhere")});
    // With the output folder below the input folder, a walk that entered it would take earlier
    // results such as old.wav as new inputs.
    request.outDir = dir.file("in/out");  // inside the walked folder
    fs::create_directories(request.outDir);
    test::writeFile(dir.file("in/out/old.wav"), test::pcmWave(8000, 4));
    request.recursive = true;
    BatchPlan plan = planBatch(request);
    std::map<std::string, std::string> notRun;
    // Keyed by the last part of the path alone, which works because every name expected here is
    // different; two equal names in different folders would overwrite each other.
    for (const BatchResult& r : plan.notRun)
        notRun[fs::path(r.input).filename().string()] =
            (r.status == BatchStatus::Failed ? "failed: " : "skipped: ") + r.failure.text;
    EXPECT_EQ(notRun, (std::map<std::string, std::string>{
                          {"dangling.wav", "skipped: a symbolic link to nothing"},
                          {"folder-link", "skipped: a symbolic link out of the folder"},
                          {"inside.wav", "skipped: given more than once"},
                          {"missing.wav", "failed: Couldn't open file"},
                          {"out-link.wav", "skipped: a symbolic link out of the folder"},
                          {"same.wav", "skipped: given more than once"},
                      }));
    // a.wav once, secret.wav from the folder given on its own; nothing of the output folder.
    ASSERT_EQ(plan.jobs.size(), 2u);
    EXPECT_EQ(plan.jobs[0].input, dir.file("in/a.wav"));
    // The link to secret.wav was skipped while walking "in", yet the file itself is still taken
    // through "elsewhere": skipping a link does not mark its target as already given.
    EXPECT_EQ(plan.jobs[1].input, dir.file("elsewhere/secret.wav"));

    // Without recursion neither folder is opened, so the three inputs give three entries, two
    // folders and the missing file, and no job at all.
    request.recursive = false;
    plan = planBatch(request);
    ASSERT_EQ(plan.notRun.size(), 3u);
    EXPECT_EQ(plan.notRun[0].failure.text, "is a folder; give -r to convert the files in it");
    EXPECT_TRUE(plan.jobs.empty());
}

// A refusal concerns the request as a whole, unlike the notRun entries, which concern single
// inputs. Output folders are tried during planning: "file" is a regular file, so neither it nor
// "file/below" can become a directory, and that shows before any conversion starts.
TEST(BatchPlan, ARequestThatCannotRunIsRefusedWhole) {
    test::TempDir dir;
    test::writeFile(dir.file("file"), {1});
    struct Case {
        std::string format, outDir;
        BatchMode mode;
        std::string text;
    } cases[] = {
        {"wav/..", dir.file("out"), BatchMode::ChosenItem, "--format takes a plain extension"},
        {"xyz", dir.file("out"), BatchMode::ChosenItem, "'.xyz' is not a format KAVU writes; it writes: "},
        {"wfb", dir.file("out"), BatchMode::EveryWavesample, "'.wfb' is not a format for wavesamples"},
        {"wav", dir.file("file"), BatchMode::ChosenItem, "Couldn't create directory"},
        {"wav", dir.file("file/below"), BatchMode::ChosenItem, "Couldn't create directory"},
    };
    for (const Case& c : cases) {
        BatchRequest request = requestFor(dir, {dir.file("file")});
        request.format = c.format;
        request.outDir = c.outDir;
        request.mode = c.mode;
        BatchPlan plan = planBatch(request);
        // Must be an ASSERT, since the next line dereferences the refusal.
        ASSERT_TRUE(plan.refusal) << c.format << " " << c.outDir;
        // Compares only the beginning, because some messages go on, for instance with the list of
        // formats that can be written.
        EXPECT_EQ(plan.refusal->text.rfind(c.text, 0), 0u) << plan.refusal->text;
        EXPECT_TRUE(plan.jobs.empty());
    }
}

// A folder of count small wave files, every one of another ramp.
std::vector<std::string> waveFiles(const test::TempDir& dir, int count) {
    fs::create_directories(dir.file("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(dir.file("in/w" + std::to_string(i) + ".wav"));
        // Rate, length, channel count and ramp all vary with i, so two outputs swapped between
        // workers would differ in their bytes. For i = 3 that is 8003 Hz, 103 frames, 2 channels
        // and ramp 3.
        test::writeFile(inputs.back(), test::pcmWave(8000 + i, 100 + i, 1 + i % 2, uint8_t(i)));
    }
    return inputs;
}

TEST(BatchRun, EveryWorkerCountGivesTheSameFilesAsConvertingOneByOne) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 24);
    // A RIFF header followed by a single stray byte, with no format or data chunk. It is planned
    // like any other file and fails only when it is converted.
    test::writeFile(dir.file("in/broken.wav"), {'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'A', 'V', 'E', 'x'});
    inputs.push_back(dir.file("in/broken.wav"));
    std::map<std::string, std::vector<uint8_t>> single;
    // The pass with 1 worker has to come first: it fills the map single, which the passes with 4
    // and 32 compare against. 32 is more than the 25 inputs, so some workers may find nothing to
    // do.
    for (int workers : {1, 4, 32}) {
        BatchRequest request = requestFor(dir, inputs);
        request.format = "aif";
        request.workers = workers;
        // A folder for each worker count keeps the planned names alike; in a shared one the second
        // pass would get "w0 (2).aif" and find no entry in single.
        request.outDir = dir.file("out" + std::to_string(workers));
        BatchPlan plan = planBatch(request);
        std::atomic<bool> stop{false};
        std::vector<size_t> started, finished;
        BatchObserver observer;
        // Appends without a lock, so the test counts on runBatch making its observer calls one at
        // a time even when several workers run.
        observer.started = [&](const BatchJob&, size_t index) { started.push_back(index); };
        std::vector<BatchResult> failures;
        observer.finished = [&](const BatchResult& r) {
            finished.push_back(r.index);
            if (r.status == BatchStatus::Failed && r.input.find("broken") == std::string::npos)
                failures.push_back(r);
        };
        BatchSummary summary = runBatch(request, plan, observer, stop);
        EXPECT_EQ(summary.converted, 24u);
        EXPECT_EQ(summary.failed, 1u);
        for (const BatchResult& r : failures)
            ADD_FAILURE() << r.input << ": " << describeFailure(r.failure, true);
        EXPECT_FALSE(summary.interrupted);
        // Counts distinct indexes, as the order depends on the workers. The broken input is
        // started and finished too, which makes 25 rather than 24.
        EXPECT_EQ(std::set<size_t>(started.begin(), started.end()).size(), inputs.size());
        EXPECT_EQ(std::set<size_t>(finished.begin(), finished.end()).size(), inputs.size());
        uint64_t bytes = 0;
        for (const BatchJob& job : plan.jobs) {
            // The broken input has a planned output but never a written one, so there is nothing
            // to read and nothing to add to bytes.
            if (job.input.find("broken") != std::string::npos) continue;
            std::vector<uint8_t> written = test::readFile(job.output);
            bytes += written.size();
            // The same bytes as the job run alone.
            if (workers == 1) {
                // Written to a different folder because job.output already exists, and converting
                // to that name again would give a numbered one.
                const std::string aside = dir.file("alone/" + fs::path(job.output).filename().string());
                BatchResult alone = convertJob(request, plan.row, BatchJob{job.input, aside, false});
                ASSERT_EQ(alone.status, BatchStatus::Converted);
                single[fs::path(job.output).filename().string()] = test::readFile(alone.outputs[0]);
                fs::remove(alone.outputs[0]);
            }
            EXPECT_EQ(written, single[fs::path(job.output).filename().string()])
                << workers << " " << job.output;
        }
        EXPECT_EQ(summary.bytes, bytes);
        EXPECT_EQ(filesBelow(request.outDir).size(), 24u)
            << "no temporary or partial file of the broken input";
    }
}

TEST(BatchRun, AStopFlagStartsNothingMoreAndTheSummarySaysSo) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 8);
    BatchRequest request = requestFor(dir, inputs);
    // One worker makes the count exact: the flag is set while the third result is reported, before
    // a fourth file can start. With more workers, files already running would still finish and
    // raise the count above 3.
    request.workers = 1;
    BatchPlan plan = planBatch(request);
    std::atomic<bool> stop{false};
    size_t finished = 0;
    BatchObserver observer;
    observer.finished = [&](const BatchResult&) {
        if (++finished == 3) stop = true;
    };
    BatchSummary summary = runBatch(request, plan, observer, stop);
    EXPECT_TRUE(summary.interrupted);
    EXPECT_EQ(summary.converted, 3u);
    EXPECT_EQ(filesBelow(request.outDir).size(), 3u);
}

// Starts the first `starts` threads and then throws what std::thread throws when the
// system has no thread to give (a process limit, no memory for the stack).
StartThread threadsUpTo(size_t starts, std::set<std::thread::id>& ids, std::mutex& lock) {
    // The count lives in the closure, hence mutable, and has no lock, so threads must be asked for
    // from one place at a time. ids and lock are held by reference and must outlive every thread
    // started.
    return [starts, &ids, &lock, started = size_t(0)](std::function<void()> work) mutable {
        if (started == starts) throw std::system_error(EAGAIN, std::generic_category(), "thread");
        ++started;
        return std::thread([work = std::move(work), &ids, &lock] {
            {
                // Held only while the id is noted; keeping it during work() would make the workers
                // run one after another.
                std::lock_guard<std::mutex> held(lock);
                ids.insert(std::this_thread::get_id());
            }
            work();
        });
    };
}

TEST(BatchRun, WorkersThatCannotStartLeaveTheirFilesToTheOthers) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 16);
    // Of the 8 workers asked for, none, one or three can start. With 0 the very first request
    // throws, and all 16 files must still be converted.
    for (size_t starts : {0, 1, 3}) {
        BatchRequest request = requestFor(dir, inputs);
        request.workers = 8;
        request.outDir = dir.file("out" + std::to_string(starts));
        BatchPlan plan = planBatch(request);
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::set<std::thread::id> started, ran;
        BatchObserver observer;
        observer.started = [&](const BatchJob&, size_t) { ran.insert(std::this_thread::get_id()); };
        BatchSummary summary =
            runBatchWith(request, plan, observer, stop, threadsUpTo(starts, started, lock));
        EXPECT_EQ(started.size(), starts);
        // The extra one leaves room for the calling thread, which may convert files alongside the
        // workers that did start.
        EXPECT_LE(ran.size(), starts + 1);
        EXPECT_EQ(summary.converted, 16u) << starts;
        EXPECT_EQ(summary.failed, 0u);
        EXPECT_FALSE(summary.interrupted);
        EXPECT_EQ(filesBelow(request.outDir).size(), 16u) << "every file whole, no temporary one";
    }
}

TEST(BatchRun, WhatGoesWrongInAWorkerIsThatFilesFailure) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 12);
    BatchRequest request = requestFor(dir, inputs);
    request.workers = 4;
    BatchPlan plan = planBatch(request);
    std::atomic<bool> stop{false};
    std::map<size_t, BatchResult> results;
    BatchObserver observer;
    // Memory that runs out as a file starts, a failure of another kind, an observer
    // that cannot tell a result: none of them ends the batch or the program.
    observer.started = [&](const BatchJob&, size_t index) {
        if (index == 3) throw std::bad_alloc();
        if (index == 7) throw std::length_error("vector::reserve");
    };
    observer.finished = [&](const BatchResult& r) {
        if (r.index == 5) throw std::bad_alloc();
        results[r.index] = r;
    };
    // Of 12 files, 3 and 7 fail because their exception comes before anything is written. File 5
    // is already converted when its report throws, so it still counts: 10 converted and 2 failed.
    BatchSummary summary = runBatch(request, plan, observer, stop);
    EXPECT_EQ(summary.converted, 10u);
    EXPECT_EQ(summary.failed, 2u);
    // Eleven entries without index 5 mean that every other index is present, so results[index]
    // below finds a real result instead of inserting an empty one.
    ASSERT_EQ(results.size(), 11u);
    EXPECT_FALSE(results.count(5));
    for (auto& [index, text] : std::map<size_t, std::string>{{3, "Out of memory"}, {7, "vector::reserve"}}) {
        EXPECT_EQ(results[index].status, BatchStatus::Failed) << index;
        EXPECT_EQ(describeFailure(results[index].failure, false), "'" + inputs[index] + "': " + text);
        EXPECT_FALSE(fs::exists(plan.jobs[index].output));
    }
    EXPECT_TRUE(fs::exists(plan.jobs[5].output));
    EXPECT_EQ(filesBelow(request.outDir).size(), 10u);
}

TEST(BatchRun, EveryWavesampleGoesIntoTheInputsOwnFolder) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 2);
    BatchRequest request = requestFor(dir, inputs);
    request.mode = BatchMode::EveryWavesample;
    BatchPlan plan = planBatch(request);
    std::atomic<bool> stop{false};
    std::vector<BatchResult> results;
    BatchObserver observer;
    observer.finished = [&](const BatchResult& r) { results.push_back(r); };
    runBatch(request, plan, observer, stop);
    ASSERT_EQ(results.size(), 2u);
    for (const BatchResult& r : results) {
        ASSERT_EQ(r.status, BatchStatus::Converted) << r.failure.text;
        ASSERT_EQ(r.outputs.size(), 1u);
        // The folder is named after the whole input name, extension included: the wavesample of
        // w0.wav lands in out/w0.wav/.
        EXPECT_EQ(fs::path(r.outputs[0]).parent_path().filename(), fs::path(r.input).filename());
    }
}

// Planning only picks names that are free at that moment, so the conversion has to check again
// when it creates its output. The name is taken here between planBatch and convertJob, by a folder
// in one mode and by a file in the other, and neither may be touched.
TEST(BatchRun, WhatAppearsAtAPlannedNameMeanwhileStaysAndTheJobTakesTheNextFreeName) {
    test::TempDir dir;
    std::vector<std::string> inputs = waveFiles(dir, 1);
    for (BatchMode mode : {BatchMode::EveryWavesample, BatchMode::ChosenItem}) {
        BatchRequest request = requestFor(dir, inputs);
        request.mode = mode;
        request.outDir = dir.file(mode == BatchMode::ChosenItem ? "item" : "every");
        BatchPlan plan = planBatch(request);
        const std::string planned = plan.jobs[0].output;
        // Made by another run into the folder after this one planned its names.
        if (mode == BatchMode::EveryWavesample)
            fs::create_directories(planned);
        else
            test::writeFile(planned, {1, 2, 3});
        // The result's outputs, not the job's planned output, tell where the data went, as the two
        // differ once the name is taken.
        BatchResult r = convertJob(request, plan.row, plan.jobs[0]);
        ASSERT_EQ(r.status, BatchStatus::Converted) << describeFailure(r.failure, true);
        ASSERT_EQ(r.outputs.size(), 1u);
        if (mode == BatchMode::EveryWavesample) {
            EXPECT_TRUE(fs::is_empty(planned)) << "not written into";
            EXPECT_EQ(fs::path(r.outputs[0]).parent_path(), request.outDir + "/w0.wav (2)");
        } else {
            EXPECT_EQ(test::readFile(planned), (std::vector<uint8_t>{1, 2, 3}));
            // For a file the number goes before the extension, so that it keeps its type; for a
            // folder, as above, it goes at the end.
            EXPECT_EQ(r.outputs[0], request.outDir + "/w0 (2).wav");
        }
    }
}

}  // namespace
}  // namespace kavu
