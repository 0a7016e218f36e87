// The device lists of the options sheet: the wave outputs come from the wave output
// layer; MIDI inputs and synthesizers stay empty until auditioning has a backend, and
// the sheet then offers only "Dummy device" for MIDI input.
#include "platform/wave_out.h"
#include "shell/device_seam.h"

namespace kavu {

OptionsDevices optionsDevices() {
    OptionsDevices devices;
    devices.waveOutputs = waveOutDeviceNames();
    return devices;
}

}  // namespace kavu
