// The tree of a store, status texts, renaming and deleting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell_fixtures.h"
#include "shell/tree_logic.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::kLooseWave;
using test::kPiano;
using test::kPianoC;
using test::kPianoG;
using test::kStrings;
using test::kStringsWave;

// The tree as "depth text" lines, in order.
std::vector<std::string> outline(const std::vector<TreeNode>& nodes) {
    std::vector<std::string> lines;
    // The nodes come as one flat list, parents before their children, so depth is what carries the
    // nesting. Putting it before the text lets one comparison check order, level and name
    // together; keys and images need checks of their own.
    for (const TreeNode& n : nodes) lines.push_back(std::to_string(n.depth) + " " + n.text);
    return lines;
}

TEST(ShellTree, TwoInstrumentsGetTheFolderAfterTheLooseWavesamples) {
    WaveStore store;
    test::makeBank(store);
    // Besides returning the nodes, buildTree takes the store by reference, and with two
    // instruments the store holds a folder record afterwards, which the end of this test looks up.
    std::vector<TreeNode> nodes = buildTree(store);
    // Piano C plays two splits of Piano and so appears twice under it.
    EXPECT_EQ(outline(nodes),
              (std::vector<std::string>{"0 Test Bank", "1 Piano", "2 Piano C", "2 Piano G", "2 Piano C",
                                        "1 Strings", "2 Strings", "1 Loose", "1 All Wavesamples", "2 Piano C",
                                        "2 Piano G", "2 Strings", "2 Loose"}));
    // The index is a row of the outline above. Row 4 is the second Piano C and still carries the
    // plain kPianoC key, so a key alone does not tell two rows apart.
    const struct {
        size_t index;
        ItemKey key;
        TreeImage image;
        bool hasChildren;
    } expected[] = {{0, kBankKey, TreeImage::Bank, true},
                    {1, kPiano, TreeImage::Instrument, true},
                    {4, kPianoC, TreeImage::Wavesample, false},
                    {5, kStrings, TreeImage::Instrument, true},
                    {7, kLooseWave, TreeImage::Wavesample, false},
                    {8, kFolderKey, TreeImage::Folder, true},
                    {11, kStringsWave, TreeImage::Wavesample, false}};
    for (const auto& e : expected) {
        EXPECT_EQ(nodes[e.index].key, e.key) << e.index;
        EXPECT_EQ(nodes[e.index].image, e.image) << e.index;
        EXPECT_EQ(nodes[e.index].hasChildren, e.hasChildren) << e.index;
    }
    // Fatal on purpose: the next line reads through this pointer.
    ASSERT_NE(store.folder(kFolderKey), nullptr);
    EXPECT_STREQ(store.folder(kFolderKey)->name, "All Wavesamples");
}

TEST(ShellTree, OneInstrumentGetsNoFolder) {
    WaveStore store;
    test::makeBank(store, true);
    // Without the folder each loose wave still has its row at depth 1, and the owned ones are
    // listed under Piano alone.
    EXPECT_EQ(outline(buildTree(store)), (std::vector<std::string>{"0 Test Bank", "1 Piano", "2 Piano C",
                                                                   "2 Piano G", "2 Piano C", "1 Loose"}));
    EXPECT_EQ(store.folder(kFolderKey), nullptr);
}

TEST(ShellTree, SplitsOfMissingWavesamplesAndAMissingBankItem) {
    WaveStore store;
    test::addWave(store, 1, "Only");
    // The wave with id 1 has the key 0x80000001, which is kPianoC, so the first split finds
    // "Only". The second names a key that no wave has and must give no row.
    test::addInstrument(store, 1, "Inst", {{kPianoC, 0, 60}, {0x80000009u, 61, 127}});
    std::vector<TreeNode> nodes = buildTree(store);
    // No bank item was added, yet there is a root row: its text is empty and its key is still
    // kBankKey, so the rows below keep a parent.
    EXPECT_EQ(outline(nodes), (std::vector<std::string>{"0 ", "1 Inst", "2 Only"}));
    EXPECT_EQ(nodes[0].key, kBankKey);
}

TEST(ShellTree, StatusTexts) {
    WaveStore store;
    test::makeBank(store);
    Instrument* piano = store.instrument(kPiano);
    piano->waveCount = 3;
    // Kilobytes are 1024 bytes rounded to the nearest: 1536 is exactly 1.5 and shows as 2KB, while
    // the 511 set further down stays just under a half and shows as 0KB.
    piano->totalBytes = 1536;
    Wavesample* w = store.wave(kPianoG);
    w->lowKey = 0;
    w->rootKey = 60;
    w->highKey = 127;

    struct Case {
        uint32_t length, rate;
        int bits;
        const char* text;
    } cases[] = {
        {22050, 22050, 16, "Wave: [0:60:127], 22Ks, 22kHz, 16b"},
        {22499, 44100, 8, "Wave: [0:60:127], 22Ks, 44kHz, 8b"},
        {22500, 11025, 16, "Wave: [0:60:127], 23Ks, 11kHz, 16b"},
        {499, 499, 16, "Wave: [0:60:127], 0Ks, 0kHz, 16b"},
        {4294966000u, 48000, 24, "Wave: [0:60:127], 4294966Ks, 48kHz, 24b"},
    };
    // Length and rate are divided by 1000 and rounded half up: 22499 gives 22, 22500 gives 23, 499
    // gives 0. The length 4294966000 lies close to the top of uint32_t and must come out without
    // wrapping. The brackets hold low, root and high key in that order.
    for (const Case& c : cases) {
        w->length = c.length;
        w->rate = c.rate;
        w->bits = static_cast<uint8_t>(c.bits);
        EXPECT_EQ(statusTextFor(store, kPianoG), c.text);
    }
    EXPECT_EQ(statusTextFor(store, kPiano), "Inst: 3 waves, 2KB");
    piano->totalBytes = 511;
    EXPECT_EQ(statusTextFor(store, kPiano), "Inst: 3 waves, 0KB");
    // The first check compares with the import table's own words and would still pass if both
    // changed together; the second pins the wording.
    EXPECT_EQ(statusTextFor(store, kBankKey), std::string("Bank: ") + importDescription(importRowOf("wav")));
    EXPECT_EQ(statusTextFor(store, kBankKey), "Bank: Ms Windows wave file");
    // The folder's text does not depend on a record.
    EXPECT_EQ(statusTextFor(store, kFolderKey), "Folder: Contains all wavesamples");
    // Unknown keys of the wave and instrument kinds, and the key for no item, give an empty text
    // rather than an error.
    EXPECT_EQ(statusTextFor(store, 0x80000055u), "");
    EXPECT_EQ(statusTextFor(store, 0x40000055u), "");
    EXPECT_EQ(statusTextFor(store, kNoItem), "");
    // Unlike the folder, the bank needs its record: once that is unlinked, the same key gives
    // nothing.
    store.unlink(kBankKey);
    EXPECT_EQ(statusTextFor(store, kBankKey), "");
}

TEST(ShellTree, TitleIsTheFileName) {
    EXPECT_EQ(titleForPath("/home/me/samples/piano.wav"), "piano.wav");
    EXPECT_EQ(titleForPath("piano.wav"), "piano.wav");
    // The title is what follows the last slash, so a path ending in one has an empty title.
    EXPECT_EQ(titleForPath("/dir/"), "");
}

TEST(ShellTree, RenameAnyKindCutTo80NotTrimmedNotMadeUnique) {
    WaveStore store;
    test::makeBank(store);
    // Called for its effect on the store, with the nodes dropped: the folder renamed further down
    // needs a record by then.
    buildTree(store);
    EXPECT_TRUE(renameItem(store, kPianoG, "  Piano C  "));
    EXPECT_STREQ(store.wave(kPianoG)->name, "  Piano C  ");
    EXPECT_TRUE(renameItem(store, kPianoC, "Piano G"));
    // Piano C already has this name by now; both waves keep it, since items are told apart by key.
    EXPECT_TRUE(renameItem(store, kPianoG, "Piano G"));
    EXPECT_STREQ(store.wave(kPianoC)->name, "Piano G");
    EXPECT_STREQ(store.wave(kPianoG)->name, "Piano G");
    std::string longName(100, 'x');
    EXPECT_TRUE(renameItem(store, kPiano, longName));
    EXPECT_EQ(std::string(store.instrument(kPiano)->name), std::string(80, 'x'));
    EXPECT_TRUE(renameItem(store, kBankKey, "New Bank"));
    EXPECT_STREQ(store.bank()->name, "New Bank");
    EXPECT_TRUE(renameItem(store, kFolderKey, "Everything"));
    EXPECT_STREQ(store.folder(kFolderKey)->name, "Everything");
    EXPECT_FALSE(renameItem(store, 0x80000077u, "ghost"));
}

TEST(ShellTree, DeletingAWavesampleTakesItOutOfItsOwnerOnly) {
    WaveStore store;
    test::makeBank(store);
    // Strings also plays Piano C on its top keys; Piano stays its owner.
    Instrument* strings = store.instrument(kStrings);
    // The split is written straight into the array behind the one Strings has, so splitCount must
    // be raised by hand for it to count.
    strings->layer.splits[1] = {kPianoC, 120, 127};
    strings->layer.splitCount = 2;
    // The owner decides which instrument deleteItem changes, so the test sets it outright.
    store.wave(kPianoC)->owner = kPiano;
    Instrument* piano = store.instrument(kPiano);
    // Kept for comparison: deleting the wave drops splits from Piano but leaves both of these
    // counters as they were.
    uint32_t waveCount = piano->waveCount, totalBytes = piano->totalBytes;

    deleteItem(store, kPianoC);

    // Splits 0 and 2 both played Piano C and both go; Piano G moves down from index 1 to 0, so the
    // remaining splits have no gap.
    ASSERT_EQ(piano->layer.splitCount, 1);
    EXPECT_EQ(piano->layer.splits[0].waveKey, kPianoG);
    EXPECT_EQ(piano->layer.splits[0].lowKey, 60);
    // Masking off the kind bit on both sides compares bare ids. Keys 60 to 100 must still lead to
    // Piano G, and the rest must lead nowhere.
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(piano->layer.keyMap[k] & ~kWaveKind, (k >= 60 && k <= 100) ? kPianoG & ~kWaveKind : kNoItem)
            << k;
    EXPECT_EQ(piano->waveCount, waveCount);
    EXPECT_EQ(piano->totalBytes, totalBytes);
    // Deleting a wavesample only unhooks it from its owner; the record stays, and the split in
    // Strings can still find it.
    EXPECT_NE(store.wave(kPianoC), nullptr);
    EXPECT_EQ(strings->layer.splitCount, 2);
    EXPECT_EQ(strings->layer.splits[1].waveKey, kPianoC);
}

TEST(ShellTree, DeletingOtherKinds) {
    WaveStore store;
    test::makeBank(store);
    buildTree(store);
    size_t count = store.count();
    deleteItem(store, kBankKey);
    deleteItem(store, kFolderKey);
    deleteItem(store, kLooseWave);  // no owner: nothing to take it out of
    EXPECT_EQ(store.count(), count);
    EXPECT_NE(store.bank(), nullptr);

    deleteItem(store, kStrings);
    EXPECT_EQ(store.instrument(kStrings), nullptr);
    EXPECT_NE(store.wave(kStringsWave), nullptr);
    // Exactly one record is gone: an instrument's waves are not deleted along with it.
    EXPECT_EQ(store.count(), count - 1);
    // A wavesample whose owner is gone stays as it is.
    deleteItem(store, kStringsWave);
    EXPECT_NE(store.wave(kStringsWave), nullptr);
}

TEST(ShellTree, DeletingFromAnUnusedLayerChangesNothing) {
    WaveStore store;
    test::makeBank(store, true);
    Instrument* piano = store.instrument(kPiano);
    // With layerUsed at zero the splits are left alone, even the two that name Piano C. With the
    // layer in use the count would drop from 3 to 1, as in the owner test above.
    piano->layer.layerUsed = 0;
    deleteItem(store, kPianoC);
    EXPECT_EQ(piano->layer.splitCount, 3);
}

}  // namespace
}  // namespace kavu
