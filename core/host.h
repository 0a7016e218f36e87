// What the core must say or ask goes through the host that the front end installs:
// the GUI answers with dialogs, kavu-convert with stderr and its options, tests with a recorder.
#pragma once

#include <cstdint>
#include <string>

namespace kavu {

class WaveStore;

class Host {
public:
    virtual ~Host() = default;
    // A modal message ("Attention!" warnings, "QUIT!" fatals, errors titled by lastErrorWhere).
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
    // A question with OK and Cancel buttons; true for OK.
    virtual bool askOkCancel(const std::string& text, const std::string& title) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& title) = 0;
    // The raw-data page of a wavesample's property sheet: the host lets the user
    // describe the data and applies the answer to the wavesample with applyRawLayout.
    // Returns true when the user confirmed the page.
    virtual bool rawDataPage(WaveStore& store, uint32_t waveKey) = 0;
};

// The front end's host: what the program itself says and asks, and what a conversion
// that was given no host of its own (Conversion::setHost) uses. A default one writes
// messages to stderr and answers Cancel. Install it before conversions start on
// other threads; conversions running at once each take their own host.
Host& host();
// Installs the front end's host (nullptr restores the default). Returns the previous one.
Host* setHost(Host* newHost);

// Shows "EXIT: <text>" titled "QUIT!" and ends the program with exit code 1.
[[noreturn]] void fatalExit(const char* text);

}  // namespace kavu
