// The options pages without widgets: selections from the edit copy, the Enable
// click, and what confirming writes back and reopens.
#include "shell/options_logic.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/test_support.h"

namespace kavu {
namespace {

OptionsDevices twoOfEach() {
    OptionsDevices d;
    d.waveOutputs = {"Speakers", "Headphones"};
    d.midiInputs = {"Keyboard", "Pads"};
    d.synths = {{"Gravis UltraSound", 0}, {"Sound Blaster AWE32", 3}};
    return d;
}

TEST(OptionsPages, SelectionsFollowTheEditCopy) {
    const struct {
        uint32_t dac;
        int32_t in, out;
        int waveEntry, midiEntry, synthEntry;
    } cases[] = {
        {0, 0, 0, 0, 1, 0},     // a fresh machine: device 0, first MIDI input, row 0
        {1, -1, 3, 1, 0, 1},    // "Dummy device", the second detected row
        {2, 2, 1, -1, -1, -1},  // devices that have gone select nothing
        {0xFFFFFFFFu, -5, 7, -1, -1, -1},
    };
    OptionsDevices devices = twoOfEach();
    for (const auto& c : cases) {
        ProgramSettings edit;
        edit.dacOutDev = c.dac;
        edit.mtInDev = c.in;
        edit.mtOutDev = c.out;
        EXPECT_EQ(waveOutSelection(edit, devices), c.waveEntry) << c.dac;
        EXPECT_EQ(midiInSelection(edit, devices), c.midiEntry) << c.in;
        EXPECT_EQ(synthSelection(edit, devices), c.synthEntry) << c.out;
    }
    EXPECT_EQ(midiInEntries(devices), (std::vector<std::string>{"Dummy device", "Keyboard", "Pads"}));
    EXPECT_EQ(midiInEntries({}), std::vector<std::string>{"Dummy device"});
}

TEST(OptionsPages, EnableFlipsTheEditCopyOnly) {
    ProgramSettings edit;
    edit.mtEnable = 7;  // any nonzero value is on
    EXPECT_FALSE(toggleAudition(edit));
    EXPECT_EQ(edit.mtEnable, 0u);
    EXPECT_TRUE(toggleAudition(edit));
    EXPECT_EQ(edit.mtEnable, 1u);
}

TEST(OptionsPages, ConfirmingWritesTheEditCopyBackAndReopensAuditioning) {
    test::RecordingHost host;
    ProgramSettings current, edit;
    current.szLastFile = "/a.wav";
    edit = current;
    edit.mtEnable = 1;
    confirmGeneral(edit, current, -1);
    EXPECT_EQ(current.dacOutDev, 0xFFFFFFFFu);  // none chosen: the default device
    EXPECT_EQ(current.mtEnable, 1u);            // the whole edit copy goes back

    std::vector<std::string> calls;
    AuditionReopen audition{[&] { calls.push_back("close"); },
                            [&](int32_t in, int32_t out) {
                                calls.push_back("open " + std::to_string(in) + " " + std::to_string(out));
                                return setError("Play::DevOpen", "No synthesizer");
                            }};
    confirmAuditioning(edit, current, 2, 3, audition);
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "open 1 3"}));
    EXPECT_EQ(current.mtInDev, 1);
    EXPECT_EQ(current.mtOutDev, 3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No synthesizer");
    EXPECT_EQ(host.messages[0].title, "Play::DevOpen");

    calls.clear();
    audition.open = [&](int32_t in, int32_t out) {
        calls.push_back("open " + std::to_string(in) + " " + std::to_string(out));
        return 1;
    };
    confirmAuditioning(edit, current, -1, -1, audition);  // nothing selected in either list
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "open -1 -1"}));
    EXPECT_EQ(host.messages.size(), 1u);
}

}  // namespace
}  // namespace kavu
