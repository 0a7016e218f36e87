// The settings store: the text of its files, the registry's reading rules, keys
// below keys, hostile files, and writes that fail without harm.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>

#include "platform/xdg_paths.h"
#include "support/temp_home.h"

namespace kavu {
namespace {

const char kKey[] = "SOFTWARE\\QZR-Software\\KAVU";

bool setText(SettingsKey& key, const char* name, const std::string& text) {
    return key.set(name, SettingsType::String, text.c_str(), text.size() + 1);
}

bool setNumber(SettingsKey& key, const char* name, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return key.set(name, SettingsType::Number, b, 4);
}

TEST(SettingsStore, ValuesOfEveryTypeReachTheFileAndComeBack) {
    test::TempHome home;
    SettingsKey key;
    ASSERT_TRUE(key.open(SettingsRoot::User, kKey));
    EXPECT_EQ(settingsFile(SettingsRoot::User), home.config("QZR-Software/user.ini"));
    EXPECT_EQ(settingsFile(SettingsRoot::Machine), home.config("QZR-Software/machine.ini"));
    const uint8_t lastExp[12] = {3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(setText(key, "szLastFile", "/home/u/My \"odd\"\\ file\n\x01.wav"));
    ASSERT_TRUE(key.set("LastExp", SettingsType::Binary, lastExp, sizeof lastExp));
    ASSERT_TRUE(setNumber(key, "mtInDev", 0xFFFFFFFFu));
    ASSERT_TRUE(setText(key, "Empty", ""));
    EXPECT_EQ(test::readText(home.config("QZR-Software/user.ini")),
              "[SOFTWARE\\QZR-Software\\KAVU]\n"
              "szLastFile=sz:\"/home/u/My \\\"odd\\\"\\\\ file\\n\\x01.wav\"\n"
              "LastExp=hex:03,00,00,00,00,00,00,00,ff,ff,ff,ff\n"
              "mtInDev=dword:ffffffff\n"
              "Empty=sz:\"\"\n");

    SettingsKey again;
    ASSERT_TRUE(again.open(SettingsRoot::User, "software\\qzr-software\\kavu"));  // any letter case
    char text[64] = {};
    ASSERT_TRUE(again.query("SZLASTFILE", text, sizeof text));
    EXPECT_STREQ(text, "/home/u/My \"odd\"\\ file\n\x01.wav");
    uint8_t bytes[12] = {};
    ASSERT_TRUE(again.query("LastExp", bytes, sizeof bytes));
    EXPECT_EQ(0, std::memcmp(bytes, lastExp, sizeof bytes));
    uint32_t number = 0;
    ASSERT_TRUE(again.query("mtInDev", &number, sizeof number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    // The machine root is a file of its own and holds nothing yet.
    EXPECT_FALSE(std::filesystem::exists(home.config("QZR-Software/machine.ini")));
}

TEST(SettingsStore, ReadingFollowsTheRegistryRules) {
    test::TempHome home;
    SettingsKey key;
    ASSERT_TRUE(key.open(SettingsRoot::User, kKey));
    ASSERT_TRUE(setText(key, "Name", "abcd"));  // five bytes with the NUL
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(key.query("Missing", buffer, sizeof buffer));
    EXPECT_FALSE(key.query("Name", buffer, 4));  // too small: nothing copied
    EXPECT_EQ(buffer[0], 'x');
    ASSERT_TRUE(key.query("Name", buffer, 5));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');  // beyond the data the buffer is the caller's
    // A later set replaces the value in place, whatever the letter case of its name.
    ASSERT_TRUE(setNumber(key, "NAME", 7));
    EXPECT_EQ(test::readText(home.config("QZR-Software/user.ini")),
              "[SOFTWARE\\QZR-Software\\KAVU]\nNAME=dword:00000007\n");
}

TEST(SettingsStore, DeletingAKeyTakesItsSubkeysAndLeavesOtherKeys) {
    test::TempHome home;
    std::string file = home.config("QZR-Software/machine.ini");
    test::writeText(file,
                    "[SOFTWARE\\QZR-Software\\Other]\nA=dword:00000001\n"
                    "[SOFTWARE\\QZR-Software\\KAVU]\nVersionNumber=sz:\"2.0\"\n"
                    "[SOFTWARE\\QZR-Software\\KAVU\\Sub]\nB=hex:01\n"
                    "[SOFTWARE\\QZR-Software\\KAVUX]\nC=hex:\n");
    ASSERT_TRUE(deleteSettingsKey(SettingsRoot::Machine, "software\\QZR-Software\\kavu"));
    EXPECT_EQ(
        test::readText(file),
        "[SOFTWARE\\QZR-Software\\Other]\nA=dword:00000001\n\n[SOFTWARE\\QZR-Software\\KAVUX]\nC=hex:\n");
    ASSERT_TRUE(deleteSettingsKey(SettingsRoot::Machine, "SOFTWARE\\QZR-Software\\Other"));
    ASSERT_TRUE(deleteSettingsKey(SettingsRoot::Machine, "SOFTWARE\\QZR-Software\\KAVUX"));
    // Nothing left: the file goes, the maker's folder stays.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_directory(home.config("QZR-Software")));
    EXPECT_TRUE(deleteSettingsKey(SettingsRoot::Machine, kKey));  // already gone
}

TEST(SettingsStore, MalformedLinesAreSkipped) {
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"Good=dword:0000002a", true},    {"Short=dword:2a", false},
        {"Bad=dword:0000002g", false},    {"Hex=hex:01,2", false},
        {"Hex2=hex:01,,02", false},       {"Text=sz:\"no end", false},
        {"Text2=sz:\"a\"b", false},       {"Text3=sz:\"bad \\q escape\"", false},
        {"Text4=sz:\"cut \\x4\"", false}, {"NoType=42", false},
        {"=sz:\"no name\"", false},       {"no equals sign", false},
        {"; a comment=sz:\"x\"", false},
    };
    for (const auto& c : cases) {
        auto sections = parseSettingsText(std::string("[K]\r\n") + c.line + "\r\n");
        size_t count = sections.empty() ? 0 : sections[0].values.size();
        EXPECT_EQ(count, c.kept ? 1u : 0u) << c.line;
    }
    // Values before any section, and a section header that is not closed, are dropped with their values.
    auto sections = parseSettingsText("A=dword:00000001\n[Open\nB=dword:00000002\n[K]\nC=hex:\nC=hex:05\n");
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].values.size(), 1u);  // the later C wins
    EXPECT_EQ(sections[0].values[0].data, std::vector<uint8_t>{5});
}

TEST(SettingsStore, AFileTooLargeOrNoFileIsNotOpened) {
    test::TempHome home;
    std::string file = home.config("QZR-Software/user.ini");
    test::writeText(file, "[K]\n" + std::string(2u << 20, ';'));
    SettingsKey key;
    EXPECT_FALSE(key.open(SettingsRoot::User, "K"));
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    EXPECT_FALSE(key.open(SettingsRoot::User, "K"));
    std::filesystem::remove(file);
    // The maker's folder cannot be made where a file stands.
    std::filesystem::remove_all(home.config("QZR-Software"));
    test::writeText(home.config("QZR-Software"), "");
    EXPECT_FALSE(key.open(SettingsRoot::User, "K"));
    EXPECT_FALSE(key.set("A", SettingsType::String, "", 1));
}

TEST(SettingsStore, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    test::TempHome home;
    std::string folder = home.config("QZR-Software");
    SettingsKey key;
    ASSERT_TRUE(key.open(SettingsRoot::User, kKey));
    ASSERT_TRUE(setNumber(key, "mtEnable", 1));
    std::string before = test::readText(folder + "/user.ini");

    // A write that runs out of room (the file size limit stands in for a full disk).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool written = setText(key, "szLastFile", std::string(100, 'p'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(test::readText(folder + "/user.ini"), before);
    EXPECT_EQ(home.filesInHome(), std::vector<std::string>{".config/QZR-Software/user.ini"});

    // A rename that fails (a folder has taken the file's place).
    std::filesystem::remove(folder + "/user.ini");
    std::filesystem::create_directories(folder + "/user.ini/x");
    EXPECT_FALSE(replaceFileAtomically(folder + "/user.ini", "text"));
    EXPECT_EQ(home.filesInHome(), std::vector<std::string>{});
}

// A root's file that is a planted link or a FIFO: not read, not replaced, not waited for
// (the desktop program once showed no window over a FIFO), and the file a link points to
// keeps its bytes.
TEST(SettingsStore, ALinkOrFifoAtARootsNameIsNeitherReadNorWrittenNorWaitedFor) {
    namespace fs = std::filesystem;
    test::TempHome home;
    const std::string file = home.config("QZR-Software/user.ini");
    const std::string victim = home.home() + "/victim.ini";
    const std::string victimText = "[" + std::string(kKey) + "]\nmtEnable=dword:00000001\n";
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        test::writeText(victim, victimText);
        fs::create_directories(home.config("QZR-Software"));
        if (fifo)
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_symlink(victim, file);
        auto opened = std::async(std::launch::async, [] {
            SettingsKey key;
            const bool open = key.open(SettingsRoot::User, kKey);
            uint8_t value[4] = {};
            return open || key.query("mtEnable", value, sizeof value) || setNumber(key, "mtEnable", 2) ||
                   replaceFileAtomically(settingsFile(SettingsRoot::User), "x", 0600, FileRule::OwnRegular);
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the settings wait for the FIFO's writer";
            ::close(::open(file.c_str(), O_RDWR));  // lets the waiting open go on
        }
        EXPECT_FALSE(opened.get());
        EXPECT_EQ(test::readText(victim), victimText);
        EXPECT_EQ(fs::symlink_status(file).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
        fs::remove(file);
    }
    // The files a reader asks for are read as before.
    SettingsKey key;
    ASSERT_TRUE(key.open(SettingsRoot::User, kKey));
    EXPECT_TRUE(setNumber(key, "mtEnable", 2));
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
}

}  // namespace
}  // namespace kavu
