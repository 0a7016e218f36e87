// Names shown as text: control characters replaced in text files, escaped for terminals.
#include "core/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavu {
namespace {

TEST(DisplayText, ControlCharactersAreReplacedOrEscapedAndLettersStay) {
    struct Case {
        std::string name, replaced, escaped, message;
    } const cases[] = {
        {"Grand Piano", "Grand Piano", "Grand Piano", "Grand Piano"},
        {"a\nb\rc\td", "a_b_c_d", "a\\x0Ab\\x0Dc\\x09d", "a\nb\\x0Dc\\x09d"},
        {"\x1b]0;t\x07\x7f", "_]0;t__", "\\x1B]0;t\\x07\\x7F", "\\x1B]0;t\\x07\\x7F"},
        // UTF-8 letters stay; the C1 control CSI (U+009B) as UTF-8 writes it is escaped.
        {"caf\xc3\xa9 \xc2\x9b"
         "2J \xc2\xa0",
         "caf\xc3\xa9 \xc2\x9b"
         "2J \xc2\xa0",
         "caf\xc3\xa9 \\xC2\\x9B"
         "2J \xc2\xa0",
         "caf\xc3\xa9 \\xC2\\x9B"
         "2J \xc2\xa0"},
        {std::string("a\0b", 3), "a_b", "a\\x00b", "a\\x00b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withControlsReplaced(c.name), c.replaced);
        EXPECT_EQ(withControlsEscaped(c.name), c.escaped);
        EXPECT_EQ(withControlsEscaped(c.name, true), c.message);
    }
}

}  // namespace
}  // namespace kavu
