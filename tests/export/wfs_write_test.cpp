// WavePatch export: the bytes of programs and banks, checked against the layout by offset,
// refusals and failures. Round trips through the reader are in wavepatch_roundtrip_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

using test::le16;
using test::le32;

// Reads a fixed-width text field up to its first NUL. A name that fills the field has no NUL, so
// find gives npos and the whole width is returned. The caller must make sure that at + width lies
// within f, because nothing here checks it.
std::string textAt(const std::vector<uint8_t>& f, size_t at, size_t width) {
    std::string s(reinterpret_cast<const char*>(f.data() + at), width);
    return s.substr(0, s.find('\0'));
}

// Exports through WaveStore::Exp, where the extension selects the writer, and reads the file back
// whatever the result was. The refusal tests rely on that: a refused export must give an empty
// vector as well as result 0.
std::vector<uint8_t> exportTo(WaveStore& store, const test::TempDir& dir, const std::string& ext, ItemKey key,
                              int* result = nullptr) {
    const std::string path = dir.file("out." + ext);
    const int r = store.Exp(path, key);
    if (result) *result = r;
    return test::readFile(path);
}

// Offsets of a file of P programs.
size_t patchAt(size_t programs, size_t i) { return 230 + 50 * programs + 100 * i; }
// Each program brings one 50-byte program record and one 100-byte patch, hence 150. With one
// program the sample records start at 380, with three at 680.
size_t samplesAt(size_t programs) { return 230 + 150 * programs; }

TEST(WavePatchWrite, AOneSplitProgram) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(1000), 16, 1, true, "Thousand");
    w.rate = 44100;
    w.rootKey = 60;
    w.loopStart = 100;
    w.loopStartFrac = 128;
    w.loopEnd = 900;
    w.loopFlags = kLoopEnabled;
    Instrument& inst = store.createInstrument(1, kNoItem, "Lead", 4);
    copyName(inst.notice, "made by hand");
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 127);
    std::vector<uint8_t> f = exportTo(store, dir, "wfp", kInstKind | 1);
    // 380 bytes up to the sample records, 396 for the record's own header and 1000 frames of 2
    // bytes: 2776 in all. Checking the size first keeps the fixed offsets below inside the file.
    ASSERT_EQ(f.size(), samplesAt(1) + 396 + 2000);
    EXPECT_EQ(textAt(f, 0, 32), "Maui");
    EXPECT_EQ(textAt(f, 32, 32), "Program");
    EXPECT_EQ(le16(f, 64), 120u);
    EXPECT_EQ(le16(f, 66), 1u);  // programs
    EXPECT_EQ(le16(f, 70), 1u);  // patches
    EXPECT_EQ(le16(f, 72), 1u);  // sample records
    // The three section offsets follow from the record sizes: programs at 230, patches 50 bytes
    // later at 280, samples another 100 later at 380.
    EXPECT_EQ(le32(f, 76), 230u);
    EXPECT_EQ(le32(f, 84), 280u);
    EXPECT_EQ(le32(f, 88), 380u);
    EXPECT_EQ(le32(f, 96), 2000u);
    EXPECT_EQ(le32(f, 100), 1u);
    EXPECT_EQ(textAt(f, 104, 64), "made by hand");
    // Program: the first layer plays patch 0 at full mix level.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 230, f.begin() + 246),
              (std::vector<uint8_t>{0, 0xFF, 0, 0x18, 0, 0x7F, 0, 0x18, 0, 0x7F, 0, 0x18, 0, 0x7F, 0, 0x18}));
    EXPECT_EQ(textAt(f, 248, 32), "Lead");
    // Patch: sample 0, the looped envelope, patch number 0.
    const size_t p = patchAt(1, 0);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + p, f.begin() + p + 12),
              (std::vector<uint8_t>{0, 0, 0x7F, 0, 0, 0x02, 0x40, 0xA0, 0x02, 0, 0x0A, 0x40}));
    EXPECT_EQ(f[p + 34 + 3], 0x66);
    EXPECT_EQ(le16(f, p + 66), 0u);
    EXPECT_EQ(textAt(f, p + 68, 32), "Lead");
    // The sample record.
    const size_t s = samplesAt(1);
    // A record's size counts its 396-byte header as well as its data, so adding it to the record's
    // offset gives the next record. The later tests walk the file this way.
    EXPECT_EQ(le32(f, s), 2396u);
    EXPECT_EQ(le16(f, s + 4), 0u);
    EXPECT_EQ(le16(f, s + 6), 0u);
    EXPECT_EQ(textAt(f, s + 8, 32), "Thousand");
    EXPECT_EQ(le32(f, s + 40), 44100u);
    EXPECT_EQ(le32(f, s + 44), 2000u);
    EXPECT_EQ(le32(f, s + 48), 1000u);
    EXPECT_EQ(le32(f, s + 116), 0u);          // start
    // Positions are in sixteenths of a frame. Frame 100 is 0x640, and loopStartFrac counts in
    // 256ths, so 128 adds 8 sixteenths.
    EXPECT_EQ(le32(f, s + 120), 0x648u);      // 100 and a half
    // The loop end goes out as the wavesample holds it, with nothing added, while the end below is
    // the frame count.
    EXPECT_EQ(le32(f, s + 124), 900u << 4);   // loop end
    EXPECT_EQ(le32(f, s + 128), 1000u << 4);  // end
    EXPECT_EQ(le16(f, s + 132), 10240u);      // key 60 at 44100 Hz
    EXPECT_EQ(f[s + 134], 0x08);              // 16-bit, looped
    // This field is the last of the header: 136 + 260 = 396, which is where the PCM begins.
    EXPECT_EQ(textAt(f, s + 136, 260), "EMBEDDED");
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + s + 396, f.end()), test::ramp16(1000));
}

TEST(WavePatchWrite, FrequencyBiasAndMixLevelExamples) {
    struct Case {
        uint32_t rate;
        uint8_t rootKey;
        uint8_t volume;
        uint16_t bias;
        uint8_t mix;
    };
    // The bias moves by 2048 per octave, up as the rate falls and down as the root key falls. From
    // 10240 at 44100 Hz and key 60, half the rate gives 12288. At 11025 Hz and key 48, two octaves
    // up and one down give 12288 again. 48000 Hz lies about 250.4 below 10240, and the fraction is
    // dropped: 9989. The mix level is 0xC0 plus half the volume, rounded down, so volumes 0 and 1
    // both give 0xC0.
    const Case cases[] = {{44100, 60, 127, 10240, 0xFF},
                          {22050, 60, 0, 12288, 0xC0},
                          {48000, 60, 64, 9989, 0xE0},
                          {11025, 48, 1, 12288, 0xC0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        test::TempDir dir;
        WaveStore store;
        Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(4), 16, 1, true, "w");
        w.rate = c.rate;
        w.rootKey = c.rootKey;
        w.volume = c.volume;
        std::vector<uint8_t> f = exportTo(store, dir, "wfp", kWaveKind | 1);
        ASSERT_EQ(f.size(), samplesAt(1) + 396 + 8);
        EXPECT_EQ(le16(f, samplesAt(1) + 132), c.bias);
        EXPECT_EQ(f[231], c.mix);
        EXPECT_EQ(f[patchAt(1, 0) + 2], c.volume & 0x7F);
        EXPECT_EQ(f[patchAt(1, 0) + 34 + 2], 0x7F);  // the envelope of a wave without loop
        // A wavesample exported alone has no instrument notice, so the text field holds the
        // product banner, cut to the field's 64 bytes.
        EXPECT_EQ(textAt(f, 104, 64), std::string(kProductBanner).substr(0, 64));
    }
}

TEST(WavePatchWrite, ThreeSplitsMakeAMultisampleByKeyRanges) {
    test::TempDir dir;
    WaveStore store;
    Instrument& inst = store.createInstrument(1, kNoItem, "Three", 5);
    for (uint32_t i = 1; i <= 3; ++i) test::rawWave(store, dir, i, test::ramp16(10 * i), 16, 1, true);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 10, 39);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 40, 79);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 3, 80, 100);
    std::vector<uint8_t> f = exportTo(store, dir, "wfp", kInstKind | 1);
    // Several splits need one more record than they have samples: the multisample that maps keys
    // to them, then the three samples.
    EXPECT_EQ(le16(f, 72), 4u);
    const size_t m = samplesAt(1);
    // The multisample is 118 bytes of header and a 2-byte record number for each of 128 keys: 118
    // + 256 = 374.
    EXPECT_EQ(le32(f, m), 374u);
    EXPECT_EQ(le16(f, m + 4), 1u);
    EXPECT_EQ(le16(f, m + 6), 0u);
    EXPECT_EQ(textAt(f, m + 8, 32), "Three");
    EXPECT_EQ(le16(f, m + 116), 7u);
    for (int key = 0; key < 128; ++key) {
        // Keys outside every split, 0 to 9 and 101 to 127 here, play record 1, the first split's
        // sample, so no key is left pointing at the multisample itself.
        const uint32_t expected = key >= 80 && key <= 100 ? 3 : key >= 40 && key < 80 ? 2 : 1;
        EXPECT_EQ(le16(f, m + 118 + 2 * key), expected) << key;
    }
    size_t s = m + 374;
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(le16(f, s + 6), n);
        EXPECT_EQ(le32(f, s + 48), 10 * n);
        s += le32(f, s);
    }
    // Stepping by each record's own size must land exactly on the end of the file. A gap, an
    // overlap or a wrong size would show up here.
    EXPECT_EQ(s, f.size());
}

TEST(WavePatchWrite, SamplesAreSixteenBitSignedOrEightBitUnsignedMono) {
    struct Case {
        const char* what;
        std::vector<uint8_t> pcm;
        int bits, channels;
        bool isSigned;
        std::vector<uint8_t> data;
        uint8_t flags;
    };
    // Stereo is averaged to mono and rounds toward zero: -3 and 0 give -1, where a right shift
    // would give -2. Signed 8-bit data becomes unsigned by flipping the top bit, so 0x80, the
    // lowest value, turns into 0x00.
    const std::vector<Case> cases = {
        {"16-bit stereo mixes", test::pcm16({100, -50, -3, 0}), 16, 2, true, test::pcm16({25, -1}), 0x00},
        {"8-bit signed flips", {0x00, 0x7F, 0x80}, 8, 1, true, {0x80, 0xFF, 0x00}, 0x02},
        {"8-bit unsigned stays", {0x00, 0x7F, 0x80}, 8, 1, false, {0x00, 0x7F, 0x80}, 0x02},
        {"8-bit unsigned stereo mixes", {0xFF, 0x00}, 8, 2, false, {0x7F}, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        WaveStore store;
        test::rawWave(store, dir, 1, c.pcm, c.bits, c.channels, c.isSigned, "w");
        std::vector<uint8_t> f = exportTo(store, dir, "wfp", kWaveKind | 1);
        const size_t s = samplesAt(1);
        ASSERT_EQ(f.size(), s + 396 + c.data.size());
        EXPECT_EQ(le32(f, s), 396u + c.data.size());
        EXPECT_EQ(le32(f, 96), c.data.size());
        EXPECT_EQ(f[s + 134], c.flags);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + s + 396, f.end()), c.data);
    }
    // A thousand stereo frames: one record of 2396 bytes.
    test::TempDir dir;
    WaveStore store;
    test::rawWave(store, dir, 1, test::ramp16(1000, 2), 16, 2, true, "stereo");
    std::vector<uint8_t> f = exportTo(store, dir, "wfp", kWaveKind | 1);
    // 4000 bytes of stereo input are halved to 2000 by the mix, and the header adds 396.
    EXPECT_EQ(le32(f, samplesAt(1)), 2396u);
}

TEST(WavePatchWrite, ABankNumbersPatchesAndSamplesByProgram) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("My bank", 7);
    for (uint32_t i = 1; i <= 4; ++i) test::rawWave(store, dir, i, test::ramp16(8), 16, 1, true);
    test::rawWave(store, dir, 9, test::ramp16(8), 16, 1, true, "loose");
    Instrument& a = store.createInstrument(1, kNoItem, "A", 1);
    test::addSplit(store, a, kInstKind | 1, kWaveKind | 1, 0, 59);
    test::addSplit(store, a, kInstKind | 1, kWaveKind | 2, 60, 127);
    Instrument& b = store.createInstrument(2, kNoItem, "B", 1);
    test::addSplit(store, b, kInstKind | 2, kWaveKind | 3, 0, 127);
    // Leaving this one out must not leave a hole in the numbering: C has id 4 but becomes program
    // 2.
    store.createInstrument(3, kNoItem, "empty", 5).layer.splitCount = 0;
    Instrument& c = store.createInstrument(4, kNoItem, "C", 1);
    c.layer.layerVolume = 90;
    test::addSplit(store, c, kInstKind | 4, kWaveKind | 4, 0, 127);
    std::vector<uint8_t> f = exportTo(store, dir, "wfb", kBankKey);
    EXPECT_EQ(textAt(f, 32, 32), "Bank");
    EXPECT_EQ(textAt(f, 104, 64), "My bank");
    ASSERT_EQ(le16(f, 66), 3u);  // A, B, C: the instrument without splits is left out
    EXPECT_EQ(le16(f, 72), 5u);  // A's multisample and two samples, B's, C's; not the loose one
    // A's patch names its multisample, record 0, whose samples are 1 and 2. B and C have one split
    // each, so their patches name the samples 3 and 4 directly.
    const uint32_t firstSample[] = {0, 3, 4};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[230 + 50 * i], i);  // program i plays patch i
        EXPECT_EQ(le16(f, patchAt(3, i) + 66), i);
        EXPECT_EQ(f[patchAt(3, i) + 4], firstSample[i]);
    }
    EXPECT_EQ(f[patchAt(3, 2) + 2], 90);
    size_t s = samplesAt(3);
    for (uint32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(le16(f, s + 6), n);
        s += le32(f, s);
    }
    EXPECT_EQ(s, f.size());
}

TEST(WavePatchWrite, RefusalsAndFailures) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("Bank", 4);
    store.createFolder(0, "All Wavesamples");
    struct Case {
        std::string ext;
        ItemKey key;
        const char* text;
    };
    // Both extensions report the same text for a kind of item the format can't hold. A key of a
    // supported kind that isn't in the store gets a different message.
    const Case cases[] = {
        {"wfp", kFolderKey, "Export type not supported by .WFP/.WFB"},
        {"wfb", kScratchKind | 1, "Export type not supported by .WFP/.WFB"},
        {"wfp", kWaveKind | 5, "No such item"},
        {"wfp", kInstKind | 5, "No such item"},
    };
    for (const Case& c : cases) {
        int result = 1;
        const std::vector<uint8_t> f = exportTo(store, dir, c.ext, c.key, &result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(f.empty());
        EXPECT_STREQ(lastErrorWhere, "wfs_Write");
        EXPECT_STREQ(lastErrorText, c.text);
    }
    Instrument& inst = store.createInstrument(1, kNoItem, "I", 1);
    inst.layer.splitCount = 1;
    // The split is set by hand so that it names wavesample 7, which was never created.
    inst.layer.splits[0] = {kWaveKind | 7, 0, 127};
    int result = 1;
    exportTo(store, dir, "wfp", kInstKind | 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorText, "Wavesample of a split is missing");

    Wavesample& gone = test::rawWave(store, dir, 2, test::ramp16(10), 16, 1, true, "gone");
    // The wavesample itself is valid and only its source path leads nowhere, so the error comes
    // from the decoder, std_Copy, and not from the writer.
    gone.source = store.keepSource(dir.file("missing.raw"));
    exportTo(store, dir, "wfp", kWaveKind | 2, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");

    test::rawWave(store, dir, 3, test::ramp16(50000), 16, 1, true, "full");
    File full;
    // On Linux /dev/full opens normally but fails writes for lack of space. The writer is called
    // directly because the test supplies the File itself.
    ASSERT_TRUE(full.create("/dev/full"));
    EXPECT_EQ(wfs_Write(store, &full, kWaveKind | 3), 0);
    EXPECT_STREQ(lastErrorText, "File Write Error");
}

TEST(WavePatchWrite, ABankBeyondWhatAPatchCanNameIsRefused) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("big", 3);
    test::rawWave(store, dir, 1, test::ramp16(2), 16, 1, true);
    // Instruments 0 to 512 each play wave 1: instrument 512's sample would be record 512.
    for (uint32_t i = 0; i <= 512; ++i) {
        // Instruments that share a wavesample don't share its record here: each gets its own, so
        // 513 instruments need 513 records.
        Instrument& inst = store.createInstrument(i, kNoItem, "i", 1);
        test::addSplit(store, inst, kInstKind | i, kWaveKind | 1, 0, 127);
    }
    int result = 1;
    exportTo(store, dir, "wfb", kBankKey, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorText, "Too many samples for a WavePatch bank");
    // Without the last instrument the highest record number is 511, the largest a patch can name,
    // so the same bank now exports.
    store.unlink(kInstKind | 512);
    std::vector<uint8_t> f = exportTo(store, dir, "wfb", kBankKey, &result);
    EXPECT_EQ(result, 1);
    // The record number has nine bits: the low eight in byte 4 and the ninth in bit 0x10 of byte
    // 5. 511 sets them all. The mask is needed because byte 5 holds other bits too.
    EXPECT_EQ(f[patchAt(512, 511) + 4], 0xFF);
    EXPECT_EQ(f[patchAt(512, 511) + 5] & 0x10, 0x10);
}

// A decoder that delivers other frame counts than the length must not move the next record.
int shortDecode(const DecodeRequest& r) {
    // Two 16-bit mono frames, while the wavesample under test claims ten.
    uint8_t pcm[4] = {1, 2, 3, 4};
    r.sink.take(r.wave, pcm, 2);
    return 1;
}
int longDecode(const DecodeRequest& r) {
    // A hundred frames of two bytes, ten times the claimed length, all 7 so that any part of them
    // is recognisable.
    std::vector<uint8_t> pcm(200, 7);
    r.sink.take(r.wave, pcm.data(), 100);
    return 1;
}
const Decoder kShort{"short", shortDecode};
const Decoder kLong{"long", longDecode};

TEST(WavePatchWrite, EachRecordHoldsExactlyItsLength) {
    for (const Decoder* d : {&kShort, &kLong}) {
        SCOPED_TRACE(d->name);
        test::TempDir dir;
        WaveStore store;
        Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(10), 16, 1, true, "w");
        // Only the decoder is replaced. The length stays at the ten frames rawWave worked out, and
        // the record must keep to that.
        w.decode = d;
        std::vector<uint8_t> f = exportTo(store, dir, "wfp", kWaveKind | 1);
        ASSERT_EQ(f.size(), samplesAt(1) + 396 + 20);
        const size_t data = samplesAt(1) + 396;
        EXPECT_EQ(f[data], d == &kShort ? 1 : 7);
        // The short decoder fills 4 of the 20 bytes and the writer pads the rest with zeros. The
        // long one fills all 20, and the size check above shows that its surplus was dropped.
        EXPECT_EQ(f[data + 19], d == &kShort ? 0 : 7);  // silence after a short delivery
    }
}

}  // namespace
}  // namespace kavu
