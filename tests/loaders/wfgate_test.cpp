// WFGATE over the emulated WaveFront: nothing happens to the card without the
// attachment, the file name buffer is read within its size, and what a load puts
// into the card is what a program change then selects.
#include <gtest/gtest.h>

#include <array>

#include "core/errors.h"
#include "loaders/lib/device_claim.h"
#include "loaders/wfgate/wfgate.h"
#include "platform/file.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own runtime directory, and with it an emulated card of its own, while the
// attachment is made and dropped through free functions that take only a card number.
class WfgateTest : public ::testing::Test {
protected:
    WfgateTest() {
        env.set("XDG_RUNTIME_DIR", runtime.path());
        setSynthClaimWait(1, 0ms);
    }
    // Detaching here keeps an attachment from reaching the next test. The destructor's body runs
    // before the members go, so the environment and the runtime directory still stand.
    ~WfgateTest() override { wfgDetach(0); }
    // Two loaded programs in slots 0-9 and 10-14, as the storage's manifest records them.
    void loadTwoPrograms() {
        std::string dir = synthStateDir(EmulatedSynth::WaveFront);
        ASSERT_FALSE(dir.empty());
        writeFile(dir + "/program-000.wfp", {1});
        writeFile(dir + "/program-003.wfp", {1});
        // Each manifest line gives program number, first slot, slot count and file, so "program 3
        // 10 5" puts program 3 into slots 10 to 14.
        std::string manifest = "program 0 0 10 program-000.wfp\nprogram 3 10 5 program-003.wfp\n";
        writeFile(dir + "/manifest", std::vector<uint8_t>(manifest.begin(), manifest.end()));
        ASSERT_EQ(wfsSlotsInUse(), 15u);
    }

    EnvScope env;
    TempDir runtime, files;
    RecordingHost host;
};

TEST_F(WfgateTest, TheCardIsTouchedOnlyWhileAttached) {
    loadTwoPrograms();
    wfgClearSlot(0, 12);
    wfgReset(0);
    EXPECT_EQ(wfsSlotsInUse(), 15u);
    EXPECT_EQ(wfgInitQuery(0), 0);

    {
        // While this lock lives, the attach below cannot get the card, so clearing a slot still
        // changes nothing. The end of the block releases it for the second attach.
        SynthDeviceLock otherLoader(EmulatedSynth::WaveFront);
        wfgAttach(1, 0);
        wfgClearSlot(0, 12);
        EXPECT_EQ(wfsSlotsInUse(), 15u);
    }
    wfgAttach(1, 0);
    EXPECT_TRUE(synthDeviceBusy(EmulatedSynth::WaveFront));
    EXPECT_EQ(wfgInitQuery(0), 1);
    wfgClearSlot(1, 12);  // there is no second card
    EXPECT_EQ(wfsSlotsInUse(), 15u);
    wfgClearSlot(0, 12);
    // Slot 12 lies within program 3, and clearing one slot frees the whole program: 15 - 5 = 10.
    EXPECT_EQ(wfsSlotsInUse(), 10u);
    wfgReset(0);
    EXPECT_EQ(wfsSlotsInUse(), 0u);
    wfgDetach(0);
    EXPECT_FALSE(synthDeviceBusy(EmulatedSynth::WaveFront));
}

TEST_F(WfgateTest, LoadsFailCleanly) {
    std::string bank = files.file("piano.sbk");
    UploadStore upload{files, 300};
    ASSERT_EQ(upload.store.Exp(bank, upload.inst), 1);
    // No NUL anywhere in the array, so a reader that trusted the terminator would run past its
    // end.
    std::array<char, kWfgFileNameBuffer> unterminated;
    unterminated.fill('a');
    EXPECT_EQ(wfgLoadFile(0, bank.c_str()), 0);  // not attached
    wfgAttach(1, 0);
    EXPECT_EQ(wfgLoadFile(0, nullptr), 0);
    EXPECT_EQ(wfgLoadFile(0, unterminated.data()), 0);
    EXPECT_EQ(wfgLoadInstrument(0, 0, unterminated.data()), 0);
    EXPECT_EQ(wfgLoadFile(0, ""), 0);
    EXPECT_EQ(wfgLoadFile(0, files.file("missing.wfp").c_str()), 0);
    EXPECT_EQ(wfgLoadInstrument(0, 0, bank.c_str()), 0);  // no WavePatch file
    EXPECT_EQ(wfgLoadFile(1, bank.c_str()), 0);
    EXPECT_EQ(wfsSlotsInUse(), 0u);
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(WfgateTest, ALoadedProgramIsWhatTheCardSelects) {
    UploadStore upload{files, 300};
    std::string program = files.file("KAVU.WFP");
    ASSERT_EQ(upload.store.Exp(program, upload.inst), 1) << lastErrorText;
    wfgAttach(1, 0);
    ASSERT_EQ(wfgLoadInstrument(0, 3, program.c_str()), 1);
    // Program numbers end at 127. The refused load leaves the one slot of program 3 in use.
    EXPECT_EQ(wfgLoadInstrument(0, 128, program.c_str()), 0);
    EXPECT_EQ(wfsSlotsInUse(), 1u);
    SynthProgram selected;
    ASSERT_TRUE(wfsProgram(3, &selected));
    EXPECT_EQ(selected.store->instrument(selected.instrument)->name, std::string("inst"));
    // The comparison comes before the decrement, so the body sees the last slot first and slot 0
    // last, and the unsigned counter never wraps inside it.
    for (uint16_t slot = kWfsSampleSlots; slot-- > 0;) wfgClearSlot(0, slot);
    EXPECT_FALSE(wfsProgram(3, &selected));
}

}  // namespace
}  // namespace kavu::test
