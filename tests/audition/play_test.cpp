// MIDI thru and device selection: the channel-1 mapping, detection, opening and
// closing auditioning with the loopback backend.
#include <sys/stat.h>

#include <thread>

#include "audition/play.h"
#include "core/errors.h"
#include "platform/file.h"
#include "platform/xdg_paths.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

// The tests that build a Play first install a LoopbackMidi as the MIDI backend through MidiScope,
// so that detection and opening see the outputs and inputs the test lists. DevOpen() takes a wave
// store, an input index with -1 for none, and a row of the synthesizer table. Its effect is read
// from the loopback's lists and counters, from the program starts kept in RecordedPorts, and from
// lastErrorWhere and lastErrorText after a failure. Keyboard input waits after inject() and
// reaches the output only once deliverMidiInput() runs.
TEST(Thru, MapsEveryChannelMessageToChannelOne) {
    // The low half of a channel status byte is the channel, so 0xB5 becomes 0xB0. Status bytes
    // from 0xF0 up are system messages without a channel: clearing their low half would turn clock
    // 0xF8 into 0xF0, another message. In MIDI a note-on with velocity 0 means note-off, and the
    // mapping spells that out as status 0x80 with velocity 0x40.
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {midiShortMessage(0x93, 0x3C, 0x64), midiShortMessage(0x90, 0x3C, 0x64)},  // note-on, channel 4
        {midiShortMessage(0x93, 0x3C, 0x00), midiShortMessage(0x80, 0x3C, 0x40)},  // velocity 0: note-off 64
        {midiShortMessage(0x90, 0x00, 0x00), midiShortMessage(0x80, 0x00, 0x40)},
        {midiShortMessage(0x8F, 0x3C, 0x00), midiShortMessage(0x80, 0x3C, 0x00)},  // a real note-off keeps 0
        {midiShortMessage(0xB5, 0x07, 0x7F), midiShortMessage(0xB0, 0x07, 0x7F)},
        {midiShortMessage(0xC7, 0x05), midiShortMessage(0xC0, 0x05)},
        {midiShortMessage(0xEA, 0x00, 0x40), midiShortMessage(0xE0, 0x00, 0x40)},
        {midiShortMessage(0xF8), midiShortMessage(0xF8)},  // clock: unchanged
        {midiShortMessage(0xF2, 0x10, 0x20), midiShortMessage(0xF2, 0x10, 0x20)},
    };
    for (const Case& c : cases) EXPECT_EQ(thruMessage(c.in), c.out) << std::hex << c.in;
}

TEST(Detection, LowestMatchingIndexWinsAndUnmatchedRowsStayUndetected) {
    LoopbackMidi midi;
    // Matching goes by the two numbers, not by the name: indices 1 and 3 share 34/17, and indices
    // 0 and 4 share 2/302. "other" has 34 but 18, so it must match no row. Row 0 therefore gets 1
    // rather than 3, and row 2 gets 0 rather than 4.
    midi.outputs = {synthOutput("AWE32", 2, 302), synthOutput("GUS a", 34, 17), synthOutput("other", 34, 18),
                    synthOutput("GUS b", 34, 17), synthOutput("AWE32 again", 2, 302)};
    MidiScope scope(midi);
    RecordedPorts recorded;
    Play play(recorded.ports());
    EXPECT_EQ(play.devices()[0].midiOutDevice, 1);
    EXPECT_EQ(play.devices()[1].midiOutDevice, -1);
    EXPECT_EQ(play.devices()[2].midiOutDevice, 0);

    std::vector<std::pair<std::string, bool>> rows;
    std::string description;
    bool detected = false;
    // The loop ends on the zero enumDevice() returns past the last row. Undetected rows are listed
    // too, with the flag false.
    for (int i = 0; play.enumDevice(i, &description, &detected); ++i)
        rows.emplace_back(description, detected);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{{"Advanced Gravis UltraSound", true},
                                                               {"Turtle Beach Maui or Tropez", false},
                                                               {"Creative Labs Sound Blaster AWE32", true}}));
    // Index 0 starts over.
    ASSERT_EQ(play.enumDevice(0, &description, &detected), 1);
    EXPECT_EQ(description, "Advanced Gravis UltraSound");
}

// Detection results belong to each Play's own devices(). The shared table has to keep -1 in its
// rows, or one Play's findings would leak into the next.
TEST(Detection, TableRowsAsBuilt) {
    const auto& table = synthDeviceTable();
    EXPECT_STREQ(table[0].ext, "PAT");
    EXPECT_STREQ(table[1].ext, "WFP");
    EXPECT_STREQ(table[2].ext, "SBK");
    for (const SynthDevice& row : table) EXPECT_EQ(row.midiOutDevice, -1);
}

class DevOpenTest : public ::testing::Test {
protected:
    // Members are built in order of declaration, so midi exists before scope installs it and
    // outlives it on the way down. The synthesizers are added before a test body constructs its
    // Play; the tests count on the WaveFront at output index 1.
    DevOpenTest() { addAllSynths(midi); }
    LoopbackMidi midi;
    MidiScope scope{midi};
    RecordedPorts recorded;
    WaveStore store;
};

// Disabled auditioning counts as success: DevOpen() and DevLoad() both return 1 and do nothing, so
// callers need no special case for it.
TEST_F(DevOpenTest, WithAuditioningOffNothingOpensAndNothingUploads) {
    Play play(recorded.ports());
    play.mtEnable = 0;
    TempDir dir;
    UploadStore upload(dir, 100);
    EXPECT_EQ(play.DevOpen(store, 0, 1), 1);
    EXPECT_TRUE(midi.outputOpens.empty());
    EXPECT_EQ(midi.inputsOpen, 0);
    EXPECT_TRUE(recorded.started.empty());
    EXPECT_EQ(play.DevLoad(upload.store, upload.wave), 1);
    EXPECT_FALSE(fileExists(play.tempDir() + "KAVU.WFP"));
    EXPECT_TRUE(recorded.view.shown.empty());
}

TEST_F(DevOpenTest, BadRowIsRefusedBeforeAnythingOpens) {
    Play play(recorded.ports());
    play.mtEnable = 1;
    // The table has rows 0 to 2, so 3 is the first index past its end. Clearing the error in each
    // round makes each bad row set it anew.
    for (int row : {3, 7, -1}) {
        clearError();
        EXPECT_EQ(play.DevOpen(store, 0, row), 0);
        EXPECT_STREQ(lastErrorWhere, "Play::DevOpen");
        EXPECT_STREQ(lastErrorText, "Invalid idOutDev");
    }
    EXPECT_TRUE(midi.outputOpens.empty());
}

TEST_F(DevOpenTest, WithoutInputDeviceOnlyTheSynthesizerOpens) {
    Play play(recorded.ports());
    play.mtEnable = 1;
    ASSERT_EQ(play.DevOpen(store, -1, 1), 1);
    EXPECT_EQ(midi.outputOpens, std::vector<int>{1});
    EXPECT_EQ(midi.outputsOpen, 1);
    EXPECT_EQ(midi.inputsOpen, 0);
    EXPECT_EQ(play.tempName(), "KAVU.WFP");
    EXPECT_EQ(play.DevClose(), 1);
    EXPECT_EQ(midi.outputsOpen, 0);
}

TEST_F(DevOpenTest, UndetectedRowOpensTheDefaultOutput) {
    // This has to happen before Play is built, so that row 1 finds no match and keeps -1. The list
    // of opens then shows the number asked for, kMidiMapper, and not the 0 set as the mapper's
    // device.
    midi.outputs.erase(midi.outputs.begin() + 1);  // no WaveFront
    midi.mapperDevice = 0;
    Play play(recorded.ports());
    play.mtEnable = 1;
    ASSERT_EQ(play.DevOpen(store, -1, 1), 1);
    EXPECT_EQ(midi.outputOpens, std::vector<int>{kMidiMapper});
}

TEST_F(DevOpenTest, FailuresOfOutputAndInput) {
    Play play(recorded.ports());
    play.mtEnable = 1;
    // An opensLeft of 0 makes the output refuse; the -1 set below lifts the limit, as both later
    // DevOpen() calls must get past the output to fail at the input.
    midi.outputs[1].opensLeft = 0;
    EXPECT_EQ(play.DevOpen(store, 0, 1), 0);
    EXPECT_STREQ(lastErrorText, "Couldn't open midi output device");
    EXPECT_EQ(midi.inputsOpen, 0);

    midi.outputs[1].opensLeft = -1;
    midi.inputs[0].opens = false;
    EXPECT_EQ(play.DevOpen(store, 0, 1), 0);
    EXPECT_STREQ(lastErrorWhere, "Play::DevOpen");
    EXPECT_STREQ(lastErrorText, "Couldn't open midi input device");
    EXPECT_EQ(midi.outputsOpen, 0);           // closed again
    EXPECT_EQ(play.DevOpen(store, 5, 1), 0);  // no such input
    EXPECT_EQ(midi.outputsOpen, 0);
    // Nothing is open, so nothing is closed: the WaveFront is never reset.
    EXPECT_EQ(play.DevClose(), 1);
    EXPECT_TRUE(recorded.started.empty());
}

TEST_F(DevOpenTest, DriverThatFailsToOpenLeavesNoDeviceOpen) {
    EnvScope env;
    TempDir empty;
    // The output folder of row 0's driver is found through ULTRADIR, and the driver's own error
    // must survive: lastErrorWhere names gus_DevOpen, not Play::DevOpen.
    env.set("ULTRADIR", empty.path());  // no ULTRASND.INI there
    Play play(recorded.ports());
    play.mtEnable = 1;
    EXPECT_EQ(play.DevOpen(store, 0, 0), 0);
    EXPECT_STREQ(lastErrorWhere, "gus_DevOpen");
    EXPECT_STREQ(lastErrorText, "Couldn't find ULTRASND.INI");
    EXPECT_EQ(midi.outputsOpen, 0);
    EXPECT_EQ(midi.inputsOpen, 0);
    EXPECT_FALSE(midi.inject(0, midiShortMessage(0x90, 60, 100)));
}

TEST_F(DevOpenTest, InputIsPassedThroughOnChannelOneFromTheMainThreadOnly) {
    Play play(recorded.ports());
    play.mtEnable = 1;
    ASSERT_EQ(play.DevOpen(store, 0, 1), 1);
    // Opening may already have sent messages, so the checks below count from here.
    size_t before = midi.sent.size();
    // The keyboard's messages arrive on a thread of the backend.
    std::thread keyboard([this] {
        midi.inject(0, midiShortMessage(0x93, 0x3C, 0x64));
        midi.inject(0, midiShortMessage(0x93, 0x3C, 0x00));
        midi.inject(0, midiShortMessage(0xF8));
    });
    // Joining first ensures that all three messages were injected before the count is compared,
    // and that no other thread touches midi while it is read.
    keyboard.join();
    EXPECT_EQ(midi.sent.size(), before) << "handled before the main thread delivered it";
    EXPECT_EQ(deliverMidiInput(), 3u);
    ASSERT_EQ(midi.sent.size(), before + 3);
    EXPECT_EQ(midi.sent[before].message, midiShortMessage(0x90, 0x3C, 0x64));
    EXPECT_EQ(midi.sent[before + 1].message, midiShortMessage(0x80, 0x3C, 0x40));
    EXPECT_EQ(midi.sent[before + 2].message, midiShortMessage(0xF8));
    EXPECT_EQ(midi.sent[before].device, 1);

    // Closing stops the input: what still waited is dropped.
    midi.inject(0, midiShortMessage(0x90, 1, 1));
    play.DevClose();
    EXPECT_EQ(deliverMidiInput(), 0u);
    EXPECT_EQ(midi.inputsOpen, 0);
}

TEST_F(DevOpenTest, ReopeningClosesFirstAndDeletesTheLastUpload) {
    Play play(recorded.ports());
    play.mtEnable = 1;
    ASSERT_EQ(play.DevOpen(store, -1, 2), 1);
    ASSERT_FALSE(play.tempDir().empty());
    // The name is appended directly, which is why tempDir() has to end in a slash. The file
    // written here stands in for an upload that the second DevOpen() must delete.
    std::string upload = play.tempDir() + play.tempName();
    writeFile(upload, {1, 2, 3});
    ASSERT_EQ(play.DevOpen(store, -1, 1), 1);
    EXPECT_FALSE(fileExists(upload));
    EXPECT_EQ(midi.outputsOpen, 1);
    // The AWE32's close cleared its user bank.
    ASSERT_FALSE(recorded.started.empty());
    EXPECT_EQ(recorded.started[0].args, std::vector<std::string>{"127"});
}

TEST_F(DevOpenTest, UploadFolderIsPrivateAndGoesWithPlay) {
    std::string dir;
    {
        Play play(recorded.ports());
        dir = play.tempDir();
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(dir.back(), '/');
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(pathExists(dir));
}

}  // namespace
}  // namespace kavu::test
