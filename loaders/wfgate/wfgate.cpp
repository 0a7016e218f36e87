#include "loaders/wfgate/wfgate.h"

#include <cstring>
#include <memory>
#include <string>

#include "audition/synth_storage.h"
#include "loaders/lib/device_claim.h"

namespace kavu {

namespace {

// The card this process is attached to; one card (number 0) as on the machines the
// loader was made for.
std::unique_ptr<SynthDeviceLock>& attachment() {
    static std::unique_ptr<SynthDeviceLock> lock;
    return lock;
}

bool attached(uint16_t card) { return card == 0 && attachment() != nullptr; }

// The name in a file name buffer: false unless it ends within the buffer.
bool bufferedName(const char* fileName, std::string* name) {
    if (!fileName) return false;
    const void* end = std::memchr(fileName, 0, kWfgFileNameBuffer);
    if (!end) return false;
    name->assign(fileName, static_cast<const char*>(end));
    return true;
}

}  // namespace

void wfgAttach(uint16_t, uint16_t) {
    if (!attachment()) attachment() = claimSynthDevice(EmulatedSynth::WaveFront);
}

// The emulated card holds no settings of its own: its initialisation only makes
// sure its state folder is there.
void wfgInitStart() {}

// An attached card is set up: taking it made its state folder.
uint16_t wfgInitQuery(uint16_t card) { return attached(card) ? 1 : 0; }

void wfgInitSetup(uint16_t card, uint32_t) {
    if (attached(card)) wfsInit();
}

void wfgInitSetting(int16_t) {}

void wfgInitFinish(uint16_t card) {
    if (attached(card)) wfsInit();
}

void wfgReset(uint16_t card) {
    if (attached(card)) wfsReset();
}

void wfgClearSlot(uint16_t card, uint16_t slot) {
    if (attached(card)) wfsClearSlot(slot);
}

// The emulated card needs no preparation before a load.
void wfgPrepareLoad1(uint16_t) {}
void wfgPrepareLoad2(uint16_t) {}

uint16_t wfgLoadFile(uint16_t card, const char* fileName) {
    std::string name;
    return attached(card) && bufferedName(fileName, &name) && wfsLoadFile(name) ? 1 : 0;
}

uint16_t wfgLoadInstrument(uint16_t card, uint16_t instNo, const char* fileName) {
    std::string name;
    return attached(card) && bufferedName(fileName, &name) && wfsLoadProgram(instNo, name) ? 1 : 0;
}

void wfgDetach(uint16_t card) {
    if (card == 0) attachment().reset();
}

}  // namespace kavu
