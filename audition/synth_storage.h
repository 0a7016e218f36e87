// What is loaded into the emulated AWE32 and WaveFront synthesizers, and the small
// library through which the loader programs (baxolin, domiret) load into them.
//
// The loader programs run as processes of their own, started by kavu and not waited
// for; kavu's emulated devices read what they loaded when a program change selects
// it. Both sides meet in one folder per synthesizer, private to the user:
//
//   $XDG_RUNTIME_DIR/kavu-synths/          (else $XDG_CACHE_HOME or ~/.cache), mode 0700,
//     awe32/                               refused when another user owns it or others may enter
//       lock                               held by a loader between its open and close
//       bank-NNN.sbk                       the bank file loaded whole into user bank NNN
//       bank-NNN-inst-DDD-from-SSS.sbk     instrument SSS of a bank file, as DDD of user bank NNN
//     wavefront/
//       lock
//       manifest                           one line per loaded file (below)
//       bank.wfb / bank.wfp                a file loaded as a whole
//       program-NNN.wfp                    a program file loaded as program NNN
//
// Every file is checked before it is copied in: it must be one the program's own
// readers accept as a SoundFont bank (AWE32) or a WavePatch bank or program
// (WaveFront). The source file is copied, so the caller may change or delete it
// afterwards (kavu rewrites its upload file at every selection).
//
// The WaveFront's 512 sample slots: a loaded file takes one slot per wavesample, from
// the lowest free run of slots; the manifest line is "<bank|program> <number>
// <first slot> <slot count> <file name>". Clearing a slot removes every loaded file
// with a sample in it; a file that does not fit into the free slots does not load.
//
// All calls are meant for one thread; the lock keeps kavu's MIDI output of a device
// closed while a loader works with it (see SynthDeviceLock).
#pragma once

#include <memory>
#include <string>

#include "core/wavestore.h"

namespace kavu {

enum class EmulatedSynth { Awe32, WaveFront };

// Results of the AWE32 library's commands (0 is success).
constexpr int kAweOk = 0;
constexpr int kAweErrDeviceDrvInvalid = 101;
constexpr int kAweErrUseridInvalid = 102;
constexpr int kAweErrUbankInvalid = 106;
constexpr int kAweErrPathnameInvalid = 107;
constexpr int kAweErrUserObjInvalid = 108;
constexpr int kAweErrAccessNotPermitted = 111;
constexpr int kAweErrVersionInvalid = 112;
constexpr int kAweErrDllBusy = 201;
constexpr int kAweErrDeviceBusy = 202;
constexpr int kAweErrResourceInsufficient = 203;
constexpr int kAweErrSysmemInsufficient = 204;
constexpr int kAweErrDramInsufficient = 205;

constexpr unsigned kAweLastUserBank = 127;
constexpr unsigned kAweLastInstrument = 127;
// The sound memory of the card: larger bank files do not fit.
constexpr uint64_t kAweMemoryBytes = 0x1C00000;
constexpr unsigned kWfsSampleSlots = 512;
constexpr unsigned kWfsLastProgram = 127;
// Path names longer than this are refused rather than cut (the loaders' buffers).
constexpr size_t kSynthMaxPath = 255;

// The state folder of one synthesizer, created when missing; "" when no folder private
// to this user can be had.
std::string synthStateDir(EmulatedSynth synth);

// Taken by a loader program from its open to its close (AWE_OPEN to AWE_CLOSE,
// wfgAttach to wfgDetach): it does not wait, held() tells whether it was had. While a
// loader holds it, kavu's MIDI output of that synthesizer cannot be opened, which is
// what kavu's re-open after starting baxolin waits for.
class SynthDeviceLock {
public:
    explicit SynthDeviceLock(EmulatedSynth synth);
    ~SynthDeviceLock();
    SynthDeviceLock(const SynthDeviceLock&) = delete;
    SynthDeviceLock& operator=(const SynthDeviceLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// True while another holder has the lock (this process's own lock counts too).
bool synthDeviceBusy(EmulatedSynth synth);

// AWE32: user banks 1 to 127, instruments 0 to 127. Results are kAwe* codes:
// kAweErrUbankInvalid for a bank or instrument out of range, kAweErrPathnameInvalid
// for a path that is empty, too long or names no readable file, kAweErrUserObjInvalid
// for a file that is no SoundFont bank (or lacks the instrument), kAweErrDramInsufficient
// for one larger than the sound memory, kAweErrResourceInsufficient when the state
// folder cannot be written.
int aweLoadUserBank(unsigned bank, const std::string& path);
int aweLoadUserInstrument(unsigned bank, unsigned srcInst, unsigned dstInst, const std::string& path);
int aweClearUserBank(unsigned bank);

// WaveFront. The loads return false when the file is refused or does not fit.
void wfsInit();
// Back to the state after power-on: nothing the user loaded stays.
void wfsReset();
void wfsClearSlot(unsigned slot);
bool wfsLoadFile(const std::string& path);
bool wfsLoadProgram(unsigned program, const std::string& path);
// Sample slots in use (for tests and the options).
unsigned wfsSlotsInUse();

// What a program change selects on an emulated device: the file it was loaded from
// and the instrument of that file, read with the program's own readers.
struct SynthProgram {
    std::unique_ptr<WaveStore> store;
    ItemKey instrument = 0;
    std::string file;
};
// The instrument that program of user bank bank plays on the AWE32; false when none.
bool aweUserProgram(unsigned bank, unsigned program, SynthProgram* out);
bool wfsProgram(unsigned program, SynthProgram* out);
// Reads file and picks its instrument of MIDI program program (-1: its first one).
bool synthSelectProgram(const std::string& file, int program, SynthProgram* out);

}  // namespace kavu
