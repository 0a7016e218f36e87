// The shell's auditioning calls over the loopback MIDI backend: the options sheet's
// device lists and the setting mtEnable.
#include <gtest/gtest.h>

#include "platform/midi_loopback.h"
#include "shell/audition_seam.h"
#include "shell/device_seam.h"
#include "shell/settings.h"

namespace kavu {
namespace {

// The shell's auditioning object made afresh over a loopback backend, and put away
// again with the backend.
class ShellAudition : public ::testing::Test {
protected:
    ShellAudition() {
        for (MidiOutCaps caps :
             {MidiOutCaps{"port", 0, 0}, MidiOutCaps{"AWE32", 2, 302}, MidiOutCaps{"GUS", 34, 17}}) {
            LoopbackMidi::Output output;
            output.caps = caps;
            midi.outputs.push_back(output);
        }
        midi.inputs = {{"Keyboard"}, {"Pads"}};
        previous = setMidiBackend(&midi);
        auditionEnd();
        saved = programSettings();
    }
    ~ShellAudition() override {
        auditionEnd();
        setMidiBackend(previous);
        programSettings() = saved;
    }
    LoopbackMidi midi;
    MidiBackend* previous = nullptr;
    ProgramSettings saved;
    WaveStore store;
};

TEST_F(ShellAudition, OptionsListTheInputsAndTheDetectedRows) {
    OptionsDevices devices = optionsDevices();
    EXPECT_EQ(devices.midiInputs, (std::vector<std::string>{"Keyboard", "Pads"}));
    ASSERT_EQ(devices.synths.size(), 2u);
    EXPECT_EQ(devices.synths[0].description, "Advanced Gravis UltraSound");
    EXPECT_EQ(devices.synths[0].row, 0);
    EXPECT_EQ(devices.synths[1].description, "Creative Labs Sound Blaster AWE32");
    EXPECT_EQ(devices.synths[1].row, 2);
}

TEST_F(ShellAudition, OpensOnlyWithAuditioningEnabled) {
    programSettings().mtEnable = 0;
    EXPECT_EQ(auditionOpen(store, 1, 2), 1);
    EXPECT_TRUE(midi.outputOpens.empty());
    programSettings().mtEnable = 1;
    ASSERT_EQ(auditionOpen(store, 1, 2), 1);
    EXPECT_EQ(midi.outputOpens, std::vector<int>{1});
    EXPECT_EQ(midi.inputsOpen, 1);
    auditionClose();
    EXPECT_EQ(midi.outputsOpen, 0);
    EXPECT_EQ(midi.inputsOpen, 0);
}

}  // namespace
}  // namespace kavu
