// What the details pane says: note names, a wavesample's fields, an instrument's
// splits with the tree children that show them, the bank's and the folder's summary.
#include <gtest/gtest.h>

#include "shell/details_logic.h"
#include "shell/shell_fixtures.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Gives "(missing)" instead of failing, so a test can also state that a label is absent, as for
// the bank's Contents.
std::string field(const std::vector<DetailField>& fields, const std::string& label) {
    for (const DetailField& f : fields)
        if (f.label == label) return f.value;
    return "(missing)";
}

TEST(DetailsLogic, NoteNames) {
    // The octave is key / 12 - 1 in whole numbers: 60 / 12 - 1 gives C4, 59 / 12 - 1 gives 3 and
    // so B3, and key 0 lands in octave -1.
    const struct {
        int key;
        const char* name;
    } cases[] = {{60, "C4"},  {0, "C-1"}, {11, "B-1"}, {12, "C0"},
                 {61, "C#4"}, {69, "A4"}, {127, "G9"}, {59, "B3"}};
    for (const auto& c : cases) EXPECT_EQ(noteName(c.key), c.name) << c.key;
    EXPECT_EQ(noteWithNumber(60), "C4 (60)");
    EXPECT_EQ(keyRangeText(0, 59), "C-1 to B3 (0-59)");
    // A range of one key is written as that single note.
    EXPECT_EQ(keyRangeText(64, 64), "E4 (64)");
}

TEST(DetailsLogic, Sizes) {
    EXPECT_EQ(sizeText(0), "0 bytes");
    EXPECT_EQ(sizeText(1023), "1023 bytes");
    EXPECT_EQ(sizeText(1536), "1.5 KB");
    // The unit changes at 1024, so 1023 is still in bytes. Here 3 MB and 200 KB are 3.195 MB,
    // rounded to one decimal.
    EXPECT_EQ(sizeText(3 * 1024 * 1024 + 200 * 1024), "3.2 MB");
}

TEST(DetailsLogic, WavesampleFields) {
    WaveStore store;
    test::makeBank(store);
    Wavesample& w = *store.wave(test::kPianoG);
    w.channels = 2;
    w.rootKey = 67;
    w.lowKey = 60;
    w.highKey = 100;
    w.fineTune = -32;  // a quarter semitone down
    w.loopStart = 100;
    // The fraction 128 is half a frame and shows as "100.50"; a loop point without a fraction,
    // like the end below, shows no decimals.
    w.loopStartFrac = 128;
    w.loopEnd = 21999;
    w.loopFlags = kLoopEnabled | kLoopBidi | kLoopRelease;
    w.volume = 100;
    w.pan = 20;
    w.source = store.keepSource("/samples/piano.wav");
    std::vector<DetailField> f = wavesampleDetails(store, w);
    EXPECT_EQ(field(f, "Length"), "22050 frames (1.000 s)");
    EXPECT_EQ(field(f, "Rate"), "22050 Hz");
    EXPECT_EQ(field(f, "Width"), "16-bit signed");
    EXPECT_EQ(field(f, "Channels"), "Stereo");
    EXPECT_EQ(field(f, "Root key"), "G4 (67)");
    EXPECT_EQ(field(f, "Keys"), "C4 to E7 (60-100)");
    EXPECT_EQ(field(f, "Fine tune"), "-25 cents");
    EXPECT_EQ(field(f, "Loop start"), "100.50");
    EXPECT_EQ(field(f, "Loop end"), "21999");
    EXPECT_EQ(field(f, "Loop type"), "Bidirectional, sampled release");
    EXPECT_EQ(field(f, "Volume"), "100");
    EXPECT_EQ(field(f, "Pan"), "20 (left)");
    EXPECT_EQ(field(f, "Source file"), "/samples/piano.wav");
    EXPECT_EQ(field(f, "Format"), importDescription(importRowOf("wav")));
    EXPECT_EQ(field(f, "Decoder"), "std_Copy");

    // kLoopOn and kLoopSustain each turn the loop on by themselves. kLoopBidi only says how a loop
    // runs, so without one of the enabling flags the type is still "Off".
    const struct {
        uint8_t flags;
        const char* type;
    } loops[] = {{0, "Off"},
                 {kLoopOn, "Forward"},
                 {kLoopSustain, "Forward"},
                 {kLoopEnabled | kLoopReverse, "Reverse"},
                 {kLoopBidi, "Off"}};
    for (const auto& l : loops) {
        w.loopFlags = l.flags;
        EXPECT_EQ(field(wavesampleDetails(store, w), "Loop type"), l.type) << int{l.flags};
    }
    // Without a rate there is no duration to work out, so the length is given in frames alone and
    // the seconds are left out.
    w.rate = 0;
    w.channels = 1;
    w.isSigned = 0;
    w.bits = 8;
    w.pan = 64;
    f = wavesampleDetails(store, w);
    EXPECT_EQ(field(f, "Length"), "22050 frames");
    EXPECT_EQ(field(f, "Channels"), "Mono");
    EXPECT_EQ(field(f, "Width"), "8-bit unsigned");
    EXPECT_EQ(field(f, "Pan"), "64 (centre)");
}

TEST(DetailsLogic, LoopMarksStayInsideTheSample) {
    WaveStore store;
    Wavesample& w = test::addWave(store, 1, "w", 1000);
    // The end is the last frame of the loop, so in 1000 frames an end of 5000 is pulled back to
    // 999. A start behind the end, 600 to 500, turns the loop off but leaves both marks as they
    // were. A loop switched off keeps its marks too.
    const struct {
        uint8_t flags;
        uint32_t start, end;
        LoopMarks expected;
    } cases[] = {
        {kLoopEnabled, 100, 199, {true, 100, 199}},
        {0, 100, 199, {false, 100, 199}},
        {kLoopEnabled, 100, 5000, {true, 100, 999}},
        {kLoopEnabled, 600, 500, {false, 600, 500}},
    };
    for (const auto& c : cases) {
        w.loopFlags = c.flags;
        w.loopStart = c.start;
        w.loopEnd = c.end;
        LoopMarks m = loopMarksOf(w);
        EXPECT_EQ(m.on, c.expected.on) << c.start;
        EXPECT_EQ(m.start, c.expected.start);
        EXPECT_EQ(m.end, c.expected.end);
    }
    w.length = 0;
    EXPECT_FALSE(loopMarksOf(w).on);
}

TEST(DetailsLogic, SplitsNameTheirWaveRootAndTreeChild) {
    WaveStore store;
    test::makeBank(store);
    store.wave(test::kPianoC)->rootKey = 48;
    store.wave(test::kPianoG)->rootKey = 67;
    Instrument& piano = *store.instrument(test::kPiano);
    std::vector<SplitRow> rows = instrumentSplits(store, piano);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Piano C");
    EXPECT_EQ(rows[0].low, 0);
    EXPECT_EQ(rows[0].high, 59);
    EXPECT_EQ(rows[0].root, 48);
    EXPECT_EQ(rows[1].name, "Piano G");
    EXPECT_EQ(rows[1].root, 67);
    // The third split uses the same wavesample as the first, yet has a tree child of its own, so a
    // child cannot be found from the wavesample alone.
    EXPECT_EQ(rows[2].wave, test::kPianoC);
    EXPECT_EQ((std::vector<int>{rows[0].treeChild, rows[1].treeChild, rows[2].treeChild}),
              (std::vector<int>{0, 1, 2}));

    // A split whose wavesample is gone has no tree child; the ones after it move up.
    store.unlink(test::kPianoG);
    // The row itself stays, with an empty name and root -1, so rows still match the instrument's
    // splits by index and the count below is still 3. Only the tree children are renumbered.
    rows = instrumentSplits(store, piano);
    EXPECT_EQ(rows[1].name, "");
    EXPECT_EQ(rows[1].root, -1);
    EXPECT_EQ((std::vector<int>{rows[0].treeChild, rows[1].treeChild, rows[2].treeChild}),
              (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(field(instrumentDetails(piano), "Splits"), "3");
}

TEST(DetailsLogic, BankAndFolderSummaries) {
    WaveStore store;
    test::makeBank(store);
    // Four 16-bit mono wavesamples of 22050 frames: 176400 bytes of sample data.
    std::vector<DetailField> bank = bankDetails(store, kBankKey);
    EXPECT_EQ(field(bank, "File"), "/samples/test bank.wav");
    EXPECT_EQ(field(bank, "Format"), importDescription(importRowOf("wav")));
    EXPECT_EQ(field(bank, "Instruments"), "2");
    EXPECT_EQ(field(bank, "Wavesamples"), "4");
    // 176400 / 1024 is 172.27. The file size below is a separate figure and is not worked out from
    // the sample data.
    EXPECT_EQ(field(bank, "Sample data"), "172.3 KB");
    EXPECT_EQ(field(bank, "File size"), "976.6 KB");
    EXPECT_EQ(field(bank, "Contents"), "(missing)");
    std::vector<DetailField> folder = bankDetails(store, kFolderKey);
    EXPECT_EQ(field(folder, "Contents"), "All wavesamples of the file");
    EXPECT_EQ(field(folder, "Wavesamples"), "4");
}

}  // namespace
}  // namespace kavu
