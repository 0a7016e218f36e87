// Repeated identical warnings of one import shown once, with how often they came:
// a module with many packed samples gives one "Attention!" box, not one per sample.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/conversion.h"
#include "core/host.h"

namespace kavu {

// The text of a warning that came count times; the plain text when it came once.
std::string withOccurrenceCount(const std::string& text, int count);

// A host over another one that holds back "Attention!" warnings and passes each
// distinct one on once, with its count, in the order of first occurrence. Held-back
// warnings go out before any other message or question, so that what the user sees
// keeps its order, and at flush().
class CollapsingHost final : public Host {
public:
    using Format = std::string (*)(const std::string& text, int count);

    explicit CollapsingHost(Host& inner, Format format = withOccurrenceCount)
        : inner_(inner), format_(format) {}

    void showMessage(const std::string& text, const std::string& title) override;
    bool askOkCancel(const std::string& text, const std::string& title) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override;

    // Passes the held-back warnings on.
    void flush();

private:
    Host& inner_;
    Format format_;
    std::vector<std::pair<std::string, int>> pending_;
};

// Collapses the warnings of one import: installs a CollapsingHost over the host of
// the conversion, and at its end puts that host back and passes the held-back
// warnings on.
class CollapsedWarnings {
public:
    explicit CollapsedWarnings(Conversion& conversion, CollapsingHost::Format format = withOccurrenceCount);
    ~CollapsedWarnings();
    CollapsedWarnings(const CollapsedWarnings&) = delete;
    CollapsedWarnings& operator=(const CollapsedWarnings&) = delete;

private:
    Conversion& conversion_;
    Host* previous_;
    CollapsingHost collapsing_;
};

}  // namespace kavu
