// "Convert files..." without widgets: the formats offered, the choices and the request
// they make, the progress and summary texts, and the batch on its own thread with its
// events handed to this one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/formats.h"
#include "shell/batch_fixtures.h"
#include "shell/convert_logic.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> extsOf(const std::vector<BatchFormatChoice>& formats) {
    std::vector<std::string> exts;
    for (const BatchFormatChoice& f : formats) exts.push_back(f.ext);
    return exts;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(ConvertFormats, FileWritersOfTheTableAndOnlyWaveWritersForEveryWavesample) {
    std::vector<BatchFormatChoice> items = batchFormats(BatchMode::ChosenItem);
    std::vector<std::string> itemExts = extsOf(items),
                             waveExts = extsOf(batchFormats(BatchMode::EveryWavesample));
    // Every row that writes a file is offered, in table order; the player and clipboard never.
    std::vector<std::string> written;
    // The expected list is derived from the export table itself, so a row that is not available is
    // missing on both sides and the test holds whichever writers are present.
    for (int row = 0; row < exportRowCount(); ++row)
        if (exportRowAvailable(row) && !exportFormat(row).noFile) written.push_back(exportFormat(row).ext);
    EXPECT_EQ(itemExts, written);
    EXPECT_FALSE(has(itemExts, "'DAC'"));
    EXPECT_FALSE(has(itemExts, "'CLIP'"));
    for (const char* ext : {"wav", "aif", "sf2", "wfb", "txt"}) EXPECT_TRUE(has(itemExts, ext)) << ext;
    // A bank-only format cannot take a wavesample; the wavesample formats stay.
    EXPECT_FALSE(has(waveExts, "wfb"));
    for (const char* ext : {"wav", "aif", "au", "raw", "pat"}) EXPECT_TRUE(has(waveExts, ext)) << ext;
    // Each extension offered for wavesamples must also be offered for the chosen item, and its
    // table row must carry the wave bit. The row is looked up by a file name, hence the "x." put
    // before the extension.
    for (const std::string& ext : waveExts) {
        EXPECT_TRUE(has(itemExts, ext)) << ext;
        EXPECT_NE(exportFormat(findExportFormat("x." + ext)).kindMask & kWaveKind, 0u) << ext;
    }
    auto wav = std::find_if(items.begin(), items.end(), [](const auto& f) { return f.ext == "wav"; });
    ASSERT_NE(wav, items.end());
    EXPECT_EQ(wav->label, "WAV - Ms Windows PCM waves");
}

TEST(ConvertFormats, TheChosenFormatStaysWhenOfferedElseWav) {
    const std::vector<BatchFormatChoice> formats = {{"au", ""}, {"wav", ""}, {"sf2", ""}};
    // sf2 and au are offered and give their own places, 2 and 0. wfb and the empty string are not,
    // so the index falls to wav at 1. Without wav the first entry, 0, is taken, and an empty list
    // gives -1, which must not be used as an index.
    const struct {
        std::vector<BatchFormatChoice> formats;
        std::string ext;
        int expected;
    } cases[] = {
        {formats, "sf2", 2}, {formats, "au", 0},       {formats, "wfb", 1},
        {formats, "", 1},    {{{"au", ""}}, "wfb", 0}, {{}, "wav", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(batchFormatIndex(c.formats, c.ext), c.expected) << c.ext;
}

TEST(ConvertChoices, InputsAreListedOnceAndRemovedByPlace) {
    ConvertChoices choices;
    // The second /a.wav and the empty string are dropped. Duplicates are also found across calls,
    // so the next one appends only /c.wav, at place 3.
    addInputs(choices, {"/a.wav", "/b.wav", "/a.wav", "", "/songs"});
    addInputs(choices, {"/b.wav", "/c.wav"});
    EXPECT_EQ(choices.inputs, (std::vector<std::string>{"/a.wav", "/b.wav", "/songs", "/c.wav"}));
    // The places refer to the list as it is before the call: 3 is /c.wav and 0 is /a.wav. The
    // repeated 0 counts once, since removing one by one would take /b.wav as well, and 9 and -1
    // lie outside the list and are ignored.
    removeInputs(choices, {3, 0, 0, 9, -1});
    EXPECT_EQ(choices.inputs, (std::vector<std::string>{"/b.wav", "/songs"}));
    removeInputs(choices, {});
    EXPECT_EQ(choices.inputs.size(), 2u);
}

TEST(ConvertChoices, ConvertNeedsAnInputAFormatAndAnAbsoluteOutputFolder) {
    // The first case has all it needs; the others break one condition each: no input, no output
    // folder, no format, or a relative output folder.
    const struct {
        std::vector<std::string> inputs;
        std::string format, outDir;
        bool expected;
    } cases[] = {
        {{"/a.wav"}, "wav", "/out", true}, {{}, "wav", "/out", false},        {{"/a.wav"}, "wav", "", false},
        {{"/a.wav"}, "", "/out", false},   {{"/a.wav"}, "wav", "out", false},
    };
    for (const auto& c : cases) {
        ConvertChoices choices;
        choices.inputs = c.inputs;
        choices.format = c.format;
        choices.outDir = c.outDir;
        EXPECT_EQ(canConvert(choices), c.expected) << c.format << " " << c.outDir << " " << c.inputs.size();
    }
}

TEST(ConvertChoices, TheRequestEntersListedFoldersAndTheirSubfoldersOnlyWhenAsked) {
    ConvertChoices choices;
    choices.inputs = {"/in/a.wav", "/in/folder"};
    choices.mode = BatchMode::EveryWavesample;
    choices.format = "aif";
    choices.outDir = "/out";
    choices.strict = true;
    BatchRequest request = batchRequestFor(choices);
    EXPECT_EQ(request.inputs, choices.inputs);
    EXPECT_EQ(request.mode, BatchMode::EveryWavesample);
    EXPECT_EQ(request.format, "aif");
    EXPECT_EQ(request.outDir, "/out");
    EXPECT_TRUE(request.strict);
    // The two flags are independent. recursive is set even while subfolders is off, since a listed
    // folder has to be entered to reach its files; subfolders decides whether the folders inside
    // it are entered too.
    EXPECT_TRUE(request.recursive);
    EXPECT_FALSE(request.subfolders);
    EXPECT_EQ(request.workers, 0);
    EXPECT_FALSE(request.raw);
    choices.subfolders = true;
    EXPECT_TRUE(batchRequestFor(choices).subfolders);
}

// Fills in the failure whatever the status, even for Converted, so the progress has to sort
// results by status and not by the presence of a failure.
BatchResult resultOf(size_t index, const std::string& input, BatchStatus status,
                     const std::string& text = "") {
    BatchResult r;
    r.index = index;
    r.input = input;
    r.status = status;
    r.failure = BatchFailure{"kavu-convert", input, text};
    return r;
}

TEST(ConvertProgress, CountsRunningFilesStoppingAndTheEnd) {
    BatchProgress progress;
    EXPECT_EQ(progress.countText(), "");
    EXPECT_EQ(progress.currentText(), "Looking for files...");
    BatchPlan plan;
    plan.jobs = {{"/in/a.wav", "/out/a.wav"}, {"/in/b.wav", "/out/b.wav"}, {"/in/c.wav", "/out/c.wav"}};
    // An input that fails before it becomes a job reaches the progress through notRun. It counts
    // as done and failed from the start: three jobs and this one make 4 files, 1 of them done.
    plan.notRun = {resultOf(0, "/in/gone.wav", BatchStatus::Failed, "Couldn't open file")};
    progress.planned(plan);
    EXPECT_EQ(progress.countText(), "1 of 4 files done, 1 failed");
    EXPECT_EQ(progress.currentText(), "");
    // Two workers: the file started last is shown while it runs, then the other one.
    progress.started(plan.jobs[0], 0);
    progress.started(plan.jobs[1], 1);
    EXPECT_EQ(progress.currentText(), "Converting /in/b.wav");
    // b.wav ends before a.wav, so the text has to go back to a file started earlier and still
    // running; remembering only the latest start would not be enough.
    progress.finished(resultOf(1, "/in/b.wav", BatchStatus::Converted));
    EXPECT_EQ(progress.currentText(), "Converting /in/a.wav");
    progress.finished(resultOf(0, "/in/a.wav", BatchStatus::Skipped, "no reader recognises it"));
    // A skipped file is done but not failed: gone.wav, b.wav and a.wav make 3, and the failures
    // stay at 1.
    EXPECT_EQ(progress.countText(), "3 of 4 files done, 1 failed");
    progress.started(plan.jobs[2], 2);
    // The stopping text takes the place of "Converting /in/c.wav", although that file is still
    // running and its result still counts.
    progress.stopRequested();
    EXPECT_EQ(progress.currentText(), "Stopping once the files being converted are done...");
    progress.finished(resultOf(2, "/in/c.wav", BatchStatus::Failed, "Not a WAVE file!"));
    EXPECT_EQ(progress.countText(), "4 of 4 files done, 2 failed");
    BatchSummary summary;
    summary.converted = 1;
    progress.ended(summary, std::nullopt);
    EXPECT_TRUE(progress.hasEnded());
    EXPECT_EQ(progress.currentText(), "");
    EXPECT_EQ(progress.summary().converted, 1u);
    ASSERT_EQ(progress.problems().size(), 3u);
    EXPECT_EQ(batchProblemsText(progress.problems()),
              "failed: '/in/gone.wav': Couldn't open file\n"
              "skipped: '/in/a.wav': no reader recognises it\n"
              "failed: '/in/c.wav': Not a WAVE file!\n");
}

TEST(ConvertProgress, SummaryText) {
    BatchSummary summary;
    summary.converted = 12;
    summary.failed = 1;
    // 3 MB and 400 KB are 3472 KB, and 3472 / 1024 is 3.39, shown with one decimal as 3.4 MB.
    summary.bytes = 3 * 1024 * 1024 + 400 * 1024;
    summary.seconds = 1.254;
    EXPECT_EQ(batchSummaryText(summary), "12 converted, 1 failed, 0 skipped.\n3.4 MB written in 1.25 s.");
    summary.interrupted = true;
    summary.bytes = 0;
    EXPECT_EQ(batchSummaryText(summary),
              "12 converted, 1 failed, 0 skipped.\n0 bytes written in 1.25 s.\n"
              "Stopped: the files not started yet were not converted.");
}

// Collects a background batch's events in the order they arrive on this thread.
struct EventLog {
    std::vector<std::string> order;
    BatchProgress progress;
    bool ended = false;

    // The callbacks hold a pointer to this log, so it must outlive the batch and the calls still
    // queued for it.
    BatchEvents events() {
        BatchEvents e;
        e.planned = [this](const BatchPlan& plan) {
            order.push_back("planned " + std::to_string(plan.jobs.size()));
            progress.planned(plan);
        };
        e.started = [this](const BatchJob& job, size_t index) {
            order.push_back("started " + fs::path(job.input).filename().string());
            progress.started(job, index);
        };
        e.finished = [this](const BatchResult& r) {
            order.push_back("finished " + fs::path(r.input).filename().string());
            progress.finished(r);
        };
        e.ended = [this](const BatchSummary& s, const std::optional<BatchFailure>& refusal) {
            order.push_back("ended");
            progress.ended(s, refusal);
            // Set after the progress has taken the summary, so a test that waits for this flag
            // finds the summary in place.
            ended = true;
        };
        return e;
    }
};

struct BatchFolder {
    test::TempDir temp;
    std::string in = temp.file("in"), out = temp.file("out");
    BatchFolder() {
        fs::create_directories(in + "/sub");
        test::writeTestWav(in + "/one.wav");
        test::writeTestWav(in + "/two.wav", 800, true);
        test::writeTestWav(in + "/sub/three.wav");
        test::writeFile(in + "/notes.xyz", {'j', 'u', 'n', 'k', 0, 1, 2, 3, 4, 5, 6, 7});
    }
};

// Runs a batch of the choices on its own thread, this thread taking its events, to the end.
void runToEnd(const ConvertChoices& choices, EventLog& log) {
    // Declared before the batch and so destroyed after it, because the batch posts its events
    // through calls.post().
    test::PostedCalls calls;
    BackgroundBatch batch(batchRequestFor(choices), log.events(), calls.post());
    batch.start();
    // The events are run by this thread, so it has to keep taking calls and cannot just block in
    // wait(). A failed ASSERT returns from this function only, not from the test that called it.
    ASSERT_TRUE(calls.runUntil([&] { return log.ended; }));
    batch.wait();
}

TEST(BackgroundBatch, RunsOnItsOwnThreadAndHandsEveryEventOver) {
    for (bool subfolders : {false, true}) {
        BatchFolder folder;
        ConvertChoices choices;
        addInputs(choices, {folder.in, folder.temp.file("missing.wav")});
        choices.subfolders = subfolders;
        choices.outDir = folder.out;
        EventLog log;
        runToEnd(choices, log);

        // The jobs are one.wav, two.wav and notes.xyz, and with subfolders sub/three.wav as well.
        // missing.wav was never written and does not become a job.
        const size_t files = subfolders ? 4 : 3;  // notes.xyz is passed over
        ASSERT_FALSE(log.order.empty());
        EXPECT_EQ(log.order.front(), "planned " + std::to_string(files));
        EXPECT_EQ(log.order.back(), "ended");
        for (const char* name : {"one.wav", "two.wav", "notes.xyz"}) {
            auto started = std::find(log.order.begin(), log.order.end(), std::string("started ") + name);
            auto finished = std::find(log.order.begin(), log.order.end(), std::string("finished ") + name);
            ASSERT_NE(started, log.order.end()) << name;
            // Only the order of the two events of one file is fixed; how the events of different
            // files interleave is left open.
            EXPECT_LT(started, finished) << name;
        }
        EXPECT_FALSE(log.progress.refusal());
        const BatchSummary& s = log.progress.summary();
        EXPECT_EQ(s.converted, subfolders ? 3u : 2u);
        EXPECT_EQ(s.failed, 1u);  // the missing file
        EXPECT_EQ(s.skipped, 1u);
        EXPECT_FALSE(s.interrupted);
        EXPECT_GT(s.bytes, 0u);
        // missing.wav is not a job but counts as a file done, so 3 jobs give "4 of 4" and 4 jobs
        // give "5 of 5".
        EXPECT_EQ(log.progress.countText(),
                  std::to_string(files + 1) + " of " + std::to_string(files + 1) + " files done, 1 failed");
        EXPECT_TRUE(fs::exists(folder.out + "/one.wav"));
        EXPECT_TRUE(fs::exists(folder.out + "/two.wav"));
        EXPECT_EQ(fs::exists(folder.out + "/sub/three.wav"), subfolders);
        std::string problems = batchProblemsText(log.progress.problems());
        EXPECT_NE(problems.find("failed: '" + folder.temp.file("missing.wav") + "': Couldn't open file"),
                  std::string::npos)
            << problems;
        EXPECT_NE(problems.find("skipped: '" + folder.in + "/notes.xyz'"), std::string::npos) << problems;
    }
}

TEST(BackgroundBatch, EveryWavesampleWritesAFolderPerFile) {
    BatchFolder folder;
    ConvertChoices choices;
    addInputs(choices, {folder.in + "/one.wav", folder.in + "/two.wav"});
    choices.mode = BatchMode::EveryWavesample;
    choices.format = "aif";
    choices.outDir = folder.out;
    EventLog log;
    runToEnd(choices, log);
    EXPECT_EQ(log.progress.summary().converted, 2u);
    for (const char* name : {"one.wav", "two.wav"}) {
        // Here out/one.wav is a folder named after the whole file name, extension included; in the
        // other mode a file stands at that path.
        ASSERT_TRUE(fs::is_directory(folder.out + "/" + name)) << name;
        // Checked before the loop, which would pass without testing anything on an empty folder.
        EXPECT_FALSE(fs::is_empty(folder.out + "/" + name)) << name;
        for (const auto& entry : fs::directory_iterator(folder.out + "/" + name))
            EXPECT_EQ(entry.path().extension(), ".aif");
    }
}

TEST(BackgroundBatch, ARefusedRequestEndsWithTheReasonAndNoPlan) {
    test::TempDir temp;
    test::writeFile(temp.file("a.wav"), {});
    test::writeFile(temp.file("taken"), {'x'});
    ConvertChoices choices;
    addInputs(choices, {temp.file("a.wav")});
    choices.outDir = temp.file("taken");  // a file stands where the folder would be made
    EventLog log;
    runToEnd(choices, log);
    // The whole log is compared, so a plan or a started file before the refusal would fail the
    // test.
    EXPECT_EQ(log.order, (std::vector<std::string>{"ended"}));
    ASSERT_TRUE(log.progress.refusal());
    EXPECT_EQ(log.progress.refusal()->file, temp.file("taken"));
}

TEST(BackgroundBatch, StopStartsNoFurtherFileAndTheSummarySaysSo) {
    BatchFolder folder;
    ConvertChoices choices;
    addInputs(choices, {folder.in + "/one.wav", folder.in + "/two.wav"});
    choices.outDir = folder.out;
    EventLog log;
    test::PostedCalls calls;
    // This runner stays in its run until a stop is asked for, which gives the test a time when a
    // file has started and cannot yet be done.
    BackgroundBatch batch(batchRequestFor(choices), log.events(), calls.post(),
                          test::runnerHeldUntilStopped());
    batch.start();
    // Stopping before the run has begun would test something else, so this waits for the first
    // start to be the latest event. The empty check comes first because back() needs an element.
    ASSERT_TRUE(calls.runUntil([&] { return !log.order.empty() && log.order.back() == "started one.wav"; }));
    EXPECT_FALSE(batch.stopRequested());
    batch.stop();
    EXPECT_TRUE(batch.stopRequested());
    ASSERT_TRUE(calls.runUntil([&] { return log.ended; }));
    EXPECT_TRUE(log.progress.summary().interrupted);
    EXPECT_EQ(log.progress.summary().converted, 0u);
    EXPECT_FALSE(fs::exists(folder.out + "/one.wav"));
}

TEST(BackgroundBatch, DestroyingARunningBatchStopsItAndWaits) {
    BatchFolder folder;
    ConvertChoices choices;
    addInputs(choices, {folder.in + "/one.wav"});
    choices.outDir = folder.out;
    EventLog log;
    test::PostedCalls calls;
    // Raised on the batch's thread and read on this one, hence atomic. It is shared so that copies
    // of the runner, which captures it by value, raise the same count.
    auto runs = std::make_shared<std::atomic<int>>(0);
    BatchRunner held = test::runnerHeldUntilStopped();
    {
        BackgroundBatch batch(batchRequestFor(choices), log.events(), calls.post(),
                              [held, runs](const BatchRequest& r, const BatchPlan& p, const BatchObserver& o,
                                           const std::atomic<bool>& stop) {
                                  // Counted only once held has returned, so a count of 1 after the
                                  // block shows that the destructor waited for the run to finish.
                                  BatchSummary s = held(r, p, o, stop);
                                  ++*runs;
                                  return s;
                              });
        batch.start();
        ASSERT_TRUE(
            calls.runUntil([&] { return !log.order.empty() && log.order.back() == "started one.wav"; }));
    }  // the destructor must stop the held run, or it waits for the runner's long bound
    EXPECT_EQ(runs->load(), 1);
    // What the thread posted before it ended is still delivered, the end last.
    ASSERT_TRUE(calls.runUntil([&] { return log.ended; }));
    EXPECT_TRUE(log.progress.summary().interrupted);
}

}  // namespace
}  // namespace kavu
