/*
 * Gathers repeated warnings during a conversion and shows each distinct text once with its count.
 * CollapsedWarnings puts a CollapsingHost in front of the conversion's host for its lifetime;
 * warnings wait in pending_ until another message, a question or the end of that lifetime flushes
 * them.
 */
#include "core/collapsed_warnings.h"

namespace kavu {

namespace {

// The title of the warnings that are collapsed.
const char kWarningTitle[] = "Attention!";

}  // namespace

std::string withOccurrenceCount(const std::string& text, int count) {
    if (count <= 1) return text;
    return text + "\n\n(This occurred " + std::to_string(count) + " times.)";
}

void CollapsingHost::showMessage(const std::string& text, const std::string& title) {
    if (title != kWarningTitle) {
        flush();
        inner_.showMessage(text, title);
        return;
    }
    // Texts must match exactly, and they keep the order of their first appearance.
    for (auto& [held, count] : pending_) {
        if (held == text) {
            ++count;
            return;
        }
    }
    pending_.emplace_back(text, 1);
}

// Held warnings are shown first, so the user answers knowing what came before.
bool CollapsingHost::askOkCancel(const std::string& text, const std::string& title) {
    flush();
    return inner_.askOkCancel(text, title);
}

bool CollapsingHost::askYesNo(const std::string& text, const std::string& title) {
    flush();
    return inner_.askYesNo(text, title);
}

bool CollapsingHost::rawDataPage(WaveStore& store, uint32_t waveKey) {
    flush();
    return inner_.rawDataPage(store, waveKey);
}

void CollapsingHost::flush() {
    // Taken first: the inner host may call back into this one while a box is open.
    std::vector<std::pair<std::string, int>> held;
    held.swap(pending_);
    for (const auto& [text, count] : held) inner_.showMessage(format_(text, count), kWarningTitle);
}

// The current host is captured before setHost replaces it; captured later, collapsing_ would
// forward to itself.
CollapsedWarnings::CollapsedWarnings(Conversion& conversion, CollapsingHost::Format format)
    : conversion_(conversion), previous_(conversion.ownHost()), collapsing_(conversion.host(), format) {
    conversion_.setHost(&collapsing_);
}

// The former host is restored before the flush, so messages raised meanwhile through the
// conversion are not held in a host about to be destroyed.
CollapsedWarnings::~CollapsedWarnings() {
    conversion_.setHost(previous_);
    collapsing_.flush();
}

}  // namespace kavu
