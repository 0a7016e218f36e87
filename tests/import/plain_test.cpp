// Sun/DEC audio, AVR, IRCAM, Samplevision, Sndtool, Sounder, SY-series and TX16W readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "codecs/decoders.h"
#include "import/plain_fixture.h"
#include "import/readers.h"
#include "platform/file.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;
using test::errorText;
using test::importBytes;
using test::RecordingHost;
using test::sywFile;
using test::TempDir;

// Checks the readers for simple sound files that hold one sample, each with a header builder whose
// arguments can be set to valid or damaged values. Most tests write such an image to a temporary
// directory, import it through Imp and compare the fields of the resulting wavesample, in places
// the decoded PCM too. Refusals mostly call the reader through readDirect, since detection would
// send a file with a wrong magic elsewhere. Error text comes back as "function / message", which
// also shows whether the reader or the completion pass refused. The last tests cover detection by
// itself.
constexpr ItemKey kWave1 = 0x80000001u;
constexpr ItemKey kInst1 = 0x40000001u;

// ---- Sun/NeXT/DEC audio

Bytes auHeader(const char* magic, bool big, uint32_t headerSize, uint32_t dataSize, uint32_t encoding,
               uint32_t rate, uint32_t channels) {
    Bytes b;
    // Copies exactly four bytes by pointer range, because two of the magics contain a zero byte
    // that would end a C string early. With the five words after it the header is 24 bytes long.
    b.raw(std::vector<uint8_t>(magic, magic + 4));
    for (uint32_t v : {headerSize, dataSize, encoding, rate, channels}) big ? b.u32be(v) : b.u32le(v);
    return b;
}

// The magic settles the byte order of the header words and of the samples together. Encoding 3 is
// 16-bit linear, so four data bytes make two mono frames: big-endian 12 34 is delivered as 34 12,
// and little-endian data pass unchanged.
TEST(AuRead, MagicNamesByteOrderOfHeaderAndData) {
    struct Case {
        const char magic[4];
        bool big;
        const char* decoder;
    };
    const Case cases[] = {
        {{'.', 's', 'n', 'd'}, true, "mms_Copy"},
        {{0, 'd', 's', '.'}, true, "mms_Copy"},
        {{'d', 'n', 's', '.'}, false, "std_Copy"},
        {{'.', 's', 'd', 0}, false, "std_Copy"},
    };
    TempDir dir;
    for (int i = 0; i < 4; ++i) {
        Bytes b = auHeader(cases[i].magic, cases[i].big, 24, 4, 3, 8000, 1);
        b.raw({0x12, 0x34, 0x56, 0x78});
        EXPECT_EQ(au_Detect(b.data.data()), 2) << i;
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "a.au", b.data), 1) << errorText();
        Wavesample* w = s.wave(kWave1);
        ASSERT_TRUE(w);
        EXPECT_STREQ(w->decode->name, cases[i].decoder);
        EXPECT_EQ(w->rate, 8000u);
        EXPECT_EQ(w->length, 2u);
        EXPECT_EQ(w->dataOffset, 24u);
        test::Decoded d = test::decodeAll(s, *w);
        std::vector<uint8_t> expect = cases[i].big ? std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}
                                                   : std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78};
        EXPECT_EQ(d.pcm, expect) << i;
    }
}

TEST(AuRead, EncodingsChooseBitsAndDecoder) {
    struct Case {
        uint32_t encoding;
        const char* decoder;
        uint8_t bits;
        uint8_t bytesPerSample;
        uint32_t length;  // of 24 data bytes, 2 channels
    };
    // Length is 24 bytes over 2 channels over the stored width: 12 frames at one byte, 4 at three,
    // 3 at four. bytesPerSample is not that stored width: mu-law has 8 bits but 2 bytes, and the
    // 24-bit and 32-bit encodings also give 2.
    const Case cases[] = {
        {1, "mu-law_Copy", 8, 2, 12}, {2, "mms_Copy", 8, 1, 12}, {3, "mms_Copy", 16, 2, 6},
        {4, "mms_Copy", 24, 2, 4},    {5, "mms_Copy", 32, 2, 3}, {27, "a-law_Copy", 8, 2, 12},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes b = auHeader(".snd", true, 24, 24, c.encoding, 44100, 2);
        b.zeros(24);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "e.au", b.data), 1) << c.encoding << ": " << errorText();
        const Wavesample* w = s.wave(kWave1);
        ASSERT_TRUE(w);
        EXPECT_STREQ(w->decode->name, c.decoder) << c.encoding;
        EXPECT_EQ(w->bits, c.bits) << c.encoding;
        EXPECT_EQ(w->bytesPerSample, c.bytesPerSample) << c.encoding;
        EXPECT_EQ(w->length, c.length) << c.encoding;
        EXPECT_EQ(w->channels, 2);
        EXPECT_EQ(w->isSigned, 1u);
    }
}

// The little-endian magic picks std_Copy for linear data, but one-byte mu-law codes have no byte
// order and need their own decoder, so the encoding has to win over the magic.
TEST(AuRead, MuLawWhateverTheMagic) {
    TempDir dir;
    Bytes b = auHeader("dns.", false, 24, 1, 1, 8000, 1);
    b.u8(0x00);
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "m.au", b.data), 1);
    EXPECT_STREQ(s.wave(kWave1)->decode->name, "mu-law_Copy");
}

// Both 0xFFFFFFFF and 0 in the size field mean that the data run to the end of the file. 4000
// bytes of 16-bit stereo are 4000 / (2 * 2) = 1000 frames, and 10 bytes of 8-bit mono are 10.
TEST(AuRead, UnknownDataSizeRunsToTheEndOfTheFile) {
    TempDir dir;
    // The stated example: 4024 bytes, header 24, 16-bit stereo.
    Bytes b = auHeader(".snd", true, 24, 0xFFFFFFFFu, 3, 22050, 2);
    b.zeros(4000);
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "u.au", b.data), 1);
    EXPECT_EQ(s.wave(kWave1)->length, 1000u);
    EXPECT_STREQ(s.wave(kWave1)->decode->name, "mms_Copy");

    Bytes zero = auHeader(".snd", true, 24, 0, 2, 8000, 1);
    zero.zeros(10);
    ASSERT_EQ(importBytes(s, dir, "z.au", zero.data), 1);
    EXPECT_EQ(s.wave(kWave1)->length, 10u);
}

// The announced size is cut to the 100 bytes present, which gives 50 frames of 16-bit mono. An
// offset past the end is different, as no data could be found there at all.
TEST(AuRead, DataSizeLargerThanTheFileGivesWhatIsThere) {
    TempDir dir;
    Bytes b = auHeader(".snd", true, 24, 0x7FFFFFF0u, 3, 8000, 1);
    b.zeros(100);
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "big.au", b.data), 1);
    EXPECT_EQ(s.wave(kWave1)->length, 50u);
    // A header size beyond the end leaves no data: refused, as its peers refuse it.
    Bytes h = auHeader(".snd", true, 0x10000000u, 8, 2, 8000, 1);
    EXPECT_EQ(importBytes(s, dir, "hdr.au", h.data), 0);
    EXPECT_EQ(errorText(), "au_Read / Data offset 268435456 past the end of the file (24 bytes)");
}

TEST(AuRead, Refusals) {
    struct Case {
        Bytes file;
        const char* text;
    };
    // The second and third cases have the right magic and differ from a valid header in one field,
    // so the channel count and the encoding are tested one at a time.
    const Case cases[] = {
        {auHeader("RIFF", true, 24, 0, 3, 8000, 1),
         "au_Read / Unknown .AU type or not an Sun/Dec audio file"},
        {auHeader(".snd", true, 24, 0, 3, 8000, 3), "au_Read / Can't read > 2 channel files!"},
        {auHeader(".snd", true, 24, 0, 23, 8000, 1), "au_Read / Unsupported compression type"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        EXPECT_EQ(test::readDirect(au_Read, s, dir, c.file.data), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

// The reader lets a channel count of 0 through, and the completion pass then drops the wavesample.
// As it was the only one, Imp itself fails, and the reason appears in the error text with nothing
// sent to the host as a message.
TEST(AuRead, NoChannelsIsDroppedByTheCompletionPass) {
    RecordingHost host;
    TempDir dir;
    Bytes b = auHeader(".snd", true, 24, 0, 3, 8000, 0);
    b.zeros(8);
    WaveStore s;
    // The file's only wavesample gone, the import fails with the reason.
    EXPECT_EQ(importBytes(s, dir, "c0.au", b.data), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / No audio channels in wavesample");
    EXPECT_EQ(s.wave(kWave1), nullptr);
    EXPECT_TRUE(host.messages.empty());
}

// ---- Audio Visual Research

Bytes avrFile(const std::string& name, const std::string& extension, uint16_t stereo, uint16_t bits,
              uint16_t isSigned, uint16_t loop, uint32_t rate, uint32_t length, uint32_t loopStart,
              uint32_t loopEnd, size_t dataBytes) {
    Bytes b;
    // The fixed-width fields add up to a 128-byte header: 4 + 8 + 5 * 2 + 4 * 4 + 6 + 20 + 64. The
    // yes/no words use 0xFFFF for yes and 0 for no.
    b.tag("2BIT").text(name, 8).u16be(stereo).u16be(bits).u16be(isSigned).u16be(loop).u16be(0xFFFF);
    b.u32be(rate)
        .u32be(length)
        .u32be(loopStart)
        .u32be(loopEnd)
        .zeros(6)
        .text(extension, 20)
        .text("user text", 64);
    b.zeros(dataBytes);
    return b;
}

// The items made by this reader are looked up as number 0, keys 0x80000000 and 0x40000000, not
// under kWave1 and kInst1. The 400 data bytes hold exactly the announced 100 frames of 16-bit
// stereo. "Flute" does not fill the 8-byte name field, so the extension is left out of the name.
TEST(AvrRead, FieldsAndNames) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(
        importBytes(s, dir, "a.avr",
                    avrFile("Flute", "ignored", 0xFFFF, 16, 0xFFFF, 0xFFFF, 22050, 100, 10, 90, 400).data),
        1)
        << errorText();
    const Wavesample* w = s.wave(0x80000000u);
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "Flute");
    EXPECT_STREQ(s.instrument(0x40000000u)->name, "Flute");
    EXPECT_STREQ(s.bank()->name, "user text");
    EXPECT_STREQ(w->decode->name, "mms_Copy");
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->bits, 16);
    // The stored word is kept as it is, not reduced to 1, so code that uses isSigned should test
    // for nonzero.
    EXPECT_EQ(w->isSigned, 0xFFFFu);
    EXPECT_EQ(w->rate, 22050u);
    EXPECT_EQ(w->length, 100u);
    EXPECT_EQ(w->loopFlags, kLoopEnabled);
    EXPECT_EQ(w->loopStart, 10u);
    EXPECT_EQ(w->loopEnd, 89u);  // the stored end is one past the loop
    EXPECT_EQ(w->dataOffset, 128u);

    // A full 8-byte name continues with the extension.
    ASSERT_EQ(
        importBytes(s, dir, "b.avr", avrFile("Eightchr", "Extension", 0, 8, 0, 0, 8000, 4, 0, 0, 4).data), 1);
    EXPECT_STREQ(s.wave(0x80000000u)->name, "EightchrExtension");
    EXPECT_EQ(s.wave(0x80000000u)->loopFlags, 0);
    EXPECT_EQ(s.wave(0x80000000u)->isSigned, 0u);
}

// Twenty data bytes hold 10 frames of 16-bit mono, whatever length the header claims. Changing the
// first byte of the tag is enough for the reader to refuse the file.
TEST(AvrRead, LengthCutToTheFileAndRefusal) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "c.avr", avrFile("x", "", 0, 16, 1, 0, 8000, 1000000, 0, 0, 20).data), 1);
    EXPECT_EQ(s.wave(0x80000000u)->length, 10u);
    Bytes bad = avrFile("x", "", 0, 8, 1, 0, 8000, 1, 0, 0, 1);
    bad.data[0] = '3';
    EXPECT_EQ(test::readDirect(avr_Read, s, dir, bad.data), 0);
    EXPECT_EQ(errorText(), "avr_Read / Not an Audio Visual Research, .AVR file");
}

// ---- IRCAM

Bytes sfFile(std::vector<uint8_t> magic, bool big, float rate, uint32_t channels, uint32_t packing,
             const std::vector<std::pair<uint16_t, std::string>>& codes, const std::vector<uint8_t>& data) {
    Bytes b;
    b.raw(magic);
    uint32_t rateBits;
    // The float's bits are copied into an integer so that they can be written in either byte order
    // like the other header words.
    std::memcpy(&rateBits, &rate, 4);
    for (uint32_t v : {rateBits, channels, packing}) big ? b.u32be(v) : b.u32le(v);
    for (const auto& [code, text] : codes) {
        big ? b.u16be(code) : b.u16le(code);
        big ? b.u16be(uint16_t(text.size())) : b.u16le(uint16_t(text.size()));
        b.text(text, text.size());
    }
    // Data start at byte 1024. The magic, three words and code records must fit before that, since
    // a larger b.size() would make this unsigned difference wrap to a huge count.
    b.zeros(1024 - b.size());
    b.raw(data);
    return b;
}

TEST(SfRead, EveryMagicDecodesInTheByteOrderItNames) {
    struct Case {
        std::vector<uint8_t> magic;
        bool big;
    };
    const Case cases[] = {
        {{0x64, 0xA3, 0x01, 0x00}, false},
        {{0x64, 0xA3, 0x02, 0x00}, true},
        {{0x64, 0xA3, 0x03, 0x00}, false},
        {{0x64, 0xA3, 0x04, 0x00}, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The same two samples, 0x1234 and -2, are written in the order the magic names, so both
        // branches must decode to the same values.
        std::vector<uint8_t> data = c.big ? std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFE}
                                          : std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF};
        Bytes b = sfFile(c.magic, c.big, 22050.0f, 1, 2, {{2, "Name text"}, {4, "Notice text"}}, data);
        EXPECT_EQ(sf_Detect(b.data.data()), 2);
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "a.sf", b.data), 1) << errorText();
        Wavesample* w = s.wave(kWave1);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->rate, 22050u);
        EXPECT_EQ(w->length, 2u);
        EXPECT_EQ(w->bits, 16);
        EXPECT_STREQ(w->name, "Name text");
        EXPECT_STREQ(s.instrument(kInst1)->name, "Name text");
        EXPECT_STREQ(s.instrument(kInst1)->notice, "Notice text");
        EXPECT_EQ(test::samples16(test::decodeAll(s, *w).pcm), (std::vector<int16_t>{0x1234, -2}))
            << int(c.magic[2]);
    }
}

TEST(SfRead, RefusalsInOrder) {
    struct Case {
        Bytes file;
        const char* text;
    };
    // The third case breaks two rules, three channels and a packing other than 2, and expects the
    // channel message, which fixes the order of the checks. The first case holds a known magic
    // with its bytes reversed and gets a message of its own.
    const Case cases[] = {
        {sfFile({0x00, 0x01, 0xA3, 0x64}, true, 8000, 1, 2, {}, {}),
         "sf_Read / Can't read .SF, it's probably byte-swapped"},
        {sfFile({0x64, 0xA3, 0x05, 0x00}, false, 8000, 1, 2, {}, {}), "sf_Read / Not an IRCAM SoundFile"},
        {sfFile({0x64, 0xA3, 0x01, 0x00}, false, 8000, 3, 1, {}, {}), "sf_Read / Can't handle > 2 channels"},
        {sfFile({0x64, 0xA3, 0x02, 0x00}, true, 8000, 1, 1, {}, {}), "sf_Read / Can only handle 16bit .SF"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        EXPECT_EQ(test::readDirect(sf_Read, s, dir, c.file.data), 0);
        EXPECT_EQ(errorText(), c.text);
    }
    // A byte-swapped magic still scores 1, below the 2 of a readable file but above the 0 of an
    // unknown one.
    EXPECT_EQ(sf_Detect(cases[0].file.data.data()), 1);
    EXPECT_EQ(sf_Detect(cases[1].file.data.data()), 0);
}

TEST(SfRead, RateThatIsNoFiniteNumberInRangeKeepsTheDefault) {
    // Converting NaN, infinity, a negative number or 1e20 to uint32_t is undefined in C++, so such
    // rates must be sorted out before the cast; the default of 22050 then stays. A rate in range
    // loses its fraction, as 44100.9 shows below.
    const float rates[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -44100.0f, 1e20f};
    TempDir dir;
    for (float rate : rates) {
        WaveStore s;
        ASSERT_EQ(
            importBytes(s, dir, "n.sf", sfFile({0x64, 0xA3, 0x01, 0x00}, false, rate, 1, 2, {}, {0, 0}).data),
            1);
        EXPECT_EQ(s.wave(kWave1)->rate, 22050u) << rate;
    }
    WaveStore s;
    ASSERT_EQ(
        importBytes(s, dir, "t.sf", sfFile({0x64, 0xA3, 0x01, 0x00}, false, 44100.9f, 1, 2, {}, {0, 0}).data),
        1);
    EXPECT_EQ(s.wave(kWave1)->rate, 44100u);
}

TEST(SfRead, CodeWalkStaysInsideTheHeader) {
    // A size that runs past the header ends the walk; the text is cut at the header's end.
    Bytes b;
    b.raw({0x64, 0xA3, 0x01, 0x00}).u32le(0x46AC4400).u32le(1).u32le(2);
    // Fills up to byte 1020, so that the code record takes the header's last four bytes. The zeros
    // before it start at byte 16 and read as 251 records of four bytes, which keeps the walk
    // aligned with the last one.
    b.zeros(1024 - 4 - b.size());
    b.u16le(2).u16le(0xFFFF);
    b.zeros(4);  // one frame of data
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "w.sf", b.data), 1) << errorText();
    // The record claims 65535 bytes of text, but none are left in the header, so the name is empty
    // and the wavesample gets the default one.
    EXPECT_STREQ(s.wave(kWave1)->name, "0 : unnamed wave");
}

// ---- Samplevision

Bytes smpFile(const std::string& id, uint32_t length, uint8_t loopType, uint32_t loopStart, uint32_t loopEnd,
              uint8_t rootKey, uint32_t rate) {
    Bytes b;
    // The id, notice and name fields take 22 + 60 + 30 = 112 bytes, which puts the length at byte
    // 112 and the samples at 116.
    b.text(id, 22).text("A notice", 60).text("Smp name", 30).u32le(length);
    for (uint32_t i = 0; i < length; ++i) b.u16le(i * 100);
    Bytes t;
    t.zeros(2).u32le(loopStart).u32le(loopEnd).u8(loopType);
    // Positions count from the trailer's start: root key at 202, rate at 203, 215 bytes in all.
    // The trailer follows the samples directly, so its place in the file depends on the length
    // field.
    t.zeros(202 - t.size()).u8(rootKey).u32le(rate).zeros(8);
    b.raw(t.data);
    return b;
}

// Loop type 1 gives flags 0x24 and type 2 gives 0x2C; 0 and the unknown 3 give no loop. The id is
// in lower case with a version after it, and is still accepted. The root key stored as 64 comes
// out as 60, so that byte is not taken over unchanged.
TEST(SmpRead, TrailerGivesRateRootKeyAndLoop) {
    struct Case {
        uint8_t loopType;
        uint8_t flags;
    };
    const Case cases[] = {{0, 0}, {1, 0x24}, {2, 0x2C}, {3, 0}};
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "a.smp",
                              smpFile("sound sample data 2.1", 10, c.loopType, 2, 8, 64, 32000).data),
                  1)
            << errorText();
        const Wavesample* w = s.wave(kWave1);
        EXPECT_EQ(w->rate, 32000u);
        EXPECT_EQ(w->rootKey, 60);
        EXPECT_EQ(w->length, 10u);
        EXPECT_EQ(w->loopFlags, c.flags) << int(c.loopType);
        if (c.flags) {
            EXPECT_EQ(w->loopStart, 2u);
            EXPECT_EQ(w->loopEnd, 7u);  // the stored end is one past the loop
        }
        EXPECT_STREQ(w->name, "Smp name");
        EXPECT_STREQ(s.instrument(kInst1)->notice, "A notice");
    }
}

TEST(SmpRead, RefusesOtherIdsAndCutsLengthToTheFile) {
    TempDir dir;
    WaveStore s;
    EXPECT_EQ(test::readDirect(smp_Read, s, dir, smpFile("SOUND SAMPLE DATE", 1, 0, 0, 0, 60, 8000).data), 0);
    EXPECT_EQ(errorText(), "smp_Read / Invalid SMP Id");
    // A length past the end of the file puts the trailer with the rate there too: the
    // import says how much is missing and refuses the rate it cannot read.
    RecordingHost host;
    Bytes b = smpFile("SOUND SAMPLE DATA ", 4, 0, 0, 0, 60, 8000);
    // Overwrites the length with 0x7FFFFFFF, lowest byte first. The 8 sample bytes and the
    // 215-byte trailer behind the header leave 223 bytes, or 111 frames, so 2147483647 - 111 =
    // 2147483536 frames are missing, the number in the message below.
    b.data[112] = 0xFF, b.data[113] = 0xFF, b.data[114] = 0xFF, b.data[115] = 0x7F;
    EXPECT_EQ(importBytes(s, dir, "c.smp", b.data), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / Sample rate 0 Hz out of range (1 Hz to 1,000,000 Hz)");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "'" + dir.file("c.smp") + "': the file ends 2,147,483,536 frames early");
}

// ---- Sndtool and Sounder

TEST(SndtRead, UnsignedEightBitAfterTheHeader) {
    Bytes b;
    // The rate sits at byte 20, the text at 28, and the 16 zeros after it bring the header to 124
    // bytes, where the three samples start.
    b.text("SOUND", 5).u8(0x1A).zeros(14).u16le(11025).zeros(6).text("Sndtool text", 80).zeros(16);
    b.raw({0x80, 0x81, 0x82});
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "a.sndt", b.data), 1);
    const Wavesample* w = s.wave(kWave1);
    EXPECT_EQ(w->rate, 11025u);
    EXPECT_EQ(w->length, 3u);
    EXPECT_EQ(w->dataOffset, 124u);
    EXPECT_EQ(w->isSigned, 0u);
    EXPECT_STREQ(s.instrument(kInst1)->notice, "Sndtool text");
    b.data[5] = 0;
    EXPECT_EQ(test::readDirect(sndt_Read, s, dir, b.data), 0);
    EXPECT_EQ(errorText(), "sndt_Read / Not a Sndtool (.SNDT) file!");
}

TEST(SndrRead, RateMustBeNonzero) {
    TempDir dir;
    WaveStore s;
    Bytes b;
    b.u16le(0).u16le(8000).zeros(4).raw({1, 2, 3, 4, 5});
    ASSERT_EQ(importBytes(s, dir, "a.sndr", b.data), 1);
    EXPECT_EQ(s.wave(kWave1)->rate, 8000u);
    EXPECT_EQ(s.wave(kWave1)->length, 5u);
    EXPECT_EQ(s.wave(kWave1)->dataOffset, 8u);
    Bytes zero;
    zero.u16le(0).u16le(0).zeros(8);
    EXPECT_EQ(test::readDirect(sndr_Read, s, dir, zero.data), 0);
    EXPECT_EQ(errorText(), "sndr_Read / Not a Sounder (.SNDR) file!");
    // A header without data holds nothing to convert.
    WaveStore tiny;
    // Four bytes end inside the 8-byte header but still hold a valid rate, 0x1F40 = 8000. The
    // refusal therefore concerns the missing data and comes from Imp, not from the reader.
    EXPECT_EQ(importBytes(tiny, dir, "c.sndr", {0, 0, 0x40, 0x1F}), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no sample data");
}

// ---- Yamaha SY-series

TEST(SywRead, SevenBitNumbersAndPeriod) {
    TempDir dir;
    WaveStore s;
    // Numbers have 7 bits per byte, but their order differs: the period is stored highest byte
    // first, 0x2B * 128 + 0x2B = 5547, and the length lowest byte first, 0x10 + 1 * 128 = 144. Key
    // '<' is 60 and counts from '0' at 48, which gives 12. Attenuation 27 leaves a volume of 127 -
    // 27 = 100.
    ASSERT_EQ(
        importBytes(s, dir, "a.syw",
                    sywFile('<', 3, 27, 0, {0, 0x2B, 0x2B}, {0x10, 0x01, 0}, {4, 0, 0}, {0, 0, 0}, 400).data),
        1)
        << errorText();
    const Wavesample* w = s.wave(kWave1);
    // 5547 ns is the rounded period of 180262 to 180293 Hz: the roundest, nearest 10^9 / 5547.
    EXPECT_EQ(w->rate, 180280u);
    EXPECT_EQ(w->rootKey, 12);
    EXPECT_EQ(w->loopFlags, 0x2C);
    EXPECT_EQ(w->volume, 100);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->length, 144u);
    EXPECT_EQ(w->loopStart, 4u);
    EXPECT_EQ(w->loopEnd, 143u);  // 0 means to the last frame
    EXPECT_STREQ(w->decode->name, "mms_Copy");
}

TEST(SywRead, LoopModesZeroPeriodAndLengthToTheEnd) {
    // Modes 5 to 7 give the flags of modes 1 to 3 with 0x10 added, for example 0x24 for mode 2 and
    // 0x34 for mode 6. Modes 0, 4 and 8 set nothing.
    const std::pair<uint8_t, uint8_t> modes[] = {{0, 0},    {1, 0},    {2, 0x24}, {3, 0x2C}, {4, 0},
                                                 {5, 0x10}, {6, 0x34}, {7, 0x3C}, {8, 0}};
    TempDir dir;
    for (auto [mode, flags] : modes) {
        WaveStore s;
        // A period of 0 cannot be turned into a rate and gives 44100; a length of 0 takes in the
        // data up to the end of the file.
        ASSERT_EQ(importBytes(s, dir, "m.syw",
                              sywFile('0', mode, 0, 8, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, 300).data),
                  1);
        const Wavesample* w = s.wave(kWave1);
        EXPECT_EQ(w->loopFlags, flags) << int(mode);
        EXPECT_EQ(w->rate, 44100u);
        EXPECT_EQ(w->rootKey, 0);
        EXPECT_EQ(w->length, 300u);  // 8-bit: one frame per byte
    }
    // 16-bit data to the end of the file: frames, not bytes.
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "w.syw",
                          sywFile('0', 0, 0, 16, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 300).data),
              1);
    EXPECT_EQ(s.wave(kWave1)->length, 150u);
    EXPECT_EQ(test::readDirect(syw_Read, s, dir, {'S', 'X'}), 0);
    EXPECT_EQ(errorText(), "syw_Read / Not a Yamaha SY-series wave file");
}

// ---- Yamaha TX16W

Bytes txwFile(uint8_t format, uint8_t rateCode, std::vector<uint8_t> attack, std::vector<uint8_t> loop,
              const std::vector<uint8_t>& data) {
    Bytes b;
    // The format byte is at 22, the rate code at 23, the two 3-byte lengths at 24 and 27, and the
    // packed samples start at byte 32.
    b.text("LM8953", 22).u8(format).u8(rateCode).raw(attack).raw(loop).zeros(2).raw(data);
    return b;
}

TEST(TxwRead, SeventeenBitLengths) {
    struct Case {
        std::vector<uint8_t> attack, loop;
        uint32_t length, loopStart, loopEnd;
    };
    // A length is 16 bits, lowest byte first, plus the third byte's low bit as bit 16: E8 03 01 is
    // 1000 + 65536 = 66536. Attack and loop add up, so 10000 + 66536 = 76536 frames, with the loop
    // from 10000 to 76535.
    const Case cases[] = {
        {{0x10, 0x27, 0x00}, {0xE8, 0x03, 0x01}, 76536, 10000, 76535},
        // Only the low bit of the third byte counts: sox keeps the rate in the others.
        {{0x44, 0x06, 0x06}, {0x40, 0x00, 0x52}, 1668, 1604, 1667},
        {{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, 262142, 131071, 262141},
        {{0x00, 0x00, 0x00}, {0x01, 0x00, 0x00}, 1, 0, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        // The reader alone: the import would cut the lengths to the data the file holds.
        ASSERT_EQ(test::readDirect(txw_Read, s, dir, txwFile(0x49, 2, c.attack, c.loop, {}).data), 1)
            << errorText();
        const Wavesample* w = s.wave(kWave1);
        EXPECT_EQ(w->length, c.length);
        EXPECT_EQ(w->loopStart, c.loopStart);
        EXPECT_EQ(w->loopEnd, c.loopEnd);
        EXPECT_EQ(w->loopFlags, kLoopEnabled);
        EXPECT_EQ(w->bits, 12);
    }
}

TEST(TxwRead, RateCodesAndNoLoopFormat) {
    // Codes 1 to 3 name a rate, while 0 and 9 stand for unknown codes and fall back to 22050.
    // Format 201 gives no loop, unlike 0x49 in the test above.
    const std::pair<uint8_t, uint32_t> rates[] = {{1, 33333}, {2, 50000}, {3, 16667}, {0, 22050}, {9, 22050}};
    TempDir dir;
    for (auto [code, rate] : rates) {
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "r.txw", txwFile(201, code, {2, 0, 0}, {0, 0, 0}, {1, 2, 3}).data), 1)
            << errorText();
        EXPECT_EQ(s.wave(kWave1)->rate, rate) << int(code);
        EXPECT_EQ(s.wave(kWave1)->loopFlags, 0);
    }
    WaveStore s;
    EXPECT_EQ(test::readDirect(txw_Read, s, dir, {'L', 'M', '8', '9', '5', '4'}), 0);
    EXPECT_EQ(errorText(), "txw_Read / Not a Yamaha TX16W wave file");
}

// Three bytes hold two samples. In 12 3D FE the middle byte gives its high half to the first
// sample, 0x123, and its low half to the second, 0xFED. Each is shifted up by four bits to fill
// 16, so 0x123 becomes 0x1230. The last group has two bytes, enough for one sample.
TEST(TxwCopy, UnpacksTwelveBitPairsIncludingAnOddLast) {
    // 0x123, 0xFED, 0x800, 0x7FF, then 0x654 alone in a last group.
    std::vector<uint8_t> data = {0x12, 0x3D, 0xFE, 0x80, 0x0F, 0x7F, 0x65, 0x40};
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "d.txw", txwFile(201, 1, {3, 0, 0}, {0, 0, 0}, data).data), 1);
    Wavesample* w = s.wave(kWave1);
    EXPECT_EQ(w->bytesPerSample, 2);
    // The header announced 3 frames; raising the count to 5 makes the decoder go through two full
    // groups and the cut-off one.
    w->length = 5;
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pieces, 1);
    EXPECT_EQ(test::samples16(d.pcm),
              (std::vector<int16_t>{0x1230, int16_t(0xFED0), int16_t(0x8000), 0x7FF0, 0x6540}));
}

// The decoder opens the source file again when it runs, so a file removed after a successful
// import is noticed only here. It must fail without passing a single piece to the sink.
TEST(TxwCopy, MissingSourceFileIsReported) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "gone.txw", txwFile(201, 1, {3, 0, 0}, {0, 0, 0}, {1, 2, 3, 4, 5, 6}).data),
              1)
        << errorText();
    std::remove(dir.file("gone.txw").c_str());
    test::Decoded d = test::decodeAll(s, *s.wave(kWave1));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.pieces, 0);
    EXPECT_EQ(errorText(), "txw_Copy / Couldn't open input file");
}

// ---- Detection: every fixture scores highest on its own row, by content alone.

TEST(PlainDetect, EachFileGoesToItsOwnRowUnderAnyExtension) {
    struct Case {
        Bytes file;
        const char* ext;
    };
    const Case cases[] = {
        {auHeader(".snd", true, 24, 0, 3, 8000, 1), "au"},
        {avrFile("x", "", 0, 8, 0, 0, 8000, 0, 0, 0, 0), "avr"},
        {sfFile({0x64, 0xA3, 0x04, 0x00}, true, 8000, 1, 2, {}, {}), "sf"},
        {smpFile("SOUND SAMPLE DATA ", 0, 0, 0, 0, 60, 8000), "smp"},
        {sywFile('0', 0, 0, 8, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0), "syw"},
        {txwFile(201, 1, {0, 0, 0}, {0, 0, 0}, {}), "txw"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The neutral extension forces the choice to rest on content. The images carry no samples,
        // except where a header implies zeros, so detection has to manage with headers alone.
        test::writeFile(dir.file("f.bin"), c.file.data);
        File f;
        ASSERT_TRUE(f.openRead(dir.file("f.bin")));
        int row = detectFormat(dir.file("f.bin"), f);
        // Checked with ASSERT because row is used as an index on the next line.
        ASSERT_GE(row, 0);
        EXPECT_STREQ(importFormat(row).ext, c.ext);
    }
}

TEST(PlainDetect, SndtAndSndrByExtension) {
    Bytes sndt;
    sndt.text("SOUND", 5).u8(0x1A).zeros(200);
    EXPECT_EQ(sndt_Detect(sndt.data.data()), 2);
    Bytes sndr;
    sndr.u16le(0).u16le(8000).zeros(510);
    // The Sounder header has no magic, so its content earns a weak score of 1 against the 2 of a
    // Sndtool file. The file below is therefore named x.sndr, to let the extension back the
    // content.
    EXPECT_EQ(sndr_Detect(sndr.data.data()), 1);
    TempDir dir;
    test::writeFile(dir.file("x.sndr"), sndr.data);
    File f;
    ASSERT_TRUE(f.openRead(dir.file("x.sndr")));
    EXPECT_STREQ(importFormat(detectFormat(dir.file("x.sndr"), f)).ext, "sndr");
}

}  // namespace
}  // namespace kavu
