/*
 * Keeps one process-wide pointer to the host in use. It starts at a stderr fallback and is never
 * null, so host() dereferences it unchecked; setHost swaps it without taking ownership.
 */
#include "core/host.h"

#include <cstdio>
#include <cstdlib>

#include "core/display_text.h"

namespace kavu {

namespace {

class StderrHost final : public Host {
public:
    void showMessage(const std::string& text, const std::string& title) override {
        // Texts name items and files: what a terminal would obey is shown escaped.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), withControlsEscaped(text, true).c_str());
    }
    // No one can answer here, so each question counts as declined.
    bool askOkCancel(const std::string&, const std::string&) override { return false; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore&, uint32_t) override { return false; }
};

StderrHost defaultHost;
Host* currentHost = &defaultHost;

}  // namespace

Host& host() { return *currentHost; }

Host* setHost(Host* newHost) {
    // The fallback is reported as nullptr, so passing the result back to setHost restores it.
    Host* previous = currentHost == &defaultHost ? nullptr : currentHost;
    currentHost = newHost ? newHost : &defaultHost;
    return previous;
}

void fatalExit(const char* text) {
    host().showMessage(std::string("EXIT: ") + text, "QUIT!");
    std::exit(1);
}

}  // namespace kavu
