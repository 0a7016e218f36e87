// STUB: stands in for the device lists of the playback and auditioning layers until
// they are built. With no wave output, MIDI input or synthesizer backend there is no
// device to list: the sheet then offers only "Dummy device" for MIDI input.
#include "shell/device_seam.h"

namespace kavu {

OptionsDevices optionsDevices() { return {}; }

}  // namespace kavu
