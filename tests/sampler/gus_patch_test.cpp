// GUS patches through the sampler: the six-stage envelope as the patch's ramp rates
// give it, and installed freepats patches rendered at their expected pitch.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/guspatch.h"
#include "sampler/realtime_sampler.h"
#include "tests/sampler/sampler_fixture.h"

namespace kavu::test {
namespace {

const std::string kFreepats = "/usr/share/midi/freepats/Tone_000/";

// Fills a wave's envelope as the patch reader does from six rates and offsets.
void patchEnvelope(Wavesample& w, const uint8_t rates[6], const uint8_t offsets[6], uint8_t modes) {
    w.hasEnvelope = 1;
    w.loopFlags = modes ^ kLoopRelease;
    w.envelopeLevels[0] = 0;
    w.envelopeTimes[0] = static_cast<uint32_t>(envelopeTime(rates[0], 0, offsets[0], 14));
    w.envelopeLevels[1] = offsets[0];
    w.envelopeTimes[1] = static_cast<uint32_t>(envelopeTime(rates[1], offsets[0], offsets[1], 14));
    w.envelopeLevels[2] = offsets[1];
    w.envelopeTimes[2] = 0;
    for (int stage = 2; stage < 6; ++stage) {
        w.envelopeLevels[stage + 1] = offsets[stage - 1];
        w.envelopeTimes[stage + 1] =
            static_cast<uint32_t>(envelopeTime(rates[stage], offsets[stage - 1], offsets[stage], 14));
    }
    w.envelopeLevels[7] = offsets[5];
}

TEST(GusEnvelope, RampRatesComeBackFromTheStoredTimes) {
    // Increment and range of each rate byte: the level moves increment / (16 × 8^range)
    // per frame of the 44.1 kHz clock.
    const uint8_t rates[6] = {0x3F, 0x20, 0x3F, 0x8D, 0xC1, 0x3F};
    const uint8_t offsets[6] = {0xF6, 0xC0, 0xC0, 0x00, 0x00, 0x00};
    Wavesample w{};
    patchEnvelope(w, rates, offsets, 0x65);
    std::array<EnvelopeStage, kEnvelopeStages> stages{};
    ASSERT_TRUE(samplerEnvelope(w, &stages));
    const double expected[6] = {63 / 16.0, 32 / 16.0, 63 / 16.0, 13 / 1024.0, 1 / 8192.0, 63 / 16.0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(stages[i].step, expected[i], expected[i] * 0.02) << "stage " << i;
        EXPECT_EQ(stages[i].target, offsets[i]) << "stage " << i;
    }
    // A wave whose release is in the sample plays without the envelope.
    w.loopFlags |= kLoopRelease;
    EXPECT_FALSE(samplerEnvelope(w, &stages));
}

TEST(GusEnvelope, HoldsAtItsThirdStageUntilReleaseThenFalls) {
    SamplerStore s;
    Wavesample& w = s.add(1, sine(48, 10));
    w.loopStart = 0;
    w.loopEnd = 479;
    const uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0x8D, 0x3F, 0x3F};
    const uint8_t offsets[6] = {0xF6, 0xF6, 0xF6, 0x00, 0x00, 0x00};
    patchEnvelope(w, rates, offsets, 0x65);  // 16-bit, looped, sustained, envelope
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 1.0), kRate, 3.0);
    // Level 246 is 9/16 octave below full.
    const double full = 20000 / 32768.0 / std::sqrt(2.0) * std::sqrt(0.5) * (100.0 / 127) * (100.0 / 127);
    EXPECT_NEAR(rms(a.left, 24000, 48000), full * std::exp2(-9.0 / 16), 0.02 * full);
    // 246 levels at 13/1024 a frame of 44.1 kHz: 0.44 s to silence.
    const double fall = 246 / (13 / 1024.0) / 44100;
    EXPECT_NEAR(static_cast<double>(soundingFrames(a)) / kRate, 1.0 + fall, 0.02);

    // Without the sustain bit the envelope runs through and ends the note while held.
    patchEnvelope(w, rates, offsets, 0x45);
    program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    a = renderOffline(*program, noteEvents(60, 127, 2.0), kRate, 3.0);
    EXPECT_NEAR(static_cast<double>(soundingFrames(a)) / kRate, fall, 0.02);
}

TEST(Freepats, PatchesRenderAtTheirPitch) {
    struct Case {
        const char* file;
        int key;
    } cases[] = {{"000_Acoustic_Grand_Piano.pat", 69},
                 {"000_Acoustic_Grand_Piano.pat", 45},
                 {"073_Flute.pat", 72},
                 {"024_Nylon_Guitar.pat", 52}};
    for (const Case& c : cases) {
        const std::string path = kFreepats + c.file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "freepats is not installed";
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << path;
        ItemKey inst = 0;
        for (const auto& [k, record] : store.items())
            if (!inst && isInstKey(static_cast<ItemKey>(k))) inst = static_cast<ItemKey>(k);
        std::string error;
        auto program = prepareSamplerProgram(store, inst, &error);
        ASSERT_NE(program, nullptr) << error;
        RenderedAudio a = renderOffline(*program, noteEvents(c.key, 100, 1.5), kRate, 3.0);
        ASSERT_GT(a.left.size(), size_t{kRate});
        const double hz = 440.0 * std::exp2((c.key - 69) / 12.0);
        EXPECT_NEAR(fundamental(a.left, kRate, kRate / 5, kRate / 5), hz, hz * 0.01)
            << c.file << " key " << c.key;
        // Held, it sounds on; released, it has ended within the tail.
        EXPECT_GT(rms(a.left, kRate, kRate * 3 / 2), 0.001) << c.file;
        EXPECT_LT(static_cast<double>(soundingFrames(a)) / kRate, 4.0) << c.file;
    }
}

TEST(RealtimeSampler, ProgramsComeBackOnceTheirLastVoiceEnds) {
    SamplerStore s;
    Wavesample& w = s.add(1, sine(48, 10));
    w.loopFlags = kLoopEnabled;
    w.loopStart = 0;
    w.loopEnd = 479;
    s.add(2, noise(480));
    RealtimeSampler rt(kRate);
    std::vector<int16_t> out(2 * 1000);
    auto loud = [&] {
        rt.render(out.data(), 1000);
        int most = 0;
        for (int16_t v : out) most = std::max(most, std::abs(int{v}));
        return most;
    };
    ASSERT_TRUE(rt.setProgram(0, s.program(kWaveKind | 1)));
    ASSERT_TRUE(rt.post(noteOn(60)));
    EXPECT_GT(loud(), 3000);
    // Another program takes over the channel: the held note keeps the first alive.
    ASSERT_TRUE(rt.setProgram(0, s.program(kWaveKind | 2)));
    EXPECT_GT(loud(), 3000);
    EXPECT_EQ(rt.collect(), 2u);
    ASSERT_TRUE(rt.post(noteOff(60)));
    for (int i = 0; i < 30; ++i) loud();
    EXPECT_EQ(loud(), 0);
    EXPECT_EQ(rt.collect(), 1u);
    // A channel given nothing lets go of what it had.
    ASSERT_TRUE(rt.setProgram(0, nullptr));
    loud();
    EXPECT_EQ(rt.collect(), 0u);
    EXPECT_FALSE(rt.setProgram(16, s.program(kWaveKind | 2)));
    // A full queue refuses rather than waits.
    int posted = 0;
    while (rt.post(noteOn(61)) && posted < 5000) ++posted;
    EXPECT_LT(posted, 5000);
}

}  // namespace
}  // namespace kavu::test
