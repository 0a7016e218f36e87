// kavu-convert --batch and --all over many inputs: progress, per-file lines or JSON
// lines, the summary and Ctrl-C.
#pragma once

#include "batch/batch.h"

namespace kavu {

// Plus the signal that stopped a batch (130 for Ctrl-C), as shells report a signal.
constexpr int kExitInterruptedBy = 128;

struct BatchOutput {
    bool json = false;     // one JSON object per file on stdout, then the summary
    bool verbose = false;  // the routine in messages, the readers' warnings
};

// Plans and runs the batch; the exit status: 0, 1 when any file failed or the request
// was refused, kExitInterruptedBy + the signal after Ctrl-C, SIGTERM or SIGHUP stopped it.
int runBatchCommand(const BatchRequest& request, const BatchOutput& output);

}  // namespace kavu
