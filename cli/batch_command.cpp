/*
 * Plans a batch, shows the files the plan has already settled, runs the rest and turns the summary
 * into an exit status. The presenter gets its calls through the observer, which the runner invokes
 * under its own lock, so the presenter needs none. The signal handler reaches the run only through
 * file-level state: stopRequested, which the workers read before taking a file, and stopSignal,
 * which becomes part of the exit status.
 */
#include "cli/batch_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "core/display_text.h"
#include "core/json_text.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Ctrl-C, SIGTERM and SIGHUP: the first stops new files from starting; a second hands
// the signal to the handler it replaced, which removes the temporary files and ends
// the program.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};  // the first of them
// Runs parallel to kStopSignals. The entry of a signal that was ignored at the start stays zeroed
// and is not used, because onStopSignal is not installed for it.
std::array<struct sigaction, kStopSignals.size()> replacedActions{};

void onStopSignal(int number) {
    int none = 0;
    // Only the change from 0 succeeds, so one signal counts as the first whatever its number:
    // SIGINT followed by SIGTERM stores SIGINT, and SIGTERM goes on to the part below. The number
    // is stored before stopRequested is set, so a run that was stopped finds it.
    if (stopSignal.compare_exchange_strong(none, number)) {
        stopRequested = true;
        static const char kInterrupted[] =
            "\nkavu-convert: stopping once the running conversions finish (Ctrl-C again to stop now)\n";
        static const char kSignalled[] =
            "\nkavu-convert: stopping once the running conversions finish (a second signal stops now)\n";
        // A handler may call write but not stdio. The sizes are less 1 to leave out the
        // terminating null.
        const bool ctrlC = number == SIGINT;
        (void)!::write(STDERR_FILENO, ctrlC ? kInterrupted : kSignalled,
                       (ctrlC ? sizeof kInterrupted : sizeof kSignalled) - 1);
        return;
    }
    // The signal is blocked while its own handler runs, so the raised one is delivered after this
    // returns, and by then the replaced action is back in place.
    for (size_t i = 0; i < kStopSignals.size(); ++i)
        if (kStopSignals[i] == number) ::sigaction(number, &replacedActions[i], nullptr);
    ::raise(number);
}

void catchStopSignals() {
    // Has to come first: the actions saved below are then the cleanup's, which a second signal
    // falls back on.
    installTemporaryCleanup();
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kStopSignals[i], nullptr, &current);
        // Started in the background (SIGINT) or under nohup (SIGHUP): stays so.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // With an empty mask another stop signal can interrupt the handler; the exchange in
        // onStopSignal still lets just one be the first.
        sigemptyset(&action.sa_mask);
        ::sigaction(kStopSignals[i], &action, &replacedActions[i]);
    }
}

const char* statusWord(BatchStatus status) {
    switch (status) {
        case BatchStatus::Converted:
            return "converted";
        case BatchStatus::Failed:
            return "failed";
        case BatchStatus::Skipped:
            break;
    }
    return "skipped";
}

std::string quoted(const std::string& s) { return jsonQuotedText(s); }

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + quoted(items[i]);
    return out + "]";
}

std::string resultJson(const BatchResult& r, bool verbose) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",\"bytes\":%llu,\"losses\":%zu,\"seconds\":%.3f",
                  static_cast<unsigned long long>(r.bytes), r.losses, r.seconds);
    // File names keep their bytes: a name that is no UTF-8 gets its "_bytes" field.
    std::string line =
        "{" + jsonNameFields("input", r.input) + ",\"status\":\"" + statusWord(r.status) + "\"";
    line +=
        "," + jsonNameArrayFields("outputs", r.outputs) + numbers + ",\"warnings\":" + jsonArray(r.warnings);
    // A skipped file carries its reason here too, not only a failed one.
    if (r.status != BatchStatus::Converted)
        line += ",\"error\":" + quoted(describeFailure(r.failure, verbose));
    return line + "}\n";
}

std::string summaryJson(const BatchSummary& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"summary\":{\"converted\":%zu,\"failed\":%zu,\"skipped\":%zu,\"bytes\":%llu,"
                  "\"seconds\":%.3f,\"interrupted\":%s}}\n",
                  s.converted, s.failed, s.skipped, static_cast<unsigned long long>(s.bytes), s.seconds,
                  s.interrupted ? "true" : "false");
    return text;
}

std::string byteCount(uint64_t bytes) {
    char text[32];
    // Decimal units: 1500 bytes give "1.5 kB" and 2500000000 give "2.50 GB"; anything under a
    // million stays in kB, so 0 gives "0.0 kB".
    if (bytes < 1000000)
        std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1000);
    else if (bytes < 1000ull * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
    return text;
}

std::string summaryLine(const BatchSummary& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "kavu-convert: %zu converted, %zu failed, %zu skipped; %s written in %.2f s%s\n",
                  s.converted, s.failed, s.skipped, byteCount(s.bytes).c_str(), s.seconds,
                  s.interrupted ? " (interrupted: the other files were not started)" : "");
    return text;
}

// What the user sees while the batch runs: on a terminal one progress line kept in
// place under the failures; otherwise (or with --json) one line per file.
class BatchPresenter {
public:
    // With both streams on a terminal only the progress line shows; with stdout redirected the
    // progress stays on stderr and the file lines go to stdout; with stderr redirected there are
    // file lines alone. JSON turns both off.
    BatchPresenter(const BatchOutput& output, size_t total)
        : output_(output),
          total_(total),
          progress_(!output.json && ::isatty(STDERR_FILENO)),
          fileLines_(!output.json && !(progress_ && ::isatty(STDOUT_FILENO))) {}

    // With several workers this is the input started last, not the only one running.
    void started(const std::string& input) {
        current_ = input;
        drawProgress();
    }

    void finished(const BatchResult& r) {
        ++done_;
        const bool failed = r.status == BatchStatus::Failed;
        if (failed) ++failed_;
        if (output_.json) {
            std::fputs(resultJson(r, output_.verbose).c_str(), stdout);
            std::fflush(stdout);
        } else if (failed || fileLines_ || output_.verbose) {
            // A line of its own goes above the progress line, which is drawn anew.
            clearProgress();
            // clearProgress has also reset drawn_, so the redraw that follows is not held back by
            // the time limit.
            printResult(r);
        }
        drawProgress(failed);
    }

    void summary(const BatchSummary& s) {
        clearProgress();
        if (output_.json) std::fputs(summaryJson(s).c_str(), stdout);
        // Flushed before stderr is written, so that the summary line comes after the results when
        // both streams go to one place.
        std::fflush(stdout);
        std::fputs(summaryLine(s).c_str(), stderr);
    }

private:
    // Warnings and failures go to stderr; skipped and converted files go to stdout, and only with
    // fileLines_. A file with several outputs gets a line for each.
    void printResult(const BatchResult& r) {
        if (output_.verbose)
            for (const std::string& w : r.warnings)
                std::fprintf(stderr, "%s\n", withControlsEscaped(w, true).c_str());
        if (r.status == BatchStatus::Failed) {
            std::fprintf(stderr, "kavu-convert: %s\n", describeFailure(r.failure, output_.verbose).c_str());
        } else if (fileLines_) {
            if (r.status == BatchStatus::Skipped)
                std::printf("skipped: %s\n", describeFailure(r.failure, false).c_str());
            else if (r.outputs.size() == 1)
                std::printf("%s -> %s\n", r.input.c_str(), r.outputs[0].c_str());
            else
                for (const std::string& out : r.outputs)
                    std::printf("%s -> %s\n", r.input.c_str(), out.c_str());
            std::fflush(stdout);
        }
    }

    // Redrawn at most ten times a second: thousands of small files would otherwise
    // keep the terminal busier than the conversions.
    void drawProgress(bool now = false) {
        if (!progress_) return;
        const auto time = std::chrono::steady_clock::now();
        // The first draw, and the one after clearProgress, pass at once because drawn_ is false.
        if (!now && drawn_ && time - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = time;
        drawn_ = true;
        std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "]";
        if (failed_) line += " " + std::to_string(failed_) + " failed";
        if (!current_.empty()) line += "  " + current_;
        struct winsize size {};
        // 80 columns stand in when the terminal gives no size or reports zero, which also keeps
        // width - 1 below from wrapping around.
        size_t width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        // One column is left free, 79 of 80: a line that wrapped could not be erased, as the
        // sequence below clears only the row the cursor is on.
        if (line.size() >= width) line.resize(width - 1);
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    }

    void clearProgress() {
        if (progress_ && drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

    BatchOutput output_;
    size_t total_;
    // The order matters: the initialiser of fileLines_ reads progress_.
    bool progress_, fileLines_;
    size_t done_ = 0, failed_ = 0;
    std::string current_;
    bool drawn_ = false;  // the progress line stands on the terminal
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace

int runBatchCommand(const BatchRequest& request, const BatchOutput& output) {
    BatchPlan plan = planBatch(request);
    if (plan.refusal) {
        std::fprintf(stderr, "kavu-convert: %s\n", describeFailure(*plan.refusal, output.verbose).c_str());
        return 1;
    }
    BatchPresenter presenter(output, plan.jobs.size() + plan.notRun.size());
    // These count towards the total given above. runBatch adds them to the summary itself, so they
    // are only shown here.
    for (const BatchResult& r : plan.notRun) presenter.finished(r);
    // Installed after planning, so until then a stop signal keeps its earlier effect.
    catchStopSignals();
    BatchObserver observer;
    // Both callbacks refer to the local presenter, which outlives them: runBatch joins its threads
    // before it returns.
    observer.started = [&](const BatchJob& job, size_t) { presenter.started(job.input); };
    observer.finished = [&](const BatchResult& r) { presenter.finished(r); };
    BatchSummary summary = runBatch(request, plan, observer, stopRequested);
    presenter.summary(summary);
    // Checked before the other outcomes, since files counted as converted may not have reached the
    // disk.
    if (summary.syncFailure) {
        std::fprintf(stderr, "kavu-convert: %s\n",
                     describeFailure({"kavu-convert", request.outDir,
                                      "Couldn't write the converted files to disk", summary.syncFailure},
                                     output.verbose)
                         .c_str());
        return 1;
    }
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. A signal that comes when every file
    // has already been handed out leaves interrupted false, and the ordinary status below applies.
    if (summary.interrupted) return kExitInterruptedBy + stopSignal.load();
    return summary.failed ? 1 : 0;
}

}  // namespace kavu
