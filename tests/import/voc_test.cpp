// Creative Voice reader and voc_Copy: block scan, offsets 26/27, text, hostile block lists.
#include <gtest/gtest.h>

#include <string>

#include "codecs/decoders.h"
#include "import/plain_fixture.h"
#include "import/readers.h"

namespace kavu {
namespace {

using test::Bytes;
using test::errorText;
using test::importBytes;
using test::TempDir;

constexpr ItemKey kWave1 = 0x80000001u;
constexpr ItemKey kInst1 = 0x40000001u;

// Signature, header size 26, version (its low byte decides where the blocks start), check.
Bytes vocHeader(uint8_t versionLow = 0x0A) {
    Bytes b;
    b.text("Creative Voice File", 19).u8(0x1A).u16le(26).u8(versionLow).u8(1).u16le(0x1129);
    return b;
}

Bytes& block(Bytes& b, uint8_t type, const std::vector<uint8_t>& body) {
    b.u8(type).u8(body.size() & 0xFF).u8((body.size() >> 8) & 0xFF).u8(body.size() >> 16);
    return b.raw(body);
}

std::vector<uint8_t> soundBody(uint8_t timeConstant, uint8_t packing, size_t samples, uint8_t first = 0) {
    std::vector<uint8_t> body = {timeConstant, packing};
    for (size_t i = 0; i < samples; ++i) body.push_back(static_cast<uint8_t>(first + i));
    return body;
}

TEST(VocRead, OneSoundBlock) {
    Bytes b = vocHeader();
    block(b, 1, soundBody(211, 0, 10000)).u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "a.voc", b.data), 1) << errorText();
    const Wavesample* w = s.wave(kWave1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 10000u);
    EXPECT_EQ(w->rate, 22050u);
    EXPECT_EQ(w->dataOffset, 26u);
    EXPECT_EQ(w->bits, 8);
    EXPECT_EQ(w->isSigned, 0u);
    EXPECT_STREQ(w->decode->name, "voc_Copy");
    EXPECT_STREQ(s.bank()->name, "Creative Voice File");
    EXPECT_TRUE(s.instrument(kInst1));
}

TEST(VocRead, RateFromTimeConstant) {
    const std::pair<uint8_t, uint32_t> cases[] = {{211, 22050}, {166, 11025}, {128, 7751}, {255, 992250}};
    TempDir dir;
    for (auto [tc, rate] : cases) {
        Bytes b = vocHeader();
        block(b, 1, soundBody(tc, 0, 4)).u8(0);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "r.voc", b.data), 1);
        EXPECT_EQ(s.wave(kWave1)->rate, rate) << int(tc);
    }
}

TEST(VocCopy, JoinsSoundAndContinuationBlocks) {
    Bytes b = vocHeader();
    block(b, 1, soundBody(166, 0, 3000, 0));
    block(b, 8, {1, 2, 3, 4});  // unknown type, skipped
    std::vector<uint8_t> more(5000);
    for (size_t i = 0; i < more.size(); ++i) more[i] = static_cast<uint8_t>(i * 7);
    block(b, 2, more).u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "c.voc", b.data), 1);
    Wavesample* w = s.wave(kWave1);
    EXPECT_EQ(w->length, 8000u);
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.pcm.size(), 8000u);
    EXPECT_EQ(d.frames, 8000u);
    for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(d.pcm[i], uint8_t(i)) << i;
    for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(d.pcm[3000 + i], more[i]) << i;
}

TEST(VocRead, TextBlockBecomesTheNoticeCutTo80) {
    Bytes b = vocHeader();
    block(b, 5, std::vector<uint8_t>(100, 'n'));
    block(b, 1, soundBody(211, 0, 2)).u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "t.voc", b.data), 1);
    EXPECT_EQ(std::string(s.instrument(kInst1)->notice), std::string(80, 'n'));
    EXPECT_EQ(s.wave(kWave1)->length, 2u);
}

TEST(VocRead, BlocksStartAt26Or27ByTheByteAt22) {
    struct Case {
        uint8_t byte22;
        uint32_t offset;
    };
    const Case cases[] = {{0x0A, 26}, {0x14, 26}, {0x0D, 27}};
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = vocHeader(c.byte22);
        if (c.offset == 27) b.u8(0xEE);
        block(b, 1, soundBody(211, 0, 6)).u8(0);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "o.voc", b.data), 1);
        EXPECT_EQ(s.wave(kWave1)->dataOffset, c.offset);
        EXPECT_EQ(s.wave(kWave1)->length, 6u);
    }
}

TEST(VocRead, UndecodableSoundBlocksFail) {
    struct Case {
        uint8_t timeConstant, packing;
        const char* text;
    };
    const Case cases[] = {
        {211, 1, "voc_Copy / Can only handle 8bit VOCs"},
        {211, 4, "voc_Copy / Can only handle 8bit VOCs"},
        {0, 0, "voc_Copy / Sample rate is zero?"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = vocHeader();
        block(b, 1, soundBody(211, 0, 4));
        block(b, 1, soundBody(c.timeConstant, c.packing, 4)).u8(0);
        WaveStore s;
        EXPECT_EQ(importBytes(s, dir, "f.voc", b.data), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

TEST(VocRead, NoSoundBlocks) {
    Bytes b = vocHeader();
    block(b, 5, {'h', 'i', 0}).u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "n.voc", b.data), 1);
    EXPECT_EQ(s.wave(kWave1)->length, 0u);
    EXPECT_EQ(s.wave(kWave1)->rate, 3891u);
    test::Decoded d = test::decodeAll(s, *s.wave(kWave1));
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.pieces, 1);
    EXPECT_EQ(d.frames, 0u);
}

TEST(VocRead, HostileBlockLists) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t length;
    };
    auto header = [] { return vocHeader(); };
    Bytes pastEnd = header();
    pastEnd.u8(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(211).u8(0).raw({1, 2, 3});
    Bytes continuationPastEnd = header();
    block(continuationPastEnd, 1, soundBody(211, 0, 2));
    continuationPastEnd.u8(2).u8(0x00).u8(0x00).u8(0x10).raw({9, 9});
    Bytes shortSound = header();
    shortSound.u8(1).u8(1).u8(0).u8(0).u8(211);
    block(shortSound, 2, {5, 5, 5});
    Bytes skipPastEnd = header();
    skipPastEnd.u8(7).u8(0xFF).u8(0xFF).u8(0xFF);
    Bytes noTerminator = header();
    block(noTerminator, 1, soundBody(211, 0, 4));
    block(noTerminator, 1, soundBody(211, 0, 4));
    Bytes cutInLength = header();
    cutInLength.u8(1).u8(5);
    const Case cases[] = {
        {"sound block longer than the file", pastEnd, 3},
        {"continuation longer than the file", continuationPastEnd, 4},
        {"sound block too short for its header", shortSound, 3},
        {"skipped block longer than the file", skipPastEnd, 0},
        {"no end block", noTerminator, 8},
        {"file ends inside a length", cutInLength, 0},
        {"signature only", Bytes().text("Creative Voice File", 19), 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "h.voc", c.file.data), 1) << c.what << ": " << errorText();
        Wavesample* w = s.wave(kWave1);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->length, c.length) << c.what;
        test::Decoded d = test::decodeAll(s, *w);
        EXPECT_EQ(d.result, 1) << c.what;
        EXPECT_EQ(d.frames, c.length) << c.what;
    }
}

TEST(VocCopy, FileChangedSinceImportFillsWithSilence) {
    Bytes b = vocHeader();
    block(b, 1, soundBody(211, 0, 6, 1)).u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "g.voc", b.data), 1);
    Wavesample* w = s.wave(kWave1);
    Bytes shorter = vocHeader();
    block(shorter, 1, soundBody(211, 0, 2, 1)).u8(0);
    test::writeFile(dir.file("g.voc"), shorter.data);
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{1, 2, 0x80, 0x80, 0x80, 0x80}));
    std::remove(dir.file("g.voc").c_str());
    EXPECT_EQ(test::decodeAll(s, *w).result, 0);
    EXPECT_EQ(errorText(), "voc_Copy / Couldn't open input file");
}

TEST(VocCopy, LongSampleArrivesInBoundedPieces) {
    Bytes b = vocHeader();
    const size_t total = 2'500'000;
    for (size_t done = 0; done < total;) {
        size_t n = std::min<size_t>(total - done, 0xFFFF00);
        block(b, done == 0 ? 1 : 2, done == 0 ? soundBody(211, 0, n, 0) : std::vector<uint8_t>(n, 0x42));
        done += n;
    }
    b.u8(0);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "l.voc", b.data), 1);
    test::Decoded d = test::decodeAll(s, *s.wave(kWave1));
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.frames, total);
    EXPECT_EQ(d.pieces, 3);
}

TEST(VocDetect, Signature) {
    Bytes b = vocHeader();
    b.zeros(512);
    EXPECT_EQ(voc_Detect(b.data.data()), 2);
    b.data[0] = 'c';
    EXPECT_EQ(voc_Detect(b.data.data()), 0);
    TempDir dir;
    WaveStore s;
    EXPECT_EQ(test::readDirect(voc_Read, s, dir, b.data), 0);
    EXPECT_EQ(errorText(), "voc_Read / Not a VOC file!");
}

}  // namespace
}  // namespace kavu
