/*
 * Writes small WAV files for the conversion tests and gives them control over a batch's timing.
 * The held runner polls the stop flag before it hands over to runBatch, so a test can act while
 * the batch is still running. The queue lets other threads append calls under a lock, while
 * runUntil takes them off in arrival order and runs them on its caller's thread. Both waits are
 * bounded by kPatience.
 */
#include "shell/batch_fixtures.h"

#include <chrono>
#include <thread>

#include "shell/shell_fixtures.h"
#include "support/test_support.h"

namespace kavu::test {

namespace {

constexpr auto kPatience = std::chrono::seconds(20);

}  // namespace

void writeTestWav(const std::string& path, size_t frames, bool looped) {
    WavLayout layout;
    layout.samples = squareWave(frames, 40, 8000);
    if (looped) {
        layout.loopStart = 40;
        layout.loopEnd = static_cast<int>(frames) - 1;
    }
    writeFile(path, wavBytes(layout));
}

BatchRunner runnerHeldUntilStopped() {
    return [](const BatchRequest& request, const BatchPlan& plan, const BatchObserver& observer,
              const std::atomic<bool>& stop) {
        if (!plan.jobs.empty() && observer.started) observer.started(plan.jobs[0], 0);
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (!stop.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return runBatch(request, plan, observer, stop);
    };
}

BackgroundBatch::Post PostedCalls::post() {
    return [this](std::function<void()> call) {
        std::lock_guard<std::mutex> held(lock_);
        calls_.push_back(std::move(call));
        arrived_.notify_one();
    };
}

bool PostedCalls::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> held(lock_);
            if (!arrived_.wait_for(held, kPatience, [this] { return !calls_.empty(); })) return false;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // The lock is released by now, so a call may itself post another without deadlocking.
        call();
    }
    return true;
}

}  // namespace kavu::test
