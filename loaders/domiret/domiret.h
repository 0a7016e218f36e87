// domiret: initialises or resets the WaveFront synthesizer, or loads a WavePatch
// bank or program file into it, through WFGATE.
//   domiret [InstNo] FileName      (FileName "__INIT__" or "__RESET__": the request)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/lib/loader_runtime.h"

namespace kavu {

// How domiret reaches WFGATE, one method per entry point it uses (tests script
// the results).
class WfgateLibrary {
public:
    virtual ~WfgateLibrary() = default;
    virtual void wfgAttach(uint16_t task, uint16_t flags) = 0;
    virtual void wfgInitStart() = 0;
    virtual uint16_t wfgInitQuery(uint16_t card) = 0;
    virtual void wfgInitSetup(uint16_t card, uint32_t options) = 0;
    virtual void wfgInitSetting(int16_t setting) = 0;
    virtual void wfgInitFinish(uint16_t card) = 0;
    virtual void wfgReset(uint16_t card) = 0;
    virtual void wfgClearSlot(uint16_t card, uint16_t slot) = 0;
    virtual void wfgPrepareLoad1(uint16_t card) = 0;
    virtual void wfgPrepareLoad2(uint16_t card) = 0;
    virtual uint16_t wfgLoadFile(uint16_t card, const char* fileName) = 0;
    virtual uint16_t wfgLoadInstrument(uint16_t card, uint16_t instNo, const char* fileName) = 0;
    virtual void wfgDetach(uint16_t card) = 0;
};

// The linked library (loaders/wfgate/wfgate.h).
WfgateLibrary& linkedWfgate();

// The program, given the words after its name and its task handle. Every trouble is
// reported in a message box captioned "DOMIRET.EXE"; the exit code is always 0.
int domiretMain(const std::vector<std::string>& words, uint16_t task, WfgateLibrary& library, LoaderUi& ui);

}  // namespace kavu
