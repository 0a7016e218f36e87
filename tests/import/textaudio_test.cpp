// Text formatted audio: the number scanner, the reader's width choice, txt_Copy.
#include <gtest/gtest.h>

#include <string>

#include "codecs/decoders.h"
#include "codecs/textaudio.h"
#include "import/plain_fixture.h"
#include "import/readers.h"

namespace kavu {
namespace {

using test::errorText;
using test::importBytes;
using test::TempDir;

// Every import here goes into a fresh store, and its wave is looked up under this key.
constexpr ItemKey kWave1 = 0x80000001u;

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every scan result until the end or a refusal: numbers, then "end" or "not text".
std::string scanAll(const std::string& text) {
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = cursor + text.size();
    std::string out;
    // The bound turns a scanner that never reaches the end into a failed comparison with "no end"
    // instead of a hang.
    for (int guard = 0; guard < 100; ++guard) {
        // 64 bits wide because the scanner accepts values past 32 bits, such as 9999999999.
        int64_t value = 0;
        int r = txt_Number(cursor, end, value);
        if (r == kTxtEnd) return out + "end";
        if (r == kTxtNotText) return out + "not text";
        out += std::to_string(value) + " ";
    }
    return out + "no end";
}

TEST(TxtNumber, ScannerCases) {
    struct Case {
        std::string text;
        std::string result;
    };
    // The rules these pin: spaces are skipped even between digits, but a tab is refused. Each
    // leading minus flips the sign, while one after a digit is refused. Commas and line ends close
    // a number, and empty fields yield nothing. A semicolon hides the rest of its line. Ten digits
    // pass and eleven do not.
    const Case cases[] = {
        {"10, -5 ;comment\n 3", "10 -5 3 end"},
        {"1 2", "12 end"},
        {"1\t2", "not text"},
        {"--5\n", "5 end"},
        {"---5,", "-5 end"},
        {"5-3", "not text"},
        {"7\r\n8\r\n", "7 8 end"},
        {",,\n\n4", "4 end"},
        {"-\n5", "5 end"},  // a line end before any digit starts afresh, sign too
        {"9999999999", "9999999999 end"},
        {"12345678901", "not text"},
        {"; only a comment", "end"},
        {"; comment\n", "end"},
        {"6 ; last number, no line end", "6 end"},
        {"", "end"},
        {"   ", "end"},
        {"1.5", "not text"},
        {"+1", "not text"},
    };
    for (const Case& c : cases) EXPECT_EQ(scanAll(c.text), c.result) << "text '" << c.text << "'";
}

// The width is the bits of the largest magnitude plus one for the sign: 10 needs 4, so 5 in all.
// Decoding shifts each value to the top of its byte, here by 3, which gives 80, -40 and 24.
TEST(TxtRead, WidthFromTheRangeAndTxtCopyAlignsIt) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "a.txt", bytesOf("10, -5 ;c\n 3")), 1) << errorText();
    Wavesample* w = s.wave(kWave1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 3u);
    EXPECT_EQ(w->isSigned, 1u);
    EXPECT_EQ(w->bits, 5);
    EXPECT_EQ(w->rate, 22050u);
    EXPECT_EQ(w->bytesPerSample, 1);
    EXPECT_STREQ(w->decode->name, "txt_Copy");
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{80, uint8_t(-40), 24}));
}

TEST(TxtRead, WidthTable) {
    struct Case {
        std::string text;
        uint32_t isSigned;
        uint8_t bits;
        std::vector<int16_t> samples16;  // empty: 8-bit or fewer
    };
    // The sign bit is added to the magnitude's width even where two's complement could do without
    // it, so -128 to 127 counts as 9 bits. Wider than 8 decodes to 16: 9 bits shift left by 7
    // (times 128), 18 bits shift right by 2 (100000 becomes 25000), and 32 bits keep the top half,
    // where all ones read as -1.
    const Case cases[] = {
        {"0\n255\n", 0, 8, {}},
        {"0\n0\n", 0, 0, {}},
        {"-128\n127\n", 1, 9, {int16_t(-128 * 128), 127 * 128}},
        {"1000\n-1\n", 1, 11, {1000 * 32, -32}},
        {"100000\n-100000\n", 1, 18, {25000, -25000}},
        {"4294967295\n", 0, 32, {-1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WaveStore s;
        ASSERT_EQ(importBytes(s, dir, "w.txt", bytesOf(c.text)), 1) << c.text;
        Wavesample* w = s.wave(kWave1);
        EXPECT_EQ(w->isSigned, c.isSigned) << c.text;
        EXPECT_EQ(w->bits, c.bits) << c.text;
        if (!c.samples16.empty()) {
            EXPECT_EQ(w->bytesPerSample, 2) << c.text;
            EXPECT_EQ(test::samples16(test::decodeAll(s, *w).pcm), c.samples16) << c.text;
        }
    }
}

TEST(TxtRead, RefusesTextThatIsNotNumbers) {
    TempDir dir;
    WaveStore s;
    // Two good numbers come before the bad line, so this also shows that a refusal part way leaves
    // nothing in the store.
    EXPECT_EQ(test::readDirect(txt_Read, s, dir, bytesOf("1\n2\nthree\n")), 0);
    EXPECT_EQ(errorText(), "txt_Read / Not a Text formatted data file");
    EXPECT_EQ(s.count(), 0u);
}

TEST(TxtDetect, NumberAtTheStartOfTheHead) {
    // Pads the text with zeros to a 512-byte head. The copy has no bound of its own, so the text
    // must not be longer than that.
    auto head = [](const std::string& text) {
        std::vector<uint8_t> h(512, 0);
        std::copy(text.begin(), text.end(), h.begin());
        return h;
    };
    EXPECT_EQ(txt_Detect(head("12\n13\n").data()), 1);
    // A comment line before the number is skipped, and a comma ends the number as well as a line
    // end does.
    EXPECT_EQ(txt_Detect(head("; header\n-7,8").data()), 1);
    // The zero padding after a number with no line end is no text character.
    EXPECT_EQ(txt_Detect(head("12").data()), 0);
    EXPECT_EQ(txt_Detect(head("RIFF").data()), 0);
}

TEST(TxtRead, LargeTextStreamsInPieces) {
    std::string text;
    const uint32_t count = 700000;
    // The longest line, -1000 with its line end, takes 6 bytes, so 7 for each is enough to avoid
    // reallocation.
    text.reserve(count * 7);
    // The values climb from -1000 to 1000 and repeat every 2001 lines. The magnitude 1000 takes 10
    // bits, 11 with the sign, hence the factor 32 below.
    for (uint32_t i = 0; i < count; ++i) text += std::to_string(int(i % 2001) - 1000) + "\n";
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "big.txt", bytesOf(text)), 1);
    Wavesample* w = s.wave(kWave1);
    EXPECT_EQ(w->length, count);
    EXPECT_EQ(w->bits, 11);
    test::Decoded d = test::decodeAll(s, *w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.frames, count);
    // More than one piece proves that numbers are carried correctly across the decoder's calls.
    EXPECT_GT(d.pieces, 1);
    std::vector<int16_t> pcm = test::samples16(d.pcm);
    EXPECT_EQ(pcm[0], -1000 * 32);
    // 699999 % 2001 is 1650, so the last number is 650 and its sample 20800.
    EXPECT_EQ(pcm[count - 1], (int((count - 1) % 2001) - 1000) * 32);
}

TEST(TxtCopy, MissingNumbersAreZeroAndAMissingFileFails) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "m.txt", bytesOf("1\n2\n3\n4\n")), 1);
    Wavesample* w = s.wave(kWave1);
    // Length and width were fixed at import: four samples of 3 bits, shifted left by 5. Decoding
    // reads the file again, so the 1 still becomes 0x20 and the three numbers now gone come out as
    // zeros.
    test::writeFile(dir.file("m.txt"), bytesOf("1\n"));
    EXPECT_EQ(test::decodeAll(s, *w).pcm, (std::vector<uint8_t>{0x20, 0, 0, 0}));
    std::remove(dir.file("m.txt").c_str());
    EXPECT_EQ(test::decodeAll(s, *w).result, 0);
    EXPECT_EQ(errorText(), "txt_Copy / Couldn't open input file");
}

}  // namespace
}  // namespace kavu
