// The emulated synthesizers and their storage: what the loader programs load, what a
// program change then selects, and the upload path through each emulated device.
#include <sys/stat.h>

#include <filesystem>

#include "audition/emulated_synths.h"
#include "audition/gus_ini.h"
#include "audition/play.h"
#include "audition/synth_storage.h"
#include "core/errors.h"
#include "core/formats.h"
#include "platform/file.h"
#include "platform/xdg_paths.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

// Tests the emulated cards from two sides: the storage functions that loader programs call, and
// Play uploading through EmulatedSynthBackend. The fixture points XDG_RUNTIME_DIR, where the AWE32
// and WaveFront keep their files, and XDG_DATA_HOME, where the UltraSound's INI goes, at temporary
// folders, so this must happen before any storage call. Real files for the loaders come from
// exporting one small store. A device lock stands between loader and card: as long as a loader
// holds it, Play cannot reopen the output.
class EmulatedTest : public ::testing::Test {
protected:
    EmulatedTest() {
        env.set("XDG_RUNTIME_DIR", runtime.path());
        env.set("ULTRADIR", std::nullopt);
        env.set("XDG_DATA_HOME", dataHome.path());
    }
    // A file of the given export format holding the test instrument.
    std::string exported(const std::string& name) {
        std::string path = files.file(name);
        // A wave file holds a wavesample; the instrument formats the instrument.
        ItemKey key = pathExtension(name) == "wav" ? upload.wave : upload.inst;
        // The extension of the path picks the format. A failed export is only reported, and the
        // path is returned all the same.
        EXPECT_EQ(upload.store.Exp(path, key), 1) << lastErrorText;
        return path;
    }
    std::string awe32Dir() const { return runtime.path() + "/kavu-synths/awe32"; }
    std::string waveFrontDir() const { return runtime.path() + "/kavu-synths/wavefront"; }

    EnvScope env;
    TempDir runtime, dataHome, files;
    RecordingHost host;
    // Must come after files, because its constructor writes the sample data there.
    UploadStore upload{files, 500};
};

TEST_F(EmulatedTest, StateFoldersArePrivate) {
    std::string dir = synthStateDir(EmulatedSynth::Awe32);
    ASSERT_EQ(dir, awe32Dir());
    // The parent shared by the devices is checked as well as the device's own folder. lstat does
    // not follow a link, so a link to a private folder would not pass for one.
    for (const std::string& d : {runtime.path() + "/kavu-synths", dir}) {
        struct stat st {};
        ASSERT_EQ(lstat(d.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
    }
    // One that others could enter is closed again; a link in its place is refused.
    chmod((runtime.path() + "/kavu-synths").c_str(), 0755);
    // Asking for any one device's folder also tightens the shared parent: 0755 becomes 0700.
    EXPECT_EQ(synthStateDir(EmulatedSynth::WaveFront), waveFrontDir());
    struct stat st {};
    ASSERT_EQ(stat((runtime.path() + "/kavu-synths").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(runtime.path() + "/kavu-synths");
    std::filesystem::create_directory_symlink(files.path(), runtime.path() + "/kavu-synths");
    // An empty string means refused. The link leads to an existing folder, so it is turned down
    // for being a link and not for a missing target.
    EXPECT_EQ(synthStateDir(EmulatedSynth::Awe32), "");
    std::filesystem::remove(runtime.path() + "/kavu-synths");
}

TEST_F(EmulatedTest, Awe32UserBankResults) {
    std::string bank = exported("piano.sbk");
    std::string wave = exported("piano.wav");
    std::string renamed = files.file("wave-named.sbk");
    copyFile(renamed, wave);
    // Bad bank numbers come with a good file and bad files with a good bank number, so each result
    // has one cause. The one load that succeeds is last; the checks after the loop rely on it.
    struct Case {
        unsigned bank;
        std::string path;
        int result;
    } cases[] = {
        {0, bank, kAweErrUbankInvalid},
        {128, bank, kAweErrUbankInvalid},
        {127, files.file("missing.sbk"), kAweErrPathnameInvalid},
        {127, "", kAweErrPathnameInvalid},
        {127, files.path(), kAweErrPathnameInvalid},  // a folder
        {127, "/" + std::string(300, 'a') + ".sbk", kAweErrPathnameInvalid},
        {127, wave, kAweErrUserObjInvalid},
        {127, renamed, kAweErrUserObjInvalid},  // the extension alone does not make a bank
        {127, bank, kAweOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aweLoadUserBank(c.bank, c.path), c.result) << c.bank << " " << c.path;
    EXPECT_TRUE(fileExists(awe32Dir() + "/bank-127.sbk"));
    EXPECT_TRUE(host.questions.empty());

    // The copy is the device's: the source may go.
    removeFile(bank);
    SynthProgram program;
    // The exported file is gone by now, so the program can only come from bank-127.sbk in the
    // device's folder.
    ASSERT_TRUE(aweUserProgram(127, 0, &program));
    ASSERT_NE(program.store, nullptr);
    EXPECT_NE(program.store->instrument(program.instrument), nullptr);
    EXPECT_FALSE(aweUserProgram(126, 0, &program));

    EXPECT_EQ(aweClearUserBank(127), kAweOk);
    EXPECT_FALSE(fileExists(awe32Dir() + "/bank-127.sbk"));
    EXPECT_FALSE(aweUserProgram(127, 0, &program));
    EXPECT_EQ(aweClearUserBank(0), kAweErrUbankInvalid);
}

TEST_F(EmulatedTest, Awe32InstrumentLoadsAsAnotherNumber) {
    std::string bank = exported("piano.sbk");
    EXPECT_EQ(aweLoadUserInstrument(127, 99, 5, bank), kAweErrUserObjInvalid);  // no instrument 99
    // The third argument is the program number to load as, which ends at 127; 128 gives the same
    // error as a bad bank.
    EXPECT_EQ(aweLoadUserInstrument(127, 0, 128, bank), kAweErrUbankInvalid);
    // Instrument 0 of the file becomes program 5 of bank 127, so program 0 stays empty and program
    // 5 answers.
    ASSERT_EQ(aweLoadUserInstrument(127, 0, 5, bank), kAweOk);
    SynthProgram program;
    EXPECT_FALSE(aweUserProgram(127, 0, &program));
    ASSERT_TRUE(aweUserProgram(127, 5, &program));
    EXPECT_NE(program.store->instrument(program.instrument), nullptr);
    // A whole bank loaded afterwards replaces the instrument.
    ASSERT_EQ(aweLoadUserBank(127, bank), kAweOk);
    EXPECT_FALSE(aweUserProgram(127, 5, &program));
    EXPECT_TRUE(aweUserProgram(127, 0, &program));
}

TEST_F(EmulatedTest, DeviceLockIsHeldByOneAtATime) {
    EXPECT_FALSE(synthDeviceBusy(EmulatedSynth::Awe32));
    {
        SynthDeviceLock loader(EmulatedSynth::Awe32);
        ASSERT_TRUE(loader.held());
        // Asking whether the device is busy must not keep the lock: the question was already put
        // once before this loader took it.
        EXPECT_TRUE(synthDeviceBusy(EmulatedSynth::Awe32));
        EXPECT_FALSE(synthDeviceBusy(EmulatedSynth::WaveFront));
        // The lock also excludes a second holder within the same process, which lets one test play
        // both the loader and the card.
        SynthDeviceLock second(EmulatedSynth::Awe32);
        EXPECT_FALSE(second.held());
    }
    EXPECT_FALSE(synthDeviceBusy(EmulatedSynth::Awe32));
}

TEST_F(EmulatedTest, WaveFrontRefusesWhatIsNoWavePatchFile) {
    EXPECT_FALSE(wfsLoadFile(exported("piano.sbk")));
    EXPECT_FALSE(wfsLoadProgram(0, exported("piano.wav")));
    EXPECT_FALSE(wfsLoadProgram(0, files.file("missing.wfp")));
    EXPECT_FALSE(wfsLoadProgram(128, files.file("missing.wfp")));
    // None of the refused loads may leave sample slots taken.
    EXPECT_EQ(wfsSlotsInUse(), 0u);
}

TEST_F(EmulatedTest, WaveFrontSlotClearsRemoveTheFilesUsingThem) {
    std::string dir = synthStateDir(EmulatedSynth::WaveFront);
    ASSERT_FALSE(dir.empty());
    // One byte of content is enough, since clearing goes by the manifest and does not read the
    // patches.
    for (const char* name : {"program-000.wfp", "program-003.wfp", "bank.wfb"})
        writeFile(dir + "/" + name, {1});
    writeFile(dir + "/outside", {1});
    // The columns are kind, number, first slot, slot count and file name. Program 3, for instance,
    // holds slots 10 to 14.
    std::string manifest =
        "program 0 0 10 program-000.wfp\n"
        "program 3 10 5 program-003.wfp\n"
        "bank 0 15 0 bank.wfb\n"
        "program 4 500 20 program-004.wfp\n"  // beyond the last slot: not ours
        "program 5 0 1 ../outside\n";
    writeFile(dir + "/manifest", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    // 10 slots for program 0, 5 for program 3 and none for the bank. The last two entries are not
    // counted.
    EXPECT_EQ(wfsSlotsInUse(), 15u);
    // Slot 12 lies within 10 to 14, so the whole of program 3 goes, file included, and 15 slots
    // become 10.
    wfsClearSlot(12);
    EXPECT_EQ(wfsSlotsInUse(), 10u);
    EXPECT_FALSE(fileExists(dir + "/program-003.wfp"));
    EXPECT_TRUE(fileExists(dir + "/program-000.wfp"));
    // The loader's clears, highest first, leave nothing with samples.
    for (unsigned slot = kWfsSampleSlots; slot-- > 0;) wfsClearSlot(slot);
    EXPECT_EQ(wfsSlotsInUse(), 0u);
    EXPECT_FALSE(fileExists(dir + "/program-000.wfp"));
    EXPECT_TRUE(fileExists(dir + "/bank.wfb"));  // it holds no samples
    // Clearing slots cannot reach a file that occupies none; only the reset removes the bank.
    wfsReset();
    EXPECT_FALSE(fileExists(dir + "/bank.wfb"));
    EXPECT_TRUE(fileExists(dir + "/outside"));
}

TEST_F(EmulatedTest, DevicesCarryTheVendorsIdsInFrontOfTheInnerBackend) {
    LoopbackMidi inner;
    inner.outputs.push_back(synthOutput("port", 0, 0));
    inner.inputs.push_back({"Keyboard"});
    // Keeps using inner, which therefore has to be declared first and outlive it.
    EmulatedSynthBackend emulated(inner);
    MidiScope scope(emulated);
    RecordedPorts recorded;
    Play play(recorded.ports());
    EXPECT_EQ(play.devices()[0].midiOutDevice, 0);
    EXPECT_EQ(play.devices()[1].midiOutDevice, 1);
    EXPECT_EQ(play.devices()[2].midiOutDevice, 2);
    // Three emulated cards come first, then the inner outputs: the inner port 0 is output 3 here,
    // and opening 3 sends to device 0 of inner.
    EXPECT_EQ(emulated.outputCount(), 4u);
    MidiOutCaps caps;
    ASSERT_EQ(emulated.outputCaps(3, &caps), kMidiOk);
    EXPECT_EQ(caps.name, "port");
    std::unique_ptr<MidiOut> out;
    ASSERT_EQ(emulated.openOutput(3, &out), kMidiOk);
    out->shortMessage(midiShortMessage(0x90, 1, 2));
    ASSERT_EQ(inner.sent.size(), 1u);
    EXPECT_EQ(inner.sent[0].device, 0);
    EXPECT_EQ(emulated.inputNames(), std::vector<std::string>{"Keyboard"});
}

TEST_F(EmulatedTest, UploadToTheEmulatedUltraSound) {
    LoopbackMidi inner;
    EmulatedSynthBackend emulated(inner);
    // Play looks for its devices in the installed backend, so the scope must exist before play is
    // built and end after it.
    MidiScope scope(emulated);
    RecordedPorts recorded;
    Play play(recorded.ports());
    play.mtEnable = 1;
    WaveStore none;
    ASSERT_EQ(play.DevOpen(none, -1, 0), 1) << lastErrorText;
    // ULTRADIR is not set, so opening creates this file in the data folder.
    EXPECT_TRUE(isRegularFile(dataHome.path() + "/kavu/ultrasnd/ULTRASND.INI"));
    ASSERT_EQ(play.DevLoad(upload.store, upload.inst), 1) << lastErrorWhere << ": " << lastErrorText;
    EXPECT_TRUE(emulated.gus().cached(999, 0));
    const SynthProgram* selected = emulated.gus().selected(0);
    ASSERT_NE(selected, nullptr);
    const Instrument* inst = selected->store->instrument(selected->instrument);
    ASSERT_NE(inst, nullptr);
    // The one split of the test instrument has survived being written as a patch file and read
    // back by the card.
    EXPECT_EQ(inst->layer.splitCount, 1);
    // The patch the card holds outlives the upload file.
    EXPECT_EQ(play.DevClose(), 1);
    EXPECT_TRUE(emulated.gus().cached(999, 0));
    // Closing deletes the upload's KAVU.PAT but does not uncache, so the card keeps its own copy
    // and the pointer taken before the close still holds.
    EXPECT_TRUE(isRegularFile(selected->file));
}

TEST_F(EmulatedTest, UltraSoundCachesNothingThatItsIniDoesNotName) {
    LoopbackMidi inner;
    EmulatedSynthBackend emulated(inner);
    std::unique_ptr<MidiOut> out;
    ASSERT_EQ(emulated.openOutput(0, &out), kMidiOk);
    MidiPatchArray patches{};
    patches[0] = 0xDF;
    patches[20] = 1;
    // Success says only that the call was carried out. What was cached is written back into the
    // array, where 0 means that nothing was loaded for that program.
    EXPECT_EQ(out->cachePatches(999, patches, MidiCacheMode::BestFit), kMidiOk);
    EXPECT_EQ(patches[0], 0);
    EXPECT_EQ(patches[20], 0);
    // A section whose entry names a path outside the patch folder is not followed.
    std::string dir;
    ASSERT_TRUE(ultraDirectory(&dir));
    // Entry 2 below finds this file as "piano" in PatchDir, without the extension. Entry 1 leads
    // to the same file by way of "..", so only its path can be the reason it is refused.
    std::string pat = exported("piano.pat");
    ASSERT_TRUE(replaceIniSection(
        dir + "/ULTRASND.INI", "Melodic Bank 5",
        {{"PatchDir", files.path()}, {"1", "../" + files.path() + "/piano"}, {"2", "piano"}}));
    // The call before wrote its answers into the array, so it is filled afresh.
    patches = {};
    patches[1] = 1;
    patches[2] = 1;
    out->cachePatches(5, patches, MidiCacheMode::BestFit);
    EXPECT_EQ(patches[1], 0);
    EXPECT_EQ(patches[2], 1);
    EXPECT_TRUE(emulated.gus().cached(5, 2));
    // Uses the array as the caching left it, with only program 2 marked.
    out->cachePatches(5, patches, MidiCacheMode::Uncache);
    EXPECT_FALSE(emulated.gus().cached(5, 2));
}

TEST_F(EmulatedTest, UploadToTheEmulatedAwe32WaitsForItsLoader) {
    LoopbackMidi inner;
    EmulatedSynthBackend emulated(inner);
    MidiScope scope(emulated);
    RecordedPorts recorded;
    std::unique_ptr<SynthDeviceLock> loader;
    // What baxolin does: take the card, load the file into user bank 127, let go.
    recorded.onStart = [&](const RecordedPorts::Started& started) {
        // The lock is kept after this callback returns, so the card is still busy when Play tries
        // to reopen it.
        loader = std::make_unique<SynthDeviceLock>(EmulatedSynth::Awe32);
        EXPECT_TRUE(loader->held());
        int result = started.args.size() == 2 ? aweLoadUserBank(127, started.args[1]) : aweClearUserBank(127);
        EXPECT_EQ(result, kAweOk);
    };
    recorded.onWait = [&] {
        // The wait is recorded before this runs, so the size is 1 at the first wait and 2 at the
        // second. Letting go then makes the third try succeed, after two waits in all.
        if (recorded.waits.size() == 2) loader.reset();
    };
    Play play(recorded.ports());
    play.mtEnable = 1;
    WaveStore none;
    ASSERT_EQ(play.DevOpen(none, -1, 2), 1);
    ASSERT_EQ(play.DevLoad(upload.store, upload.inst), 1) << lastErrorText;
    EXPECT_EQ(recorded.waits.size(), 2u);
    EXPECT_TRUE(host.messages.empty());
    const SynthProgram* selected = emulated.awe32().selected(0);
    ASSERT_NE(selected, nullptr);
    EXPECT_NE(selected->store->instrument(selected->instrument), nullptr);
    // The card plays its own copy of the bank, not the file that was uploaded.
    EXPECT_EQ(selected->file, awe32Dir() + "/bank-127.sbk");
    // The lock must be free before closing starts the program again: the callback builds its new
    // lock before the assignment drops the old one.
    loader.reset();
    EXPECT_EQ(play.DevClose(), 1);
    EXPECT_FALSE(fileExists(awe32Dir() + "/bank-127.sbk"));
}

}  // namespace
}  // namespace kavu::test
