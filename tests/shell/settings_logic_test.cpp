// The settings at start-up and shutdown, the installation record and the file
// associations, each on a temporary home with a small desktop of other programs.
#include "shell/settings_logic.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "platform/xdg_paths.h"
#include "shell/desktop_association.h"
#include "shell/startup_logic.h"
#include "support/temp_home.h"

namespace kavu {
namespace {

// Answers each association question by the extension it names; records them all.
class AnsweringHost : public test::RecordingHost {
public:
    // An extension that is not listed counts as No, because the lookup in askYesNo inserts false
    // for a missing key.
    std::map<std::string, bool> answers;  // ".wav" -> Yes
    std::vector<std::string> askedFor;
    bool askYesNo(const std::string& text, const std::string& title) override {
        RecordingHost::askYesNo(text, title);
        // The extension is the text between the first pair of single quotes, so "File type '.wav'
        // is associated..." gives ".wav". The base class has already recorded the full text and
        // title, so a test can check either form.
        size_t start = text.find('\'') + 1;
        askedFor.push_back(text.substr(start, text.find('\'', start) - start));
        return answers[askedFor.back()];
    }
};

// Each test starts with a new home and default settings. State passes from one step to the next
// through the files in that home and through settings and removed, which the functions under test
// change in place.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These globs and programs decide which claims need a question: wav, aif and aiff belong
        // to the player and txt to the editor, while mod has a type but no program.
        home.addSystemGlob("audio/x-wav", "*.wav");
        home.addSystemGlob("audio/x-aiff", "*.aif");
        home.addSystemGlob("audio/x-aiff", "*.aiff");
        home.addSystemGlob("audio/x-mod", "*.mod");
        home.addSystemGlob("text/plain", "*.txt");
        home.addSystemApp("player.desktop", {"audio/x-wav", "audio/x-aiff"});
        home.addSystemApp("editor.desktop", {"text/plain"});
    }
    // The desktop object is new for each load, so a second load depends on what the first one left
    // on disk and in settings and removed.
    void load(const std::string& path) {
        DesktopAssociation desktop;
        loadSettingsFrom({settings, removed}, path, desktop);
    }
    // Clearing the host afterwards lets a test assert that the later steps stay silent.
    // host.questions keeps its entries, so such tests look at askedFor instead.
    void firstRunSayingYes() {
        host.answers = {{".wav", true}, {".aif", true}, {".txt", true}};
        load(program);
        host.messages.clear();
        host.askedFor.clear();
    }
    std::string machineIni() const { return test::readText(home.config("QZR-Software/machine.ini")); }
    std::string entry() const { return test::readText(home.data("applications/kavu.desktop")); }
    std::string mimeapps() const { return test::readText(home.config("mimeapps.list")); }
    // Builds the exact text of an installation record. Tests use it both to seed machine.ini and
    // to compare against it, so a change in key order or quoting must be made here too.
    static std::string record(const std::string& version, const std::string& location) {
        return "[SOFTWARE\\QZR-Software\\KAVU]\nVersionNumber=sz:\"" + version + "\"\nLocation=sz:\"" +
               location + "\"\n";
    }

    test::TempHome home;
    AnsweringHost host;
    ProgramSettings settings;
    bool removed = false;
    // A real program, so that the desktop's own tools accept the entry.
    std::string program = runningProgramPath();
};

// Callers put "\n" around a part to demand a whole line; without it "audio/x-wav=kavu.desktop;"
// would also match a line that lists a second program after it.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SettingsTest, FirstRunOnAnEmptyHomeRecordsTheProgramAndAsksPerClaimedExtension) {
    host.answers = {{".wav", true}};  // No to the rest
    load(program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kWelcomeText);
    EXPECT_EQ(host.messages[0].title, "Attention!");
    // aif and aiff share a type that stays with the player, so both are asked.
    EXPECT_EQ(host.askedFor, (std::vector<std::string>{".aif", ".aiff", ".txt", ".wav"}));
    ASSERT_FALSE(host.questions.empty());
    // The wav question is the last one because the extensions are asked in the order checked
    // above, which ends with ".wav".
    EXPECT_EQ(
        host.questions.back().text,
        "File type '.wav' is associated with 'player.desktop'\nAssociate with 'DigitalAudioFile' instead?\n"
        "(Answer no if the other program is more\nspecialized on this particular format)");
    EXPECT_EQ(host.questions.back().title, "KAVU: Registry setup");

    EXPECT_EQ(machineIni(), record("2.0", program));
    std::string apps = mimeapps();
    EXPECT_TRUE(contains(apps, "[Default Applications]\n")) << apps;
    EXPECT_TRUE(contains(apps, "\naudio/x-wav=kavu.desktop;\n"));
    EXPECT_TRUE(contains(apps, "\naudio/x-mod=kavu.desktop;\n"));  // nobody had it: claimed unasked
    EXPECT_TRUE(contains(apps, "\naudio/x-kavu-efe=kavu.desktop;\n"));
    EXPECT_FALSE(contains(apps, "text/plain"));
    EXPECT_FALSE(contains(apps, "audio/x-aiff"));
    EXPECT_FALSE(contains(apps, "*"));  // the generic row names no files of its own

    std::string desktop = entry();
    // Two Exec lines are expected, one that opens the converter and one that starts the player
    // with -AP. The path stands unquoted here; the next test but one shows that a path with a
    // space gets quotes.
    EXPECT_TRUE(contains(desktop, "\nExec=" + program + " %f\n")) << desktop;
    EXPECT_TRUE(contains(desktop, "\nExec=" + program + " -AP %f\n"));
    EXPECT_TRUE(contains(desktop, "audio/x-wav;"));
    EXPECT_TRUE(contains(desktop, "audio/x-kavu-efe;"));
    EXPECT_FALSE(contains(desktop, "text/plain"));
    EXPECT_FALSE(contains(desktop, "audio/x-aiff"));
    std::string package = test::readText(home.data("mime/packages/kavu.xml"));
    // The package declares the program's own type only. The wav glob already comes from the
    // system, so repeating it here would define it twice.
    EXPECT_TRUE(contains(package, "<glob pattern=\"*.efe\"/>"));
    EXPECT_FALSE(contains(package, "*.wav"));

    // What was written, and nothing else: the user's values are written at shutdown only.
    for (const std::string& f : home.filesInHome()) {
        // rfind with position 0 can match only at the start, which makes the last condition a
        // prefix test covering whatever the mime database tools generate.
        bool expected = f == ".config/QZR-Software/machine.ini" || f == ".config/mimeapps.list" ||
                        f == ".local/share/applications/kavu.desktop" ||
                        f == ".local/share/applications/mimeinfo.cache" ||
                        f.rfind(".local/share/mime/", 0) == 0;
        EXPECT_TRUE(expected) << f;
    }
    // There is no user.ini yet, and a missing value reads as zero.
    EXPECT_EQ(settings.mtEnable, 0u);
    EXPECT_EQ(settings.dacOutDev, 0u);
}

// Asks an independent tool for the default programs, so the files are checked by how a desktop
// reads them and not just by their text.
TEST_F(SettingsTest, TheDesktopOpensWavFilesWithKavuWhenTheUserSaidYes) {
    if (!test::haveProgram("xdg-mime")) GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    host.answers = {{".wav", true}};
    load(program);
    std::string out;
    ASSERT_EQ(test::runProgram({"xdg-mime", "query", "default", "audio/x-wav"}, &out), 0);
    EXPECT_EQ(out, "kavu.desktop\n");
    ASSERT_EQ(test::runProgram({"xdg-mime", "query", "default", "text/plain"}, &out), 0);
    EXPECT_EQ(out, "editor.desktop\n");
}

// Version and location are compared separately: the same version at another path updates the
// record and the Exec lines, but leaves mimeapps.list and the user's answers alone.
TEST_F(SettingsTest, ASecondCopyElsewhereRewritesTheRecordWithoutAsking) {
    firstRunSayingYes();
    std::string apps = mimeapps();
    load("/opt/other copy/kavu");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.askedFor.empty());
    EXPECT_EQ(machineIni(), record("2.0", "/opt/other copy/kavu"));
    EXPECT_TRUE(contains(entry(), "\nExec=\"/opt/other copy/kavu\" -AP %f\n")) << entry();
    EXPECT_TRUE(contains(entry(), "audio/x-wav;"));  // the types the user gave it stay listed
    EXPECT_EQ(mimeapps(), apps);
    // The same copy again: nothing to record.
    auto stamp = std::filesystem::last_write_time(home.config("QZR-Software/machine.ini"));
    load("/opt/other copy/kavu");
    EXPECT_TRUE(host.messages.empty());
    // The time stamp is compared because a needless rewrite would leave the same text and go
    // unnoticed in a comparison of contents.
    EXPECT_EQ(std::filesystem::last_write_time(home.config("QZR-Software/machine.ini")), stamp);
}

// Versions compare as major * 256 + minor against 512 for "2.0". So "2.1" is 513 and "3" is 768,
// both later; "1.5" is 261, "bogus" is 0 and "-7.9" is -1783, all earlier and treated as a first
// run. Location matters only when the versions are equal.
TEST_F(SettingsTest, TheRecordedVersionDecidesBetweenFirstRunWarningAndNothing) {
    const struct {
        const char* version;
        bool sameLocation;
        const char* message;  // nullptr: none
        bool recorded;
    } cases[] = {
        {"2.1", true, kLaterVersionText, false},
        {"2.1", false, kLaterVersionText, false},  // never over a newer version
        {"3", true, kLaterVersionText, false},
        {"1.5", true, kWelcomeText, true},  // 261 is below 512
        {"bogus", true, kWelcomeText, true},
        {"-7.9", true, kWelcomeText, true},
        {"2.0", true, nullptr, false},
        {"2", true, nullptr, false},  // "%d.%d" reads 2 and leaves the minor 0
        {"2.0", false, nullptr, true},
    };
    for (const auto& c : cases) {
        // A new home per case keeps one case's record and desktop entry from deciding the next. It
        // needs just one foreign type, wav, for a first run to have something to ask.
        test::TempHome fresh;
        fresh.addSystemGlob("audio/x-wav", "*.wav");
        fresh.addSystemApp("player.desktop", {"audio/x-wav"});
        std::string before = record(c.version, c.sameLocation ? program : "/elsewhere/kavu");
        test::writeText(fresh.config("QZR-Software/machine.ini"), before);
        host.messages.clear();
        host.askedFor.clear();
        load(program);
        SCOPED_TRACE(std::string(c.version) + (c.sameLocation ? " here" : " elsewhere"));
        ASSERT_EQ(host.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(host.messages[0].text, c.message);
        }
        EXPECT_EQ(test::readText(fresh.config("QZR-Software/machine.ini")),
                  c.recorded ? record("2.0", program) : before);
        // The desktop entry goes with the record: both are written or neither is.
        EXPECT_EQ(std::filesystem::exists(fresh.data("applications/kavu.desktop")), c.recorded);
        // Only a first run asks about extensions.
        EXPECT_EQ(host.askedFor.empty(), c.message != kWelcomeText);
    }
}

// The second number is read only after a literal dot, so "2x1" stops at the x and gives 2 * 256 =
// 512. Blanks before a number are skipped, so " 2. 3" gives 2 * 256 + 3 = 515. The huge major
// comes out as 1000000 * 256, which still fits an int.
TEST(SettingsVersion, VersionTextsParseAsTheCLibraryReadsThem) {
    const struct {
        const char* text;
        int version;
    } cases[] = {{"2.0", 512}, {"2.1", 513}, {"1.5", 261}, {"2", 512},     {" 2. 3", 515},
                 {"", 0},      {"x2.0", 0},  {"2x1", 512}, {"-1.0", -256}, {"99999999999.0", 256000000}};
    for (const auto& c : cases) EXPECT_EQ(parseVersionText(c.text), c.version) << c.text;
}

TEST_F(SettingsTest, SettingsSurviveARestart) {
    settings.szLastFile = "/music/a b.wav";
    settings.szLastOutDir = "/music/out";
    settings.LastExp[0] = 2;
    settings.LastExp[2] = 7;
    settings.mtEnable = 1;
    settings.mtInDev = -1;
    settings.mtOutDev = 3;
    settings.dacOutDev = 1;
    settings.wndWidth = 1100;
    settings.wndHeight = 700;
    settings.paneWidth = 500;
    settings.paneHidden = 1;
    settings.waveExpIndex = 4;
    saveSettingsTo({settings, removed});
    // LastExp is stored as three 32-bit values, low byte first, so 2, 0, 7 become 02,00,00,00,
    // then four zeros, then 07,00,00,00. The other numbers are eight hex digits: 1100 is 0000044c
    // and -1 is ffffffff. waveExpIndex is 4 here but has no line.
    EXPECT_EQ(
        test::readText(home.config("QZR-Software/user.ini")),
        "[SOFTWARE\\QZR-Software\\KAVU]\nszLastFile=sz:\"/music/a b.wav\"\nszLastOutDir=sz:\"/music/out\"\n"
        "LastExp=hex:02,00,00,00,00,00,00,00,07,00,00,00\nmtEnable=dword:00000001\n"
        "mtInDev=dword:ffffffff\nmtOutDev=dword:00000003\ndacOutDev=dword:00000001\n"
        "wndWidth=dword:0000044c\nwndHeight=dword:000002bc\npaneWidth=dword:000001f4\n"
        "paneHidden=dword:00000001\n");
    // A second settings object proves that the values come from the file and not from memory.
    ProgramSettings restarted;
    bool restartedRemoved = false;
    // With a matching version and location the load goes straight to the user's values, without a
    // welcome or a rewritten record.
    test::writeText(home.config("QZR-Software/machine.ini"), record("2.0", program));
    DesktopAssociation desktop;
    loadSettingsFrom({restarted, restartedRemoved}, program, desktop);
    EXPECT_EQ(restarted.szLastFile, settings.szLastFile);
    EXPECT_EQ(restarted.szLastOutDir, settings.szLastOutDir);
    EXPECT_EQ(restarted.LastExp[0], 2u);
    EXPECT_EQ(restarted.LastExp[1], 0u);
    EXPECT_EQ(restarted.LastExp[2], 7u);
    EXPECT_EQ(restarted.mtEnable, 1u);
    EXPECT_EQ(restarted.mtInDev, -1);
    EXPECT_EQ(restarted.mtOutDev, 3);
    EXPECT_EQ(restarted.dacOutDev, 1u);
    EXPECT_EQ(restarted.wndWidth, 1100u);
    EXPECT_EQ(restarted.wndHeight, 700u);
    EXPECT_EQ(restarted.paneWidth, 500u);
    EXPECT_EQ(restarted.paneHidden, 1u);
    EXPECT_EQ(restarted.waveExpIndex, 0u);  // kept for one run only
}

TEST_F(SettingsTest, ValuesThatDoNotFitReadAsZero) {
    test::writeText(home.config("QZR-Software/machine.ini"), record("2.0", program));
    test::writeText(home.config("QZR-Software/user.ini"),
                    "[SOFTWARE\\QZR-Software\\KAVU]\nszLastFile=sz:\"" + std::string(516, 'a') +
                        "\"\nszLastOutDir=hex:2f,74,00\nLastExp=hex:05\nmtEnable=hex:01,00,00,00,00\n"
                        "mtInDev=sz:\"\"\nmtOutDev=dword:zz\n");
    // Non-zero starting values show that a load overwrites what it cannot read with zero or an
    // empty string instead of leaving the old value.
    settings.szLastFile = "old";
    settings.LastExp[1] = 9;
    settings.mtEnable = settings.dacOutDev = 5;
    settings.mtOutDev = 5;
    load(program);
    EXPECT_EQ(settings.szLastFile, "");      // 517 bytes do not fit 516
    EXPECT_EQ(settings.szLastOutDir, "/t");  // the bytes, whatever their type
    EXPECT_EQ(settings.LastExp[0], 5u);      // shorter data fills the front
    EXPECT_EQ(settings.LastExp[1], 0u);
    EXPECT_EQ(settings.mtEnable, 0u);   // five bytes do not fit four
    EXPECT_EQ(settings.mtInDev, 0);     // an empty string is its NUL
    EXPECT_EQ(settings.mtOutDev, 0);    // malformed: missing
    EXPECT_EQ(settings.dacOutDev, 0u);  // missing
}

// The count of 11 is one message per stored value, from szLastFile to paneHidden, so a new stored
// setting raises it.
TEST_F(SettingsTest, AValueThatCannotBeWrittenIsReportedOnceEach) {
    settings.szLastFile = std::string(200, 'p');
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    // Even the section heading is longer than 16 bytes, so no value can be written. Only the soft
    // limit is lowered, which lets the process raise it again afterwards.
    tiny.rlim_cur = 16;  // stands in for a full disk
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; when ignored, the
    // write fails with an error instead. The signal must therefore be ignored before the limit
    // drops and restored after it is lifted.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    saveSettingsTo({settings, removed});
    // Both are restored before the first ASSERT, since a failing ASSERT returns at once and would
    // leave the limit on later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(host.messages.size(), 11u);
    for (const auto& m : host.messages) {
        EXPECT_EQ(m.text, "Can't write to the Registry");
        EXPECT_EQ(m.title, "Attention!");
    }
    // A failed write must not leave a partial or temporary file behind.
    EXPECT_EQ(home.filesInHome(), std::vector<std::string>{});
}

TEST_F(SettingsTest, WithoutItsFolderNothingIsCheckedReadOrWritten) {
    // A plain file at the folder's path keeps the folder from being created. The load then skips
    // the first-run welcome and the file associations as well as the settings.
    test::writeText(home.config("QZR-Software"), "a file where the folder belongs");
    settings.mtEnable = 1;
    load(program);
    saveSettingsTo({settings, removed});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.askedFor.empty());
    EXPECT_EQ(home.filesInHome(), std::vector<std::string>{".config/QZR-Software"});
}

TEST_F(SettingsTest, UninstallLeavesOnlyWhatWasThereBefore) {
    const std::string userApps =
        "[Default Applications]\naudio/x-wav=other.desktop;\nimage/png=viewer.desktop;\n";
    // Another program's section shares machine.ini, so removal has to cut out one section and may
    // not delete the file.
    const std::string otherProgram = "[SOFTWARE\\QZR-Software\\Other]\nA=dword:00000001\n";
    test::writeText(home.config("mimeapps.list"), userApps);
    test::writeText(home.config("QZR-Software/machine.ini"), otherProgram);
    std::vector<std::string> before = home.filesInHome();
    firstRunSayingYes();
    settings.mtEnable = 1;
    saveSettingsTo({settings, removed});
    // The new program goes in front and the earlier one stays behind it, which is what allows the
    // uninstall to bring the old default back.
    EXPECT_TRUE(contains(mimeapps(), "audio/x-wav=kavu.desktop;other.desktop;"));

    DesktopAssociation desktop;
    uninstallFrom({settings, removed}, desktop);
    EXPECT_TRUE(removed);
    // This compares file names only; the two files that existed before have their contents checked
    // below.
    EXPECT_EQ(home.filesInHome(), before);
    EXPECT_EQ(mimeapps(), userApps);  // the earlier default is back
    EXPECT_EQ(machineIni(), otherProgram);

    // For the rest of the run nothing is read or written.
    saveSettingsTo({settings, removed});
    load(program);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(home.filesInHome(), before);
    // A load that read anything would have set this to 0, as user.ini is gone.
    EXPECT_EQ(settings.mtEnable, 1u);
}

}  // namespace
}  // namespace kavu
