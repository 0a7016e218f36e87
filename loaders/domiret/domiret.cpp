/*
 * Carries out one request on the WaveFront card: initialise it, reset it or load a file into it.
 * domiretMain checks the words and the file name before it touches the card, then attaches,
 * branches on the last word and detaches. A load clears the sample slots first, and after a
 * failure the user may choose one reset and a second try. WFGATE's loads return 0 for failure, the
 * reverse of AWEMAN's codes. Calls go through WfgateLibrary, which LinkedWfgate joins to the real
 * functions.
 */
#include "loaders/domiret/domiret.h"

#include "audition/synth_storage.h"
#include "loaders/wfgate/wfgate.h"

namespace kavu {

namespace {

constexpr char kCaption[] = "DOMIRET.EXE";
constexpr char kSyntax[] = "\n\nSyntax:  DOMIRET [InstNo] FileName";
// The requests, compared exactly: "__init__" is a file name.
constexpr char kInitRequest[] = "__INIT__";
constexpr char kResetRequest[] = "__RESET__";

// A query result of 0 means the card still needs setup; the linked library gives 1 for an attached
// card, so the setup call is skipped there.
void initialise(WfgateLibrary& library) {
    library.wfgInitStart();
    if (library.wfgInitQuery(0) == 0) library.wfgInitSetup(0, 0);
    library.wfgInitSetting(-1);
    library.wfgInitFinish(0);
}

uint16_t loadOnce(WfgateLibrary& library, bool asInstrument, int instNo, const FileNameBuffer& fileName) {
    if (asInstrument) return library.wfgLoadInstrument(0, static_cast<uint16_t>(instNo), fileName.data());
    return library.wfgLoadFile(0, fileName.data());
}

// Clears every sample slot, highest first, and loads; a failed load may be tried
// once more after a reset (without clearing again).
void load(WfgateLibrary& library, LoaderUi& ui, bool asInstrument, int instNo,
          const FileNameBuffer& fileName) {
    // The test reads slot before the decrement, so the body runs from kWfsSampleSlots - 1 down to
    // 0 and the unsigned counter gets no pass below zero.
    for (unsigned slot = kWfsSampleSlots; slot-- > 0;) library.wfgClearSlot(0, static_cast<uint16_t>(slot));
    library.wfgPrepareLoad1(0);
    library.wfgPrepareLoad2(0);
    if (loadOnce(library, asInstrument, instNo, fileName) != 0) return;
    if (!ui.askOkCancel("Couldn't load file!\nReset synthesizer and try again?", kCaption)) return;
    library.wfgReset(0);
    if (loadOnce(library, asInstrument, instNo, fileName) == 0)
        ui.message("Still can't load file!\nI'm giving up!", kCaption);
}

// The kavu:: prefix is needed: without it each name would find the member function itself, which
// would then call itself without end.
class LinkedWfgate final : public WfgateLibrary {
public:
    void wfgAttach(uint16_t task, uint16_t flags) override { kavu::wfgAttach(task, flags); }
    void wfgInitStart() override { kavu::wfgInitStart(); }
    uint16_t wfgInitQuery(uint16_t card) override { return kavu::wfgInitQuery(card); }
    void wfgInitSetup(uint16_t card, uint32_t options) override { kavu::wfgInitSetup(card, options); }
    void wfgInitSetting(int16_t setting) override { kavu::wfgInitSetting(setting); }
    void wfgInitFinish(uint16_t card) override { kavu::wfgInitFinish(card); }
    void wfgReset(uint16_t card) override { kavu::wfgReset(card); }
    void wfgClearSlot(uint16_t card, uint16_t slot) override { kavu::wfgClearSlot(card, slot); }
    void wfgPrepareLoad1(uint16_t card) override { kavu::wfgPrepareLoad1(card); }
    void wfgPrepareLoad2(uint16_t card) override { kavu::wfgPrepareLoad2(card); }
    uint16_t wfgLoadFile(uint16_t card, const char* fileName) override {
        return kavu::wfgLoadFile(card, fileName);
    }
    uint16_t wfgLoadInstrument(uint16_t card, uint16_t instNo, const char* fileName) override {
        return kavu::wfgLoadInstrument(card, instNo, fileName);
    }
    void wfgDetach(uint16_t card) override { kavu::wfgDetach(card); }
};

}  // namespace

WfgateLibrary& linkedWfgate() {
    static LinkedWfgate library;
    return library;
}

int domiretMain(const std::vector<std::string>& words, uint16_t task, WfgateLibrary& library, LoaderUi& ui) {
    WaitCursor wait(ui);
    if (words.empty() || words.size() > 2) {
        ui.message(std::string("Invalid number of arguments!") + kSyntax, kCaption);
        return 0;
    }
    int instNo = 0;
    bool asInstrument = words.size() == 2;
    // The number is read even when FileName is a request, so a first word such as x stops
    // __RESET__ too; -3 is held to 0.
    if (asInstrument && !readHeldNumber(words[0], 0, static_cast<int>(kWfsLastProgram), &instNo)) {
        ui.message(std::string("Invalid number!") + kSyntax, kCaption);
        return 0;
    }
    FileNameBuffer fileName;
    if (!fileName.assign(words.back())) {
        // Refused before the slots are cleared: a cut name could name another file.
        ui.message("Couldn't load file!\nThe file name is longer than 255 characters.", kCaption);
        return 0;
    }
    // Attaching returns no result. When the linked library cannot claim the card, its later calls
    // do nothing and a load returns 0, which leads to the question in load.
    library.wfgAttach(task, 0);
    const std::string& name = words.back();
    if (name == kInitRequest)
        initialise(library);
    else if (name == kResetRequest)
        library.wfgReset(0);
    else
        load(library, ui, asInstrument, instNo, fileName);
    library.wfgDetach(0);
    return 0;
}

}  // namespace kavu
