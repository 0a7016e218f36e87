// SoundFont pitch arithmetic shared by the bank reader and writer, and the units the reader
// gives a zone's generators.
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

// Hand values: timecents 0 is one second and 1200 per octave; absolute cents 6900 is A4
// (8.176 Hz × 2^5.75 = 440 Hz); -12000 timecents are the shortest time, about a millisecond.
TEST(SoundFontUnits, GeneratorUnitsConvertToSecondsHertzDecibelsAndPercent) {
    const struct {
        const char* what;
        float got, want, within;
    } cases[] = {
        {"0 tc", sf::secondsOfTimecents(0), 1.0f, 1e-6f},
        {"1200 tc", sf::secondsOfTimecents(1200), 2.0f, 1e-6f},
        {"-1200 tc", sf::secondsOfTimecents(-1200), 0.5f, 1e-6f},
        {"-12000 tc", sf::secondsOfTimecents(-12000), 0.0009765625f, 1e-9f},
        {"-7973 tc", sf::secondsOfTimecents(-7973), 0.009998f, 1e-6f},
        {"6900 c", sf::hertzOfAbsoluteCents(6900), 440.0f, 0.02f},
        {"0 c", sf::hertzOfAbsoluteCents(0), 8.176f, 1e-4f},
        {"13500 c", sf::hertzOfAbsoluteCents(13500), 19912.6f, 0.1f},
        {"-1129 c", sf::hertzOfAbsoluteCents(-1129), 4.259f, 0.001f},
        {"Q 60 cB", sf::decibelsOfCentibels(60), 6.0f, 1e-6f},
        {"LFO -35 cB", sf::decibelsOfCentibels(-35), -3.5f, 1e-6f},
        {"sustain 200 cB", sf::attenuationDecibels(200), -20.0f, 1e-6f},
        {"sustain 2000 cB (past 144 dB)", sf::attenuationDecibels(2000), -144.0f, 1e-6f},
        {"sustain -5 cB (no gain)", sf::attenuationDecibels(-5), 0.0f, 1e-6f},
        {"mod sustain 116 (11.6 % down)", sf::sustainPercent(116), 88.4f, 1e-4f},
        {"mod sustain 1000", sf::sustainPercent(1000), 0.0f, 1e-6f},
        {"pan -500", sf::percentOfPan(-500), -100.0f, 1e-6f},
        {"pan 250", sf::percentOfPan(250), 50.0f, 1e-6f},
        {"pan 900", sf::percentOfPan(900), 100.0f, 1e-6f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, c.within) << c.what;
}

sf::ZoneGenerators generators(std::initializer_list<std::pair<uint16_t, int16_t>> given) {
    sf::ZoneGenerators g;
    for (const auto& [op, amount] : given) g.set(op, static_cast<uint16_t>(amount));
    return g;
}

// Instrument amounts are absolute, a preset's add to them (to the default where the
// instrument gives none), sums keep to the generator's range, and a preset cannot give an
// exclusive class.
TEST(SoundFontUnits, PresetAmountsAddToTheInstrumentsWithinTheRange) {
    ZoneValues v;
    sf::applyZoneGenerators(generators({{34, -1200}, {37, 100}, {8, 9000}, {57, 3}, {56, 50}}),
                            generators({{34, 1200}, {37, 100}, {8, 6000}, {38, -1200}, {57, 5}, {9, 30}}), v);
    EXPECT_NEAR(*v.ampEnvelope.attack, 1.0f, 1e-6f);                        // -1200 + 1200 tc
    EXPECT_NEAR(*v.ampEnvelope.sustainDb, -20.0f, 1e-6f);                   // 100 + 100 cB
    EXPECT_NEAR(*v.filter.cutoff, sf::hertzOfAbsoluteCents(13500), 0.01f);  // 15000 kept to 13500
    EXPECT_EQ(*v.exclusiveClass, 3);
    EXPECT_NEAR(*v.scaleTuning, 50.0f, 1e-6f);
    // Only the preset gives these: its offset on the default (-12000 tc, Q 0).
    EXPECT_NEAR(*v.ampEnvelope.release, sf::secondsOfTimecents(-12000), 1e-9f);
    EXPECT_NEAR(*v.filter.resonance, 3.0f, 1e-6f);
    // Neither gives these.
    EXPECT_FALSE(v.ampEnvelope.delay || v.ampEnvelope.hold || v.modEnvelope.attack || v.modLfo.frequency ||
                 v.vibLfo.delay || v.rootKey || v.level);
    ZoneValues presetOnly;
    sf::applyZoneGenerators({}, generators({{57, 5}}), presetOnly);
    EXPECT_EQ(presetOnly, ZoneValues{});
}

}  // namespace
}  // namespace kavu
