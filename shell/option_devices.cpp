// The device lists of the options sheet: the wave outputs come from the wave output
// layer, the MIDI inputs and the detected synthesizers from auditioning.
#include "platform/wave_out.h"
#include "shell/audition_seam.h"
#include "shell/device_seam.h"

namespace kavu {

OptionsDevices optionsDevices() {
    OptionsDevices devices;
    devices.waveOutputs = waveOutDeviceNames();
    devices.midiInputs = auditionMidiInputs();
    for (const auto& [description, row] : auditionSynths()) devices.synths.push_back({description, row});
    return devices;
}

}  // namespace kavu
