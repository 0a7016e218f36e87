// The shell's calls into auditioning (MIDI thru and synth upload).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

class AuditionView;

// Creates the one auditioning object over the emulated synthesizers and the ALSA
// sequencer, which then detects the synthesizers; auditionEnd closes what is open and
// destroys it. Without auditionStart the object is made at its first use over the
// installed MIDI backend.
void auditionStart();
void auditionEnd();

// Opens the MIDI input and the synthesizer chosen in the settings (when the setting
// mtEnable is on); 0 with the error texts set on failure.
int auditionOpen(WaveStore& store, int32_t inDevice, int32_t outDevice);
// Uploads the item to the synthesizer when auditioning is on; 1 on success or
// when nothing is to be done.
int auditionLoad(WaveStore& store, ItemKey key);
void auditionClose();

// The status bar and cursor that uploads show (the main window's); nullptr for none.
void setAuditionView(AuditionView* view);

// The detected synthesizer rows (description, row) and the MIDI inputs.
std::vector<std::pair<std::string, int>> auditionSynths();
std::vector<std::string> auditionMidiInputs();

}  // namespace kavu
