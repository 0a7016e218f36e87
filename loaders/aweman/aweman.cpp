/*
 * Checks a command against the one open session of the process, unpacks its two parameters and
 * passes it to the storage functions behind the emulated card. AWEMANAGER is the way in: an open
 * fills the shared AweSession with a device lock and a fresh handle, later commands must carry
 * that handle, and a close empties the session again. Parameters of the wrong kind turn into 0 or
 * null in paramAs, which the checks further down refuse with an error code.
 */
#include "loaders/aweman/aweman.h"

#include <cstring>
#include <memory>
#include <string>

#include "loaders/lib/device_claim.h"

namespace kavu {

namespace {

// One open of the card per process, as the card's own library allowed.
struct AweSession {
    uint32_t handle = 0;
    uint32_t lastHandle = 0x4157;  // each open hands out a new one: a stale handle is refused
    std::unique_ptr<SynthDeviceLock> lock;
};

AweSession& session() {
    static AweSession instance;
    return instance;
}

template <typename T>
T paramAs(const AweParam& param) {
    const T* value = std::get_if<T>(&param);
    return value ? *value : T{};
}

// The path a descriptor names: false unless its buffer holds a NUL within its size.
bool descriptorPath(const AweFileDescriptor* descriptor, std::string* path) {
    if (!descriptor || !descriptor->fileName || descriptor->bufferSize == 0 ||
        descriptor->bufferSize > kAweFileNameBuffer)
        return false;
    // The search stops at bufferSize, so a name without a NUL is not read past the end of its
    // buffer.
    const void* end = std::memchr(descriptor->fileName, 0, descriptor->bufferSize);
    if (!end) return false;
    path->assign(descriptor->fileName, static_cast<const char*>(end));
    return true;
}

bool validBank(int32_t bank) { return bank >= 1 && bank <= static_cast<int32_t>(kAweLastUserBank); }

int32_t openCard(uint32_t* handleVariable) {
    AweSession& s = session();
    if (!handleVariable) return kAweErrCommandInvalid;
    if (s.handle) return kAweErrDllBusy;
    // Tested first because claimSynthDevice gives a null lock both for a missing state folder and
    // for a busy device, and the two have different codes.
    if (synthStateDir(EmulatedSynth::Awe32).empty()) return kAweErrDeviceDrvInvalid;
    s.lock = claimSynthDevice(EmulatedSynth::Awe32);
    if (!s.lock) return kAweErrDllBusy;
    s.handle = ++s.lastHandle;
    *handleVariable = s.handle;
    return kAweOk;
}

int32_t closeCard() {
    AweSession& s = session();
    // Dropping the lock frees the device for another loader; with the handle at 0, AWEMANAGER
    // refuses everything but an open.
    s.lock.reset();
    s.handle = 0;
    return kAweOk;
}

int32_t loadUserBank(int32_t bank, const AweFileDescriptor* descriptor) {
    if (!validBank(bank)) return kAweErrUbankInvalid;
    std::string path;
    if (!descriptorPath(descriptor, &path)) return kAweErrPathnameInvalid;
    return aweLoadUserBank(static_cast<unsigned>(bank), path);
}

int32_t loadUserInstrument(const AweInstrumentTarget* target, const AweFileDescriptor* descriptor) {
    if (!target) return kAweErrCommandInvalid;
    std::string path;
    if (!descriptorPath(descriptor, &path)) return kAweErrPathnameInvalid;
    return aweLoadUserInstrument(target->bankNo, descriptor->srcInst, target->dstInst, path);
}

}  // namespace

int32_t AWEMANAGER(uint32_t handle, uint16_t command, AweParam param1, AweParam param2) {
    if (command == kAweOpen)
        return handle == 0 ? openCard(paramAs<uint32_t*>(param1)) : kAweErrCommandInvalid;
    // The stored handle is 0 while the card is closed, so 0 needs its own test or it would match.
    if (handle == 0 || handle != session().handle) return kAweErrUseridInvalid;
    switch (command) {
        case kAweClose:
            return closeCard();
        case kAweLoadUserBank:
            return loadUserBank(paramAs<int32_t>(param1), paramAs<const AweFileDescriptor*>(param2));
        case kAweClearUserBank: {
            int32_t bank = paramAs<int32_t>(param1);
            return validBank(bank) ? aweClearUserBank(static_cast<unsigned>(bank)) : kAweErrUbankInvalid;
        }
        case kAweLoadUserInstr:
            return loadUserInstrument(paramAs<const AweInstrumentTarget*>(param1),
                                      paramAs<const AweFileDescriptor*>(param2));
        default:
            return kAweErrCommandInvalid;
    }
}

}  // namespace kavu
