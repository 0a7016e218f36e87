// The player dialog in a terminal, for the command-line player on a machine without a
// display: the dialog's texts as lines, Enter for ">> Next >>" and r for ">".
#pragma once

#include <iosfwd>

#include "playback/player.h"

namespace kavu {

class TerminalPlayerView final : public PlayerView {
public:
    TerminalPlayerView(std::istream& input, std::ostream& output) : input_(input), output_(output) {}
    // At the end of the input the wavesample plays to its end, then the dialog closes
    // as ">> Next >>" would: a player fed from a script or /dev/null plays everything.
    int run(PlayerSession& session) override;

private:
    std::istream& input_;
    std::ostream& output_;
};

// The view on standard input and output.
PlayerView& terminalPlayerView();

}  // namespace kavu
