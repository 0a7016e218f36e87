// The desktop's file types: MIME types of extensions, default applications in the
// order the desktop reads them, the user's defaults, and the installed document type.
#include "platform/desktop_integration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/mime_defaults.h"
#include "support/temp_home.h"

namespace kavu {
namespace {

// Two system types claim *.mod, and the one of weight 50 beats the one of 40 although it was added
// later. The lookup ignores letter case unless the pattern is marked cs, which is why "MOD" is
// found but "txt" is not.
TEST(MimeDefaults, ExtensionTypesComeFromTheHighestWeight) {
    test::TempHome home;
    home.addSystemGlob("application/x-object", "*.mod", 40);
    home.addSystemGlob("audio/x-mod", "*.mod", 50);
    home.addSystemGlob("audio/x-wav", "*.wav");
    home.addSystemGlob("text/x-exact", "*.TXT:cs");
    // A globs2 line reads weight, type, pattern. This one repeats a pattern the system already
    // has, with a type of its own, to set the two folders against each other.
    test::writeText(home.data("mime/globs2"), "50:audio/x-user-wav:*.wav\n");
    const struct {
        const char* ext;
        const char* type;
    } cases[] = {
        {"mod", "audio/x-mod"},
        {"MOD", "audio/x-mod"},
        {"wav", "audio/x-user-wav"},  // the user's folder wins a tie
        {"TXT", "text/x-exact"},
        {"txt", ""},  // case-sensitive pattern
        {"efe", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeTypeForExtension(c.ext), c.type) << c.ext;
}

// Each step adds a source that is read earlier and leaves the former ones in place, so an answer
// that changes shows which source won. The order of the steps is therefore part of the test.
TEST(MimeDefaults, TheDefaultApplicationIsFoundWhereTheDesktopLooks) {
    test::TempHome home;
    home.addSystemApp("player.desktop", {"audio/x-wav", "audio/x-aiff"});
    home.addSystemApp("editor.desktop", {"text/plain"});
    // This application declares no types, so it can become a default only when a list names it.
    home.addSystemApp("tracker.desktop", {});
    EXPECT_EQ(defaultApplicationFor("audio/x-wav"), "player.desktop");  // the cache alone
    EXPECT_EQ(defaultApplicationFor("audio/x-voc"), "");

    // The value is a list in order of preference: an entry without an installed application is
    // passed over and the next one is tried.
    test::writeText(home.systemConfig("mimeapps.list"),
                    "[Default Applications]\naudio/x-wav=gone.desktop;tracker.desktop;\n");
    EXPECT_EQ(defaultApplicationFor("audio/x-wav"), "tracker.desktop");  // gone.desktop is not installed
    test::writeText(home.config("mimeapps.list"), "[Added Associations]\naudio/x-wav=editor.desktop;\n");
    EXPECT_EQ(defaultApplicationFor("audio/x-wav"), "tracker.desktop");  // added is no default
    test::writeText(home.config("mimeapps.list"), "[Default Applications]\naudio/x-wav=editor.desktop\n");
    EXPECT_EQ(defaultApplicationFor("audio/x-wav"), "editor.desktop");
    // The desktop's own list comes before the common one.
    setenv("XDG_CURRENT_DESKTOP", "Test:Other", 1);
    // The file's prefix is the first name in XDG_CURRENT_DESKTOP in lower case, so "Test:Other"
    // leads to test-mimeapps.list. It wins over the editor.desktop that the user's common list
    // still names.
    test::writeText(home.config("test-mimeapps.list"),
                    "[Default Applications]\naudio/x-wav=player.desktop;\n");
    EXPECT_EQ(defaultApplicationFor("audio/x-wav"), "player.desktop");
}

TEST(MimeDefaults, UserDefaultsComeAndGoWithoutTouchingTheRest) {
    test::TempHome home;
    // The text has a section before the defaults and a foreign type after the changed line, so a
    // rewrite that reorders or drops anything shows in the comparisons below.
    const std::string original =
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default "
        "Applications]\naudio/x-wav=player.desktop;\n"
        "image/png=viewer.desktop;\n";
    test::writeText(home.config("mimeapps.list"), original);
    ASSERT_TRUE(setUserDefaultApplication("audio/x-wav", "kavu.desktop"));
    // The type has no line yet, so one is added at the end of the section. For audio/x-wav the
    // program goes in front of player.desktop, which stays as the second choice.
    ASSERT_TRUE(setUserDefaultApplication("audio/x-kavu-efe", "kavu.desktop"));
    ASSERT_TRUE(setUserDefaultApplication("audio/x-wav", "kavu.desktop"));  // twice is once
    EXPECT_EQ(test::readText(home.config("mimeapps.list")),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "audio/x-wav=kavu.desktop;player.desktop;\nimage/png=viewer.desktop;\n"
              "audio/x-kavu-efe=kavu.desktop;\n");
    // The types come back in the order of their lines in the file.
    EXPECT_EQ(userDefaultTypesOf("kavu.desktop"),
              (std::vector<std::string>{"audio/x-wav", "audio/x-kavu-efe"}));
    ASSERT_TRUE(removeUserDefaultApplication("audio/x-wav", "kavu.desktop"));
    ASSERT_TRUE(removeUserDefaultApplication("audio/x-kavu-efe", "kavu.desktop"));
    // Removing a default that was never set counts as success, so callers can remove without
    // asking first.
    ASSERT_TRUE(removeUserDefaultApplication("image/png", "kavu.desktop"));  // not ours: stays
    // Taking the program out of "kavu.desktop;player.desktop;" leaves "player.desktop;", and the
    // audio/x-kavu-efe line, which held nothing else, goes as a whole. The result equals the
    // original byte for byte.
    EXPECT_EQ(test::readText(home.config("mimeapps.list")), original);

    // A file that this program created goes when it is empty again.
    std::filesystem::remove(home.config("mimeapps.list"));
    ASSERT_TRUE(setUserDefaultApplication("audio/x-wav", "kavu.desktop"));
    EXPECT_EQ(test::readText(home.config("mimeapps.list")),
              "[Default Applications]\naudio/x-wav=kavu.desktop;\n");
    // This was the only entry of the only section, so nothing would remain but a header, and the
    // file is deleted.
    ASSERT_TRUE(removeUserDefaultApplication("audio/x-wav", "kavu.desktop"));
    EXPECT_FALSE(std::filesystem::exists(home.config("mimeapps.list")));

    // A file it cannot read whole is left alone.
    std::string huge = "[Default Applications]\n" + std::string(5u << 20, '#') + "\n";
    // The filler is 5 x 1048576 characters in one comment line, which takes the file past what the
    // reader accepts. Writing back only the part that was read would lose the user's entries.
    test::writeText(home.config("mimeapps.list"), huge);
    EXPECT_FALSE(setUserDefaultApplication("audio/x-wav", "kavu.desktop"));
    EXPECT_EQ(test::readText(home.config("mimeapps.list")).size(), huge.size());
}

// A space or a shell character such as ; or ~ puts the whole path in double quotes, and inside
// them the quote, dollar, backquote and backslash each get a backslash. A percent sign would begin
// a field code such as %f, so it is doubled, which alone needs no quotes.
TEST(DesktopIntegration, ExecArgumentsAreQuotedAndEscaped) {
    const struct {
        const char* path;
        const char* arg;
    } cases[] = {
        {"/usr/bin/kavu", "/usr/bin/kavu"},
        {"/opt/My Programs/kavu", "\"/opt/My Programs/kavu\""},
        {"/opt/a\"b$c`d\\e/kavu", "\"/opt/a\\\"b\\$c\\`d\\\\e/kavu\""},
        {"/opt/100%/kavu", "/opt/100%%/kavu"},
        {"/opt/x;rm -rf ~/kavu", "\"/opt/x;rm -rf ~/kavu\""},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.path), c.arg) << c.path;
}

// Only the program path varies between calls. audio/x-wav is a type the program merely opens,
// while audio/x-kavu-efe is also its own, and the install test relies on that difference.
DocumentType sampleType(const std::string& program) {
    DocumentType doc;
    doc.name = "DigitalAudioFile";
    doc.description = "Digital audio file";
    doc.desktopId = "kavu.desktop";
    doc.appName = "KAVU";
    doc.appIcon = "kavu";
    doc.documentIcon = "kavu-digitalaudiofile";
    doc.program = program;
    doc.playSwitch = "-AP";
    doc.openTypes = {"audio/x-wav", "audio/x-kavu-efe"};
    doc.ownTypes = {{"audio/x-kavu-efe", "efe"}};
    return doc;
}

TEST(DesktopIntegration, TheDocumentTypeInstallsAndRemovesOnlyItsOwnFiles) {
    test::TempHome home;
    ASSERT_TRUE(installDocumentType(sampleType("/opt/My Programs/kavu")));
    std::string entry = test::readText(home.data("applications/kavu.desktop"));
    // The newlines at both ends of the searched text pin the whole line. The field code %f must
    // stand outside the quotes, or the desktop would not put the file in its place.
    EXPECT_NE(entry.find("\nExec=\"/opt/My Programs/kavu\" %f\n"), std::string::npos) << entry;
    // The play action is the same command with the play switch between the program and the file.
    EXPECT_NE(entry.find("[Desktop Action Play]\nName=Play\nExec=\"/opt/My Programs/kavu\" -AP %f\n"),
              std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=audio/x-wav;audio/x-kavu-efe;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nX-Document-Type=DigitalAudioFile\n"), std::string::npos);
    std::string package = test::readText(home.data("mime/packages/kavu.xml"));
    EXPECT_NE(package.find("<mime-type type=\"audio/x-kavu-efe\">"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.efe\"/>"), std::string::npos);
    EXPECT_EQ(package.find("audio/x-wav"), std::string::npos);  // the desktop's own type is not redefined
    EXPECT_TRUE(documentTypeInstalled("DigitalAudioFile", "kavu.desktop"));

    // A program path that cannot be an Exec line writes nothing.
    EXPECT_FALSE(installDocumentType(sampleType("relative/kavu")));
    // The byte 0xFF occurs in no UTF-8 text, and desktop entries are UTF-8.
    EXPECT_FALSE(installDocumentType(sampleType("/opt/\xff/kavu")));

    ASSERT_TRUE(removeDocumentType("DigitalAudioFile", "kavu.desktop"));
    // rfind with position 0 looks only at the start of the name, so a result other than 0 means
    // the file is not below that folder. Files elsewhere in the home are not judged here.
    for (const std::string& f : home.filesInHome())
        EXPECT_TRUE(f.rfind(".local/share/mime/", 0) != 0 && f.rfind(".local/share/applications/", 0) != 0)
            << f;

    // Files of the same names that this program did not write stay, and are not replaced.
    test::writeText(home.data("applications/kavu.desktop"), "[Desktop Entry]\nName=Mine\n");
    // The install refuses because the entry lacks the program's own mark, whereas the removal
    // below succeeds without deleting it. The text is compared after both calls, so it covers
    // either one.
    EXPECT_FALSE(installDocumentType(sampleType("/usr/bin/kavu")));
    ASSERT_TRUE(removeDocumentType("DigitalAudioFile", "kavu.desktop"));
    EXPECT_EQ(test::readText(home.data("applications/kavu.desktop")), "[Desktop Entry]\nName=Mine\n");
}

}  // namespace
}  // namespace kavu
