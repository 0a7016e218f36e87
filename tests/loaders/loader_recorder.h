// The loader programs' tests: a UI that records what it shows and answers questions
// from a script, into one log with the scripted libraries' calls, so that the order
// of everything a program does can be checked.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "loaders/lib/loader_runtime.h"

namespace kavu::test {

using EventLog = std::vector<std::string>;

class RecordingLoaderUi final : public LoaderUi {
public:
    explicit RecordingLoaderUi(EventLog& log) : log_(log) {}
    // Answers of the OK/Cancel questions in order; Cancel when none is left.
    std::deque<bool> answers;

    void beginWait() override { log_.push_back("wait"); }
    void endWait() override { log_.push_back("restore"); }
    void message(const std::string& text, const std::string& caption) override {
        log_.push_back("message " + caption + ": " + text);
    }
    bool askOkCancel(const std::string& text, const std::string& caption) override {
        log_.push_back("ask " + caption + ": " + text);
        if (answers.empty()) return false;
        bool ok = answers.front();
        answers.pop_front();
        return ok;
    }

private:
    EventLog& log_;
};

}  // namespace kavu::test
