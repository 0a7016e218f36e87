// Export routing and the text description of each item kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/wavestore.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Reports failure when asked to decode. The reports on waves that use it still succeed, so a text
// export does not depend on the sample data.
int noDecode(const DecodeRequest&) { return 0; }
const Decoder testDecoder{"test_Copy", noDecode};

// Returns the file's lines without their CR LF. Text after the last CR LF is not returned, but
// then start falls short of the text's size and the check fails.
std::vector<std::string> lines(const std::string& path) {
    std::vector<uint8_t> bytes = test::readFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t crlf; (crlf = text.find("\r\n", start)) != std::string::npos; start = crlf + 2)
        out.push_back(text.substr(start, crlf - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return out;
}

// A store as the wav reader and the completion pass leave it.
void buildStore(WaveStore& s) {
    setSourceFormat(s, importRowOf("wav"));
    // Created without a name: the bank report below shows the source format's description in its
    // place.
    s.createBank(nullptr, 0);
    Wavesample& w = s.createWavesample(1, &testDecoder, "Lead", 4);
    w.bits = 12;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.rate = 44100;
    w.length = 1000;
    w.channels = 2;
    // Reverse without the enabled bits, so the report must print the loop as off and still name
    // its direction.
    w.loopFlags = kLoopReverse;
    w.loopStart = 10;
    w.loopEnd = 900;
    w.loopEndFrac = 128;
    w.rootKey = 69;
    w.fineTune = -5;
    w.pan = 0;
    Wavesample& small = s.createWavesample(2, &testDecoder, "Small", 5);
    // Just under half a kilobyte: 511 bytes round to 0 KB, where the 512 set by hand in a later
    // test round to 1 KB.
    small.length = 511;
    small.bits = 8;
    Instrument& inst = s.createInstrument(1, 1, "Keys", 4);
    // Keys 0 to 59 go to wave 2; the rest stay with wave 1, given when the instrument was created.
    // The report therefore shows two ranges that meet between B3 and C4.
    for (int k = 0; k < 60; ++k) inst.layer.keyMap[k] = 2;
    std::snprintf(inst.notice, sizeof inst.notice, "kavu in lower case is printed");
    // Runs last, on the finished items; the path given here is the source file the reports name.
    completeImport(s, "/music/lead.wav");
}

TEST(TextReport, Wavesample) {
    test::TempDir dir;
    WaveStore s;
    buildStore(s);
    std::string out = dir.file("w.txt");
    ASSERT_EQ(s.Exp(out, 0x80000001u), 1);
    std::vector<std::string> l = lines(out);
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[0], "KAVU v2.0 - Item Description");
    EXPECT_EQ(l[1], std::string(l[0].size(), '-'));
    EXPECT_EQ(l[2], "Source file: '/music/lead.wav'");
    EXPECT_EQ(l[3], "Source type: Ms Windows wave file");
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "Item: Wavesample 'Lead'");
    EXPECT_EQ(l[7], "Format: 12:16 bits signed, 44100 Hz");
    EXPECT_EQ(l[8], "Length: 1000 samples");
    // The fraction is printed as stored, in 256ths: 900.128 means 900 and a half frames.
    EXPECT_EQ(l[9], "Loop: Off rev, 10.0..900.128");
    EXPECT_EQ(l[10], "RootKey: A4, FineTune: -5");
    // A stored pan of 0 prints as -63. The volume was not set above and shows its default.
    EXPECT_EQ(l[11], "Volume: 127, Pan: -63");
}

TEST(TextReport, InstrumentBankAndFolder) {
    test::TempDir dir;
    WaveStore s;
    buildStore(s);
    s.createFolder(0, "All Wavesamples");

    std::string inst = dir.file("i.txt");
    ASSERT_EQ(s.Exp(inst, 0x40000001u), 1);
    std::vector<std::string> l = lines(inst);
    ASSERT_GE(l.size(), 13u);
    EXPECT_EQ(l[5], "Item: Instrument 'Keys'");
    EXPECT_EQ(l[7], "Note: kavu in lower case is printed");
    EXPECT_EQ(l[8], "Layer 0");
    EXPECT_EQ(l[9], "   Volume: 127");
    EXPECT_EQ(l[10], "   Wavesamples:");
    // Splits are listed from the lowest key, so wave 2 comes first. Key 60 is C4, hence 0 is C-1
    // and 127 is G9.
    EXPECT_EQ(l[11], "   0 : 'Small' (KeyRange:C-1..B3, RootKey:C4)");
    EXPECT_EQ(l[12], "   1 : 'Lead' (KeyRange:C4..G9, RootKey:A4)");
    // The layer holds 511 bytes of Small and 4000 of Lead: 4511 rounds to 4 KB.
    EXPECT_EQ(l[13], "   (Total size: 4 KB)");

    std::string bank = dir.file("b.txt");
    ASSERT_EQ(s.Exp(bank, 0x20000000u), 1);
    l = lines(bank);
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[5], "Item: Bank file 'Ms Windows wave file'");
    EXPECT_EQ(l[7], "Instruments:");
    EXPECT_EQ(l[8], "   0 - 'Keys' (1 layers, 2 waves, 4 KB)");
    EXPECT_EQ(l[9], "   (Total size: 4 KB)");

    std::string folder = dir.file("f.txt");
    ASSERT_EQ(s.Exp(folder, 0x10000000u), 1);
    l = lines(folder);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[5], "Item: Folder 'All Wavesamples'");
    EXPECT_EQ(l[7], "Wavesamples:");
    EXPECT_EQ(l[8], "   'Lead' (4 KB)");
    EXPECT_EQ(l[9], "   'Small' (0 KB)");
    EXPECT_EQ(l[10], "   (Total size: 4 KB)");
}

TEST(TextReport, NoticeStartingWithTheProgramNameAndUnusedLayer) {
    test::TempDir dir;
    WaveStore s;
    setSourceFormat(s, importRowOf("wav"));
    s.createBank("Bank", 4);
    Instrument& i = s.createInstrument(1, kNoItem, "Quiet", 5);
    // The upper-case name at the start keeps this notice out of the report, while the lower-case
    // one above is printed. With the layer unused too, only the total is left after the item line.
    std::snprintf(i.notice, sizeof i.notice, "KAVU made this");
    i.layer.layerUsed = 0;
    // Set by hand, as this test does not run completeImport.
    i.totalBytes = 512;
    std::string out = dir.file("q.txt");
    ASSERT_EQ(s.Exp(out, 0x40000001u), 1);
    std::vector<std::string> l = lines(out);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[7], "   (Total size: 1 KB)");
}

TEST(ExportDispatch, RoutesByExtension) {
    // ext is null where no row may be found. The quotes in 'DAC' belong to the extension, and of
    // x.tar.txt only the part after the last dot counts.
    struct Case {
        const char* path;
        const char* ext;
    };
    // The row found by a path's extension (any case), named by its own extension.
    const Case cases[] = {{"a.WAV", "wav"},     {"a.'dac'", "'DAC'"}, {"a.'CLIP'", "'CLIP'"},
                          {"x.tar.txt", "txt"}, {"noext", nullptr},   {"a.mp3", nullptr},
                          {"a.wfp", "wfp"}};
    std::string ext, desc;
    uint32_t mask = 0;
    for (const Case& c : cases) {
        const int row = findExportFormat(c.path);
        if (!c.ext) {
            EXPECT_EQ(row, -1) << c.path;
            continue;
        }
        ASSERT_EQ(getExportFormat(row, &ext, &desc, &mask), 1) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    ASSERT_EQ(getExportFormat(findExportFormat("x.wfb"), &ext, &desc, &mask), 1);
    EXPECT_EQ(ext, "wfb");
    EXPECT_EQ(mask, kBankKind);
    ASSERT_EQ(getExportFormat(findExportFormat("x.txt"), &ext, &desc, &mask), 1);
    EXPECT_EQ(mask, kWaveKind | kInstKind | kBankKind | kFolderKind);
    // Rows count from 0, so the row count itself is the first index out of range.
    EXPECT_EQ(getExportFormat(exportRowCount(), &ext, &desc, &mask), 0);
}

TEST(ExportDispatch, UnknownExtensionAndRefusedKindCreateNothing) {
    test::TempDir dir;
    WaveStore s;
    buildStore(s);
    std::string mp3 = dir.file("a.mp3");
    EXPECT_EQ(s.Exp(mp3, 0x80000001u), 0);
    EXPECT_STREQ(lastErrorWhere, "WaveStore::Exp");
    EXPECT_STREQ(lastErrorText, "Not a supported export extension type");
    EXPECT_FALSE(fileExists(mp3));

    std::string txt = dir.file("scratch.txt");
    // The key's kind bit is none of the four that .txt accepts. The refusal comes from the writer,
    // after routing, and must still leave no file behind.
    EXPECT_EQ(s.Exp(txt, 0x08000001u), 0);
    EXPECT_STREQ(lastErrorWhere, "txt_Write");
    EXPECT_STREQ(lastErrorText, "Export type not supported by .TXT");
    EXPECT_FALSE(fileExists(txt));

    EXPECT_EQ(s.Exp(dir.file("nodir/x.txt"), 0x80000001u), 0);
    EXPECT_STREQ(lastErrorText, "Couldn't create output file");
}

}  // namespace
}  // namespace kavu
