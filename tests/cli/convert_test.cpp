// kavu-convert run as a program: usage, exit codes, messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/run_convert.h"
#include "import/tracker_fixtures.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::convert;
using test::Outcome;

// Both requests are answered on standard output with status 0. The checks look for fragments only,
// so the rest of the help text can be reworded freely, but these two usage forms and the version
// string must stay.
TEST(KavuConvert, HelpAndVersion) {
    Outcome help = convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("kavu-convert --list [--json] FILE"), std::string::npos);
    EXPECT_NE(help.out.find("--raw SPEC"), std::string::npos);
    Outcome version = convert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("KAVU v2.0"), std::string::npos);
}

TEST(KavuConvert, UsageErrorsExitTwo) {
    // Each row is one complete argument list. Besides missing or surplus file names, the rows
    // cover an option without its value, options that don't combine (--strict or --all with
    // --list), an encoding size that isn't accepted and an unknown key in the raw spec.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "a.wav"},
        {"only-one-file.wav"},
        {"--list"},
        {"--list", "a", "b"},
        {"--strict", "--list", "a.wav"},
        {"--item"},
        {"--raw", "enc=12", "a", "b"},
        {"--raw", "colour=blue", "a", "b"},
        {"--list", "--all", "d", "a"},
    };
    // The test creates none of the named files. Getting 2 rather than 1 therefore shows that the
    // arguments are judged before a file is opened.
    for (const auto& args : cases) {
        Outcome r = convert(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << joined;
    }
}

TEST(KavuConvert, FailureNamesTheFileAndTheReasonAndExitsOne) {
    test::TempDir dir;
    // The space in the name shows that the path stays one argument and is quoted whole in the
    // message.
    const std::string missing = dir.file("take 3.wav");
    Outcome r = convert({"--list", missing});
    EXPECT_EQ(r.status, 1);
    // The full text is compared, so standard error may hold nothing else. The part in parentheses
    // is the system's wording for a file that doesn't exist.
    EXPECT_EQ(r.err,
              "kavu-convert: '" + missing + "': Couldn't open input file (No such file or directory)\n");
    // --verbose puts the place the error came from in front of the path and leaves the rest of the
    // message as it was.
    Outcome verbose = convert({"--verbose", "--list", missing});
    EXPECT_EQ(verbose.err, "kavu-convert: WaveStore::Imp: '" + missing +
                               "': Couldn't open input file (No such file or directory)\n");
    // Two file names are valid usage, so a missing input here is a failure (1) and not a usage
    // error (2).
    Outcome e = convert({dir.file("missing.wav"), dir.file("out.txt")});
    EXPECT_EQ(e.status, 1);
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

// KAVU_SOURCE_DIR has to come from the build as a string. The tests share this file and only read
// it; the one that risks overwriting its input works on a copy.
const std::string kExample = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";

TEST(KavuConvertEndToEnd, ListsTheTreeOfTheExample) {
    Outcome r = convert({"--list", kExample});
    ASSERT_EQ(r.status, 0) << r.err;
    // The nesting is bank, instrument, wavesample, with two more spaces of indent per level.
    // [0:69:127] is low key, root key and high key, the same values the JSON listing gives
    // separately.
    EXPECT_EQ(r.out,
              "0x20000000 bank \"Ms Windows wave file\"  Bank: Ms Windows wave file\n"
              "  0x40000001 instrument \"Sine A4\"  Inst: 1 waves, 4KB\n"
              "    0x80000001 wavesample \"Sine A4\"  Wave: [0:69:127], 2Ks, 22kHz, 16b\n");
}

TEST(KavuConvertEndToEnd, JsonCarriesEveryRecordUnderItsFieldNames) {
    Outcome r = convert({"--list", "--json", kExample});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected number is looked up in the import table, so moving the row for wav doesn't
    // break this test.
    const std::string wavRow = "\"sourceFormat\": " + std::to_string(importRowOf("wav"));
    EXPECT_NE(r.out.find(wavRow), std::string::npos) << wavRow << "\n" << r.out;
    // JSON writes keys in decimal: 2147483649 is the 0x80000001 of the tree listing. The keyMap
    // fragment stops after its first entry, so the others are not checked here.
    for (const char* field : {"\"sourceDescription\": \"Ms Windows wave file\"", "\"key\": 2147483649",
                              "\"kind\": \"wavesample\"", "\"rootKey\": 69", "\"loopStart\": 1000",
                              "\"loopEnd\": 1999", "\"decode\": \"std_Copy\"", "\"keyMap\": [2147483649,",
                              "\"splits\": [{\"waveKey\": 2147483649, \"lowKey\": 0, \"highKey\": 127}]"})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
}

// A mono Sun audio file of two 32-bit floats, in the byte order its magic names.
test::Bytes floatAu(bool bigEndian) {
    test::Bytes b;
    auto u32 = [&](uint32_t v) -> test::Bytes& { return bigEndian ? b.u32be(v) : b.u32le(v); };
    b.tag(bigEndian ? ".snd" : "dns.");
    // The header is the 4-byte tag plus five 4-byte fields, 24 bytes, which is the data offset in
    // the first field. The second field, 8, is the size of two 4-byte floats and must agree with
    // the zeros appended below.
    u32(24), u32(8), u32(6), u32(8000), u32(1);
    return b.zeros(8);
}

// The dump's codecParam comes from the stored description now: these are the numbers
// it showed when readers stored them (the right channel's offset of a split stereo
// sample, 1 for big-endian floats).
TEST(KavuConvertEndToEnd, JsonCodecParamIsTheNumberOfTheStoredDescription) {
    test::TempDir dir;
    test::trackers::S3mInst stereo;
    // Length 40 is per channel, so the module gets a ramp of 80 and the right half starts at 40,
    // the codecParam expected below. Set these fields before the table, which builds the module
    // bytes from them.
    stereo.length = 40, stereo.flags = 2;
    const struct {
        const char* file;
        test::Bytes bytes;
        const char* decode;
        const char* codecParam;
    } cases[] = {
        {"stereo.s3m", test::trackers::s3mModule({stereo}, {test::trackers::ramp(80, 1)}), "s3mStereo_Copy",
         "\"codecParam\": 40,"},
        {"big.au", floatAu(true), "float_Copy", "\"codecParam\": 1,"},
        {"little.au", floatAu(false), "float_Copy", "\"codecParam\": 0,"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        test::writeFile(path, c.bytes.data);
        Outcome r = convert({"--list", "--json", path});
        ASSERT_EQ(r.status, 0) << c.file << " " << r.err;
        EXPECT_NE(r.out.find(std::string("\"decode\": \"") + c.decode + "\""), std::string::npos) << r.out;
        // The comma inside each expected fragment ends the number, so 40 can't match 400, nor 1
        // match 10.
        EXPECT_NE(r.out.find(c.codecParam), std::string::npos) << c.file << "\n" << r.out;
    }
}

TEST(KavuConvertEndToEnd, WavToWavIsByteForByteAndItemsChooseByKeyOrName) {
    test::TempDir dir;
    std::string copy = dir.file("copy.wav");
    Outcome r = convert({kExample, copy});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(copy), test::readFile(kExample));

    std::string byName = dir.file("byname.txt");
    // The instrument is called "Sine A4" too, yet the name must select the wavesample, and case is
    // ignored. Without --format, only the .txt ending asks for text.
    ASSERT_EQ(convert({"--item", "sine a4", kExample, byName}).status, 0);
    std::vector<uint8_t> text = test::readFile(byName);
    EXPECT_NE(std::string(text.begin(), text.end()).find("Item: Wavesample 'Sine A4'"), std::string::npos);

    Outcome missing = convert({"--item", "nothing", kExample, dir.file("x.txt")});
    EXPECT_EQ(missing.status, 1);
    // A failed lookup lists the items that exist, with their keys, so the user can choose one.
    EXPECT_NE(missing.err.find("0x80000001 wavesample \"Sine A4\""), std::string::npos) << missing.err;

    Outcome wrongKind = convert({"--item", "0x40000001", kExample, dir.file("inst.wav")});
    EXPECT_EQ(wrongKind.status, 1);
    // The item is found, but a .wav can't hold an instrument. The message names the output, and no
    // empty file may be left behind.
    EXPECT_EQ(wrongKind.err,
              "kavu-convert: '" + dir.file("inst.wav") + "': Export type not supported by .WAV\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("inst.wav")));
}

TEST(KavuConvertEndToEnd, RefusesToWriteOverItsOwnInput) {
    test::TempDir dir;
    std::string in = dir.file("in.wav");
    test::writeFile(in, test::readFile(kExample));
    Outcome r = convert({in, in});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kavu-convert: '" + in + "': The output file holds the sample data being read\n");
    EXPECT_EQ(test::readFile(in), test::readFile(kExample)) << "the input is untouched";
    // The directory must exist for "sub/.." to resolve to the input; otherwise the conversion
    // could fail merely because of a bad path.
    std::filesystem::create_directories(dir.file("sub"));
    Outcome viaDots = convert({in, dir.file("sub/../in.wav")});
    EXPECT_EQ(viaDots.status, 1) << "the same file under another name";
}

TEST(KavuConvertEndToEnd, AllWritesEveryWavesampleInsideTheDirectory) {
    test::TempDir dir;
    std::string out = dir.file("out");
    Outcome r = convert({"--all", out, "--format", "txt", kExample});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output lists the path written. The test never creates the directory itself, so the
    // program has to.
    EXPECT_EQ(r.out, out + "/Sine A4.txt\n");
    Outcome again = convert({"--all", out, "--format", "txt", kExample});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.out, out + "/Sine A4 (2).txt\n") << "existing files are not overwritten";
    EXPECT_EQ(convert({"--all", out, "--format", "pat2", kExample}).status, 1);
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

TEST(KavuConvertEndToEnd, RawSpecAnswersTheGenericReader) {
    test::TempDir dir;
    // 16-bit big-endian stereo after a 4-byte header: frames (0x0102, 0x0304), (0x0506, 0x0708).
    std::string unknown = dir.file("mystery.qqq");
    // After the 4-byte header come 9 bytes: two 4-byte stereo frames and one byte left over.
    test::writeFile(unknown, {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Outcome refused = convert({"--list", unknown});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--raw"), std::string::npos) << refused.err;

    std::string out = dir.file("out.raw");
    Outcome r = convert({"--raw", "enc=16,swap=1,stereo=1,rate=44100,offset=4", unknown, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each sample comes out low byte first, so 0x0102 is written as 2, 1, while the channel order
    // is kept.
    EXPECT_EQ(test::readFile(out), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}))
        << "the odd last byte is no whole frame";

    // With 8-bit mono, one frame is one byte, so size=3 limits the 13-byte file to a length of 3.
    Outcome listed = convert({"--raw", "enc=8,size=3", "--list", "--json", unknown});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"length\": 3,"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"sourceDescription\": \"Generic Raw Audio File\""), std::string::npos);
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

TEST(KavuConvertEndToEnd, RepeatedWarningsOfAnImportPrintOnceWithTheirCount) {
    test::TempDir dir;
    std::string module = dir.file("packed.s3m");
    test::writeFile(module, test::trackers::s3mWithPackedSamples(7).data);

    Outcome r = convert({"--list", module});
    ASSERT_EQ(r.status, 0) << r.err;
    // Seven equal warnings become one message with a count. Warnings alone leave the status at 0.
    EXPECT_EQ(r.err, "Attention!: Skipping Packed sample 'a sample' (7 times)\n");
}

}  // namespace
}  // namespace kavu
