// baxolin: loads a SoundFont bank file into a user bank of the AWE32, one instrument
// of such a file into a user bank, or clears a user bank, through AWEMAN.
//   baxolin BankNo [[SrcInst:DstInst] BankFileName]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders/aweman/aweman.h"
#include "loaders/lib/loader_runtime.h"

namespace kavu {

// How baxolin reaches AWEMAN (tests script the results).
class AweLibrary {
public:
    virtual ~AweLibrary() = default;
    virtual int32_t manager(uint32_t handle, uint16_t command, AweParam param1, AweParam param2) = 0;
};

// The linked library: AWEMANAGER itself.
AweLibrary& linkedAweman();

// The message of a command that returned result (nonzero).
std::string aweResultText(uint16_t command, int32_t result);

// The program, given the words after its name. Every outcome is reported in a
// message box captioned "BAXOLIN.EXE"; the exit code is always 0.
int baxolinMain(const std::vector<std::string>& words, AweLibrary& library, LoaderUi& ui);

}  // namespace kavu
