// The upload drivers with the loopback backend and recorded companion programs: the
// size limits, the ULTRASND.INI section, the loader programs' arguments and the
// AWE32's re-open.
#include "audition/gus_ini.h"
#include "audition/play.h"
#include "core/errors.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

// Uploads through a Play whose MIDI output is the loopback and whose companion programs are only
// recorded, then checks what each card was sent. The fixture lists three synthesizers and writes
// an ULTRASND.INI into a folder that ULTRADIR names; openPlay opens row 0 (UltraSound), 1
// (WaveFront) or 2 (AWE32). Tests then call DevLoad and DevClose and read the traces left in midi,
// recorded and host. Those traces pile up from the opening on, so a test clears them before a step
// it wants to see alone.
class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        addAllSynths(midi);
        env.set("ULTRADIR", ultraDir.path());
        // The section for bank 999 starts with an old name and a stale entry, and has a neighbour
        // on each side. A test can therefore tell whether the section is replaced whole and
        // whether the others are left alone.
        writeText(ini(),
                  "[Melodic Bank 0]\n0=acpiano\n\n[Melodic Bank 999]\nBankName=old\n7=stale\n[Other]\nx=1\n");
    }
    std::string ini() const { return ultraDir.file("ULTRASND.INI"); }
    // Keeps the order of sending and covers everything since midi.sent was last cleared, messages
    // sent while opening included. Call back() on the result only when something must have been
    // sent.
    std::vector<uint32_t> sentTo(int device) const {
        std::vector<uint32_t> out;
        for (const auto& s : midi.sent)
            if (s.device == device) out.push_back(s.message);
        return out;
    }
    static void writeText(const std::string& path, const std::string& text) {
        writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string readText(const std::string& path) {
        std::vector<uint8_t> bytes = readFile(path);
        return {bytes.begin(), bytes.end()};
    }
    // A failed open is only an EXPECT, so the test goes on with the returned Play. The reference
    // lasts until play is reset or openPlay is called again.
    Play& openPlay(int row, int input = -1) {
        play = std::make_unique<Play>(recorded.ports());
        play->mtEnable = 1;
        EXPECT_EQ(play->DevOpen(store, input, row), 1) << lastErrorWhere << ": " << lastErrorText;
        return *play;
    }

    // Members are destroyed from the bottom up, and the order matters: play goes first, while the
    // host, the recorded ports and the backend still exist, and scope puts the previous backend
    // back before midi is gone.
    EnvScope env;
    TempDir ultraDir;
    TempDir data;
    LoopbackMidi midi;
    MidiScope scope{midi};
    // The callbacks handed to Play hold a pointer to this object, so it must be declared before
    // play and must not be moved.
    RecordedPorts recorded;
    RecordingHost host;
    WaveStore store;
    std::unique_ptr<Play> play;
};

TEST_F(DriverTest, SizeLimitsOfEachDriver) {
    // Most limits are tested from both sides: 131072 frames of 16 bits make 262144 bytes and pass,
    // one frame more is refused. For instruments layerBytes counts instead, so 0x100000 passes on
    // the UltraSound and 0x100001 does not. The WaveFront has only its refused side here.
    struct Case {
        int row;
        uint32_t frames;
        int bits, channels;
        bool useInstrument;
        uint32_t layerBytes;  // forced for instruments
        bool refused;
        // Expected title of the message box; null for accepted uploads, where no box may appear.
        const char* caption;
    } cases[] = {
        {0, 131073, 16, 1, false, 0, true, "gus_DevOkay"},  // 262146 bytes
        {0, 131072, 16, 1, false, 0, false, nullptr},       // 262144 bytes
        {0, 131073, 8, 1, false, 0, false, nullptr},        // 8-bit: up to 1 MiB
        {0, 131072, 16, 2, false, 0, false, nullptr},       // channels are not counted
        {0, 1048577, 8, 1, false, 0, true, "gus_DevOkay"},
        {0, 16, 16, 1, true, 0x100000, false, nullptr},
        {0, 16, 16, 1, true, 0x100001, true, "gus_DevOkay"},
        {1, 16, 16, 1, true, 0x1840001, true, "wfs_DevOkay"},
        {2, 16, 16, 1, true, 0x1C00000, false, nullptr},
        {2, 16, 16, 1, true, 0x1C00001, true, "awe_DevOkay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " frames " << c.frames << " layer " << c.layerBytes);
        host.messages.clear();
        recorded.started.clear();
        UploadStore upload(data, c.frames, c.bits, c.channels);
        // Forcing the stored size reaches limits of many megabytes with a data file of only 16
        // frames.
        if (c.useInstrument) upload.store.instrument(upload.inst)->layer.layerBytes = c.layerBytes;
        Play& p = openPlay(c.row);
        std::string file = p.tempDir() + p.tempName();
        // Opening the WaveFront starts domiret, so the list is emptied again here; otherwise the
        // check that a refused upload starts nothing would fail for row 1.
        recorded.started.clear();
        int result = p.DevLoad(upload.store, c.useInstrument ? upload.inst : upload.wave);
        if (c.refused) {
            // A refusal for size is no failure to the caller: DevLoad returns 1 either way. Only
            // the message box and the missing export file tell the two outcomes apart.
            EXPECT_EQ(result, 1);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, "Patch to large");
            EXPECT_EQ(host.messages[0].title, c.caption);
            EXPECT_FALSE(fileExists(file));
            EXPECT_TRUE(recorded.started.empty());
        } else {
            EXPECT_EQ(result, 1) << lastErrorWhere << ": " << lastErrorText;
            EXPECT_TRUE(host.messages.empty());
            EXPECT_TRUE(fileExists(file));
        }
        // Ends this Play while the store it uploaded from still exists; left alone, it would live
        // on until the next openPlay.
        play.reset();
    }
}

TEST_F(DriverTest, FoldersAndTheBankItemUploadNothing) {
    UploadStore upload(data, 100);
    ItemKey folder = kFolderKind | 1;
    upload.store.createFolder(1, "All Wavesamples");
    upload.store.createBank("bank", 4);
    Play& p = openPlay(2);
    recorded.started.clear();
    // Each of these keys gives 1 without a trace. The empty shown list proves that even the
    // "Uploading to synth..." text is not set, so the key is sorted out before the upload begins.
    for (ItemKey key : {folder, kBankKind, kNoItem}) {
        EXPECT_EQ(p.DevLoad(upload.store, key), 1);
        EXPECT_TRUE(recorded.started.empty());
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(recorded.view.shown.empty());
    }
}

TEST_F(DriverTest, UltraSoundSectionAfterOpenUploadAndClose) {
    Play& p = openPlay(0);
    IniEntries entries;
    // The exact comparison shows that the stale entry 7 is gone. Entry 0 names the patch without
    // its extension: program 0 of bank 999 is KAVU.PAT in PatchDir.
    ASSERT_TRUE(readIniSection(ini(), "Melodic Bank 999", &entries));
    EXPECT_EQ(
        entries,
        (IniEntries{{"BankName", "QZR-Software temporary bank"}, {"PatchDir", p.tempDir()}, {"0", "KAVU"}}));
    // The other sections stay as they were.
    ASSERT_TRUE(readIniSection(ini(), "Melodic Bank 0", &entries));
    EXPECT_EQ(entries, (IniEntries{{"0", "acpiano"}}));
    // The file spells this section "Other", so the lookup must ignore case.
    ASSERT_TRUE(readIniSection(ini(), "other", &entries));
    EXPECT_EQ(entries, (IniEntries{{"x", "1"}}));
    // The probe of the standard bank, then the volume of channel 2.
    ASSERT_EQ(midi.cacheCalls.size(), 2u);
    EXPECT_EQ(midi.cacheCalls[0].bank, 0u);
    EXPECT_EQ(midi.cacheCalls[0].mode, MidiCacheMode::BestFit);
    EXPECT_EQ(midi.cacheCalls[0].asked[20], 1);
    EXPECT_EQ(midi.cacheCalls[1].mode, MidiCacheMode::Uncache);
    EXPECT_EQ(sentTo(0), std::vector<uint32_t>{midiShortMessage(0xB1, 0x07, 0x7F)});

    UploadStore upload(data, 1000);
    // Cleared so that indexes 0 and 1 below are the upload's own calls and not those made while
    // opening.
    midi.cacheCalls.clear();
    ASSERT_EQ(p.DevLoad(upload.store, upload.inst), 1) << lastErrorText;
    EXPECT_TRUE(fileExists(p.tempDir() + "KAVU.PAT"));
    ASSERT_EQ(midi.cacheCalls.size(), 2u);
    EXPECT_EQ(midi.cacheCalls[0].bank, 999u);
    // The order counts: bank 999 is uncached before it is cached again, so a patch from an earlier
    // upload does not stay in place of the new file.
    EXPECT_EQ(midi.cacheCalls[0].mode, MidiCacheMode::Uncache);
    EXPECT_EQ(midi.cacheCalls[1].bank, 999u);
    EXPECT_EQ(midi.cacheCalls[1].mode, MidiCacheMode::BestFit);
    EXPECT_EQ(midi.cacheCalls[1].asked[0], 0x00DF);
    // Only the last message is compared, because the volume message from the opening is still in
    // the list.
    EXPECT_EQ(sentTo(0).back(), midiShortMessage(0xC0, 0x00));
    ASSERT_TRUE(readIniSection(ini(), "Melodic Bank 999", &entries));
    EXPECT_EQ(entries.size(), 3u);
    // The status bar said what happened and got its text back.
    EXPECT_EQ(recorded.view.shown, (std::vector<std::string>{"Uploading to synth...", "Inst: 1 waves, 1KB"}));
    EXPECT_EQ(recorded.view.waits, 1);
    EXPECT_EQ(recorded.view.waitsOpen, 0);

    EXPECT_EQ(p.DevClose(), 1);
    ASSERT_TRUE(readIniSection(ini(), "Melodic Bank 999", &entries));
    // The read succeeds and yields nothing. The vector held three entries before the call, so this
    // also shows that readIniSection replaces its contents.
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(fileExists(p.tempDir() + "KAVU.PAT"));
    EXPECT_NE(readText(ini()).find("[Melodic Bank 0]\n0=acpiano"), std::string::npos);
}

TEST_F(DriverTest, UltraSoundThatCachesOnNoChannelFailsTheUpload) {
    // Set before the opening, so the probe of the standard bank is answered with 0 as well.
    // openPlay still expects success: a failed probe does not stop DevOpen, only the upload fails.
    midi.outputs[0].cacheAnswer = [](unsigned, unsigned, uint16_t) -> uint16_t { return 0; };
    Play& p = openPlay(0);
    UploadStore upload(data, 100);
    EXPECT_EQ(p.DevLoad(upload.store, upload.wave), 0);
    EXPECT_STREQ(lastErrorWhere, "gus_DevLoad");
    EXPECT_STREQ(lastErrorText, "Couldn't load patch to GUS");
}

TEST_F(DriverTest, UltraSoundConfigurationFailures) {
    // Does not use openPlay, which expects the opening to succeed. The same Play is tried again
    // after each failure, so a failed DevOpen must leave it usable.
    RecordedPorts ports;
    Play p(ports.ports());
    p.mtEnable = 1;
    // A directory the user named without the file.
    TempDir empty;
    env.set("ULTRADIR", empty.path());
    // A folder that ULTRADIR names but that lacks the file is an error; the program's own INI is
    // used only when the variable is not set at all.
    EXPECT_EQ(p.DevOpen(store, -1, 0), 0);
    EXPECT_STREQ(lastErrorText, "Couldn't find ULTRASND.INI");
    // A file that cannot be written.
    env.set("ULTRADIR", ultraDir.path() + "/");
    chmod(ini().c_str(), 0444);
    // Root may write in spite of mode 0444, so the failure is expected only where the mode really
    // takes effect.
    if (access(ini().c_str(), W_OK) != 0) {
        EXPECT_EQ(p.DevOpen(store, -1, 0), 0);
        EXPECT_STREQ(lastErrorWhere, "gus_DevOpen");
        EXPECT_STREQ(lastErrorText, "Couldn't modify ULTRSND.INI");
    }
    chmod(ini().c_str(), 0644);
    EXPECT_EQ(p.DevOpen(store, -1, 0), 1);
}

TEST_F(DriverTest, WithoutUltraDirTheEmulatedUltraSoundKeepsItsOwnIni) {
    TempDir dataHome;
    // EnvScope saved the value from before the fixture at its first set, so removing the variable
    // here does not change what is restored at the end.
    env.set("ULTRADIR", std::nullopt);
    env.set("XDG_DATA_HOME", dataHome.path());
    Play& p = openPlay(0);
    std::string own = dataHome.path() + "/kavu/ultrasnd/ULTRASND.INI";
    IniEntries entries;
    ASSERT_TRUE(readIniSection(own, "Melodic Bank 999", &entries));
    EXPECT_EQ(entries.at(1).second, p.tempDir());
    // No home at all: nothing to fall back on.
    p.DevClose();
    env.set("XDG_DATA_HOME", std::nullopt);
    // Both variables must go, since without XDG_DATA_HOME the data folder is looked for under
    // HOME.
    env.set("HOME", std::nullopt);
    EXPECT_EQ(p.DevOpen(store, -1, 0), 0);
    EXPECT_STREQ(lastErrorText, "ULTRADIR variable not set");
}

TEST_F(DriverTest, WaveFrontStartsDomiretWithItsArguments) {
    Play& p = openPlay(1);
    ASSERT_EQ(recorded.started.size(), 1u);
    EXPECT_EQ(recorded.started[0].program, std::string(kProgramDir) + "/domiret");
    EXPECT_EQ(recorded.started[0].args, std::vector<std::string>{"__INIT__"});
    EXPECT_EQ(recorded.view.shown, (std::vector<std::string>{"Initializing WaveFront...", "ready."}));

    // The load routine: "0 " before a program file, nothing before a bank file.
    recorded.started.clear();
    EXPECT_EQ(wfs_DevLoad(p, p.tempDir(), "KAVU.WFP"), 1);
    // The folder name contains a space and still arrives as part of one argument, since arguments
    // travel as a list and not as a command line.
    EXPECT_EQ(wfs_DevLoad(p, "/some dir/", "KAVU.WFB"), 1);
    ASSERT_EQ(recorded.started.size(), 2u);
    EXPECT_EQ(recorded.started[0].args, (std::vector<std::string>{"0", p.tempDir() + "KAVU.WFP"}));
    EXPECT_EQ(recorded.started[1].args, std::vector<std::string>{"/some dir/KAVU.WFB"});
    // One program change follows each load. The list was never cleared, so this also shows that
    // opening sent the WaveFront nothing.
    EXPECT_EQ(sentTo(1), (std::vector<uint32_t>{midiShortMessage(0xC0), midiShortMessage(0xC0)}));

    // The whole upload path: it reaches domiret once the WaveFront program writer is in
    // the export table; until then the export's own error stops it before the load.
    recorded.started.clear();
    UploadStore upload(data, 100);
    int result = p.DevLoad(upload.store, upload.inst);
    if (exportRowAvailable(findExportFormat("KAVU.WFP"))) {
        EXPECT_EQ(result, 1);
        ASSERT_EQ(recorded.started.size(), 1u);
        EXPECT_EQ(recorded.started[0].args, (std::vector<std::string>{"0", p.tempDir() + "KAVU.WFP"}));
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(lastErrorWhere, "WaveStore::Exp");
        EXPECT_STREQ(lastErrorText, "Not a supported export extension type");
        EXPECT_TRUE(recorded.started.empty());
    }

    recorded.view.shown.clear();
    recorded.started.clear();
    EXPECT_EQ(p.DevClose(), 1);
    ASSERT_EQ(recorded.started.size(), 1u);
    EXPECT_EQ(recorded.started[0].args, std::vector<std::string>{"__RESET__"});
    EXPECT_EQ(recorded.view.shown, (std::vector<std::string>{"Resetting WaveFront...", "ready."}));
}

TEST_F(DriverTest, Awe32UploadClosesTheCardForBaxolinAndSelectsUserBank127) {
    Play& p = openPlay(2, 0);
    EXPECT_TRUE(recorded.started.empty());  // opening starts nothing
    UploadStore upload(data, 100);
    int openWhileStarting = -1;
    // Runs at the moment the program is started and notes how many outputs are open then. The
    // starting value -1 would show that it never ran.
    recorded.onStart = [&](const RecordedPorts::Started&) { openWhileStarting = midi.outputsOpen; };
    midi.sent.clear();
    ASSERT_EQ(p.DevLoad(upload.store, upload.wave), 1) << lastErrorText;
    EXPECT_EQ(openWhileStarting, 0);
    ASSERT_EQ(recorded.started.size(), 1u);
    EXPECT_EQ(recorded.started[0].program, std::string(kProgramDir) + "/baxolin");
    EXPECT_EQ(recorded.started[0].args, (std::vector<std::string>{"127", p.tempDir() + "KAVU.SBK"}));
    EXPECT_TRUE(fileExists(p.tempDir() + "KAVU.SBK"));
    EXPECT_TRUE(recorded.waits.empty());
    // Bank select must precede the program change, because a synthesizer applies the bank only
    // with the next program change: controller 0 gives 127, controller 32 gives 0, then program 0
    // is chosen.
    EXPECT_EQ(sentTo(2),
              (std::vector<uint32_t>{midiShortMessage(0xB0, 0x00, 0x7F), midiShortMessage(0xB0, 0x20, 0x00),
                                     midiShortMessage(0xC0, 0x00)}));
    // Thru goes to the re-opened output.
    midi.inject(0, midiShortMessage(0x95, 64, 90));
    deliverMidiInput();
    // Thru moves the note to the channel the upload was selected on: status 0x95 comes out as
    // 0x90, with key 64 and velocity 90 unchanged.
    EXPECT_EQ(sentTo(2).back(), midiShortMessage(0x90, 64, 90));

    recorded.started.clear();
    EXPECT_EQ(p.DevClose(), 1);
    ASSERT_EQ(recorded.started.size(), 1u);
    // The bank number without a file is the request to clear that bank.
    EXPECT_EQ(recorded.started[0].args, std::vector<std::string>{"127"});
}

TEST_F(DriverTest, Awe32ReopenWaitsASecondAfterEachFailedTry) {
    Play& p = openPlay(2);
    // Set after openPlay so that the first opening is not refused. Tries one to three fail with a
    // wait of one second after each, and the fourth succeeds.
    midi.outputs[2].refuseNext = 3;
    UploadStore upload(data, 100);
    ASSERT_EQ(p.DevLoad(upload.store, upload.wave), 1);
    EXPECT_EQ(recorded.waits, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(1)));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(midi.outputsOpen, 1);
}

TEST_F(DriverTest, Awe32ReopenGivesUpAfterSixtyTries) {
    Play& p = openPlay(2, 0);
    midi.outputs[2].opensLeft = 0;
    UploadStore upload(data, 100);
    size_t opensBefore = midi.outputOpens.size();
    // Giving up still returns 1, as the patch did reach the loader; the user learns of the lost
    // output from the message box.
    ASSERT_EQ(p.DevLoad(upload.store, upload.wave), 1);
    EXPECT_EQ(midi.outputOpens.size() - opensBefore, 60u);
    // The sixtieth failure is followed by a wait too, hence as many waits as tries.
    EXPECT_EQ(recorded.waits.size(), 60u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "midiOutOpen - Failed. Tried 60 times during 60 seconds. Giving up!");
    EXPECT_EQ(host.messages[0].title, "Attention!");
    EXPECT_EQ(midi.outputsOpen, 0);
    EXPECT_EQ(midi.inputsOpen, 0);
    // Auditioning has ended: no more uploads, and the close finds nothing to close.
    recorded.started.clear();
    EXPECT_EQ(p.DevLoad(upload.store, upload.wave), 1);
    EXPECT_EQ(p.DevClose(), 1);
    EXPECT_TRUE(recorded.started.empty());
}

TEST_F(DriverTest, FailedExportIsReportedAndNothingIsLoaded) {
    Play& p = openPlay(2);
    UploadStore upload(data, 100);
    // The data file has gone: the writer's decoder fails.
    removeFile(upload.store.wave(upload.wave)->sourcePath());
    recorded.started.clear();
    // Unlike a refusal for size, a failed export returns 0 and leaves the exporter's own error in
    // place.
    EXPECT_EQ(p.DevLoad(upload.store, upload.wave), 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
    EXPECT_TRUE(recorded.started.empty());
    // The status bar and the cursor are back as they were.
    EXPECT_EQ(recorded.view.status, "Inst: 1 waves, 1KB");
    EXPECT_EQ(recorded.view.waitsOpen, 0);
}

}  // namespace
}  // namespace kavu::test
