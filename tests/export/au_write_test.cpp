// Sun audio export: the 24-byte header, signed big-endian data, refusal of other kinds.
#include <gtest/gtest.h>

#include <vector>

#include "export/pcm_wave_fixture.h"

namespace kavu {
namespace {

using test::slice;

// Exports single waves held in the fixture's store as .au and checks the bytes that come out. Each
// test adds wave 1 through addWave, exports it by the key below and looks at the returned vector,
// where sample data starts at byte 24. The failure case expects an empty vector, a result of 0 and
// the failing step's name in lastErrorWhere.
constexpr ItemKey kWave1 = 0x80000001u;

class AuExport : public test::PcmWaveExport {};

TEST_F(AuExport, HundredFramesAt8000HzHeader) {
    std::vector<uint8_t> pcm(100);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 3);
    addWave(1, {pcm, 1, 1, 8000, true});
    int result = 0;
    std::vector<uint8_t> b = exportAs(kWave1, "au", &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(b.size(), 124u);
    const std::vector<uint8_t> header = {0x2E, 0x73, 0x6E, 0x64, 0, 0, 0,    0x18, 0, 0, 0, 0x64,
                                         0,    0,    0,    0x02, 0, 0, 0x1F, 0x40, 0, 0, 0, 0x01};
    EXPECT_EQ(slice(b, 0, 24), header);
    EXPECT_EQ(slice(b, 24, 100), pcm);
}

TEST_F(AuExport, UnsignedSourceIsWrittenSigned) {
    addWave(1, {{0x80, 0x00, 0xFF}, 1, 1, 8000, false});
    // Going from unsigned to signed flips the top bit: the midpoint 0x80 becomes 0x00, and 0x00
    // becomes 0x80, which is -128.
    EXPECT_EQ(slice(exportAs(kWave1, "au"), 24, 3), (std::vector<uint8_t>{0x00, 0x80, 0x7F}));
}

TEST_F(AuExport, StereoSixteenBitHeaderAndBigEndianData) {
    std::vector<uint8_t> pcm(40);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i + 1);
    addWave(1, {pcm, 2, 2, 44100, true});
    std::vector<uint8_t> b = exportAs(kWave1, "au");
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(test::be32At(b, 8), 40u);
    EXPECT_EQ(test::be32At(b, 12), 3u);
    EXPECT_EQ(test::be32At(b, 16), 44100u);
    EXPECT_EQ(test::be32At(b, 20), 2u);
    // The two bytes of a sample swap places, so 1, 2 comes out as 2, 1.
    EXPECT_EQ(slice(b, 24, 4), (std::vector<uint8_t>{2, 1, 4, 3}));
}

TEST_F(AuExport, DecoderFailureFailsTheExport) {
    Wavesample& w = addWave(1, {{1, 2}, 1, 1, 8000});
    w.source = store_.keepSource(dir_.file("gone.pcm"));
    int result = 1;
    EXPECT_TRUE(exportAs(kWave1, "au", &result).empty());  // no partial file is left
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");
}

}  // namespace
}  // namespace kavu
