/*
 * Runs the player dialog as text: it prints the session's texts, starts playback, then lets input
 * lines restart the wave until an empty line or the end of the input stops it with result 1.
 */
#include "playback/terminal_player.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace kavu {

namespace {

// The carriage return counts as blank, so Enter from CRLF input still reads as an empty line.
std::string trimmed(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

void waitWhilePlaying(PlayerSession& session) {
    while (session.playing()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int TerminalPlayerView::run(PlayerSession& session) {
    output_ << session.caption() << "\n"
            << "Wave: " << session.waveName() << "\n"
            << session.sizeText() << "\n"
            << "[>] r, Enter   [>> Next >>] Enter" << std::endl;
    session.start();
    std::string line;
    while (std::getline(input_, line)) {
        std::string answer = trimmed(line);
        if (answer.empty()) break;
        if (answer == "r" || answer == "R") {
            session.restart();
            output_ << ">" << std::endl;
        }
    }
    // After Enter the stream is still good and playback is cut at once; a failed read waits for
    // the end first.
    if (!input_) waitWhilePlaying(session);
    session.stop();
    output_ << ">> Next >>" << std::endl;
    return 1;
}

PlayerView& terminalPlayerView() {
    static TerminalPlayerView view(std::cin, std::cout);
    return view;
}

}  // namespace kavu
