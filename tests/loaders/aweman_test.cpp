// AWEMAN over the emulated AWE32: the handle every command needs, the card taken by
// one loader at a time, and the loads' parameters checked before anything is read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "loaders/aweman/aweman.h"
#include "loaders/lib/device_claim.h"
#include "platform/file.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own runtime directory, so a claim on the card cannot meet one held by a
// program running on the machine.
class AwemanTest : public ::testing::Test {
protected:
    AwemanTest() {
        env.set("XDG_RUNTIME_DIR", runtime.path());
        // No other loader finishes meanwhile: a busy card is busy at once.
        setSynthClaimWait(1, 0ms);
    }
    // Closes what a test left open, even one that stopped at an ASSERT, so the card is free for
    // the next test. If the test closed the handle itself, this call is merely refused and its
    // result is ignored.
    ~AwemanTest() override {
        if (handle) AWEMANAGER(handle, kAweClose, 0, 0);
    }
    // A SoundFont bank holding the test instrument as program 0.
    std::string bankFile() {
        std::string path = files.file("piano.sbk");
        EXPECT_EQ(upload.store.Exp(path, upload.inst), 1);
        return path;
    }
    // A descriptor over this test's name buffer.
    AweFileDescriptor descriptor(const std::string& name, uint32_t srcInst = 0) {
        buffer.fill(0);
        std::memcpy(buffer.data(), name.data(), std::min(name.size(), buffer.size() - 1));
        AweFileDescriptor d;
        d.bufferSize = kAweFileNameBuffer;
        d.fileName = buffer.data();
        d.srcInst = srcInst;
        return d;
    }
    int32_t open() { return AWEMANAGER(0, kAweOpen, &handle, 0); }

    EnvScope env;
    TempDir runtime, files;
    // The members are built in this order, and upload needs files to exist already.
    RecordingHost host;
    UploadStore upload{files, 300};
    std::array<char, kAweFileNameBuffer> buffer{};
    uint32_t handle = 0;
};

TEST_F(AwemanTest, EveryCommandNeedsTheHandleOfTheOpen) {
    AweFileDescriptor d = descriptor("x.sbk");
    AweInstrumentTarget target;
    // The handle is checked before the parameters: x.sbk does not exist and target is not filled
    // in, yet the answer is the invalid user id.
    EXPECT_EQ(AWEMANAGER(0, kAweClearUserBank, 127, 0), kAweErrUseridInvalid);
    EXPECT_EQ(AWEMANAGER(0, kAweLoadUserBank, 127, &d), kAweErrUseridInvalid);
    EXPECT_EQ(AWEMANAGER(0, kAweLoadUserInstr, &target, &d), kAweErrUseridInvalid);
    EXPECT_EQ(AWEMANAGER(0, kAweClose, 0, 0), kAweErrUseridInvalid);

    ASSERT_EQ(open(), kAweOk);
    ASSERT_NE(handle, 0u);
    uint32_t second = 0;
    EXPECT_EQ(AWEMANAGER(0, kAweOpen, &second, 0), kAweErrDllBusy);  // one open at a time
    // A refused open must leave the caller's variable alone, since a nonzero value would pass for
    // a handle.
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(AWEMANAGER(handle + 1, kAweClearUserBank, 127, 0), kAweErrUseridInvalid);
    EXPECT_EQ(AWEMANAGER(handle, kAweClearUserBank, 127, 0), kAweOk);
    // An unknown command is reported as such only to a caller with a valid handle.
    EXPECT_EQ(AWEMANAGER(handle, 999, 0, 0), kAweErrCommandInvalid);
    EXPECT_EQ(AWEMANAGER(handle, kAweClose, 0, 0), kAweOk);
    // A handle is good for one open only.
    uint32_t stale = handle;
    EXPECT_EQ(AWEMANAGER(stale, kAweClose, 0, 0), kAweErrUseridInvalid);
    ASSERT_EQ(open(), kAweOk);
    // The new open has to give a different number, or a caller holding the old one could command a
    // card that now belongs to someone else.
    EXPECT_NE(handle, stale);
    EXPECT_EQ(AWEMANAGER(stale, kAweClearUserBank, 127, 0), kAweErrUseridInvalid);
}

TEST_F(AwemanTest, OpenNeedsTheCardAndAPlaceForItsState) {
    // An open needs somewhere to put the handle and 0 in the place of the handle. Neither refused
    // call may keep the card, or the lock taken next would fail.
    EXPECT_EQ(AWEMANAGER(0, kAweOpen, static_cast<uint32_t*>(nullptr), 0), kAweErrCommandInvalid);
    EXPECT_EQ(AWEMANAGER(5, kAweOpen, &handle, 0), kAweErrCommandInvalid);
    {
        // Stands in for another loader. The lock is released at the end of the block, which is
        // what lets the open after it succeed.
        SynthDeviceLock otherLoader(EmulatedSynth::Awe32);
        ASSERT_TRUE(otherLoader.held());
        EXPECT_EQ(open(), kAweErrDllBusy);
        EXPECT_EQ(handle, 0u);
    }
    ASSERT_EQ(open(), kAweOk);
    // While open, kavu's output of the card stays closed.
    EXPECT_TRUE(synthDeviceBusy(EmulatedSynth::Awe32));
    EXPECT_EQ(AWEMANAGER(handle, kAweClose, 0, 0), kAweOk);
    // Closing takes the handle by value and leaves the variable as it was. It is cleared by hand
    // so that the last check can show that the failed open wrote nothing.
    handle = 0;
    EXPECT_FALSE(synthDeviceBusy(EmulatedSynth::Awe32));

    // The claim on the card needs a directory for its state. With all three variables gone there
    // is none, and this is reported as a driver error, not as a busy card.
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    env.set("XDG_CACHE_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    EXPECT_EQ(open(), kAweErrDeviceDrvInvalid);
    EXPECT_EQ(handle, 0u);
}

TEST_F(AwemanTest, LoadsCheckTheirParametersAndReachTheCard) {
    std::string bank = bankFile();
    ASSERT_EQ(open(), kAweOk);
    AweFileDescriptor good = descriptor(bank);
    AweFileDescriptor noName = good;
    noName.fileName = nullptr;
    AweFileDescriptor noSize = good;
    noSize.bufferSize = 0;
    AweFileDescriptor oversized = good;
    oversized.bufferSize = kAweFileNameBuffer + 1;
    // Filled to the last byte without a zero, so the check has to stop at bufferSize instead of
    // searching on for the end of the name.
    std::array<char, kAweFileNameBuffer> unterminated;
    unterminated.fill('a');
    AweFileDescriptor full = good;
    full.fileName = unterminated.data();
    // The successful load comes last: the refused ones must leave the handle usable, and the
    // checks that follow need the bank on the card.
    struct Case {
        const char* what;
        AweParam bank;
        AweParam descriptor;
        int32_t result;
    } const cases[] = {
        {"bank 0", 0, &good, kAweErrUbankInvalid},
        {"bank 128", 128, &good, kAweErrUbankInvalid},
        {"a negative bank", -1, &good, kAweErrUbankInvalid},
        {"no descriptor", 127, static_cast<const AweFileDescriptor*>(nullptr), kAweErrPathnameInvalid},
        {"a number for the descriptor", 127, 0, kAweErrPathnameInvalid},
        {"no name buffer", 127, &noName, kAweErrPathnameInvalid},
        {"a buffer of no size", 127, &noSize, kAweErrPathnameInvalid},
        {"a buffer larger than the library reads", 127, &oversized, kAweErrPathnameInvalid},
        {"a name without its end in the buffer", 127, &full, kAweErrPathnameInvalid},
        {"the bank", 127, &good, kAweOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AWEMANAGER(handle, kAweLoadUserBank, c.bank, c.descriptor), c.result) << c.what;
    SynthProgram program;
    // Asks the emulated card itself, so this shows that the load arrived and not only that it
    // returned success.
    ASSERT_TRUE(aweUserProgram(127, 0, &program));
    EXPECT_EQ(program.store->instrument(program.instrument)->name, std::string("inst"));

    AweInstrumentTarget target;
    target.bankNo = 127;
    // Copies program 0 of the file to place 5 of the user bank, so source and destination numbers
    // cannot be mixed up unnoticed.
    target.dstInst = 5;
    AweFileDescriptor instrument = descriptor(bank, 0);
    EXPECT_EQ(
        AWEMANAGER(handle, kAweLoadUserInstr, static_cast<const AweInstrumentTarget*>(nullptr), &instrument),
        kAweErrCommandInvalid);
    EXPECT_EQ(AWEMANAGER(handle, kAweLoadUserInstr, &target, 0), kAweErrPathnameInvalid);
    ASSERT_EQ(AWEMANAGER(handle, kAweLoadUserInstr, &target, &instrument), kAweOk);
    EXPECT_TRUE(aweUserProgram(127, 5, &program));
    instrument.srcInst = 7;  // the bank has no program 7
    EXPECT_EQ(AWEMANAGER(handle, kAweLoadUserInstr, &target, &instrument), kAweErrUserObjInvalid);

    EXPECT_EQ(AWEMANAGER(handle, kAweClearUserBank, 0, 0), kAweErrUbankInvalid);
    EXPECT_EQ(AWEMANAGER(handle, kAweClearUserBank, 127, 0), kAweOk);
    EXPECT_FALSE(aweUserProgram(127, 0, &program));
    // Clearing takes away the program loaded singly along with those that came with the whole
    // bank.
    EXPECT_FALSE(aweUserProgram(127, 5, &program));
}

}  // namespace
}  // namespace kavu::test
