/*
 * Translates between stored device numbers and combo box entries, with no widget involved. The
 * selection functions look up the edit copy's device and answer -1 when it is not in the list. The
 * two confirm functions go the other way: they write the chosen entries into the edit copy and
 * then copy the whole of it over the current settings.
 */
#include "shell/options_logic.h"

#include "core/errors.h"
#include "core/host.h"

namespace kavu {

const char kOptionsCaption[] = "KAVU Program";
const char kDummyDeviceText[] = "Dummy device";
const char kUninstallTitle[] = "Uninstall - KAVU";
const char kUninstallQuestion[] =
    "Warning! Uninstall may affect all users\nof KAVU on this computer and/or network\n\nContinue?";
const char kUninstallDoneText[] =
    "Registry cleaned up!\n\nYou may manually now remove all the program files.";
const char kNoSheetText[] = "Couldn't create property page sheet";

int entryOrNone(int64_t index, size_t count) {
    return index >= 0 && static_cast<uint64_t>(index) < count ? static_cast<int>(index) : -1;
}

int waveOutSelection(const ProgramSettings& edit, const OptionsDevices& devices) {
    return entryOrNone(edit.dacOutDev, devices.waveOutputs.size());
}

// The cast turns "no entry", -1, into 4294967295, which waveOutSelection later finds outside the
// list and shows as no selection again.
void confirmGeneral(ProgramSettings& edit, ProgramSettings& current, int waveOutEntry) {
    // No entry chosen keeps -1: the player's default device.
    edit.dacOutDev = static_cast<uint32_t>(waveOutEntry);
    current = edit;
}

std::vector<std::string> midiInEntries(const OptionsDevices& devices) {
    std::vector<std::string> entries{kDummyDeviceText};
    entries.insert(entries.end(), devices.midiInputs.begin(), devices.midiInputs.end());
    return entries;
}

int midiInSelection(const ProgramSettings& edit, const OptionsDevices& devices) {
    // Shifted by one for the dummy entry: -1 selects entry 0 and device 0 entry 1. With two inputs
    // there are three entries, so a stored device 2 gives 3 and no selection. Widening first keeps
    // the addition from overflowing.
    return entryOrNone(int64_t{edit.mtInDev} + 1, devices.midiInputs.size() + 1);
}

int synthSelection(const ProgramSettings& edit, const OptionsDevices& devices) {
    for (size_t i = 0; i < devices.synths.size(); ++i)
        if (devices.synths[i].row == edit.mtOutDev) return static_cast<int>(i);
    return -1;
}

bool toggleAudition(ProgramSettings& edit) {
    edit.mtEnable = edit.mtEnable ? 0 : 1;
    return edit.mtEnable == 1;
}

void confirmAuditioning(ProgramSettings& edit, ProgramSettings& current, int midiInEntry, int synthRow,
                        const AuditionReopen& audition) {
    // Entry 0 is "Dummy device" (-1); no entry chosen (a device that has gone) is too.
    edit.mtInDev = midiInEntry > 0 ? midiInEntry - 1 : -1;
    edit.mtOutDev = synthRow;
    // The old devices are closed before the new ones are opened. The settings stay written even
    // when opening fails.
    if (audition.close) audition.close();
    current = edit;
    if (audition.open && !audition.open(current.mtInDev, current.mtOutDev))
        host().showMessage(lastErrorText, lastErrorWhere);
}

}  // namespace kavu
