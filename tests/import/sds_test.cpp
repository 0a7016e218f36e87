// MIDI sample dumps: raw dump header, packet unpacking, cut packets; the SDX form.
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
using test::sdxFile;
using test::TempDir;

// Writes v as three bytes, lowest seven bits first, so that no byte has its top bit set. 1000
// becomes 0x68, 0x07, 0x00 (104 + 7 * 128). Bits above the 21st are dropped without an error, so v
// has to stay below 2097152.
Bytes& seven3(Bytes& b, uint32_t v) { return b.u8(v & 0x7F).u8((v >> 7) & 0x7F).u8((v >> 14) & 0x7F); }

// The header comes to 21 bytes as long as number holds two bytes and period three; both are copied
// as given, already split into seven-bit bytes, low one first. Tests rely on this size: the
// closing 0xF7 is at index 20 and the first packet starts at 21.
Bytes dumpHeader(std::vector<uint8_t> number, uint8_t bits, std::vector<uint8_t> period, uint32_t length,
                 uint32_t loopStart, uint32_t loopEnd, uint8_t loopType) {
    Bytes b;
    b.u8(0xF0).u8(0x7E).u8(0).u8(0x01).raw(number).u8(bits).raw(period);
    seven3(b, length);
    seven3(b, loopStart);
    seven3(b, loopEnd);
    return b.u8(loopType).u8(0xF7);
}

// One data packet of 120 data bytes: the words given, then zeros.
Bytes& packet(Bytes& b, uint8_t number, const std::vector<uint8_t>& data) {
    // A packet is 127 bytes: five of header, 120 of data, a checksum place left at 0, and the
    // closing 0xF7. The tests that decode these packets expect success with that zero. Data past
    // 120 bytes is ignored.
    b.u8(0xF0).u8(0x7E).u8(0).u8(0x02).u8(number & 0x7F);
    for (size_t i = 0; i < 120; ++i) b.u8(i < data.size() ? data[i] : 0);
    return b.u8(0).u8(0xF7);
}

TEST(SdsRead, HeaderFields) {
    TempDir dir;
    WaveStore s;
    // The number bytes give 5 + 1 * 128 = 133, which is the low part of the key and the name. The
    // period bytes give 11 + 49 * 128 + 16384 = 22667 ns.
    Bytes b = dumpHeader({0x05, 0x01}, 16, {0x0B, 0x31, 0x01}, 1000, 10, 900, 1);
    // No packet follows the header, yet the stated length of 1000 is expected to stand when the
    // reader is called directly. Cutting to the packets present shows in the tests that go through
    // importBytes.
    ASSERT_EQ(test::readDirect(sds_Read, s, dir, b.data), 1) << errorText();
    const Wavesample* w = s.wave(0x80000000u | 133);
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "No 133");
    // 22667 ns is the rounded period of 44117 Hz alone (44116 Hz gives 22668).
    EXPECT_EQ(w->rate, 44117u);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->length, 1000u);
    EXPECT_EQ(w->loopStart, 10u);
    EXPECT_EQ(w->loopEnd, 900u);
    EXPECT_EQ(w->loopFlags, 0x2C);
    EXPECT_EQ(w->isSigned, 0u);
    EXPECT_EQ(w->dataOffset, 21u);
    EXPECT_STREQ(w->decode->name, "sds_Copy");
    EXPECT_STREQ(s.bank()->name, "Raw Midi Sample Dump Standard");
}

TEST(SdsRead, LoopTypesAndZeroPeriod) {
    // Types 0 and 1 both loop and differ in bit 0x08; 2 and 0x7F give no loop flags at all.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0x24}, {1, 0x2C}, {2, 0}, {0x7F, 0}};
    TempDir dir;
    for (auto [type, flags] : cases) {
        WaveStore s;
        // A period of zero has no rate to derive, so 44100 is expected instead.
        Bytes b = dumpHeader({1, 0}, 8, {0, 0, 0}, 10, 0, 5, type);
        packet(b, 0, {});
        ASSERT_EQ(importBytes(s, dir, "l.sds", b.data), 1);
        EXPECT_EQ(s.wave(0x80000001u)->loopFlags, flags) << int(type);
        EXPECT_EQ(s.wave(0x80000001u)->rate, 44100u);
    }
}

TEST(SdsRead, Refusals) {
    struct Case {
        Bytes file;
        const char* text;
    };
    Bytes noEnd = dumpHeader({0, 0}, 16, {1, 1, 1}, 0, 0, 0, 0);
    // Index 20 is the header's last byte, so everything before it remains valid and the refusal
    // rests on the closing byte alone.
    noEnd.data[20] = 0xF0;
    const Case cases[] = {
        {dumpHeader({0, 0}, 17, {1, 1, 1}, 0, 0, 0, 0), "sds_Read / Can't handle > 16 bits / sample"},
        {dumpHeader({0, 0}, 0, {1, 1, 1}, 0, 0, 0, 0),
         "sds_Read / Not an raw Midi Sample Dump Standard file"},
        {noEnd, "sds_Read / Not an raw Midi Sample Dump Standard file"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        EXPECT_EQ(test::readDirect(sds_Read, s, dir, c.file.data), 0);
        EXPECT_EQ(errorText(), c.text);
    }
    EXPECT_EQ(sds_Detect(noEnd.data.data()), 0);
    Bytes good = dumpHeader({0, 0}, 16, {1, 1, 1}, 0, 0, 0, 0);
    good.zeros(512);
    EXPECT_EQ(sds_Detect(good.data.data()), 2);
}

TEST(SdsCopy, UnpacksEveryWidth) {
    struct Case {
        uint8_t bits;
        std::vector<uint8_t> data;
        std::vector<uint8_t> pcm;
    };
    // Words are packed from the top bit down, seven bits a byte, and come out little-endian. For
    // 14 bits, 0x12 << 9 | 0x34 << 2 is 0x24D0, stored as D0 24. For 8 bits, a word takes two
    // bytes: 0x7F << 1 | 0x40 >> 6 is 0xFF. Widths of 15 and 16 would need a third byte.
    const Case cases[] = {
        {16, {0x7F, 0x7F, 0x7C, 0x40, 0x00, 0x00}, {0xFF, 0xFF, 0x00, 0x80}},
        {12, {0x7F, 0x7C, 0x40, 0x00}, {0xF0, 0xFF, 0x00, 0x80}},
        {14, {0x12, 0x34}, {0xD0, 0x24, 0x00, 0x00}},
        {8, {0x40, 0x00, 0x7F, 0x40}, {0x80, 0xFF}},
        // Seven bits and fewer decode to bytes, as the completion pass expects.
        {7, {0x40, 0x7F}, {0x80, 0xFE}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // A length of 2 stops the decoder after two words, so the packet's zero filling doesn't
        // reach the output.
        Bytes b = dumpHeader({0, 0}, c.bits, {0x0B, 0x31, 0x01}, 2, 0, 0, 0x7F);
        packet(b, 0, c.data);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "w.sds", b.data), 1);
        test::Decoded d = test::decodeAll(s, *s.wave(0x80000000u));
        ASSERT_EQ(d.result, 1) << int(c.bits) << ": " << errorText();
        EXPECT_EQ(d.pcm, c.pcm) << int(c.bits);
    }
}

// The packets' words join into pieces of the common size: a piece boundary falls
// inside a packet, and the words on either side of it keep their places.
TEST(SdsCopy, PacketsJoinIntoBoundedPieces) {
    const uint32_t length = kPieceBytes / 2 + 100;  // 16-bit words: two pieces
    Bytes b = dumpHeader({0, 0}, 16, {0x0B, 0x31, 0x01}, length, 0, 0, 0x7F);
    // Gives the value expected for word i from the two bytes written below: i = 129 has bytes 1
    // and 1, hence 0x0204. The third byte is zero, and the pattern repeats after 16384 words.
    auto word = [](uint32_t i) { return uint16_t((i % 128) << 9 | ((i / 128) % 128) << 2); };
    // Three bytes a word put 40 words in a packet. The last packet is filled past length, and the
    // frame count checks that the surplus is left out.
    for (uint32_t first = 0, p = 0; first < length; first += 40, ++p) {
        std::vector<uint8_t> words;
        for (uint32_t i = first; i < first + 40; ++i)
            words.insert(words.end(), {uint8_t(i % 128), uint8_t(i / 128 % 128), 0});
        packet(b, uint8_t(p), words);
    }
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "p.sds", b.data), 1);
    ASSERT_EQ(s.wave(0x80000000u)->length, length);
    test::Decoded d = test::decodeAll(s, *s.wave(0x80000000u));
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pieces, 2);
    ASSERT_EQ(d.frames, length);
    std::vector<int16_t> pcm = test::samples16(d.pcm);
    uint32_t wrong = 0;
    // The cast matters: a negative int16_t would never equal the unsigned value from word once
    // both are promoted to int.
    for (uint32_t i = 0; i < length; ++i) wrong += uint16_t(pcm[i]) != word(i);
    EXPECT_EQ(wrong, 0u);
}

TEST(SdsRead, LengthCutToTheWholePacketsTheFileHolds) {
    // Two bytes a word make 60 words a packet, so the one whole packet cuts 200 to 60 and moves
    // the loop end from 199 to 59.
    Bytes b = dumpHeader({0, 0}, 8, {0x0B, 0x31, 0x01}, 200, 0, 199, 0);
    packet(b, 0, std::vector<uint8_t>(120, 0x40));
    b.raw({0xF0, 0x7E, 0x00, 0x02, 0x01, 0x40, 0x40});  // the second packet is cut off
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "c.sds", b.data), 1);
    Wavesample* w = s.wave(0x80000000u);
    EXPECT_EQ(w->length, 60u);
    EXPECT_EQ(w->loopEnd, 59u);
    test::Decoded d = test::decodeAll(s, *w);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.frames, 60u);
}

TEST(SdsCopy, BrokenPacketEndsWithAnErrorAfterTheWordsBeforeIt) {
    Bytes b = dumpHeader({0, 0}, 8, {0x0B, 0x31, 0x01}, 180, 0, 0, 0x7F);
    for (uint8_t p = 0; p < 3; ++p) packet(b, p, std::vector<uint8_t>(120, 0x40));
    // 21 header bytes, one whole packet of 127, then offset 126 within the second. The import
    // still reports 180 words, so the damage surfaces during decoding.
    b.data[21 + 127 + 126] = 0x00;  // the second packet's closing byte
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "c.sds", b.data), 1);
    ASSERT_EQ(s.wave(0x80000000u)->length, 180u);
    test::Decoded d = test::decodeAll(s, *s.wave(0x80000000u));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(errorText(), "sds_Copy / Error in file");
    EXPECT_EQ(d.frames, 60u);  // the first packet's words were handed over

    // Decoding opens the file again rather than using data kept from the import, so removing it
    // makes the next decode fail.
    std::remove(dir.file("c.sds").c_str());
    EXPECT_EQ(test::decodeAll(s, *s.wave(0x80000000u)).result, 0);
    EXPECT_EQ(errorText(), "sds_Copy / Couldn't open file");
}

// ---- compacted dumps

TEST(SdxRead, NamesNumbersAndDataOffset) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "a.sdx", sdxFile("Piano C3", 1, "made here", 7, 16, 32000, 10, 0, 20).data),
              1)
        << errorText();
    const Wavesample* w = s.wave(0x80000007u);
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "Piano C3");
    EXPECT_EQ(w->rate, 32000u);
    EXPECT_EQ(w->length, 10u);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->loopStart, 3u);
    EXPECT_EQ(w->loopEnd, 7u);
    EXPECT_EQ(w->loopFlags, 0x24);
    EXPECT_EQ(w->isSigned, 0u);
    // The tag, the name and its terminator, one byte, the comment and its terminator, then 22
    // bytes of fixed fields: 46 in all.
    EXPECT_EQ(w->dataOffset, 4u + 9 + 1 + 10 + 22);
    const Instrument* inst = s.instrument(0x40000000u);
    ASSERT_TRUE(inst);
    EXPECT_STREQ(inst->name, "Piano C3");
    EXPECT_STREQ(inst->notice, "made here");
}

TEST(SdxRead, EmptyCommentSkipsOneByteAndLongTextsAreReadPast) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "b.sdx", sdxFile(std::string(120, 'n'), 1, "", 2, 8, 8000, 4, 1, 4).data),
              1);
    const Wavesample* w = s.wave(0x80000002u);
    ASSERT_TRUE(w);
    EXPECT_EQ(std::string(w->name), std::string(80, 'n'));
    // The stored name is cut to 80 characters, but the offset counts all 120 and the terminator.
    // The empty comment takes its terminator plus one skipped byte.
    EXPECT_EQ(w->dataOffset, 4u + 121 + 1 + 1 + 1 + 22);
    EXPECT_EQ(w->loopFlags, 0x2C);
    // A length larger than the file gives the frames that are there.
    ASSERT_EQ(importBytes(s, dir, "c.sdx", sdxFile("x", 1, "c", 1, 16, 8000, 1000000, 9, 10).data), 1);
    // Ten bytes of 16-bit data hold five frames, whatever the header claims. Loop type 9 is
    // unknown and gives no loop.
    EXPECT_EQ(s.wave(0x80000001u)->length, 5u);
    EXPECT_EQ(s.wave(0x80000001u)->loopFlags, 0);
}

TEST(SdxRead, Refusals) {
    Bytes unterminated;
    // The text fills its 16 bytes exactly and the file stops there, so the reader meets the end
    // before a terminator.
    unterminated.tag("SDX:").text("name without end", 16);
    const std::pair<Bytes, const char*> cases[] = {
        {sdxFile("x", 2, "c", 1, 8, 8000, 1, 0, 1), "sdx_Read / Not an SDX v1 file"},
        {sdxFile("x", 1, "c", 1, 17, 8000, 1, 0, 1), "sdx_Read / Can't handle > 16 bits / sample"},
        {unterminated, "sdx_Read / Not an SDX v1 file"},
        {Bytes().tag("SDY:"), "sdx_Read / Not an SDX v1 file"},
    };
    TempDir dir;
    for (const auto& [file, text] : cases) {
        WaveStore s;
        EXPECT_EQ(test::readDirect(sdx_Read, s, dir, file.data), 0);
        EXPECT_EQ(errorText(), text);
    }
}

}  // namespace
}  // namespace kavu
