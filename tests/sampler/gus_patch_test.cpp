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
const std::string kFreepatsDrums = "/usr/share/midi/freepats/Drum_000/";

// The program of the first instrument of the patch at path.
std::shared_ptr<const SamplerProgram> patchProgram(WaveStore& store, const std::string& path) {
    EXPECT_EQ(store.Imp(path), 1) << path;
    ItemKey inst = 0;
    for (const auto& [k, record] : store.items())
        if (!inst && isInstKey(static_cast<ItemKey>(k))) inst = static_cast<ItemKey>(k);
    std::string error;
    auto program = prepareSamplerProgram(store, inst, &error);
    EXPECT_NE(program, nullptr) << path << ": " << error;
    return program;
}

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

TEST(GusEnvelope, EndingAboveSilenceHoldsItsLastLevelUntilRelease) {
    // The freepats drums: every offset 246, every rate the fastest, no sustain bit. The
    // envelope is done within 2 ms, and the note holds level 246 until it is let go.
    const uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    const uint8_t offsets[6] = {0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6};
    const double full = 20000 / 32768.0 / std::sqrt(2.0) * std::sqrt(0.5) * (100.0 / 127) * (100.0 / 127);
    struct Case {
        const char* what;
        uint8_t modes;
        double hold;
        double sounds;  // seconds
    } cases[] = {
        // Looped, it rings until the release fades it over 0.3 s.
        {"looped", 0x45, 1.0, 1.3},
        // Unlooped, the data ends it first (half a second of it), held or not.
        {"unlooped", 0x41, 1.0, 0.5},
        {"unlooped, let go early", 0x41, 0.2, 0.5},
    };
    for (const Case& c : cases) {
        SamplerStore s;
        Wavesample& w = s.add(1, sine(48, 500));
        w.loopStart = 0;
        w.loopEnd = 23999;
        patchEnvelope(w, rates, offsets, c.modes);
        auto program = s.program(kWaveKind | 1);
        ASSERT_TRUE(program);
        RenderedAudio a = renderOffline(*program, noteEvents(60, 127, c.hold), kRate, 3.0);
        EXPECT_NEAR(rms(a.left, kRate / 10, kRate * 2 / 10), full * std::exp2(-9.0 / 16), 0.02 * full)
            << c.what;
        EXPECT_NEAR(static_cast<double>(soundingFrames(a)) / kRate, c.sounds, 0.02) << c.what;
    }
}

// A patch of two waves with a gap between them, as the reader leaves it.
struct GappedPatch {
    SamplerStore s;
    GappedPatch(const uint8_t rates[6], const uint8_t offsets[6]) {
        for (uint32_t id : {1u, 2u}) {
            Wavesample& w = s.add(id, sine(id == 1 ? 96 : 24, 200));
            w.rootKey = id == 1 ? 48 : 72;  // 500 Hz at key 48, 2000 Hz at key 72
            if (rates) patchEnvelope(w, rates, offsets, 0x41);
        }
        Instrument& inst = s.store.createInstrument(1, kNoItem, "gapped", 6);
        inst.zones.emplace_back(40, 50, kWaveKind | 1);
        inst.zones.emplace_back(70, 80, kWaveKind | 2);
    }
};

TEST(GusPatch, KeysOutsideEveryRangePlayTheWaveNearestInFrequency) {
    const uint8_t rates[6] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    const uint8_t offsets[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    GappedPatch patch(rates, offsets);
    auto program = patch.s.program(kInstKind | 1);
    ASSERT_TRUE(program);
    // Hertz, not keys, decide: key 61 is nearer 72 in keys but nearer 48 in frequency.
    struct Case {
        int key;
        size_t wave;
    } cases[] = {{0, 0}, {39, 0}, {51, 0}, {61, 0}, {65, 1}, {69, 1}, {81, 1}, {127, 1}};
    for (const Case& c : cases) EXPECT_EQ(wavesAt(*program, c.key), std::vector<size_t>{c.wave}) << c.key;
    EXPECT_EQ(wavesAt(*program, 45), std::vector<size_t>{0});
    // The nearest wave plays at the key's own pitch.
    RenderedAudio a = renderOffline(*program, noteEvents(60, 100, 0.05), kRate, 0.1);
    EXPECT_NEAR(fundamental(a.left, kRate, kRate / 100, kRate / 50), 1000.0, 5.0);

    // Waves without the patch envelope come from formats whose players leave a gap silent.
    GappedPatch plain(nullptr, nullptr);
    program = plain.s.program(kInstKind | 1);
    ASSERT_TRUE(program);
    EXPECT_TRUE(wavesAt(*program, 60).empty());
    EXPECT_EQ(wavesAt(*program, 75), std::vector<size_t>{1});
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
        auto program = patchProgram(store, path);
        ASSERT_NE(program, nullptr);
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

TEST(Freepats, DrumsRingOutAndGapsPlayTheNearestWave) {
    // Drums whose envelope ends at level 246 play their whole sample, not a click.
    for (const char* file : {"035_Kick_1.pat", "038_Snare_1.pat", "042_Hi-Hat_Closed.pat"}) {
        const std::string path = kFreepatsDrums + file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "freepats is not installed";
        WaveStore store;
        auto program = patchProgram(store, path);
        ASSERT_NE(program, nullptr);
        const SamplerWave& w = program->waves.at(0);
        const int key = static_cast<int>(std::lround(w.rootKey));
        RenderedAudio a = renderOffline(*program, noteEvents(key, 100, 2.0), kRate, 1.0);
        const double seconds = w.frames / w.rate;
        EXPECT_NEAR(static_cast<double>(soundingFrames(a)) / kRate, seconds, 0.1 * seconds) << file;
    }
    // Tubular Bells has no wave for keys 36 to 72: they sound the nearest one.
    const std::string bells = kFreepats + "014_Tubular_Bells.pat";
    if (!std::filesystem::exists(bells)) GTEST_SKIP() << "freepats is not installed";
    WaveStore store;
    auto program = patchProgram(store, bells);
    ASSERT_NE(program, nullptr);
    for (int key : {36, 50, 60, 72}) {
        RenderedAudio a = renderOffline(*program, noteEvents(key, 100, 0.5), kRate, 1.0);
        EXPECT_GT(rms(a.left, 0, kRate / 2), 0.001) << "key " << key;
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
