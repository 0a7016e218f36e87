// The device lists the options sheet offers: wave outputs of the wave output layer, MIDI
// inputs and the synthesizers detected by auditioning.
#pragma once

#include <string>
#include <vector>

namespace kavu {

struct SynthChoice {
    std::string description;
    int row = 0;  // row of the synthesizer table
};

struct OptionsDevices {
    std::vector<std::string> waveOutputs;  // device 0 first, as the platform reports them
    std::vector<std::string> midiInputs;
    std::vector<SynthChoice> synths;  // detected rows only, in row order
};

OptionsDevices optionsDevices();

}  // namespace kavu
