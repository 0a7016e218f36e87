// SoundFont pitch arithmetic shared by the bank reader and writer.
#include "formats/soundfont.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavu {
namespace {

TEST(SoundFontPitch, ReferenceValuesBothWays) {
    const struct {
        uint32_t rate;
        int pitch;
    } cases[] = {{44100, 6000}, {22050, 7200}, {11025, 8400}, {88200, 4800}};
    for (const auto& c : cases) {
        EXPECT_EQ(sf::rateOfPitch(c.pitch), c.rate) << c.pitch;
        EXPECT_EQ(sf::pitchOfRate(c.rate, 0), c.pitch) << c.rate;
    }
    EXPECT_EQ(sf::pitchOfRate(48000, 0), 5853);
    EXPECT_EQ(sf::pitchOfRate(44100, 50), 6050);
}

// The writer's pitch read back gives the rate within the cent the pitch is truncated to
// (a cent is 0.06 % of the rate), and the rate the reader makes of a pitch is written back as
// that pitch or the cent below (both truncate).
TEST(SoundFontPitch, RateAndPitchRoundTripWithinACent) {
    for (uint32_t rate : {4000u, 8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u}) {
        const uint32_t back = sf::rateOfPitch(sf::pitchOfRate(rate, 0));
        EXPECT_LE(std::abs(static_cast<int>(back) - static_cast<int>(rate)),
                  static_cast<int>(rate / 1600 + 1))
            << rate;
    }
    for (int pitch = 0; pitch <= 12000; pitch += 37) {
        const int back = sf::pitchOfRate(sf::rateOfPitch(pitch), 0);
        EXPECT_TRUE(back == pitch || back == pitch - 1 || back == pitch + 1) << pitch << " -> " << back;
    }
}

}  // namespace
}  // namespace kavu
