// The pop-up texts and the help pages shipped in resources/help.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "shell/help_logic.h"
#include "shell/property_logic.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// A file that cannot be opened gives an empty string, not an error, so callers have to notice
// emptiness themselves. Binary mode leaves carriage returns in the text.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kResources = std::string(KAVU_SOURCE_DIR) + "/resources";

TEST(ShellHelp, ParsesPopupLines) {
    // Seven non-blank lines go in and two entries come out. The comment, the line without a
    // number, id 0 and the bare 213 are dropped. A tab separates as well as blanks, the carriage
    // return is stripped, and a backslash followed by n becomes a real line break.
    auto popups =
        parsePopupTexts("# comment\n211  Root key text\r\n\n212\tPan\\nline two\nnot a line\n0 zero\n213\n");
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[211], "Root key text");
    EXPECT_EQ(popups[212], "Pan\nline two");
}

TEST(ShellHelp, EveryPageControlHasAPopup) {
    auto popups = parsePopupTexts(readText(kResources + "/help/popups.txt"));
    for (int id = kCtlBankSourceType; id <= kCtlALaw; ++id) {
        if (id > kCtlInstNotice && id < kCtlVolume) continue;  // 204-209 name no control
        // Indexing the map adds an empty text for an id that is absent, so a missing popup and an
        // empty one fail alike.
        EXPECT_FALSE(popups[id].empty()) << id;
    }
}

TEST(ShellHelp, ContentsLinksReachPagesInTheResourceFile) {
    std::string qrc = readText(kResources + "/kavu.qrc");
    std::string index = readText(kResources + "/help/" + kHelpContentsPage);
    ASSERT_FALSE(index.empty());
    EXPECT_NE(qrc.find(std::string("help/") + kHelpContentsPage), std::string::npos);
    // The pattern stops at .html, so a link with an anchor behind the page name still counts,
    // while an address with a colon or slash does not match.
    std::regex link("href=\"([a-z]+\\.html)");
    int links = 0;
    for (std::sregex_iterator it(index.begin(), index.end(), link), end; it != end; ++it, ++links) {
        std::string page = (*it)[1];
        EXPECT_TRUE(std::filesystem::exists(kResources + "/help/" + page)) << page;
        EXPECT_NE(qrc.find("help/" + page), std::string::npos) << page;
    }
    // Without a lower bound the test would pass when the pattern matches nothing and the loop
    // never runs.
    EXPECT_GE(links, 5);
}

TEST(ShellHelp, AboutNamesProgramAndVersion) {
    std::string text = aboutText();
    EXPECT_EQ(text.rfind("KAVU v2.0\n", 0), 0u);
    EXPECT_NE(text.find("Converter"), std::string::npos);
    // The counts come from the tables, not from a text that can fall behind them.
    EXPECT_NE(text.find("reads " + std::to_string(readableFormatCount()) + " formats"), std::string::npos)
        << text;
    EXPECT_NE(text.find("to " + std::to_string(writableFormatCount()) + " file formats"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace kavu
