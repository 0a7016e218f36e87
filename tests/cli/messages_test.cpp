// kavu-convert's messages: each names the file and says what is wrong, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_convert.h"
#include "import/tracker_fixtures.h"
#include "import/wavepatch_files.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

const std::string kExample = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";

using test::convert;
using test::Outcome;

TEST(ConvertMessages, AnOutputExtensionNoWriterHasListsTheOnesThatExist) {
    test::TempDir dir;
    // Written out by hand, in the order the program prints it, with other accepted extensions in
    // brackets. Adding or removing a writer means changing this text too.
    const std::string written =
        "au, aif (aiff, aifc), iff, pat, raw, sbk, sds, snd, txt, wav, wfb, wfp, sf2, sfz";
    Outcome flac = convert({kExample, dir.file("x.flac")});
    EXPECT_EQ(flac.status, 1);
    EXPECT_EQ(flac.err, "kavu-convert: '" + dir.file("x.flac") +
                            "': names '.flac', which is not a format KAVU writes; it writes: " + written +
                            "\n");
    // A name without an extension gets a reason of its own, followed by the same list of writers.
    Outcome none = convert({kExample, dir.file("noext")});
    EXPECT_EQ(none.err, "kavu-convert: '" + dir.file("noext") +
                            "': has no extension to choose a format by; it writes: " + written + "\n");
    // The quotes belong to the extension and must come through in the message unchanged.
    Outcome dac = convert({kExample, dir.file("x.'DAC'")});
    EXPECT_NE(dac.err.find("names '.'DAC'', which is not a format KAVU writes"), std::string::npos)
        << dac.err;
    // Checked after all three refusals: none of them may leave a file behind, not even an empty
    // one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ConvertMessages, AiffAndAifcNameTheAiffWriter) {
    test::TempDir dir;
    // All three extensions lead to one writer, and the upper-case name shows that case doesn't
    // matter.
    for (const char* name : {"x.aif", "x.aiff", "x.AIFC"}) {
        Outcome r = convert({kExample, dir.file(name)});
        ASSERT_EQ(r.status, 0) << name << r.err;
        std::vector<uint8_t> b = test::readFile(dir.file(name));
        ASSERT_GT(b.size(), 12u);
        // Bytes 8 to 11 hold the form type, after "FORM" and a 4-byte size. It stays AIFF even
        // when the file is named .AIFC. The size check above keeps the slice inside the data.
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "AIFF") << name;
    }
}

TEST(ConvertMessages, UnreadableInputsSayWhatTheyAre) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"empty.wav", {}, "The file is empty"},
        {"empty.qqq", {}, "The file is empty"},
        // Named by the extension, not taken by that format's reader.
        {"song.far",
         {'n', 'o', 't', ' ', 'f', 'a', 'r', 0},
         "Farandoyle module format, of a kind KAVU does not read"},
        // Named by the signature, a format no reader of the table takes.
        {"song.bin", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "Standard MIDI, of a kind KAVU does not read"},
        {"x.psm",
         {'n', 'o', 't', ' ', 'p', 's', 'm', 0},
         "Protracker Studio Module format, of a kind KAVU does not read"},
        // An Ogg stream of a codec neither the Vorbis nor the Opus reader takes.
        {"tune.dat",
         {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0,   0,   0,   0,   1,   0,   0,   0,
          0,   0,   0,   0,   0, 0, 0, 0, 1, 8, 'S', 'p', 'e', 'e', 'x', ' ', ' ', ' '},
         "Ogg audio, of a kind KAVU does not read"},
        {"mystery.qqq",
         {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5},
         "no reader recognises it; describe its layout with --raw SPEC to read it as raw data"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        test::writeFile(path, c.bytes);
        Outcome r = convert({"--list", path});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "kavu-convert: '" + path + "': " + c.text + "\n");
    }
}

TEST(ConvertMessages, FormatsSaysWhichItemsEachWriterTakes) {
    Outcome r = convert({"--formats"});
    ASSERT_EQ(r.status, 0);
    // Whole lines are matched, padding included, so a change to the column widths breaks this test
    // even when the words stay the same.
    for (const char* line :
         {"  aif (aiff, aifc)  Audio Interchange File Format      takes: wavesample\n",
          "  pat               Advanced Gravis UltraSound Patch   takes: wavesample, instrument\n",
          "  sbk               Emu SoundFonts Bank / SB AWE32     takes: wavesample, instrument, bank\n",
          "  txt               Ascii Text Description             takes: wavesample, instrument, "
          "bank, folder\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST(ConvertMessages, TheListOfItemsToChooseFromIsWhole) {
    test::TempDir dir;
    std::vector<test::trackers::ModRecord> records;
    // The names run from 100000 to 100030, all equally long, so the last one is easy to look for
    // in the message.
    for (int i = 0; i < 31; ++i) records.push_back({"a sample named " + std::to_string(100000 + i), 4});
    test::Bytes mod = test::trackers::modHeader(records, 1, {0}, "M.K.");
    // 1024 bytes are the single pattern, 64 rows of 4 channels at 4 bytes each. The rest is 8
    // bytes for each of the 31 samples, whose length of 4 is counted in 2-byte words.
    mod.zeros(1024 + 31 * 8);
    const std::string in = dir.file("many.mod");
    test::writeFile(in, mod.data);
    // Two ways to be shown the list: giving no --item when the file holds many wavesamples, and
    // giving one that matches nothing.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{in, dir.file("x.wav")},
          std::vector<std::string>{"--item", "nothing", in, dir.file("x.wav")}}) {
        Outcome r = convert(args);
        EXPECT_EQ(r.status, 1);
        // The length, the last name and the closing newline together show that the message was not
        // cut short.
        EXPECT_GT(r.err.size(), 1000u);
        EXPECT_NE(r.err.find("\"a sample named 100030\""), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

// The README's count and its two tables follow the import and export tables.
TEST(ConvertMessages, TheReadmeCountsTheFormatsOfTheTables) {
    const std::vector<uint8_t> bytes = test::readFile(std::string(KAVU_SOURCE_DIR) + "/README.md");
    const std::string readme(bytes.begin(), bytes.end());
    // The README must contain this sentence word for word, with the numbers the tables give now.
    const std::string count = "This build reads " + std::to_string(readableFormatCount()) +
                              " formats and writes " + std::to_string(writableFormatCount()) + ".";
    EXPECT_NE(readme.find(count), std::string::npos) << count;
    // Rows of each table, under its two heading rows: one per row of the import table
    // with a reader, and one per writer that makes a file.
    const auto tableRows = [&readme](const std::string& heading) {
        // Reading starts at the heading, so tables further up are not counted. If the heading is
        // missing, find returns npos and substr throws, which fails the test.
        std::istringstream lines(readme.substr(readme.find(heading)));
        std::string line;
        int rows = 0;
        bool inTable = false;
        while (std::getline(lines, line)) {
            // Text between the heading and the table is passed over, and the first line after the
            // table that doesn't start with a bar ends the count.
            if (line.rfind("|", 0) == 0)
                inTable = true, ++rows;
            else if (inTable)
                break;
        }
        // Takes off the title row and the dashes below it: 7 lines that start with a bar mean 5
        // formats.
        return rows - 2;
    };
    // The search takes the first "Read (" in the README, so that text must not appear anywhere
    // before the table's own heading.
    EXPECT_EQ(tableRows("Read ("), readableFormatCount());
    EXPECT_EQ(tableRows("Written ("), writableFormatCount());
}

// Names from a file hold any byte. Written into a text format their control characters are
// replaced, so that a line break cannot add a line (<region> sample=/a.wav); printed by
// --list and in the Attention! lines they are shown escaped, so that the terminal obeys no
// escape sequence of theirs (a window title, a cleared screen).
TEST(KavuConvertMessages, NamesCarryNoLinesIntoTextNorEscapesToTheTerminal) {
    test::TempDir dir;
    const std::string title = "\x1b]0;owned\x07";
    const std::string clear = "\x1b[2J";
    const std::string bank = dir.file("bank.wfb");
    // The reference is refused: an Attention! line names the wavesample.
    test::writeFile(bank, test::wavepatch::referencingBank("wave" + clear, "../" + title + ".wav",
                                                           "p\n<region>sample=/a.wav"));

    Outcome list = convert({"--list", bank});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"wave\\x1B[2J\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"p\\x0A<region>sample=/a.wav\""), std::string::npos) << list.out;

    Outcome sfz = convert({"--item", "p\n<region>sample=/a.wav", bank, dir.file("out.sfz")});
    EXPECT_EQ(sfz.status, 0) << sfz.err;
    EXPECT_EQ(sfz.err.find('\x1b'), std::string::npos) << sfz.err;
    EXPECT_NE(sfz.err.find("Attention!: 'wave\\x1B[2J': sample file '../\\x1B]0;owned\\x07.wav' not read"),
              std::string::npos)
        << sfz.err;
    const std::vector<uint8_t> text = test::readFile(dir.file("out.sfz"));
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<std::string> written;
    for (std::string line; std::getline(lines, line);) written.push_back(line);
    const std::vector<std::string> expected = {"// p_<region>sample=/a.wav", "<group>"};
    ASSERT_GE(written.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(written.begin() + 2, written.begin() + 4), expected);
    EXPECT_EQ(written[4].rfind("<region> sample=out_001_wave__2J.wav ", 0), 0u) << written[4];
    EXPECT_EQ(written.size(), 5u);
}

}  // namespace
}  // namespace kavu
