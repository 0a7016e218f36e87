// The built loader programs run as kavu runs them: from kavu's folder, with their
// messages on stderr and exit code 0, loading into the emulated synthesizers that the
// running kavu then plays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "audition/emulated_synths.h"
#include "audition/synth_storage.h"
#include "core/errors.h"
#include "platform/file.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Runs a loader; returns its stderr and expects exit code 0 and silence on stdout.
std::string runLoader(const std::vector<std::string>& argv) {
    std::string out;
    std::string err;
    EXPECT_EQ(runProgram(argv, &out, &err), 0) << argv[0];
    EXPECT_EQ(out, "");
    return err;
}

class LoaderProgramsTest : public ::testing::Test {
protected:
    // The programs inherit the environment: their state folders are this test's.
    LoaderProgramsTest() { env.set("XDG_RUNTIME_DIR", runtime.path()); }
    std::string exported(const std::string& name) {
        std::string path = files.file(name);
        EXPECT_EQ(upload.store.Exp(path, upload.inst), 1) << lastErrorText;
        return path;
    }
    std::string awe32Dir() const { return runtime.path() + "/kavu-synths/awe32"; }

    EnvScope env;
    TempDir runtime, files;
    RecordingHost host;
    UploadStore upload{files, 400};
};

TEST_F(LoaderProgramsTest, AreBuiltWhereKavuStartsThem) {
    EXPECT_EQ(folderOf(KAVU_BAXOLIN), KAVU_PROGRAM_DIR);
    EXPECT_EQ(folderOf(KAVU_DOMIRET), KAVU_PROGRAM_DIR);
    EXPECT_EQ(std::filesystem::path(KAVU_BAXOLIN).filename(), kAweLoaderProgram);
    EXPECT_EQ(std::filesystem::path(KAVU_DOMIRET).filename(), kWfsLoaderProgram);
#ifdef KAVU_PROGRAM
    EXPECT_EQ(folderOf(KAVU_PROGRAM), KAVU_PROGRAM_DIR);
#endif
}

TEST_F(LoaderProgramsTest, BaxolinLoadsABankThatTheEmulatedAwe32Holds) {
    std::string bank = exported("piano.sbk");
    EXPECT_EQ(runLoader({KAVU_BAXOLIN, "127", bank}), "");
    removeFile(bank);  // the card keeps its own copy
    SynthProgram program;
    ASSERT_TRUE(aweUserProgram(127, 0, &program));
    EXPECT_EQ(program.store->instrument(program.instrument)->name, std::string("inst"));
    EXPECT_EQ(program.file, awe32Dir() + "/bank-127.sbk");
    EXPECT_EQ(runLoader({KAVU_BAXOLIN, "127"}), "");
    EXPECT_FALSE(aweUserProgram(127, 0, &program));
}

// The upload path of auditioning with the real loaders in place of the recorded ones
// (run to their end before kavu goes on): kavu exports the upload file, the loader
// loads it, and kavu's program change then selects it on the emulated card.
struct RealLoaders {
    LoopbackMidi inner;
    EmulatedSynthBackend emulated{inner};
    MidiScope scope{emulated};
    RecordedPorts recorded;

    RealLoaders() {
        recorded.onStart = [](const RecordedPorts::Started& started) {
            std::vector<std::string> argv{started.program};
            argv.insert(argv.end(), started.args.begin(), started.args.end());
            EXPECT_EQ(runLoader(argv), "");
        };
    }
    // Opens auditioning on the row and uploads the item; the instrument that MIDI
    // channel 1 of device then plays (nullptr for none).
    const Instrument* upload(Play& play, int row, UploadStore& item, EmulatedDevice& device) {
        play.mtEnable = 1;
        WaveStore none;
        EXPECT_EQ(play.DevOpen(none, -1, row), 1) << lastErrorText;
        EXPECT_EQ(play.DevLoad(item.store, item.inst), 1) << lastErrorText;
        selected = device.selected(0);
        return selected ? selected->store->instrument(selected->instrument) : nullptr;
    }
    AuditionPorts ports() {
        AuditionPorts p = recorded.ports();
        p.programDir = KAVU_PROGRAM_DIR;
        return p;
    }
    const SynthProgram* selected = nullptr;
};

TEST_F(LoaderProgramsTest, TheUploadedItemIsWhatTheEmulatedAwe32Plays) {
    RealLoaders loaders;
    Play play(loaders.ports());
    const Instrument* played = loaders.upload(play, 2, upload, loaders.emulated.awe32());
    ASSERT_EQ(loaders.recorded.started.size(), 1u);
    EXPECT_EQ(loaders.recorded.started[0].program, std::string(KAVU_PROGRAM_DIR) + "/baxolin");
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(loaders.selected->file, awe32Dir() + "/bank-127.sbk");
    EXPECT_EQ(played->name, std::string("inst"));
    EXPECT_EQ(played->layer.splitCount, 1u);
    EXPECT_TRUE(host.messages.empty());
    // Closing auditioning clears the user bank again.
    EXPECT_EQ(play.DevClose(), 1);
    EXPECT_FALSE(fileExists(awe32Dir() + "/bank-127.sbk"));
}

TEST_F(LoaderProgramsTest, TheUploadedItemIsWhatTheEmulatedWaveFrontPlays) {
    RealLoaders loaders;
    Play play(loaders.ports());
    const Instrument* played = loaders.upload(play, 1, upload, loaders.emulated.waveFront());
    ASSERT_EQ(loaders.recorded.started.size(), 2u);  // __INIT__, then the load
    EXPECT_EQ(loaders.recorded.started[1].program, std::string(KAVU_PROGRAM_DIR) + "/domiret");
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(loaders.selected->file, runtime.path() + "/kavu-synths/wavefront/program-000.wfp");
    EXPECT_EQ(played->name, std::string("inst"));
    EXPECT_TRUE(host.messages.empty());
    // Closing auditioning resets the card.
    EXPECT_EQ(play.DevClose(), 1);
    SynthProgram program;
    EXPECT_FALSE(wfsProgram(0, &program));
}

TEST_F(LoaderProgramsTest, MessagesAreLinesOnStderrAndTheExitCodeIsZero) {
    std::string bank = exported("piano.sbk");
    std::string wave = files.file("piano.wav");
    ASSERT_EQ(upload.store.Exp(wave, upload.wave), 1);
    const std::string bax = "BAXOLIN.EXE: ";
    const std::string dom = "DOMIRET.EXE: ";
    struct Case {
        std::vector<std::string> argv;
        std::string stderrText;
    } const cases[] = {
        {{KAVU_BAXOLIN},
         bax + "Invalid number of arguments!\n\nSyntax:  BAXOLIN BankNo [[SrcInst:DstInst] BankFileName]\n"},
        {{KAVU_BAXOLIN, "127", files.file("missing.sbk")},
         bax + "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_PATHNAME_INVALID\n"},
        {{KAVU_BAXOLIN, "127", "/" + std::string(300, 'b')},
         bax + "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_PATHNAME_INVALID\n"},
        {{KAVU_BAXOLIN, "127", wave}, bax + "AWEMAN:AWE_LOAD_USER_BANK - AWE_ERR_USER_OBJ_INVALID\n"},
        {{KAVU_BAXOLIN, "127", "9:1", bank}, bax + "AWEMAN:AWE_LOAD_USER_INSTR - error\n"},
        {{KAVU_BAXOLIN, "127", "0:1", bank}, ""},
        {{KAVU_DOMIRET, "1", "2", "3"},
         dom + "Invalid number of arguments!\n\nSyntax:  DOMIRET [InstNo] FileName\n"},
        {{KAVU_DOMIRET, "__INIT__"}, ""},
        {{KAVU_DOMIRET, "__RESET__"}, ""},
        // Started without a terminal, as kavu starts it: the question is answered Cancel.
        {{KAVU_DOMIRET, "0", files.file("missing.wfp")},
         dom + "Couldn't load file!\nReset synthesizer and try again?\n" + dom +
             "(no terminal to ask: Cancel)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runLoader(c.argv), c.stderrText) << c.argv.back();
    SynthProgram program;
    EXPECT_TRUE(aweUserProgram(127, 1, &program));  // from the one good instrument load
}

TEST_F(LoaderProgramsTest, BaxolinReportsABusyCardAndStillTriesTheRest) {
    SynthDeviceLock otherLoader(EmulatedSynth::Awe32);
    ASSERT_TRUE(otherLoader.held());
    // After waiting its while for the card.
    EXPECT_EQ(runLoader({KAVU_BAXOLIN, "127"}),
              "BAXOLIN.EXE: AWEMAN:AWE_OPEN - AWE_ERR_DLL_BUSY\n"
              "BAXOLIN.EXE: AWEMAN:AWE_CLEAR_USER_BANK - error\n"
              "BAXOLIN.EXE: AWEMAN:AWE_CLOSE - error\n");
}

TEST_F(LoaderProgramsTest, DomiretLoadsTheUploadFileAsProgramZero) {
    std::string program = exported("KAVU.WFP");
    EXPECT_EQ(runLoader({KAVU_DOMIRET, "__INIT__"}), "");
    EXPECT_EQ(runLoader({KAVU_DOMIRET, "0", program}), "");
    SynthProgram selected;
    ASSERT_TRUE(wfsProgram(0, &selected));
    EXPECT_EQ(selected.store->instrument(selected.instrument)->name, std::string("inst"));
    EXPECT_EQ(wfsSlotsInUse(), 1u);
    EXPECT_EQ(runLoader({KAVU_DOMIRET, "__RESET__"}), "");
    EXPECT_FALSE(wfsProgram(0, &selected));
}

// What a program run leaves: its exit code and stderr, run under timeout so that an open
// that waits for a FIFO's writer shows as exit 124 instead of hanging the test.
struct GuardedRun {
    int code;
    std::string err;
};
GuardedRun runGuarded(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"timeout", "20"});
    GuardedRun run{};
    std::string out;
    run.code = runProgram(argv, &out, &run.err);
    return run;
}

// Links and FIFOs planted in the storage folders: a loader neither writes through a link
// nor waits for a FIFO, and the file a link points to keeps its bytes.
TEST_F(LoaderProgramsTest, PlantedLinksAndFifosInTheStorageFoldersAreNotFollowed) {
    namespace fs = std::filesystem;
    if (!haveProgram("timeout")) GTEST_SKIP() << "no timeout program";
    const std::string program = exported("KAVU.WFP");
    const std::string bank = exported("piano.sbk");
    const std::string victim = files.file("victim");
    const std::string wfDir = runtime.path() + "/kavu-synths/wavefront";
    const std::string cantLoad =
        "DOMIRET.EXE: Couldn't load file!\nReset synthesizer and try again?\n"
        "DOMIRET.EXE: (no terminal to ask: Cancel)\n";
    ASSERT_EQ(runLoader({KAVU_DOMIRET, "__INIT__"}), "");
    ASSERT_EQ(runLoader({KAVU_BAXOLIN, "1"}), "");  // makes the AWE32's folder
    enum class Plant { Link, Fifo };
    struct Case {
        std::string name;  // in the storage folder
        Plant plant;
        std::vector<std::string> argv;
        std::string stderrText;
        std::string loaded;  // the file the load leaves regular, "" for none
    } const cases[] = {
        {wfDir + "/manifest", Plant::Link, {KAVU_DOMIRET, "0", program}, cantLoad, ""},
        {wfDir + "/manifest", Plant::Fifo, {KAVU_DOMIRET, "0", program}, cantLoad, ""},
        // The names of the partial copies the loaders once wrote through.
        {wfDir + "/.program-000.wfp.new",
         Plant::Link,
         {KAVU_DOMIRET, "0", program},
         "",
         wfDir + "/program-000.wfp"},
        {awe32Dir() + "/.bank-002.sbk.new",
         Plant::Link,
         {KAVU_BAXOLIN, "2", bank},
         "",
         awe32Dir() + "/bank-002.sbk"},
        // A link at the loaded file's own name is refused, not replaced through; a whole
        // bank first clears its user bank, the link with it.
        {wfDir + "/program-000.wfp", Plant::Link, {KAVU_DOMIRET, "0", program}, cantLoad, ""},
        {awe32Dir() + "/bank-003.sbk",
         Plant::Link,
         {KAVU_BAXOLIN, "3", bank},
         "",
         awe32Dir() + "/bank-003.sbk"},
    };
    const std::string victimText = "root:x:0:0:root:/root:/bin/bash\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(victim, std::vector<uint8_t>(victimText.begin(), victimText.end()));
        ASSERT_EQ(runLoader({KAVU_DOMIRET, "__RESET__"}), "");
        std::error_code ec;
        fs::remove(wfDir + "/program-000.wfp", ec);
        fs::remove(c.name, ec);
        if (c.plant == Plant::Link)
            fs::create_symlink(victim, c.name);
        else
            ASSERT_EQ(mkfifo(c.name.c_str(), 0600), 0);
        const GuardedRun run = runGuarded(c.argv);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, c.stderrText);
        EXPECT_EQ(readFile(victim), std::vector<uint8_t>(victimText.begin(), victimText.end()));
        if (c.loaded != c.name) {
            EXPECT_EQ(fs::symlink_status(c.name).type(),
                      c.plant == Plant::Link ? fs::file_type::symlink : fs::file_type::fifo);
        }
        if (!c.loaded.empty()) {
            EXPECT_EQ(fs::symlink_status(c.loaded).type(), fs::file_type::regular);
            EXPECT_EQ(readFile(c.loaded), readFile(c.argv.back()));
        }
        fs::remove(c.name);
    }
}

// kavu reads what the loaders stored only where it is a regular file of the folder: a
// link planted at a loaded file's name, even to a good bank, selects nothing.
TEST_F(LoaderProgramsTest, KavuSelectsNoProgramThroughAPlantedLink) {
    namespace fs = std::filesystem;
    const std::string program = exported("KAVU.WFP");
    const std::string bank = exported("piano.sbk");
    ASSERT_EQ(runLoader({KAVU_DOMIRET, "0", program}), "");
    ASSERT_EQ(runLoader({KAVU_BAXOLIN, "1", bank}), "");
    SynthProgram selected;
    ASSERT_TRUE(wfsProgram(0, &selected));
    ASSERT_TRUE(aweUserProgram(1, 0, &selected));
    const std::string wfFile = runtime.path() + "/kavu-synths/wavefront/program-000.wfp";
    for (const std::string& stored : {wfFile, awe32Dir() + "/bank-001.sbk"}) {
        fs::remove(stored);
        fs::create_symlink(stored.back() == 'p' ? program : bank, stored);
    }
    EXPECT_FALSE(wfsProgram(0, &selected));
    EXPECT_FALSE(aweUserProgram(1, 0, &selected));
}

}  // namespace
}  // namespace kavu::test
