// AWEMAN: the AWE32 manager library that baxolin works through. Its one entry point
// AWEMANAGER takes a handle, a command code and two parameters; behind it stands the
// emulated AWE32's storage (audition/synth_storage.h), whose kAwe* result codes it
// returns (0 is success).
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "audition/synth_storage.h"

namespace kavu {

// Command codes.
constexpr uint16_t kAweOpen = 101;
constexpr uint16_t kAweClose = 102;
constexpr uint16_t kAweLoadUserBank = 204;
constexpr uint16_t kAweClearUserBank = 205;
constexpr uint16_t kAweLoadUserInstr = 206;

// This library's own result for a command code it does not know or a parameter of
// the wrong kind.
constexpr int32_t kAweErrCommandInvalid = 100;

// The size of the file name buffer that a file descriptor points to.
constexpr uint32_t kAweFileNameBuffer = 256;

// The file descriptor of the loads, zero-filled before use. fileName points to a
// buffer of bufferSize bytes holding a NUL-terminated path (a native pointer where
// the card's library took a far one).
struct AweFileDescriptor {
    uint32_t bufferSize = 0;
    const char* fileName = nullptr;
    uint32_t srcInst = 0;  // instrument loads only
    uint16_t reserved = 0;
};

// Where an instrument load puts the instrument, zero-filled before use.
struct AweInstrumentTarget {
    uint16_t reserved = 0;
    uint16_t bankNo = 0;
    uint16_t dstInst = 0;
    std::array<uint8_t, 16> unused{};
};

// A parameter: a number (bank numbers sign-extended) or the address of the handle
// variable or of one of the structures.
using AweParam = std::variant<int32_t, uint32_t*, const AweFileDescriptor*, const AweInstrumentTarget*>;

// AWE_OPEN(0, &handle, 0) takes the card (waiting a while for another loader) and
// stores a handle; every later command passes it first and is refused with
// kAweErrUseridInvalid without it. AWE_CLOSE lets the card go.
//   AWE_LOAD_USER_BANK(handle, BankNo, &descriptor)
//   AWE_CLEAR_USER_BANK(handle, BankNo, 0)
//   AWE_LOAD_USER_INSTR(handle, &target, &descriptor)   (SrcInst in the descriptor)
// A descriptor whose buffer holds no NUL-terminated name gives kAweErrPathnameInvalid.
int32_t AWEMANAGER(uint32_t handle, uint16_t command, AweParam param1, AweParam param2);

}  // namespace kavu
