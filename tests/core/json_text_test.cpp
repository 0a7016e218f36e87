#include "core/json_text.h"

#include <gtest/gtest.h>

namespace kavu {
namespace {

TEST(JsonText, NamesAreLatin1AndOurOwnTextsKeepWellFormedUtf8) {
    struct Case {
        std::string in, latin1, text;
    } cases[] = {
        {"plain", "\"plain\"", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
        {"tab\tnl\n", "\"tab\\u0009nl\\u000a\"", "\"tab\\u0009nl\\u000a\""},
        {"caf\xC3\xA9", "\"caf\\u00c3\\u00a9\"", "\"caf\xC3\xA9\""},
        {"\xE2\x82\xAC \xF0\x9F\x8E\xB9", "\"\\u00e2\\u0082\\u00ac \\u00f0\\u009f\\u008e\\u00b9\"",
         "\"\xE2\x82\xAC \xF0\x9F\x8E\xB9\""},
        // Bytes that are no UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
        {"\xFF", "\"\\u00ff\"", "\"\\u00ff\""},
        {"x\xC3", "\"x\\u00c3\"", "\"x\\u00c3\""},
        {"\xC0\x80", "\"\\u00c0\\u0080\"", "\"\\u00c0\\u0080\""},
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\"\\u00ed\\u00a0\\u0080\""},
        {"\x7F", "\"\\u007f\"", "\"\\u007f\""},
    };
    for (const Case& c : cases) {
        // This one is handed a C string, so an input with a zero byte inside would be cut there
        // and could not share the table.
        EXPECT_EQ(jsonQuoted(c.in.c_str()), c.latin1) << c.in;
        EXPECT_EQ(jsonQuotedText(c.in), c.text) << c.in;
    }
}

// A name that is UTF-8 stands as it is; any other gets a readable field and its bytes.
TEST(JsonText, FileNamesThatAreNoUtf8KeepTheirBytesInAFieldOfTheirOwn) {
    struct Case {
        std::string name, fields;
    } cases[] = {
        {"/in/a.wav", "\"input\":\"/in/a.wav\""},
        {"/in/caf\xC3\xA9 \xE2\x82\xAC.wav", "\"input\":\"/in/caf\xC3\xA9 \xE2\x82\xAC.wav\""},
        {"/in/\xFF\xFE.wav",
         "\"input\":\"/in/\xEF\xBF\xBD\xEF\xBF\xBD.wav\",\"input_bytes\":\"/in/\\\\xff\\\\xfe.wav\""},
        // A Latin-1 name beside UTF-8, a backslash and a quote, a control character.
        {"caf\xE9 \xC3\xA9\\\"\t",
         "\"input\":\"caf\xEF\xBF\xBD \xC3\xA9\\\\\\\"\\u0009\","
         "\"input_bytes\":\"caf\\\\xe9 \\\\xc3\\\\xa9\\\\x5c\\\"\\\\x09\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonNameFields("input", c.name), c.fields) << c.name;
    EXPECT_EQ(jsonNameArrayFields("outputs", {"a.wav", "b.wav"}), "\"outputs\":[\"a.wav\",\"b.wav\"]");
    EXPECT_EQ(jsonNameArrayFields("outputs", {"a.wav", "\xFF.wav"}),
              "\"outputs\":[\"a.wav\",\"\xEF\xBF\xBD.wav\"],\"outputs_bytes\":[\"a.wav\",\"\\\\xff.wav\"]");
    EXPECT_EQ(jsonNameArrayFields("outputs", {}), "\"outputs\":[]");
    EXPECT_TRUE(isUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(isUtf8("caf\xE9"));
}

}  // namespace
}  // namespace kavu
