// The options sheet "KAVU Program" without widgets: what each page shows from the
// edit copy of the settings, what a click changes, and what confirming writes back.
// Every page copies the current settings into the edit copy when it is built and
// copies the edit copy back when the sheet is confirmed, pages in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/device_seam.h"
#include "shell/settings.h"

namespace kavu {

extern const char kOptionsCaption[];   // "KAVU Program"
extern const char kDummyDeviceText[];  // "Dummy device"
extern const char kUninstallTitle[];
extern const char kUninstallQuestion[];
extern const char kUninstallDoneText[];
extern const char kNoSheetText[];  // "Couldn't create property page sheet"

// Control ids of the two pages (their help pop-ups are keyed by them).
enum OptionsControl {
    kCtlWaveOut = 240,
    kCtlUninstall = 242,
    kCtlAuditionEnable = 245,
    kCtlWaveSynthLabel = 246,
    kCtlWaveSynth = 247,
    kCtlMidiInLabel = 248,
    kCtlMidiIn = 249,
};

// An entry index of a list of count entries, -1 (no selection) when outside it.
int entryOrNone(int64_t index, size_t count);

// "General": the entry of the wave output list to select.
int waveOutSelection(const ProgramSettings& edit, const OptionsDevices& devices);
void confirmGeneral(ProgramSettings& edit, ProgramSettings& current, int waveOutEntry);

// "Auditioning".
std::vector<std::string> midiInEntries(const OptionsDevices& devices);  // "Dummy device" first
int midiInSelection(const ProgramSettings& edit, const OptionsDevices& devices);
int synthSelection(const ProgramSettings& edit, const OptionsDevices& devices);
// The Enable check box: the edit copy's mtEnable becomes its negation; true when
// the device controls are to be enabled.
bool toggleAudition(ProgramSettings& edit);

// How auditioning is closed and opened again with the confirmed devices.
struct AuditionReopen {
    std::function<void()> close;
    std::function<int(int32_t inDevice, int32_t outDevice)> open;  // 0 with the error texts set
};
// Confirm of "Auditioning": the entries chosen (-1 none), then auditioning reopened;
// a failure to open is shown. synthRow is the row carried by the chosen entry.
void confirmAuditioning(ProgramSettings& edit, ProgramSettings& current, int midiInEntry, int synthRow,
                        const AuditionReopen& audition);

}  // namespace kavu
