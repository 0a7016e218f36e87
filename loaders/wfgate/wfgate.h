// WFGATE: the gateway library of the WaveFront synthesizers that domiret works
// through. The card's library exported its entry points by ordinal only; each
// ordinal is kept beside its name. Behind them stands the emulated WaveFront's
// storage (audition/synth_storage.h). Arguments are 16-bit unless said otherwise;
// the leading 0 of most entry points is the card number.
#pragma once

#include <cstdint>

namespace kavu {

// The size of the buffer a file name pointer points to (a name of at most 255
// characters and its NUL).
constexpr uint16_t kWfgFileNameBuffer = 256;

// Takes the card for this task (waiting a while for another loader); every entry
// point below does nothing, and the loads fail, until then.
constexpr uint16_t kWfgAttachOrdinal = 84;
void wfgAttach(uint16_t task, uint16_t flags);

constexpr uint16_t kWfgInitStartOrdinal = 9;
void wfgInitStart();
// 0 when the card needs the setup step.
constexpr uint16_t kWfgInitQueryOrdinal = 51;
uint16_t wfgInitQuery(uint16_t card);
constexpr uint16_t kWfgInitSetupOrdinal = 91;
void wfgInitSetup(uint16_t card, uint32_t options);
constexpr uint16_t kWfgInitSettingOrdinal = 67;
void wfgInitSetting(int16_t setting);
constexpr uint16_t kWfgInitFinishOrdinal = 32;
void wfgInitFinish(uint16_t card);

// Back to the state after power-on: nothing loaded stays.
constexpr uint16_t kWfgResetOrdinal = 45;
void wfgReset(uint16_t card);
// Frees sample slot slot (0 to 511), and with it every file that had a sample there.
constexpr uint16_t kWfgClearSlotOrdinal = 78;
void wfgClearSlot(uint16_t card, uint16_t slot);

constexpr uint16_t kWfgPrepareLoad1Ordinal = 83;
void wfgPrepareLoad1(uint16_t card);
constexpr uint16_t kWfgPrepareLoad2Ordinal = 66;
void wfgPrepareLoad2(uint16_t card);

// Loads a WavePatch bank or program file as a whole; 0 when the load failed (no
// NUL-terminated name within the buffer, a file refused, no room in the slots).
constexpr uint16_t kWfgLoadFileOrdinal = 30;
uint16_t wfgLoadFile(uint16_t card, const char* fileName);
// Loads a WavePatch program file as program instNo (0 to 127); 0 when it failed.
constexpr uint16_t kWfgLoadInstrumentOrdinal = 11;
uint16_t wfgLoadInstrument(uint16_t card, uint16_t instNo, const char* fileName);

// Lets the card go.
constexpr uint16_t kWfgDetachOrdinal = 37;
void wfgDetach(uint16_t card);

}  // namespace kavu
