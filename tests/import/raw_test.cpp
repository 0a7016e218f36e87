// Headerless readers, dewf, the generic reader with its remembered layout, and the
// raw-data page's apply step.
#include <gtest/gtest.h>

#include <string>

#include "codecs/decoders.h"
#include "codecs/rawlayout.h"
#include "import/plain_fixture.h"
#include "import/readers.h"

namespace kavu {
namespace {

using test::Bytes;
using test::errorText;
using test::importBytes;
using test::RecordingHost;
using test::TempDir;

// Key under which these tests find the first imported wave. It stays the same when a store imports
// again: after a second import into one store, this key gives the new file's wave.
constexpr ItemKey kWave1 = 0x80000001u;

// Pins the layout each extension implies when the file has no header to state it. The size 1003 is
// not a multiple of 4, so the "cdr" row also shows rounding: at 2 channels of 2 bytes, 1003 / 4
// gives 250 frames and the last 3 bytes are dropped. In the "ul" row bytesPerSample is 2 although
// one stored byte makes one frame, so 1003 bytes still give 1003 frames.
TEST(RawRead, FixedLayoutsByExtension) {
    struct Case {
        const char* ext;
        const char* bank;
        const char* decoder;
        uint8_t bits, bytesPerSample, channels;
        uint32_t rate, isSigned;
        uint32_t length;  // of a 1003-byte file
    };
    const Case cases[] = {
        {"raw", "Raw signed 8bit PCM data", "std_Copy", 8, 1, 1, 11050, 1, 1003},
        {"sam", "Signed 8bit Sample data", "std_Copy", 8, 1, 1, 11050, 1, 1003},
        {"snd", "Raw unsigned 8bit PCM data", "std_Copy", 8, 1, 1, 11050, 0, 1003},
        {"ul", "US telephony format audio", "mu-law_Copy", 8, 2, 1, 8000, 1, 1003},
        {"cdr", "Audio-CD format data", "std_Copy", 16, 2, 2, 44100, 1, 250},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        // ASSERT rather than EXPECT, because the lines below dereference the bank and the wave
        // that a failed import would not have made.
        ASSERT_EQ(importBytes(s, dir, std::string("f.") + c.ext, std::vector<uint8_t>(1003, 0x11)), 1)
            << c.ext;
        EXPECT_STREQ(s.bank()->name, c.bank);
        const Wavesample* w = s.wave(kWave1);
        ASSERT_TRUE(w) << c.ext;
        EXPECT_STREQ(w->name, "0 : unnamed wave");
        EXPECT_STREQ(w->decode->name, c.decoder) << c.ext;
        EXPECT_EQ(w->bits, c.bits) << c.ext;
        EXPECT_EQ(w->bytesPerSample, c.bytesPerSample) << c.ext;
        EXPECT_EQ(w->channels, c.channels) << c.ext;
        EXPECT_EQ(w->rate, c.rate) << c.ext;
        EXPECT_EQ(w->isSigned, c.isSigned) << c.ext;
        EXPECT_EQ(w->length, c.length) << c.ext;
        EXPECT_EQ(w->dataOffset, 0u);
        EXPECT_EQ(w->rootKey, 60);
    }
}

// An empty file read by its extension gives a wavesample of no frames: nothing to convert.
TEST(RawRead, EmptyFilesAreRefused) {
    TempDir dir;
    for (const char* ext : {"raw", "snd", "ul", "cdr"}) {
        WaveStore s;
        EXPECT_EQ(importBytes(s, dir, std::string("e.") + ext, {}), 0) << ext;
        // The message carries the prefix of WaveStore::Imp, so the refusal comes from the import
        // step around the readers, with one text for all four extensions. The count of 0 below
        // shows that a refused import leaves no item behind.
        EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no sample data") << ext;
        EXPECT_EQ(s.count(), 0u) << ext;
    }
}

// Key and loop rules of the dewf header. A key byte of 0 gives the default root 60; the other keys
// have 23 added in 8 bits: 37 gives 60, 1 gives 24, 240 gives 263 - 256 = 7, and 233 wraps to 0. A
// loop is set when the end is 2 past the start (10 to 12, 0 to 2) but not when it is 1 past (10 to
// 11) or equal.
TEST(DewfRead, KeysAndLoops) {
    struct Case {
        uint16_t loopStart, loopEnd;
        uint8_t key;
        uint8_t rootKey, loopFlags;
        uint16_t wantStart;  // settled: a start past the 20 frames leaves no loop
    };
    const Case cases[] = {
        {10, 11, 0, 60, 0, 10},   {10, 12, 37, 60, 0x24, 10}, {0, 0, 240, 7, 0, 0},
        {0xFFFF, 0, 1, 24, 0, 0}, {0, 2, 233, 0, 0x24, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b;
        // The header is 8 bytes, big-endian: loop start, loop end, key, one zero byte, frame
        // count. The 20 data bytes follow at once, hence dataOffset 8 and length 20 below.
        b.u16be(c.loopStart).u16be(c.loopEnd).u8(c.key).u8(0).u16be(20).zeros(20);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "k.dewf", b.data), 1);
        const Wavesample* w = s.wave(kWave1);
        EXPECT_EQ(w->rootKey, c.rootKey) << int(c.key);
        EXPECT_EQ(w->loopFlags, c.loopFlags) << c.loopStart << "-" << c.loopEnd;
        EXPECT_EQ(w->loopStart, c.wantStart);
        EXPECT_EQ(w->length, 20u);
        EXPECT_EQ(w->dataOffset, 8u);
        EXPECT_EQ(w->isSigned, 0u);
        EXPECT_STREQ(w->decode->name, "mms_Copy");
    }
}

TEST(DewfRead, CountLargerThanTheFile) {
    Bytes b;
    // The count field claims 60000 frames but only 5 bytes follow the 8-byte header, so the length
    // must come from the file size: 13 - 8 = 5.
    b.u16be(0).u16be(0).u8(0).u8(0).u16be(60000).zeros(5);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "c.dewf", b.data), 1);
    EXPECT_EQ(s.wave(kWave1)->length, 5u);
}

TEST(SndRows, TableOrderDecidesTheExtensionSnd) {
    TempDir dir;
    WaveStore s;
    // Looked up rather than written as a number, so new table rows do not break the test. The two
    // snd rows must stay neighbours, though, because the AKAI row is expected at this index plus
    // one.
    const int rawUnsignedRow = importRowOf("snd");
    ASSERT_EQ(importBytes(s, dir, "x.snd", {0x03, 0x02, 0x01}), 1);
    EXPECT_EQ(s.sourceFormat, rawUnsignedRow);
    // A head the AKAI detector accepts (the 16-bit 0x0201) goes to the later snd row.
    std::vector<uint8_t> akai(38 + 4, 0);
    // Bytes 01 02 read little-endian as 0x0201. The first file starts 03 02, which reads as 0x0203
    // and stays with the raw row.
    akai[0] = 0x01, akai[1] = 0x02, akai[30] = 2;  // two frames after the header
    ASSERT_EQ(importBytes(s, dir, "x.snd", akai), 1) << errorText();
    EXPECT_EQ(s.sourceFormat, rawUnsignedRow + 1);
    // A Sun audio head scores 2 on the au row, and the extension gives the snd row the
    // same 2: the au detector recognised the content, the snd row takes any file, so
    // the tie goes to the au row.
    Bytes au;
    // Six 4-byte fields make a 24-byte head, so the data offset of 24 points right at the two
    // sample bytes.
    au.tag(".snd").u32be(24).u32be(2).u32be(2).u32be(8000).u32be(1).raw({1, 2});
    ASSERT_EQ(importBytes(s, dir, "y.snd", au.data), 1);
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "au");
    // The same bytes under their own extension, to show that both names lead to the same row.
    ASSERT_EQ(importBytes(s, dir, "y.au", au.data), 1);
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "au");
}

// ---- generic reader

struct GenericFixture : ::testing::Test {
    // gtest builds a new fixture object for each test, so question lists, call counts and a page
    // callback set by one test do not reach the next.
    RecordingHost host;
    TempDir dir;
};

// The question comes before any wave is made: refusing it fails the import, leaves the store empty
// and never opens the raw-data page.
TEST_F(GenericFixture, CancelToTheQuestionCreatesNothing) {
    host.answerOk = false;
    WaveStore s;
    EXPECT_EQ(importBytes(s, dir, "file.unknownext", std::vector<uint8_t>(100, 1)), 0);
    EXPECT_EQ(errorText(), "*_Read / Cancelled");
    EXPECT_EQ(s.count(), 0u);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].title, "Unknown file type!");
    EXPECT_EQ(host.questions[0].text,
              "The selected file can not be detected\nas any of the supported import types.\n\nSelect OK to "
              "manually supply additional\ninformation and treat it as raw data.");
    EXPECT_EQ(host.rawPageCalls, 0);
}

TEST_F(GenericFixture, InitialDefaultsThenThePageOnWave1) {
    // Static so that the lambda can write to them without a capture; they hold what the page saw
    // while the import was still running.
    static RawLayout seen;
    static uint32_t seenKey;
    static uint32_t seenLength;
    host.rawPage = [](WaveStore& store, uint32_t key) {
        seenKey = key;
        seen = rawLayoutOf(*store.wave(key));
        seenLength = store.wave(key)->length;
        // False cancels the page, yet the import below still returns 1: the wave exists before the
        // page opens and keeps the initial layout.
        return false;
    };
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "file.zzz", std::vector<uint8_t>(1000, 1)), 1);
    EXPECT_EQ(s.sourceFormat, genericImportRow());
    EXPECT_EQ(host.rawPageCalls, 1);
    EXPECT_EQ(seenKey, kWave1);
    EXPECT_EQ(seen.encoding, RawEncoding::Pcm8);
    EXPECT_TRUE(seen.isSigned);
    EXPECT_FALSE(seen.stereo);
    EXPECT_EQ(seen.rate, 22050u);
    EXPECT_EQ(seen.dataOffset, 0u);
    // One byte per frame in the initial 8-bit mono layout, so 1000 bytes show as 1000 frames.
    EXPECT_EQ(seenLength, 1000u);
    EXPECT_STREQ(s.bank()->name, "Generic Raw Audio File");
}

TEST_F(GenericFixture, AcceptedLayoutIsOfferedForTheNextFile) {
    // Plays a user who changes the layout and accepts it. Byte-swapped 16-bit selects mms_Copy,
    // and the length becomes (1128 - 128) / 4 = 250 frames.
    host.rawPage = [](WaveStore& store, uint32_t key) {
        RawLayout l;
        l.encoding = RawEncoding::Pcm16;
        l.byteSwap = true;
        l.stereo = true;
        l.rate = 44100;
        l.dataOffset = 128;
        applyRawLayout(store, *store.wave(key), l);
        return true;
    };
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "one.zzz", std::vector<uint8_t>(1128, 0)), 1);
    const Wavesample* w = s.wave(kWave1);
    EXPECT_STREQ(w->decode->name, "mms_Copy");
    EXPECT_EQ(w->length, 250u);
    // The accepted layout is kept in the store's own conversion settings, which is why the next
    // import has to go into the same store to be offered it.
    EXPECT_EQ(s.conversion.rawDefaults.bytesPerSample, 2u);
    EXPECT_EQ(s.conversion.rawDefaults.bigEndian, 1u);
    // Another store is another conversion: it starts from the initial layout.
    WaveStore other;
    EXPECT_EQ(other.conversion.rawDefaults.bytesPerSample, 1u);
    EXPECT_EQ(other.conversion.rawDefaults.bigEndian, 0u);

    static RawLayout offered;
    host.rawPage = [](WaveStore& store, uint32_t key) {
        offered = rawLayoutOf(*store.wave(key));
        return false;  // cancelling the page keeps what it showed
    };
    // Same store, second file. The page must now open with the layout accepted for the first one,
    // not with the initial 8-bit mono layout.
    ASSERT_EQ(importBytes(s, dir, "two.zzz", std::vector<uint8_t>(400, 0)), 1);
    EXPECT_EQ(offered.encoding, RawEncoding::Pcm16);
    EXPECT_TRUE(offered.byteSwap);
    EXPECT_TRUE(offered.stereo);
    EXPECT_EQ(offered.rate, 44100u);
    EXPECT_EQ(offered.dataOffset, 128u);
    w = s.wave(kWave1);
    EXPECT_STREQ(w->decode->name, "mms_Copy");
    // The reader takes the file size over 4 bytes a frame without the offset; the
    // import then cuts that to the frames after the offset.
    EXPECT_EQ(w->length, (400u - 128) / 4);
}

TEST_F(GenericFixture, MuLawIsNotRemembered) {
    host.rawPage = [](WaveStore& store, uint32_t key) {
        // Starts from what the page shows and changes the encoding alone, so rate, offset and the
        // other fields pass through as they were.
        RawLayout l = rawLayoutOf(*store.wave(key));
        l.encoding = RawEncoding::MuLaw;
        applyRawLayout(store, *store.wave(key), l);
        return true;
    };
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "mu.zzz", std::vector<uint8_t>(10, 0)), 1);
    EXPECT_STREQ(s.wave(kWave1)->decode->name, "mu-law_Copy");
    // For mu-law bytesPerSample is 2 although a stored sample is one byte, so it cannot be used to
    // work out how many bytes the data takes in the file.
    EXPECT_EQ(s.wave(kWave1)->bytesPerSample, 2);
    // With no page callback the import goes on with the layout offered. That is the initial 8-bit
    // one again, since the mu-law choice was not stored as the default.
    host.rawPage = nullptr;
    ASSERT_EQ(importBytes(s, dir, "next.zzz", std::vector<uint8_t>(10, 0)), 1);
    EXPECT_STREQ(s.wave(kWave1)->decode->name, "std_Copy");
    EXPECT_EQ(s.wave(kWave1)->bits, 8);
}

// ---- the raw-data page's apply step

Wavesample blankWave() {
    Wavesample w{};
    setDecoder(w, &std_Copy);
    w.bits = 8;
    w.bytesPerSample = 1;
    w.channels = 1;
    // No case below expects a length of 77, so a length that applyRawLayout failed to set shows up
    // as a mismatch.
    w.length = 77;
    return w;
}

// The length is the data size, cut to the bytes after the offset, over the stored bytes of a
// frame. For "size cut to the file", 100000 - 44 = 99956 bytes / 4 = 24989 frames. In "offset +
// size wraps", 100 + 0xFFFFFFF0 would be 84 in 32 bits, so a check on that sum would miss the cut
// to 900. In the last case 0xE0000000 bytes / 2 gives 0x70000000 frames, though the size in bits
// does not fit 32 bits.
TEST(ApplyRawLayout, LayoutsAndTheCutAtTheEndOfTheFile) {
    struct Case {
        const char* what;
        uint32_t fileSize;
        RawLayout layout;
        const Decoder* decoder;
        uint8_t bits, bytesPerSample, channels;
        uint32_t length;
    };
    // Fills the fields that vary between cases; sign and rate keep the RawLayout defaults, and the
    // checks below do not look at them.
    auto layout = [](RawEncoding e, bool swap, bool stereo, uint32_t offset, uint32_t size) {
        RawLayout l;
        l.encoding = e, l.byteSwap = swap, l.stereo = stereo, l.dataOffset = offset, l.dataSize = size;
        return l;
    };
    const Case cases[] = {
        {"16-bit stereo", 100000, layout(RawEncoding::Pcm16, false, true, 44, 88200), &std_Copy, 16, 2, 2,
         22050},
        {"size cut to the file", 100000, layout(RawEncoding::Pcm16, false, true, 44, 200000), &std_Copy, 16,
         2, 2, 24989},
        {"big-endian", 1000, layout(RawEncoding::Pcm16, true, false, 0, 1000), &mms_Copy, 16, 2, 1, 500},
        {"8-bit", 1000, layout(RawEncoding::Pcm8, true, false, 10, kRawToEnd), &std_Copy, 8, 1, 1, 990},
        {"mu-law stereo", 1000, layout(RawEncoding::MuLaw, false, true, 0, 1000), &mulaw_Copy, 8, 2, 2, 500},
        {"A-law", 1000, layout(RawEncoding::ALaw, false, false, 0, 999), &alaw_Copy, 8, 2, 1, 999},
        {"offset past the end", 1000, layout(RawEncoding::Pcm8, false, false, 5000, 100), &std_Copy, 8, 1, 1,
         0},
        {"offset + size wraps", 1000, layout(RawEncoding::Pcm8, false, false, 100, 0xFFFFFFF0u), &std_Copy, 8,
         1, 1, 900},
        {"no type chosen", 1000, layout(RawEncoding::Keep, false, false, 0, 600), &std_Copy, 8, 1, 1, 600},
        {"size * 8 past 32 bits", 0xF0000000u, layout(RawEncoding::Pcm16, false, false, 0, 0xE0000000u),
         &std_Copy, 16, 2, 1, 0x70000000u},
    };
    for (const Case& c : cases) {
        WaveStore s;
        // The apply step takes its limit from this field, so no file is needed, and a size near 4
        // GB can be tested without creating one.
        s.fileSize = c.fileSize;
        Wavesample w = blankWave();
        applyRawLayout(s, w, c.layout);
        EXPECT_EQ(w.decode, c.decoder) << c.what;
        EXPECT_EQ(w.bits, c.bits) << c.what;
        EXPECT_EQ(w.bytesPerSample, c.bytesPerSample) << c.what;
        EXPECT_EQ(w.channels, c.channels) << c.what;
        EXPECT_EQ(w.length, c.length) << c.what;
        // The offset is stored as given even when it lies past the end of the file; in that case
        // it is the length, 0, that keeps data from being read.
        EXPECT_EQ(w.dataOffset, c.layout.dataOffset) << c.what;
    }
}

int noDecode(const DecodeRequest&) { return 0; }
// A decoder that has no entry among the page's encodings. Its function is not meant to run here,
// since the test changes descriptions and decodes nothing.
const Decoder adpcmLike{"adpcm_Copy", noDecode};

TEST(ApplyRawLayout, OtherDecodersKeepTheirFieldsAndOnlyTheLengthChanges) {
    WaveStore s;
    s.fileSize = 1000;
    Wavesample w = blankWave();
    setDecoder(w, &adpcmLike);
    w.bits = 4;
    w.bytesPerSample = 2;
    w.loopEnd = 50;
    RawLayout shown = rawLayoutOf(w);
    EXPECT_EQ(shown.encoding, RawEncoding::Keep);
    // 100 bytes at 4 bits a sample make 100 * 8 / 4 = 200 frames. The size has to be counted
    // through bits, because bytesPerSample of 2 would give 50.
    shown.dataSize = 100;
    applyRawLayout(s, w, shown);
    EXPECT_EQ(w.decode, &adpcmLike);
    EXPECT_EQ(w.bits, 4);
    EXPECT_EQ(w.bytesPerSample, 2);
    EXPECT_EQ(w.length, 200u);
    EXPECT_EQ(w.loopEnd, 50u);
}

// Confirming the page as shown keeps a description the page cannot show (a split
// stereo sample, big-endian floats); choosing a data type replaces the whole
// description, so that the page shows the chosen type when it opens again.
TEST(ApplyRawLayout, ChoosingATypeReplacesTheDescriptionKeepingItLeavesIt) {
    WaveStore s;
    s.fileSize = 100000;
    const struct {
        const Decoder* decode;
        ByteOrder byteOrder;
        // For the split stereo case 200 is 100 frames of 2 bytes, so the second channel starts
        // right after the first.
        uint32_t secondChannelOffset;
    } cases[] = {{&s3mStereo_Copy, ByteOrder::Little, 200}, {&float_Copy, ByteOrder::Big, 0}};
    for (const auto& c : cases) {
        Wavesample w = blankWave();
        setDecoder(w, c.decode);
        w.bits = 16, w.bytesPerSample = 2, w.channels = 2, w.length = 100;
        w.layout.byteOrder = c.byteOrder;
        w.layout.secondChannelOffset = c.secondChannelOffset;
        // A copy taken before the apply step, so the comparison below is against the description
        // as it was set up.
        const StoredLayout stored = w.layout;
        RawLayout shown = rawLayoutOf(w);
        EXPECT_EQ(shown.encoding, RawEncoding::Keep) << c.decode->name;
        applyRawLayout(s, w, shown);
        EXPECT_EQ(w.decode, c.decode);
        EXPECT_EQ(w.layout.byteOrder, stored.byteOrder) << c.decode->name;
        EXPECT_EQ(w.layout.arrangement, stored.arrangement) << c.decode->name;
        EXPECT_EQ(w.layout.secondChannelOffset, stored.secondChannelOffset) << c.decode->name;

        // Both passes work on the same wave: the first replaces the original description, and the
        // second changes the byte order of a wave that is already plain 16-bit.
        for (bool swap : {false, true}) {
            RawLayout chosen = shown;
            chosen.encoding = RawEncoding::Pcm16, chosen.byteSwap = swap;
            applyRawLayout(s, w, chosen);
            // Reads the wave back the way the page would on reopening. If part of the old
            // description were left, this could give Keep instead of the chosen type.
            const RawLayout again = rawLayoutOf(w);
            EXPECT_EQ(again.encoding, RawEncoding::Pcm16) << c.decode->name << " swap " << swap;
            EXPECT_EQ(again.byteSwap, swap) << c.decode->name;
        }
    }
}

TEST(RawLayoutOf, WhatThePageShows) {
    Wavesample w = blankWave();
    setDecoder(w, &mms_Copy), w.bits = 16, w.bytesPerSample = 2, w.channels = 2, w.length = 10,
                              w.isSigned = 0;
    w.rate = 32000, w.dataOffset = 7;
    RawLayout l = rawLayoutOf(w);
    EXPECT_EQ(l.encoding, RawEncoding::Pcm16);
    EXPECT_TRUE(l.byteSwap);
    EXPECT_FALSE(l.isSigned);
    EXPECT_TRUE(l.stereo);
    EXPECT_EQ(l.rate, 32000u);
    EXPECT_EQ(l.dataOffset, 7u);
    // The reverse of the length calculation: 10 frames of 2 channels at 2 bytes each are 40 bytes.
    EXPECT_EQ(l.dataSize, 40u);
    // bytesPerSample is still 2 from the setup above, yet 5 A-law frames must show as 5 bytes, so
    // the size has to follow the 8 stored bits.
    setDecoder(w, &alaw_Copy), w.bits = 8, w.channels = 1, w.length = 5;
    EXPECT_EQ(rawLayoutOf(w).encoding, RawEncoding::ALaw);
    EXPECT_EQ(rawLayoutOf(w).dataSize, 5u);
}

}  // namespace
}  // namespace kavu
