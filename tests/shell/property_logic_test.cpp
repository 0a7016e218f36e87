// Initial texts and apply rules of the property pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "shell/property_logic.h"
#include "shell/shell_fixtures.h"

namespace kavu {
namespace {

// Decoders are told apart by address in these tests, so a body that returns 0 is enough to give
// otherDecoder an identity of its own beside std_Copy and the rest.
int noDecode(const DecodeRequest&) { return 0; }
// Stands for any decoder the page cannot name (ADPCM and the like).
const Decoder otherDecoder{"test_Adpcm", noDecode};

// The high bits of a key give its kind and the low bits the item's number, here 1. Comparing whole
// vectors also fixes the order of the tabs: Wavesample comes before Advanced. A kind without pages
// and kNoItem both give an empty list, not a default page.
TEST(ShellProperties, PagesByKind) {
    EXPECT_EQ(pagesFor(0x80000001u), (std::vector<PageKind>{PageKind::Wavesample, PageKind::Advanced}));
    EXPECT_EQ(pagesFor(0x40000001u), (std::vector<PageKind>{PageKind::Instrument}));
    EXPECT_EQ(pagesFor(kBankKey), (std::vector<PageKind>{PageKind::BankFile}));
    EXPECT_EQ(pagesFor(kFolderKey), (std::vector<PageKind>{PageKind::Folder}));
    EXPECT_TRUE(pagesFor(0x08000001u).empty());
    EXPECT_TRUE(pagesFor(kNoItem).empty());
    EXPECT_STREQ(pageTitle(PageKind::BankFile), "Bank File");
    EXPECT_STREQ(pageTitle(PageKind::Advanced), "Advanced");
}

class WavesamplePage : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so a change to the wavesample does
    // not carry over to the next one. The wave has 22050 frames, which makes 22049 the last frame
    // a loop can end on. The pointer refers to an item held by store and is good no longer than
    // store is.
    void SetUp() override { wave = &test::addWave(store, 1, "Lead", 22050, 22050); }
    WaveStore store;
    Wavesample* wave = nullptr;
};

TEST_F(WavesamplePage, InitialTexts) {
    wave->loopStart = 100;
    // Fractions count 256ths of a frame: 128 / 256 = 0.5, shown as the ".50" of "100.50".
    wave->loopStartFrac = 128;
    wave->loopEnd = 22049;
    // Sustain without kLoopOn still ticks the enabled box; further down kLoopOn without sustain
    // does the same.
    wave->loopFlags = kLoopSustain | kLoopReverse;
    wave->pan = 0;
    WavesampleFields f = wavesampleFields(*wave);
    EXPECT_EQ(f.info, "16:16bits 22050samps, 22050Hz, signed mono");
    EXPECT_EQ(f.rootKey, "60");
    EXPECT_EQ(f.volume, "127");
    EXPECT_EQ(f.pan, "0");
    EXPECT_EQ(f.loopStart, "100.50");
    EXPECT_EQ(f.loopEnd, "22049.00");
    EXPECT_TRUE(f.loopEnabled);
    EXPECT_FALSE(f.loopBidi);
    EXPECT_TRUE(f.loopReverse);
    EXPECT_FALSE(f.loopRelease);

    // The fields are a copy taken when wavesampleFields ran, so they must be read again after
    // these changes. In the info text the first number follows bits and becomes 12, while the
    // second stays at 16.
    wave->bits = 12;
    wave->isSigned = 0;
    wave->channels = 2;
    wave->loopFlags = kLoopOn | kLoopBidi | kLoopRelease;
    f = wavesampleFields(*wave);
    EXPECT_EQ(f.info, "12:16bits 22050samps, 22050Hz, unsigned stereo");
    EXPECT_TRUE(f.loopEnabled && f.loopBidi && f.loopRelease);
}

TEST_F(WavesamplePage, KeyVolumeAndPanAreHeldTo0To127) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"200", 127},     {"128", 127},         {"127", 127},        {"-5", 0},   {"0", 0},
                 {" 64 keys", 64}, {"99999999999", 127}, {"-99999999999", 0}, {"none", 33}};
    // The number at the front of the text counts: leading blanks and trailing words are passed
    // over, so " 64 keys" gives 64. Values too large for 32 bits end at the nearer limit. "none"
    // holds no number and leaves the old value.
    for (const auto& c : cases) {
        // 33 is neither limit nor any number typed in the table, so finding it afterwards proves
        // that the field was left alone.
        wave->rootKey = wave->volume = wave->pan = 33;
        WavesampleFields f = wavesampleFields(*wave);
        f.rootKey = f.volume = f.pan = c.text;
        applyWavesampleFields(*wave, f);
        EXPECT_EQ(wave->rootKey, c.expected) << c.text;
        EXPECT_EQ(wave->volume, c.expected) << c.text;
        EXPECT_EQ(wave->pan, c.expected) << c.text;
    }
}

// The fraction is cut, not rounded: 0.999 * 256 = 255.7 is stored as 255, since 256 would already
// be the next frame. The smallest step, 1 / 256 = 0.00390625, is stored as 1. A negative position
// becomes 0 in both parts, so "-3.5" does not keep its half.
TEST_F(WavesamplePage, LoopPointsInFramesAnd256ths) {
    const struct {
        const char* text;
        uint32_t whole;
        int fraction;
    } cases[] = {{"100.5", 100, 128}, {"100.999", 100, 255}, {"100.50", 100, 128},
                 {"7", 7, 0},         {"0.00390625", 0, 1},  {"-3.5", 0, 0}};
    for (const auto& c : cases) {
        WavesampleFields f = wavesampleFields(*wave);
        // Equal points are allowed: a start is out of order when it lies after the end, so the
        // same text can test both fields at once.
        f.loopStart = f.loopEnd = c.text;
        applyWavesampleFields(*wave, f);
        EXPECT_EQ(wave->loopStart, c.whole) << c.text;
        EXPECT_EQ(wave->loopStartFrac, c.fraction) << c.text;
        EXPECT_EQ(wave->loopEnd, c.whole) << c.text;
        EXPECT_EQ(wave->loopEndFrac, c.fraction) << c.text;
    }
    // The confirmed page settles the wavesample: an end past the sample (beyond any
    // 32-bit frame, too) ends the loop with the data; a start after the end switches
    // the loop off and leaves it spanning the whole sample.
    const struct {
        const char *start, *end;
        uint32_t wantStart, wantEnd;
        bool wantOn;
    } settled[] = {{"10", "1e12", 10, 22049, true},
                   {"10", "22050", 10, 22049, true},  // one past the last frame: the last frame
                   {"300", "200", 0, 22049, false},
                   {"100.75", "100.5", 0, 22049, false},
                   {"1e12", "1e12", 0, 22049, false}};
    // The end is cut to the data first and the start is then held against it. With "1e12" in both
    // fields the end becomes 22049, the start still lies beyond it, and the loop is reset to
    // 0..22049 and switched off. Fractions take part in the comparison: 100.75 after 100.5 is out
    // of order although both are in frame 100.
    for (const auto& c : settled) {
        WavesampleFields f = wavesampleFields(*wave);
        f.loopStart = c.start;
        f.loopEnd = c.end;
        // Bidi is ticked as well, to show that a loop switched off for bad points loses that flag
        // too. Unticking the enabled box by hand does not clear it, as
        // LoopFlagsAreRebuiltFromTheBoxes shows.
        f.loopEnabled = f.loopBidi = true;
        applyWavesampleFields(*wave, f);
        EXPECT_EQ(wave->loopStart, c.wantStart) << c.start << ".." << c.end;
        EXPECT_EQ(wave->loopEnd, c.wantEnd) << c.start << ".." << c.end;
        EXPECT_EQ((wave->loopFlags & kLoopEnabled) != 0, c.wantOn) << c.start << ".." << c.end;
        EXPECT_EQ((wave->loopFlags & kLoopBidi) != 0, c.wantOn) << c.start << ".." << c.end;
    }
    // No number, or no finite one: the point stays.
    for (const char* text : {"", "end", "nan", "inf"}) {
        // The last case above left the loop end at 22049, so a start of 12 is in order and
        // settling has no reason to move it. "inf" is ignored here, unlike the finite but huge
        // "1e12", which is cut to the sample.
        wave->loopStart = 12;
        wave->loopStartFrac = 34;
        WavesampleFields f = wavesampleFields(*wave);
        f.loopStart = text;
        applyWavesampleFields(*wave, f);
        EXPECT_EQ(wave->loopStart, 12u) << text;
        EXPECT_EQ(wave->loopStartFrac, 34) << text;
    }
    // What the page shows comes back unchanged when confirmed.
    wave->loopStart = 100;
    // 128 / 256 is exactly .50, so the two decimals of the text carry it there and back without
    // loss.
    wave->loopStartFrac = 128;
    applyWavesampleFields(*wave, wavesampleFields(*wave));
    EXPECT_EQ(wave->loopStart, 100u);
    EXPECT_EQ(wave->loopStartFrac, 128);
}

TEST_F(WavesamplePage, LoopFlagsAreRebuiltFromTheBoxes) {
    // A patch's 16-bit, unsigned and clamp bits do not survive a confirmed page.
    wave->loopFlags = kLoop16Bit | kLoopUnsigned | kLoopOn | kLoopClamped;
    applyWavesampleFields(*wave, wavesampleFields(*wave));
    // kLoopOn by itself was enough to tick the box, but the ticked box is written back as
    // kLoopEnabled.
    EXPECT_EQ(wave->loopFlags, kLoopEnabled);

    WavesampleFields f = wavesampleFields(*wave);
    f.loopEnabled = false;
    // The other boxes are stored independently of the enabled box, so a loop that is off keeps its
    // direction and release settings.
    f.loopBidi = f.loopReverse = f.loopRelease = true;
    applyWavesampleFields(*wave, f);
    EXPECT_EQ(wave->loopFlags, kLoopBidi | kLoopReverse | kLoopRelease);
}

TEST_F(WavesamplePage, AdvancedInitialDataType) {
    const struct {
        const Decoder* decode;
        int bytesPerSample;
        DataType type;
        bool swap;
    } cases[] = {{&std_Copy, 1, DataType::Pcm8, false},     {&std_Copy, 2, DataType::Pcm16, false},
                 {&mms_Copy, 2, DataType::Pcm16, true},     {&mms_Copy, 1, DataType::Pcm8, false},
                 {&mulaw_Copy, 2, DataType::MuLaw, false},  {&alaw_Copy, 2, DataType::ALaw, false},
                 {&otherDecoder, 2, DataType::None, false}, {&std_Copy, 4, DataType::None, false}};
    // The decoder and bytesPerSample together choose the type. mms_Copy stands for swapped 16-bit
    // data, but a single byte has no order to swap, so at one byte it shows as plain Pcm8.
    // std_Copy at four bytes matches no type on the page and gives None.
    for (const auto& c : cases) {
        setDecoder(*wave, c.decode);
        wave->bytesPerSample = static_cast<uint8_t>(c.bytesPerSample);
        AdvancedFields f = advancedFields(*wave);
        EXPECT_EQ(f.dataType, c.type) << c.decode->name << " " << c.bytesPerSample;
        EXPECT_EQ(f.byteSwap, c.swap) << c.decode->name;
    }
}

TEST_F(WavesamplePage, AdvancedInitialNumbers) {
    wave->channels = 2;
    wave->dataOffset = 44;
    wave->length = 22050;
    AdvancedFields f = advancedFields(*wave);
    EXPECT_TRUE(f.isSigned);
    EXPECT_TRUE(f.stereo);
    EXPECT_EQ(f.rate, "22050");
    EXPECT_EQ(f.offset, "44");
    // Size is in bytes of file data: 22050 frames * 2 channels * 16 bits / 8 = 88200. It follows
    // bits, not bytesPerSample, which is why the 12-bit case below gives 5 and not 6.
    EXPECT_EQ(f.size, "88200");
    wave->bits = 12;
    wave->channels = 1;
    wave->length = 3;
    EXPECT_EQ(advancedFields(*wave).size, "5");  // 36 bits round up to 5 bytes
    // A long stereo 16-bit sample is larger than 32-bit arithmetic of the product holds.
    wave->bits = 16;
    wave->channels = 2;
    // 200000000 * 2 * 16 is 6400000000 bits, past the 32-bit limit of 4294967295, although the
    // result in bytes fits.
    wave->length = 200000000;
    EXPECT_EQ(advancedFields(*wave).size, "800000000");
}

// Byte swap stays at its default, off, unless the caller sets it. The rate differs from the
// fixture's 22050, so a test can see that it was written.
AdvancedFields advancedEntry(DataType type, bool stereo, const char* offset, const char* size) {
    AdvancedFields f;
    f.dataType = type;
    f.isSigned = true;
    f.stereo = stereo;
    f.rate = "44100";
    f.offset = offset;
    f.size = size;
    return f;
}

TEST_F(WavesamplePage, AdvancedApplyComputesTheLengthWithinTheFile) {
    store.fileSize = 100000;
    const struct {
        bool stereo;
        const char* offset;
        const char* size;
        uint32_t length;
    } cases[] = {
        {true, "44", "88200", 22050},      {true, "44", "200000", 24989},  // cut to 99956 bytes
        {false, "0", "100000", 50000},     {false, "100000", "10", 0},
        {false, "150000", "10", 0},  // an offset past the end leaves nothing
        {true, "44", "4294967295", 24989},
    };
    // The bytes used are the smaller of the size typed and what the file holds after the offset,
    // divided by the bytes of a frame: min(200000, 100000 - 44) / 4 = 24989. Two cases guard
    // against 32-bit wrapping: an offset of 150000 must not turn the remainder into a huge number,
    // and 44 + 4294967295 must not come round to a small one.
    for (const auto& c : cases) {
        applyAdvancedFields(store, *wave, advancedEntry(DataType::Pcm16, c.stereo, c.offset, c.size));
        EXPECT_EQ(wave->length, c.length) << c.offset << " " << c.size;
        EXPECT_EQ(wave->channels, c.stereo ? 2 : 1);
    }
    EXPECT_EQ(wave->rate, 44100u);
    // These checks see what the last case of the table left behind, hence the offset of 44.
    EXPECT_EQ(wave->dataOffset, 44u);
    EXPECT_EQ(wave->decode, &std_Copy);
    EXPECT_EQ(wave->bits, 16);
    EXPECT_EQ(wave->bytesPerSample, 2);
}

TEST_F(WavesamplePage, AdvancedApplyDataTypes) {
    store.fileSize = 1000;
    const struct {
        DataType type;
        bool swap;
        const Decoder* decode;
        int bits, bytesPerSample;
        uint32_t length;
    } cases[] = {{DataType::MuLaw, false, &mulaw_Copy, 8, 2, 1000},
                 {DataType::ALaw, false, &alaw_Copy, 8, 2, 1000},
                 {DataType::Pcm8, true, &std_Copy, 8, 1, 1000},
                 {DataType::Pcm16, false, &std_Copy, 16, 2, 500},
                 {DataType::Pcm16, true, &mms_Copy, 16, 2, 500}};
    // bits is the width stored in the file and sets the length, while bytesPerSample is the width
    // after decoding. The two differ for mu-law and A-law, where 1000 bytes give 1000 frames of 2
    // bytes each. Byte swap has no effect on Pcm8, which still gets std_Copy.
    for (const auto& c : cases) {
        AdvancedFields f = advancedEntry(c.type, false, "0", "1000");
        f.byteSwap = c.swap;
        f.isSigned = false;
        applyAdvancedFields(store, *wave, f);
        EXPECT_EQ(wave->decode, c.decode);
        EXPECT_EQ(wave->bits, c.bits);
        EXPECT_EQ(wave->bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(wave->length, c.length);
        EXPECT_EQ(wave->isSigned, 0u);
    }
}

TEST_F(WavesamplePage, AdvancedWithoutADataTypeKeepsTheDecoder) {
    store.fileSize = 100000;
    setDecoder(*wave, &otherDecoder);
    wave->bits = 4;
    wave->bytesPerSample = 2;
    wave->loopEnd = 99;
    AdvancedFields f = advancedFields(*wave);
    // The rest of the test means something only if the page could not name the decoder, so it
    // stops here otherwise.
    ASSERT_EQ(f.dataType, DataType::None);
    f.size = "1000";
    applyAdvancedFields(store, *wave, f);
    EXPECT_EQ(wave->decode, &otherDecoder);
    EXPECT_EQ(wave->bits, 4);
    EXPECT_EQ(wave->bytesPerSample, 2);
    // Without a data type the wave's own width is used: 1000 bytes * 8 / 4 bits = 2000 frames.
    EXPECT_EQ(wave->length, 2000u);
    EXPECT_EQ(wave->loopEnd, 99u);  // loops are not fitted to the new length
}

// 8-bit samples of trackers and voice files are PCM of that width in an arrangement
// of their own: the page names the width, and confirmed as shown keeps the decoder;
// only choosing another type reads the data as plain PCM.
TEST_F(WavesamplePage, AdvancedArrangedPcmShowsItsWidthAndKeepsItsDecoder) {
    store.fileSize = 100000;
    const struct {
        const Decoder* decode;
        int bits;
        DataType shown;
    } cases[] = {{&delta_Copy, 8, DataType::Pcm8},
                 {&delta_Copy, 16, DataType::Pcm16},
                 {&voc_Copy, 8, DataType::Pcm8},
                 {&s3mStereo_Copy, 8, DataType::Pcm8}};
    for (const auto& c : cases) {
        // Each round ends with the wave turned into plain 16-bit PCM, so decoder, widths and
        // length are all set afresh.
        setDecoder(*wave, c.decode);
        wave->bits = static_cast<uint8_t>(c.bits);
        wave->bytesPerSample = c.bits > 8 ? 2 : 1;
        wave->length = 1000;
        AdvancedFields f = advancedFields(*wave);
        EXPECT_EQ(f.dataType, c.shown) << c.decode->name;
        EXPECT_FALSE(f.byteSwap);
        applyAdvancedFields(store, *wave, f);
        EXPECT_EQ(wave->decode, c.decode) << "confirmed as shown";
        EXPECT_EQ(wave->bits, c.bits);

        // Another choice reads the data as plain PCM, as it always did.
        f.dataType = DataType::Pcm16;
        // For the 16-bit delta case the type was Pcm16 already, so the swap is the only difference
        // from what was shown, and it is enough to replace the decoder.
        f.byteSwap = true;
        applyAdvancedFields(store, *wave, f);
        EXPECT_EQ(wave->decode, &mms_Copy) << c.decode->name;
        EXPECT_EQ(wave->bits, 16);
    }
    // Byte Swap checked on a 16-bit delta sample is a choice too.
    setDecoder(*wave, &delta_Copy);
    // The loop left mms_Copy on the wave; setDecoder puts the delta decoder back, so the result
    // below comes from the swap box.
    wave->bits = 16;
    wave->bytesPerSample = 2;
    AdvancedFields f = advancedFields(*wave);
    f.byteSwap = true;
    applyAdvancedFields(store, *wave, f);
    EXPECT_EQ(wave->decode, &mms_Copy);
}

TEST_F(WavesamplePage, AdvancedFieldsThatHoldNoNumberKeepTheirValues) {
    store.fileSize = 100000;
    wave->dataOffset = 44;
    wave->length = 1000;
    AdvancedFields f = advancedEntry(DataType::Pcm16, false, "start", "all");
    // A rate below zero is refused like a text without a number: the old 22050 stays and is not
    // raised to 0.
    f.rate = "-8000";
    applyAdvancedFields(store, *wave, f);
    EXPECT_EQ(wave->dataOffset, 44u);
    EXPECT_EQ(wave->rate, 22050u);
    EXPECT_EQ(wave->length, 1000u);  // the size shown (2000 bytes) stays
}

TEST_F(WavesamplePage, AdvancedLengthOfAHugeFileIsNotWrapped) {
    store.fileSize = 0xFFFFFFFFu;
    applyAdvancedFields(store, *wave, advancedEntry(DataType::Pcm16, true, "0", "4294967280"));
    // 4294967280 bytes / 4 bytes a frame = 1073741820. Counted in bits the size would be eight
    // times larger and overflow 32 bits.
    EXPECT_EQ(wave->length, 1073741820u);
}

TEST(ShellProperties, InstrumentPage) {
    WaveStore store;
    test::makeBank(store);
    Instrument* inst = store.instrument(test::kPiano);
    copyName(inst->notice, "Made in 1994");
    // The totals line is built from these stored counts, so the test can set them directly. 1536
    // bytes are 1.5 KB and show as 2KB, not cut to 1KB. The layer count follows layerUsed, which
    // is cleared further down to get "0 layers".
    inst->waveCount = 3;
    inst->totalBytes = 1536;
    inst->layer.layerVolume = 100;
    InstrumentFields f = instrumentFields(*inst);
    EXPECT_EQ(f.notice, "Made in 1994");
    EXPECT_EQ(f.totals, "Total: 1 layers, 3 waves, 2KB");
    EXPECT_EQ(f.volume, "100");
    inst->layer.layerUsed = 0;
    EXPECT_EQ(instrumentFields(*inst).totals, "Total: 0 layers, 3 waves, 2KB");

    // The notice keeps at most 80 characters: the last 10 of these 90 are dropped and the text
    // still ends properly.
    f.notice = std::string(90, 'n');
    f.volume = "300";
    applyInstrumentFields(*inst, f);
    EXPECT_EQ(std::string(inst->notice), std::string(80, 'n'));
    EXPECT_EQ(inst->layer.layerVolume, 127);
    f.volume = "-1";
    applyInstrumentFields(*inst, f);
    EXPECT_EQ(inst->layer.layerVolume, 0);
    // A volume without a number leaves the value from the step before, here the 0 that "-1" was
    // raised to.
    f.volume = "loud";
    applyInstrumentFields(*inst, f);
    EXPECT_EQ(inst->layer.layerVolume, 0);
}

TEST(ShellProperties, BankPage) {
    WaveStore store;
    test::makeBank(store);
    // The bank page needs the store as well as the bank, and shows the source file with its full
    // path. The sheet's caption is built from a name alone, so it is checked with a plain string.
    BankFields f = bankFields(store, *store.bank());
    EXPECT_EQ(f.sourceFile, "/samples/test bank.wav");
    EXPECT_EQ(f.sourceType, "Ms Windows wave file");
    EXPECT_EQ(sheetCaption("Piano"), "Piano Properties");
}

}  // namespace
}  // namespace kavu
