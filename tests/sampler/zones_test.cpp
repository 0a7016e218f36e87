// Instruments of many zones through the sampler: every zone a key and velocity select
// sounds with its own level, pan and tuning, and a left/right pair fills both channels.
#include <gtest/gtest.h>

#include "tests/sampler/sampler_fixture.h"

namespace kavu::test {
namespace {

struct ZoneSpec {
    explicit ZoneSpec(uint32_t w, uint8_t low = 0, uint8_t high = 127, std::optional<float> db = {},
                      std::optional<float> percent = {}, std::optional<float> cents = {})
        : wave(w), lowVel(low), highVel(high), level(db), pan(percent), tuning(cents) {}
    uint32_t wave;
    uint8_t lowVel, highVel;
    std::optional<float> level, pan, tuning;
};

Instrument& zonedInstrument(SamplerStore& s, uint32_t id, const std::vector<ZoneSpec>& specs) {
    Instrument& inst = s.store.createInstrument(id, kNoItem, "zoned", 5);
    for (const ZoneSpec& spec : specs) {
        Zone& z = inst.zones.emplace_back(0, 127, kWaveKind | spec.wave);
        z.lowVel = spec.lowVel;
        z.highVel = spec.highVel;
        if (spec.level) z.set().level = spec.level;
        if (spec.pan) z.set().pan = spec.pan;
        if (spec.tuning) z.set().tuning = spec.tuning;
    }
    return inst;
}

Wavesample& loopedSine(SamplerStore& s, uint32_t id, size_t period) {
    Wavesample& w = s.add(id, sine(period, 4800 / period));
    w.loopFlags = kLoopEnabled;
    w.loopStart = 0;
    w.loopEnd = 4799;
    return w;
}

TEST(SamplerZones, EveryZoneTheKeyAndVelocitySelectSoundsAtItsLevel) {
    // One sine in phase under every zone: the held level is the sum of the zones' gains.
    const float quieter = 0.5F;  // -6.02 dB
    struct Case {
        const char* what;
        std::vector<ZoneSpec> zones;
        int velocity;
        double gain;  // against one zone at full level
    } cases[] = {
        {"one zone", {ZoneSpec(1)}, 100, 1.0},
        {"two layers", {ZoneSpec(1), ZoneSpec(1)}, 100, 2.0},
        {"a layer 6 dB down",
         {ZoneSpec(1), ZoneSpec(1, 0, 127, 20 * std::log10(quieter))},
         100,
         1.0 + quieter},
        {"a layer for soft notes only", {ZoneSpec(1), ZoneSpec(1, 0, 63)}, 100, 1.0},
        {"soft: both", {ZoneSpec(1, 0, 63), ZoneSpec(1, 0, 127)}, 50, 2.0},
        {"velocity ranges that split",
         {ZoneSpec(1, 0, 63), ZoneSpec(1, 64, 127, -6.0F)},
         100,
         std::pow(10.0, -6.0 / 20)},
    };
    double reference[2] = {0, 0};
    for (const Case& c : cases) {
        SamplerStore s;
        loopedSine(s, 1, 48);
        zonedInstrument(s, 1, c.zones);
        auto program = s.program(kInstKind | 1);
        ASSERT_TRUE(program) << c.what;
        RenderedAudio a = renderOffline(*program, noteEvents(60, c.velocity, 0.5), kRate, 1.0);
        // Velocity scales every zone alike: measure against the velocity's own curve.
        const double v = c.velocity / 127.0;
        const double held[2] = {rms(a.left, kRate / 10, kRate * 4 / 10) / (v * v),
                                rms(a.right, kRate / 10, kRate * 4 / 10) / (v * v)};
        for (int side = 0; side < 2; ++side) {
            if (reference[side] == 0) reference[side] = held[side];
            EXPECT_NEAR(held[side] / reference[side], c.gain, 0.01 * c.gain) << c.what << ", side " << side;
        }
    }
}

TEST(SamplerZones, ALeftRightPairFillsEachChannelWithItsSide) {
    SamplerStore s;
    loopedSine(s, 1, 48);  // 1000 Hz at key 60, the left side
    loopedSine(s, 2, 96);  // 500 Hz, the right side
    zonedInstrument(s, 1, {ZoneSpec(1, 0, 127, {}, -100.0F), ZoneSpec(2, 0, 127, {}, 100.0F)});
    auto program = s.program(kInstKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 0.5), kRate, 1.0);
    const size_t from = kRate / 10, length = kRate / 10;
    const double left = rms(a.left, from, from + length);
    const double right = rms(a.right, from, from + length);
    EXPECT_GT(left, 0.1);
    EXPECT_NEAR(right, left, 0.01 * left);
    EXPECT_NEAR(fundamental(a.left, kRate, from, length), 1000.0, 5.0);
    EXPECT_NEAR(fundamental(a.right, kRate, from, length), 500.0, 2.5);

    // The same pair with one side gone plays that side silent: nothing leaks across.
    SamplerStore one;
    loopedSine(one, 1, 48);
    zonedInstrument(one, 1, {ZoneSpec(1, 0, 127, {}, -100.0F)});
    a = renderOffline(*one.program(kInstKind | 1), noteEvents(60, 127, 0.5), kRate, 1.0);
    EXPECT_NEAR(rms(a.left, from, from + length), left, 0.01 * left);
    EXPECT_LT(rms(a.right, from, from + length), 1e-4);
}

TEST(SamplerZones, AStereoWaveKeepsItsChannelsAndAZoneItsTuning) {
    SamplerStore s;
    // Frames interleave a 1000 Hz left with a 500 Hz right.
    const std::vector<int> l = sine(48, 200), r = sine(96, 100);
    std::vector<int> both;
    for (size_t i = 0; i < l.size(); ++i) both.insert(both.end(), {l[i], r[i]});
    s.add(1, both, kRate, 2);
    // A zone a fifth up: 700 cents over the wave's own pitch.
    zonedInstrument(s, 1, {ZoneSpec(1, 0, 127, {}, {}, 700.0F)});
    auto program = s.program(kInstKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 0.1), kRate, 0.2);
    const double fifth = std::exp2(7.0 / 12);
    EXPECT_NEAR(fundamental(a.left, kRate, kRate / 50, kRate / 50), 1000.0 * fifth, 5.0);
    EXPECT_NEAR(fundamental(a.right, kRate, kRate / 50, kRate / 50), 500.0 * fifth, 2.5);
}

}  // namespace
}  // namespace kavu::test
