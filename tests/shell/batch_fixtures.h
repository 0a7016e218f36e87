// Inputs and stand-ins for the tests of "Convert files...": small WAV files on disk, a
// run that holds until it is stopped, and a queue that plays the part of the
// user-interface thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "shell/convert_logic.h"

namespace kavu::test {

// A 16-bit mono WAV file of `frames` frames of a square wave, looped when looped.
void writeTestWav(const std::string& path, size_t frames = 400, bool looped = false);

// A batch runner that reports the plan's first job as started, then holds until the
// stop flag is set (giving up after a long bound, so a broken stop fails rather than
// hangs) and runs the plan with the real runner, which then starts nothing.
BatchRunner runnerHeldUntilStopped();

// Calls posted from other threads, run on the test's thread.
class PostedCalls {
public:
    BackgroundBatch::Post post();
    // Runs the posted calls as they come until done() holds; false when none came for a
    // long while before that.
    bool runUntil(const std::function<bool()>& done);

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace kavu::test
