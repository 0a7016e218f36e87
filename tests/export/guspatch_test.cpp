// GF1 patch export: header sizes, wave fields, the frame after a loop that runs to the end,
// envelope rates, refusals and failures, and the reader's view of what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "export/writers.h"
#include "formats/guspatch.h"
#include "import/readers.h"
#include "platform/file.h"
#include "tables/carriage.h"
#include "tables/tables.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

using test::le16;
using test::le32;

// Exports wavesamples and instruments as GF1 patches and compares the written bytes at fixed
// offsets. The file headers take 239 bytes; after them each wave is a 96-byte header followed
// directly by its data, so the place of a second wave depends on the data size of the first. Most
// tests build a store, export through exportPatch and read the fields with le16 and le32. One
// imports the patch into a second store and compares the wavesamples, and the last ones check that
// a failure returns 0 and leaves its origin in lastErrorWhere.
constexpr size_t kWave0 = 239;       // first wave header
constexpr size_t kData0 = 239 + 96;  // first wave's data

// The .pat ending of the path selects the writer. The file is read back whatever Exp returned, so
// a test that expects a refusal has to look at result and not at the bytes. Every call in a test
// writes the same out.pat, and a later export replaces the earlier one.
std::vector<uint8_t> exportPatch(WaveStore& store, const test::TempDir& dir, ItemKey key,
                                 int* result = nullptr) {
    const std::string path = dir.file("out.pat");
    int r = store.Exp(path, key);
    if (result) *result = r;
    return test::readFile(path);
}

TEST(GusPatchWrite, OneSixteenBitWaveWithoutLoop) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(1000), 16, 1, true, "Thousand frames");
    w.rate = 32000;
    w.volume = 99;
    w.pan = 63;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    ASSERT_EQ(f.size(), kData0 + 2000);
    // The length of 12 is given on both sides so that the closing zero byte is compared too; a
    // plain C string would stop before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 12), std::string("GF1PATCH110\0", 12));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 12)), "ID#000002");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 22), 21), "KAVU Converter v2.0, ");
    EXPECT_EQ(f[82], 1);
    EXPECT_EQ(f[83], 14);
    EXPECT_EQ(f[84], 1);
    EXPECT_EQ(le16(f, 85), 1u);     // waveform count
    EXPECT_EQ(le16(f, 87), 99u);    // master volume
    // The 2000 data bytes are rounded up to a multiple of 32: 2000 + 31 = 2031, and without its
    // low five bits that is 2016.
    EXPECT_EQ(le32(f, 89), 2016u);  // data size
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 131), 16),
              std::string("Thousand frames\0", 16));
    // The sizes nest: the layer holds one 96-byte wave header and 2000 data bytes, 2096 in all,
    // and the instrument size is 110 more.
    EXPECT_EQ(le32(f, 129 + 18), 2206u);  // instrument size
    EXPECT_EQ(f[129 + 22], 1);
    EXPECT_EQ(le32(f, 192 + 2), 2096u);  // layer size
    EXPECT_EQ(f[192 + 6], 1);
    // The wave header has room for seven characters of the name, while the instrument name above
    // holds sixteen.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + kWave0), 7), "Thousan");
    EXPECT_EQ(le32(f, kWave0 + 8), 2000u);
    EXPECT_EQ(le32(f, kWave0 + 16), 1000u * 2);  // one past the last frame
    EXPECT_EQ(le16(f, kWave0 + 20), 32000u);
    // Frequencies are in thousandths of a hertz, so the root value 261600 below is middle C at
    // 261.6 Hz.
    EXPECT_EQ(le32(f, kWave0 + 22), 8175u);
    EXPECT_EQ(le32(f, kWave0 + 26), 7901360u);
    EXPECT_EQ(le32(f, kWave0 + 30), 261600u);
    EXPECT_EQ(le16(f, kWave0 + 34), 1u);
    // Pan is stored in sixteen steps: 63 >> 3 = 7.
    EXPECT_EQ(f[kWave0 + 36], 7);
    // The low bit marks 16-bit data; a signed 8-bit wave without a loop gets 0x40.
    EXPECT_EQ(f[kWave0 + 55], 0x41);
    EXPECT_EQ(le16(f, kWave0 + 56), 60u);
    EXPECT_EQ(le16(f, kWave0 + 58), 1024u);
    // Loop off: the fixed envelope.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f[kWave0 + 37 + i], 0x3F);
        EXPECT_EQ(f[kWave0 + 43 + i], 0xF6);
    }
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kData0, f.end()), test::ramp16(1000));
}

TEST(GusPatchWrite, ALoopRunningToTheEndGetsTheFirstFrameAgain) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(1000), 16, 1, true, "loop");
    w.loopStart = 100;
    // One past the last frame, 999, which counts as a loop that runs to the end and so brings in
    // the extra frame.
    w.loopEnd = 1000;
    w.loopFlags = kLoopEnabled;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    ASSERT_EQ(f.size(), kData0 + 2002);
    EXPECT_EQ(le32(f, 89), 2016u);  // header sizes leave the extra frame out
    // Unlike the header sizes, the wave's own size counts the extra frame: 1000 frames of 2 bytes
    // and 2 more.
    EXPECT_EQ(le32(f, kWave0 + 8), 2002u);
    EXPECT_EQ(le32(f, kWave0 + 12), 200u);
    // The loop end is a byte offset that stays at 2000, where the added frame begins.
    EXPECT_EQ(le32(f, kWave0 + 16), 2000u);
    // The loop adds 0x24 to the 0x41 of the same kind of wave without one.
    EXPECT_EQ(f[kWave0 + 55], 0x65);
    // The added frame repeats frame 0 of the wave, not frame 100 where the loop starts.
    EXPECT_EQ(f[kData0 + 2000], f[kData0]);
    EXPECT_EQ(f[kData0 + 2001], f[kData0 + 1]);
    // Loop on, no envelope of its own: the looped table.
    const uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0xD0, 0x3F, 0x3F};
    const uint8_t offsets[6] = {0xF6, 0xF6, 0xF6, 0x08, 0x08, 0x08};
    EXPECT_EQ(std::memcmp(f.data() + kWave0 + 37, rates, 6), 0);
    EXPECT_EQ(std::memcmp(f.data() + kWave0 + 43, offsets, 6), 0);
}

TEST(GusPatchWrite, TheExtraFrameOfAStereoWaveIsItsFirstMixedFrame) {
    test::TempDir dir;
    WaveStore store;
    // Frames (100, -50), (8, 8): mixed 25, 8.
    Wavesample& w = test::rawWave(store, dir, 1, test::pcm16({100, -50, 8, 8}), 16, 2, true, "st");
    w.loopStart = 0;
    w.loopEnd = 2;
    w.loopFlags = kLoopOn;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kData0, f.end()), test::pcm16({25, 8, 25}));
    // Offsets count mixed frames: two mono frames of 2 bytes are 4, where the stereo source had 8.
    EXPECT_EQ(le32(f, kWave0 + 16), 4u);
}

TEST(GusPatchWrite, UnsignedEightBitStereoIsMixedAndStaysUnsigned) {
    test::TempDir dir;
    WaveStore store;
    // Each pair is averaged as unsigned bytes: (255 + 0) / 2 = 127, or 0x7F, and (128 + 144) / 2 =
    // 136, or 0x88.
    Wavesample& w = test::rawWave(store, dir, 1, {0xFF, 0x00, 0x80, 0x90}, 8, 2, false, "u8");
    w.loopStart = 1;
    // Lies past the two frames there are, so the loop counts as running to the end and a third
    // byte is added.
    w.loopEnd = 5;
    // The sustain flag alone, without kLoopEnabled, is enough for the wave to be treated as
    // looped.
    w.loopFlags = kLoopSustain;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    EXPECT_EQ(f[kWave0 + 55], 0x40 ^ kLoopSustain ^ kLoopUnsigned);
    EXPECT_EQ(le32(f, kWave0 + 8), 3u);
    // A loop end of at most 2 bytes is written as the wave size.
    EXPECT_EQ(le32(f, kWave0 + 16), 3u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kData0, f.end()), (std::vector<uint8_t>{0x7F, 0x88, 0x7F}));
}

TEST(GusPatchWrite, ALoopInsideTheWaveAddsNothing) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(1000), 16, 1, true, "inner");
    w.loopStart = 10;
    w.loopEnd = 599;  // the patch stores the end as the frame after it, 600
    w.loopFlags = kLoopEnabled;
    w.loopStartFrac = 168;
    w.loopEndFrac = 56;
    w.pan = 127;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    EXPECT_EQ(f.size(), kData0 + 2000);
    // The inclusive end 599 becomes (599 + 1) * 2 = 1200 bytes.
    EXPECT_EQ(le32(f, kWave0 + 16), 1200u);
    // Both fractions share one byte, cut to sixteenths: the start, 168 >> 4 = 10, is the low half
    // and the end, 56 >> 4 = 3, the high half.
    EXPECT_EQ(f[kWave0 + 7], 0x3A);
    EXPECT_EQ(f[kWave0 + 36], 15);
}

TEST(GusPatchWrite, ALoopedWaveWithAnEnvelopeWritesItsOwnStages) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(10), 16, 1, true, "env");
    w.loopFlags = kLoopOn;
    w.hasEnvelope = 1;
    // Eight levels make seven segments, but the patch has six stages. The flat step from 200 to
    // 200 is the one that disappears.
    const uint8_t levels[8] = {0, 200, 200, 180, 100, 50, 20, 0};
    const uint8_t rates[6] = {0x3E, 0x6A, 0xA9, 0xC9, 0x3F, 0x48};
    std::memcpy(w.envelopeLevels, levels, 8);
    // The times are computed from known rate bytes, so the writer has to turn each time and level
    // step back into exactly the rate it came from.
    w.envelopeTimes[0] = static_cast<uint32_t>(envelopeTime(rates[0], 0, 200, 14));
    // The zero-time sustain marker folds into stage 1, whichever of the two holds the time.
    w.envelopeTimes[1] = 0;
    w.envelopeTimes[2] = static_cast<uint32_t>(envelopeTime(rates[1], 200, 180, 14));
    // From here the wavesample's segments run one ahead of the patch stages because of the folded
    // marker: stage 2 uses time 3 and goes from level 3, 180, to level 4, 100.
    for (int stage = 2; stage < 6; ++stage)
        w.envelopeTimes[stage + 1] =
            static_cast<uint32_t>(envelopeTime(rates[stage], levels[stage + 1], levels[stage + 2], 14));
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kWave0 + 37, f.begin() + kWave0 + 43),
              std::vector<uint8_t>(rates, rates + 6));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + kWave0 + 43, f.begin() + kWave0 + 49),
              (std::vector<uint8_t>{200, 180, 100, 50, 20, 0}));

    // Without a loop the envelope is not used.
    w.loopFlags = 0;
    // hasEnvelope is still 1, so the fixed rates that come out depend on the loop flags alone.
    f = exportPatch(store, dir, kWaveKind | 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[kWave0 + 37 + i], 0x3F);
}

TEST(GusPatchWrite, AnInstrumentWritesOneWavePerSplitWithItsKeyRange) {
    test::TempDir dir;
    WaveStore store;
    test::rawWave(store, dir, 1, test::ramp16(100), 16, 1, true, "low");
    test::rawWave(store, dir, 2, {1, 2, 3, 4, 5, 6}, 8, 1, true, "high");
    Instrument& inst = store.createInstrument(1, kNoItem, "Two splits and a long name", 26);
    copyName(inst.notice, "An instrument notice that is longer than sixty characters, so it is cut");
    inst.layer.layerVolume = 77;
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 59);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 60, 127);
    int result = 0;
    std::vector<uint8_t> f = exportPatch(store, dir, kInstKind | 1, &result);
    ASSERT_EQ(result, 1);
    // The file headers occur once; then come 96 + 200 bytes for the first wave and 96 + 6 for the
    // second.
    ASSERT_EQ(f.size(), 239u + 96 + 200 + 96 + 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 22), 60), std::string(inst.notice, 60));
    EXPECT_EQ(le16(f, 85), 2u);
    // An instrument takes its master volume from the layer, where a lone wavesample supplies its
    // own.
    EXPECT_EQ(le16(f, 87), 77u);
    EXPECT_EQ(le32(f, 89), 224u);  // (206 + 31) without its low five bits
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 131), 16), "Two splits and a");
    EXPECT_EQ(le32(f, 192 + 2), 2u * 96 + 206);
    EXPECT_EQ(le32(f, 129 + 18), 2u * 96 + 206 + 110);
    EXPECT_EQ(f[192 + 6], 2);
    EXPECT_EQ(le32(f, kWave0 + 22), static_cast<uint32_t>(keyFrequency(0, 0)));
    // The upper limit is the frequency of the key above the range, here 59 + 1 = 60.
    EXPECT_EQ(le32(f, kWave0 + 26), static_cast<uint32_t>(keyFrequency(60, 0)));
    const size_t second = kWave0 + 96 + 200;
    EXPECT_EQ(le32(f, second + 22), static_cast<uint32_t>(keyFrequency(60, 0)));
    // The key above 127 would be 128; the limit is held at key 119.
    EXPECT_EQ(le32(f, second + 26), static_cast<uint32_t>(keyFrequency(119, 0)));
    EXPECT_EQ(f[second + 55], 0x40);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + second + 96, f.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// A root key above the highest frequency (a Samplevision header's byte, say) writes the
// highest one, and the loss report says where the key goes.
TEST(GusPatchWrite, ARootKeyPastTheHighestFrequencyIsHeldThere) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(10), 16, 1, true, "high");
    w.rootKey = 250;
    // Has to vanish from the result: the root frequency expected below is that of the highest key
    // with no fine tuning.
    w.fineTune = 100;
    int result = 0;
    std::vector<uint8_t> f = exportPatch(store, dir, kWaveKind | 1, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(le32(f, kWave0 + 30), static_cast<uint32_t>(keyFrequency(kHighestFrequencyKey, 0)));
    // The losses are worked out from the store and the format; x.pat only names the format and is
    // not a file.
    const std::vector<Loss> losses = exportLosses(store, findExportFormat("x.pat"), kWaveKind | 1);
    auto root = std::find_if(losses.begin(), losses.end(),
                             [](const Loss& l) { return l.field == LossField::RootKey; });
    // An assertion that ends the test, since root is dereferenced on the next line.
    ASSERT_NE(root, losses.end());
    EXPECT_EQ(root->text, "root key 250 becomes 216");
}

TEST(GusPatchWrite, WrittenPatchReadsBackWithItsFields) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& a = test::rawWave(store, dir, 1, test::ramp16(300), 16, 1, true, "alpha");
    a.rate = 44100;
    a.rootKey = 48;
    a.loopStart = 20;
    a.loopEnd = 250;
    // Both fractions end in 8, the middle of a sixteenth, so they survive the round trip
    // unchanged: 0x50 + 8 = 0x58.
    a.loopStartFrac = 0x58;
    a.loopEndFrac = 0xA8;
    a.loopFlags = kLoopEnabled | kLoopBidi;
    a.pan = 100;
    a.scaleKey = 64;
    a.scaleFactor = 800;
    Wavesample& b = test::rawWave(store, dir, 2, {0x80, 0x81, 0x7F, 0x00}, 8, 1, false, "beta");
    b.rootKey = 72;
    Instrument& inst = store.createInstrument(1, kNoItem, "Round", 5);
    copyName(inst.notice, "notice");
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 10, 59);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 60, 100);
    exportPatch(store, dir, kInstKind | 1);

    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file("out.pat")), 1);
    const Instrument* r = back.instrument(kInstKind | 1);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->name, "Round");
    EXPECT_STREQ(r->notice, "notice");
    ASSERT_EQ(r->layer.splitCount, 2);
    // The writer widens each range by the key above it; the next wave takes that key back.
    EXPECT_EQ(r->layer.splits[0].lowKey, 10);
    EXPECT_EQ(r->layer.splits[0].highKey, 59);
    EXPECT_EQ(r->layer.splits[1].lowKey, 60);
    // No wave follows to take the extra key back, so the upper key 100 returns as 101.
    EXPECT_EQ(r->layer.splits[1].highKey, 101);
    const struct {
        // Points into the first store. The reference to alpha is still used after beta was
        // created, so the store must not move its wavesamples when it adds one.
        Wavesample* original;
        ItemKey key;
    } waves[] = {{&a, kWaveKind | 1}, {&b, kWaveKind | 2}};
    for (const auto& c : waves) {
        Wavesample* o = c.original;
        Wavesample* w = back.wave(c.key);
        ASSERT_TRUE(w);
        EXPECT_EQ(std::string(w->name), std::string(o->name).substr(0, 7));
        EXPECT_EQ(w->length, o->length);
        EXPECT_EQ(w->bits, o->bits);
        EXPECT_EQ(w->isSigned, o->isSigned);
        EXPECT_EQ(w->rate, o->rate);
        EXPECT_EQ(w->rootKey, o->rootKey);
        EXPECT_EQ(w->loopStart, o->loopStart);
        EXPECT_EQ(w->loopEnd, o->loopEnd);
        // The patch keeps sixteenths of a sample; the reader centres them (+8/256).
        EXPECT_EQ(w->loopStartFrac, (o->loopStartFrac & 0xF0) + 8);
        EXPECT_EQ(w->loopEndFrac, (o->loopEndFrac & 0xF0) + 8);
        // The reader may set the two sample format bits from the patch, so they are left out;
        // everything else must match.
        EXPECT_EQ(w->loopFlags & ~(kLoop16Bit | kLoopUnsigned), o->loopFlags);
        // Only the upper bits come back: 100 >> 3 = 12 on both sides.
        EXPECT_EQ(w->pan >> 3, o->pan >> 3);
        EXPECT_EQ(w->scaleKey, o->scaleKey);
        EXPECT_EQ(w->scaleFactor, o->scaleFactor);
        EXPECT_EQ(test::decodeAll(back, *w).pcm, test::decodeAll(store, *o).pcm);
    }
}

TEST(GusPatchWrite, RefusesOtherKindsAndMissingItems) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("Bank", 4);
    store.createFolder(0, "All Wavesamples");
    for (ItemKey key : {kBankKey, kFolderKey}) {
        // Starts at 1 so that the 0 below can only have come from the export.
        int result = 1;
        exportPatch(store, dir, key, &result);
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(lastErrorWhere, "pat_Write");
        EXPECT_STREQ(lastErrorText, "Export type not supported by .PAT");
    }
    int result = 1;
    // No wavesample 5 exists, so the kind is one the writer accepts and the refusal comes from the
    // missing item.
    exportPatch(store, dir, kWaveKind | 5, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "pat_Write");
}

TEST(GusPatchWrite, ADecoderFailureFailsTheExport) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(10), 16, 1, true, "gone");
    // Pointed at a missing file only after the wavesample was set up, so the failure appears when
    // the data is decoded. The error must still name the decoder, std_Copy; the writer may not
    // replace it with its own.
    w.source = store.keepSource(dir.file("missing.raw"));
    int result = 1;
    exportPatch(store, dir, kWaveKind | 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

TEST(GusPatchWrite, AFailedWriteFailsTheExport) {
    test::TempDir dir;
    WaveStore store;
    test::rawWave(store, dir, 1, test::ramp16(50000), 16, 1, true, "full");
    File full;
    // On Linux this device opens normally and refuses writes as if the disk were full, which gets
    // past the opening and fails in the writing itself.
    ASSERT_TRUE(full.create("/dev/full"));
    // Calls the writer directly, because the test has to hand over a file it opened itself.
    EXPECT_EQ(pat_Write(store, &full, kWaveKind | 1), 0);
    EXPECT_STREQ(lastErrorWhere, "pat_Write");
    EXPECT_STREQ(lastErrorText, "File Write Error");
}

}  // namespace
}  // namespace kavu
