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

// Builds small Creative Voice files byte by byte, imports them and checks the resulting wave, its
// decoded samples or the error text. The builders nest: vocHeader starts a file, block appends a
// framed body made by soundBody, typedBody or extendedBody, and a single 0 byte ends the list.
// importBytes puts the bytes into a WaveStore, after which decodeAll fetches the samples through
// the decoder recorded on the wave. The import has to come first, since the decode works from what
// it stored and reads the source file again.
constexpr ItemKey kWave1 = 0x80000001u;
// Both keys name the first item of their kind in a fresh store, which is why the loops below build
// a new WaveStore for each case.
constexpr ItemKey kInst1 = 0x40000001u;

// Signature, header size 26, version (its low byte decides where the blocks start), check.
Bytes vocHeader(uint8_t versionLow = 0x0A) {
    Bytes b;
    // The fields add up to 26 bytes (19 + 1 + 2 + 1 + 1 + 2), which puts versionLow at offset 22.
    // The check value fits version 0x010A and stays the same for other low bytes, so those files
    // import with a check that doesn't match.
    b.text("Creative Voice File", 19).u8(0x1A).u16le(26).u8(versionLow).u8(1).u16le(0x1129);
    return b;
}

Bytes& block(Bytes& b, uint8_t type, const std::vector<uint8_t>& body) {
    // The length is 24 bits, low byte first, and excludes the type byte and itself: a body of
    // 10002 bytes (0x2712) is written as 12 27 00. A body must stay below 16,777,216 bytes, or its
    // length no longer fits. Returning b lets a caller chain the closing u8(0).
    b.u8(type).u8(body.size() & 0xFF).u8((body.size() >> 8) & 0xFF).u8(body.size() >> 16);
    return b.raw(body);
}

std::vector<uint8_t> soundBody(uint8_t timeConstant, uint8_t packing, size_t samples, uint8_t first = 0) {
    // The two header bytes count towards the block length but not as samples, so 10000 samples
    // make a body of 10002 bytes. Sample values count up from first and wrap after 255.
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
    EXPECT_EQ(w->rate, 22222u);
    // The offset is that of the first block, not of the first sample, which lies at 26 + 4 + 2 =
    // 32. The decoder therefore has to walk the blocks itself.
    EXPECT_EQ(w->dataOffset, 26u);
    EXPECT_EQ(w->bits, 8);
    EXPECT_EQ(w->isSigned, 0u);
    EXPECT_STREQ(w->decode->name, "voc_Copy");
    EXPECT_STREQ(s.bank()->name, "Creative Voice File");
    EXPECT_TRUE(s.instrument(kInst1));
}

TEST(VocRead, RateFromTimeConstant) {
    // 1,000,000 / (256 - constant), truncated: sox writes 22050 Hz as 211, 22,222 Hz.
    const std::pair<uint8_t, uint32_t> cases[] = {{211, 22222}, {166, 11111},  {165, 10989},  {131, 8000},
                                                  {128, 7812},  {250, 166666}, {255, 1000000}};
    TempDir dir;
    for (auto [tc, rate] : cases) {
        Bytes b = vocHeader();
        block(b, 1, soundBody(tc, 0, 4)).u8(0);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "r.voc", b.data), 1);
        // The cast prints the constant as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(s.wave(kWave1)->rate, rate) << int(tc);
    }
}

TEST(VocCopy, JoinsSoundAndContinuationBlocks) {
    Bytes b = vocHeader();
    block(b, 1, soundBody(166, 0, 3000, 0));
    // Read as an extended block, this would set the format of a later type 1 block. Only a
    // continuation follows, so its values take no effect and the sound goes on as before.
    block(b, 8, {1, 2, 3, 4});  // unknown type, skipped
    std::vector<uint8_t> more(5000);
    // A continuation has no header bytes, so all 5000 bytes are samples and the length is 3000 +
    // 5000. The step of 7 differs from the first block's step of 1, so a join at the wrong place
    // shows up.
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
        // The filler byte occupies offset 26. A reader starting there would take 0xEE for a block
        // type. The header size field says 26 in all three cases, so only the byte at 22 tells
        // them apart.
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
        // A valid block comes first to show that one undecodable block fails the whole import,
        // even after usable sound.
        block(b, 1, soundBody(211, 0, 4));
        block(b, 1, soundBody(c.timeConstant, c.packing, 4)).u8(0);
        WaveStore s;
        EXPECT_EQ(importBytes(s, dir, "f.voc", b.data), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

// A typed sound block (9): rate, bits, channels, codec, 4 reserved bytes, then samples.
std::vector<uint8_t> typedBody(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec,
                               const std::vector<uint8_t>& samples) {
    Bytes b;
    // The fields before the samples take 12 bytes, so eight sample bytes make a 20-byte body.
    b.u32le(rate).u8(bits).u8(channels).u16le(codec).zeros(4).raw(samples);
    return b.data;
}

// An extended block (8): 16-bit time constant over all channels, packing, stereo flag.
std::vector<uint8_t> extendedBody(uint16_t timeConstant, uint8_t packing, uint8_t stereo) {
    Bytes b;
    b.u16le(timeConstant).u8(packing).u8(stereo);
    return b.data;
}

TEST(VocRead, TypedAndExtendedBlocks) {
    const std::vector<uint8_t> bytes = {0x10, 0x80, 0x20, 0x7F, 0x30, 0x00, 0x40, 0xFF};
    struct Case {
        const char* what;
        Bytes file;
        uint32_t rate;
        // bits is the width stored in the file, bytesPerSample the width after decoding. They part
        // for mu-law and A-law, where 8-bit codes become 2-byte samples.
        uint8_t channels, bits, bytesPerSample;
        // length counts frames, not samples or bytes: eight bytes of 16-bit stereo are 8 / (2 × 2)
        // = 2 frames.
        uint32_t isSigned, length;
        std::vector<uint8_t> pcm;
    };
    auto file = [](std::initializer_list<std::pair<uint8_t, std::vector<uint8_t>>> blocks) {
        Bytes b = vocHeader(0x14);
        for (const auto& [type, body] : blocks) block(b, type, body);
        // The lambda's deduced return type drops the reference, so the caller gets a copy.
        // Returning a reference here would leave it pointing at the local b.
        return b.u8(0);
    };
    const std::vector<uint8_t> mulaw = {0xFF, 0x00, 0x80, 0x7F}, alaw = {0xD5, 0x55, 0x2A, 0xAA};
    // The expected samples come from the library's own expansion functions, so these cases check
    // that the right one is applied and the byte order, not the values in the conversion itself.
    auto g711 = [](const std::vector<uint8_t>& codes, int16_t (*expand)(uint8_t)) {
        Bytes b;
        for (uint8_t c : codes) b.u16le(static_cast<uint16_t>(expand(c)));
        return b.data;
    };
    // In the last case the type 1 block joins the typed one as mono, giving 2 + 2 = 4 frames,
    // although an extended stereo block precedes both. Its constant 166 means 11111 Hz, yet the
    // wave keeps the first sound block's 8000: a differing rate alone does not keep a block out.
    const Case cases[] = {
        {"16-bit stereo", file({{9, typedBody(44100, 16, 2, 4, bytes)}}), 44100, 2, 16, 2, 1, 2, bytes},
        {"16-bit mono, two blocks and a continuation",
         file({{9, typedBody(32000, 16, 1, 4, bytes)}, {2, {1, 2}}, {9, typedBody(32000, 16, 1, 4, {3, 4})}}),
         32000,
         1,
         16,
         2,
         1,
         6,
         {0x10, 0x80, 0x20, 0x7F, 0x30, 0x00, 0x40, 0xFF, 1, 2, 3, 4}},
        {"8-bit stereo typed", file({{9, typedBody(11025, 8, 2, 0, bytes)}}), 11025, 2, 8, 1, 0, 4, bytes},
        {"mu-law", file({{9, typedBody(8000, 8, 1, 7, mulaw)}}), 8000, 1, 8, 2, 1, 4,
         g711(mulaw, mulawToLinear)},
        {"A-law stereo", file({{9, typedBody(8000, 8, 2, 6, alaw)}}), 8000, 2, 8, 2, 1, 2,
         g711(alaw, alawToLinear)},
        // 65536 - 256000000 / (2 × 22050) = 59731: the rate comes back rounded.
        {"extended stereo",
         file({{8, extendedBody(59731, 0, 1)}, {1, soundBody(211, 0, 8)}}),
         22050,
         2,
         8,
         1,
         0,
         4,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"extended mono",
         file({{8, extendedBody(65536 - 23220, 0, 0)}, {1, soundBody(166, 0, 4)}}),
         11025,
         1,
         8,
         1,
         0,
         4,
         {0, 1, 2, 3}},
        // The extended block counts for the next type 1 block only.
        {"extended, then plain",
         file({{8, extendedBody(59731, 0, 1)},
               {9, typedBody(8000, 8, 1, 0, {1, 2})},
               {1, soundBody(166, 0, 2)}}),
         8000,
         1,
         8,
         1,
         0,
         4,
         {1, 2, 0, 1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "t.voc", c.file.data), 1) << errorText();
        Wavesample& w = *s.wave(kWave1);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(w.isSigned, c.isSigned);
        EXPECT_EQ(w.length, c.length);
        test::Decoded d = test::decodeAll(s, w);
        EXPECT_EQ(d.result, 1) << errorText();
        std::vector<uint8_t> expected = c.pcm;
        // Whole frames fill length × channels × bytesPerSample bytes, for example 2 × 2 × 2 = 8
        // for the A-law stereo case.
        if (expected.size() > size_t(c.length) * c.channels * c.bytesPerSample)
            expected.resize(size_t(c.length) * c.channels * c.bytesPerSample);  // a part frame is dropped
        EXPECT_EQ(d.pcm, expected);
    }
}

TEST(VocRead, BlocksOfAnotherFormatArePassedOverWithAWord) {
    Bytes b = vocHeader(0x14);
    block(b, 9, typedBody(22050, 16, 1, 4, {1, 0, 2, 0}));
    block(b, 1, soundBody(211, 0, 6));  // 8-bit: cannot join a 16-bit stream
    block(b, 9, typedBody(22050, 16, 1, 4, {3, 0})).u8(0);
    TempDir dir;
    // The host is handed to no call, so it must exist before the import to collect its messages.
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "mixed.voc", b.data), 1) << errorText();
    Wavesample& w = *s.wave(kWave1);
    // Two frames from the first block and one from the third; the six 8-bit samples between them
    // add nothing.
    EXPECT_EQ(w.length, 3u);
    EXPECT_EQ(test::decodeAll(s, w).pcm, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Skipping sound blocks of another format");
}

TEST(VocRead, UndecodableTypedBlocksFail) {
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {typedBody(22050, 4, 1, 1, {1, 2}), "voc_Copy / Unsupported compression type"},  // Creative ADPCM
        {typedBody(22050, 16, 1, 0, {1, 2}),
         "voc_Copy / Unsupported compression type"},  // bits and codec disagree
        {typedBody(22050, 8, 0, 0, {1, 2}), "voc_Copy / Unsupported compression type"},  // no channels
        {typedBody(0, 8, 1, 0, {1, 2}), "voc_Copy / Sample rate is zero?"},
    };
    TempDir dir;
    for (const auto& [body, text] : cases) {
        Bytes b = vocHeader();
        block(b, 9, body).u8(0);
        WaveStore s;
        EXPECT_EQ(importBytes(s, dir, "f.voc", b.data), 0);
        EXPECT_EQ(errorText(), text);
    }
    // An extended block's packing counts for the sound block after it.
    Bytes b = vocHeader();
    block(b, 8, extendedBody(59731, 1, 1));
    // The sound block's own packing byte is 0, so the error can only stem from the extended
    // block's packing of 1.
    block(b, 1, soundBody(211, 0, 4)).u8(0);
    WaveStore s;
    EXPECT_EQ(importBytes(s, dir, "p.voc", b.data), 0);
    EXPECT_EQ(errorText(), "voc_Copy / Can only handle 8bit VOCs");
}

TEST(VocRead, NoSoundBlocks) {
    Bytes b = vocHeader();
    block(b, 5, {'h', 'i', 0}).u8(0);
    TempDir dir;
    WaveStore s;
    // A file without sound holds nothing to convert.
    EXPECT_EQ(importBytes(s, dir, "n.voc", b.data), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no sample data");
    // The failed import must not leave a wave or instrument behind.
    EXPECT_EQ(s.count(), 0u);
}

TEST(VocRead, HostileBlockLists) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t length;
    };
    auto header = [] { return vocHeader(); };
    Bytes pastEnd = header();
    // The length claims 0xFFFFFF bytes, but only the two header bytes and three samples follow, so
    // three frames remain.
    pastEnd.u8(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(211).u8(0).raw({1, 2, 3});
    Bytes continuationPastEnd = header();
    block(continuationPastEnd, 1, soundBody(211, 0, 2));
    // This claims 0x100000 bytes and holds two, which join the two samples before them: 2 + 2 = 4.
    continuationPastEnd.u8(2).u8(0x00).u8(0x00).u8(0x10).raw({9, 9});
    Bytes shortSound = header();
    // A length of 1 covers the time constant but no packing byte. Reading two header bytes
    // regardless would swallow the type of the next block; the expected length of 3 comes from the
    // continuation alone.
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
        // A length of 0 in the table marks a file whose import must fail, so there is no wave to
        // look at.
        if (c.length == 0) {
            EXPECT_EQ(importBytes(s, dir, "h.voc", c.file.data), 0) << c.what;
            EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no sample data") << c.what;
            continue;
        }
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
    // Only the file changes; the wave keeps the length of 6 from the import. The decoder finds two
    // samples and fills the other four with 0x80, the midpoint of unsigned 8-bit sound.
    test::writeFile(dir.file("g.voc"), shorter.data);
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{1, 2, 0x80, 0x80, 0x80, 0x80}));
    // A shortened file still decodes, but a missing one makes the decode fail.
    std::remove(dir.file("g.voc").c_str());
    EXPECT_EQ(test::decodeAll(s, *w).result, 0);
    EXPECT_EQ(errorText(), "voc_Copy / Couldn't open input file");
}

TEST(VocCopy, LongSampleArrivesInBoundedPieces) {
    Bytes b = vocHeader();
    const size_t total = 2'500'000;
    for (size_t done = 0; done < total;) {
        // The cap keeps a body, with its two header bytes, within the 24-bit length. The 2,500,000
        // samples fit into one type 1 block; a larger total would go on in type 2 blocks.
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
    // The count depends on both the total and the decoder's piece size: with full pieces before
    // the last, three means a size from 833,334 to 1,249,999 bytes.
    EXPECT_EQ(d.pieces, 3);
}

TEST(VocDetect, Signature) {
    Bytes b = vocHeader();
    // voc_Detect receives a pointer without a size, so the buffer is padded well beyond the 26
    // header bytes.
    b.zeros(512);
    EXPECT_EQ(voc_Detect(b.data.data()), 2);
    b.data[0] = 'c';
    EXPECT_EQ(voc_Detect(b.data.data()), 0);
    TempDir dir;
    WaveStore s;
    // Called directly, the reader must refuse a wrong signature itself, without relying on
    // detection.
    EXPECT_EQ(test::readDirect(voc_Read, s, dir, b.data), 0);
    EXPECT_EQ(errorText(), "voc_Read / Not a VOC file!");
}

}  // namespace
}  // namespace kavu
