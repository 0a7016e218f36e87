// Header builder: every primitive in both byte orders, 80-bit rates, 7-bit groups, fixed-width
// text and size fields filled in afterwards.
#include "core/header_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/bytes.h"

namespace kavu {
namespace {

using Bytes = std::vector<uint8_t>;

// Each call gets its own builder, so no bytes carry over from one case to the next. The bytes are
// copied into a vector because h ends with this function.
Bytes built(ByteOrder order, const std::function<void(HeaderBuilder&)>& build) {
    HeaderBuilder h(order);
    build(h);
    return Bytes(h.data(), h.data() + h.size());
}

TEST(HeaderBuilder, PrimitivesInEitherByteOrder) {
    constexpr ByteOrder LE = ByteOrder::Little, BE = ByteOrder::Big;
    // Captured by the one case that asks f80 for a rate with no finite value, which must give ten
    // zero bytes just as 0 does.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        ByteOrder order;
        std::function<void(HeaderBuilder&)> build;
        Bytes expected;
    };
    // The f80 bytes are high byte first whatever the builder's order. 44100 is 0xAC44 with bit 15
    // as its highest, so the exponent is 16383 + 15 = 0x400E and the mantissa starts AC 44; 22050
    // is half that, so only the exponent drops, to 0x400D. The 7-bit groups also ignore the order:
    // 300 = 2 * 128 + 44 gives 2C 02 00. Values above 0x1FFFFF hold at 7F 7F 7F, where keeping
    // only the low 21 bits of 0x200000 would give zeros.
    const Case cases[] = {
        {"u8 keeps the low byte", LE, [](HeaderBuilder& h) { h.u8(0x1AB); }, {0xAB}},
        {"u8 is one byte in either order", BE, [](HeaderBuilder& h) { h.u8(0x7F); }, {0x7F}},
        {"u16 little", LE, [](HeaderBuilder& h) { h.u16(0x1234); }, {0x34, 0x12}},
        {"u16 big", BE, [](HeaderBuilder& h) { h.u16(0x1234); }, {0x12, 0x34}},
        {"u16 keeps the low 16 bits", LE, [](HeaderBuilder& h) { h.u16(0x12345); }, {0x45, 0x23}},
        {"u32 little", LE, [](HeaderBuilder& h) { h.u32(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"u32 big", BE, [](HeaderBuilder& h) { h.u32(0x12345678); }, {0x12, 0x34, 0x56, 0x78}},
        {"chunk little",
         LE,
         [](HeaderBuilder& h) { h.chunk("fmt ", 16); },
         {'f', 'm', 't', ' ', 16, 0, 0, 0}},
        {"chunk big", BE, [](HeaderBuilder& h) { h.chunk("COMM", 18); }, {'C', 'O', 'M', 'M', 0, 0, 0, 18}},
        {"text padded with zeros", LE, [](HeaderBuilder& h) { h.text("ab", 4); }, {'a', 'b', 0, 0}},
        {"text cut to its width", LE, [](HeaderBuilder& h) { h.text("abcdef", 4); }, {'a', 'b', 'c', 'd'}},
        {"text filling its width has no zero",
         LE,
         [](HeaderBuilder& h) { h.text("abc", 3); },
         {'a', 'b', 'c'}},
        {"text stops at its zero", LE, [](HeaderBuilder& h) { h.text("a\0b", 3); }, {'a', 0, 0}},
        {"empty text is all zeros", LE, [](HeaderBuilder& h) { h.text("", 2); }, {0, 0}},
        {"field copies past a zero", LE, [](HeaderBuilder& h) { h.field("a\0b", 3); }, {'a', 0, 'b'}},
        {"zeros", BE, [](HeaderBuilder& h) { h.zeros(3); }, {0, 0, 0}},
        {"f80 44100", LE, [](HeaderBuilder& h) { h.f80(44100); }, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {"f80 22050", BE, [](HeaderBuilder& h) { h.f80(22050); }, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {"f80 8000", LE, [](HeaderBuilder& h) { h.f80(8000); }, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}},
        {"f80 1", BE, [](HeaderBuilder& h) { h.f80(1); }, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"f80 0 is all zeros", LE, [](HeaderBuilder& h) { h.f80(0); }, Bytes(10, 0)},
        {"f80 of no finite rate is all zeros", LE, [inf](HeaderBuilder& h) { h.f80(inf); }, Bytes(10, 0)},
        {"7-bit groups of 0", LE, [](HeaderBuilder& h) { h.midi7x3(0); }, {0, 0, 0}},
        {"7-bit groups, low first", BE, [](HeaderBuilder& h) { h.midi7x3(300); }, {0x2C, 0x02, 0x00}},
        {"7-bit groups of the largest",
         LE,
         [](HeaderBuilder& h) { h.midi7x3(0x1FFFFF); },
         {0x7F, 0x7F, 0x7F}},
        {"7-bit groups held, not cut", LE, [](HeaderBuilder& h) { h.midi7x3(0x200000); }, {0x7F, 0x7F, 0x7F}},
        {"7-bit groups of 2^32-1", LE, [](HeaderBuilder& h) { h.midi7x3(0xFFFFFFFF); }, {0x7F, 0x7F, 0x7F}},
        {"size field counts what follows",
         LE,
         [](HeaderBuilder& h) {
             h.tag("LIST");
             // sizeField puts down four bytes and returns a handle for them; closeSize fills them
             // in once the content is written. The count starts after the field itself: four bytes
             // of INFO and two of the u16 make 6, and LIST is not counted.
             const size_t at = h.sizeField();
             h.tag("INFO").u16(1);
             h.closeSize(at);
         },
         {'L', 'I', 'S', 'T', 6, 0, 0, 0, 'I', 'N', 'F', 'O', 1, 0}},
        {"size field counts bytes written apart, big-endian",
         BE,
         [](HeaderBuilder& h) {
             // Two fields open at once, closed innermost first. The second argument of closeSize
             // adds bytes that are not in the builder.
             const size_t outer = h.sizeField();
             const size_t inner = h.sizeField();
             h.u8(9);
             // One byte follows the inner field, so it holds 1 + 0x100 = 0x101.
             h.closeSize(inner, 0x100);
             // The outer field also counts the four bytes of the inner one: 4 + 1 + 0x100 = 0x105.
             h.closeSize(outer, 0x100);
         },
         {0, 0, 0x01, 0x05, 0, 0, 0x01, 0x01, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(built(c.order, c.build), c.expected) << c.what;
}

// What the builder writes, the readers of core's byte helpers read back.
TEST(HeaderBuilder, RatesAndSevenBitGroupsReadBack) {
    // The comparison can be exact because a double holds each of these rates without rounding. 0.5
    // needs an exponent below the bias, and 4294967295 needs 32 mantissa bits.
    for (double rate : {1.0, 0.5, 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 4294967295.0}) {
        const Bytes b = built(ByteOrder::Little, [rate](HeaderBuilder& h) { h.f80(rate); });
        EXPECT_EQ(f80be(b.data()), rate);
    }
    // The values sit on both sides of each group border: 127 fills one group and 128 needs a
    // second, 16383 fills two and 16384 needs a third. 0x1FFFFF is the largest that three groups
    // hold.
    for (uint32_t v : {0u, 1u, 127u, 128u, 16383u, 16384u, 1000000u, 0x1FFFFFu}) {
        const Bytes b = built(ByteOrder::Big, [v](HeaderBuilder& h) { h.midi7x3(v); });
        EXPECT_EQ(midi7x3(b.data()), v);
    }
}

TEST(ByteHelpers, ClampToU32HoldsAtTheLargestValue) {
    EXPECT_EQ(clampToU32(0), 0u);
    EXPECT_EQ(clampToU32(0xFFFFFFFFull), 0xFFFFFFFFu);
    // One past the 32-bit range: a plain cast would turn this into 0.
    EXPECT_EQ(clampToU32(0x100000000ull), 0xFFFFFFFFu);
    EXPECT_EQ(clampToU32(~0ull), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kavu
