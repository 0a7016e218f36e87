// The sampler rendered offline: pitch, length, loops, release, mixing, controllers
// and voice stealing on hand-made waves.
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "sampler/offline_render.h"
#include "sampler/sampler.h"
#include "tests/sampler/sampler_fixture.h"

namespace kavu::test {
namespace {

// Frames of the simple envelope's attack and its first control step, left out where a
// render is compared with the sample itself.
constexpr size_t kAttack = 128;

// The gain that takes ref to out over [from, to), and the worst difference left then.
struct Fit {
    double gain;
    double worst;
};
Fit fit(const std::vector<float>& out, const std::vector<int>& ref, size_t from, size_t to,
        size_t stride = 1) {
    double num = 0, den = 0;
    for (size_t i = from; i < to; ++i) {
        num += out[i] * ref[i * stride] / 32768.0;
        den += (ref[i * stride] / 32768.0) * (ref[i * stride] / 32768.0);
    }
    Fit f{den > 0 ? num / den : 0, 0};
    for (size_t i = from; i < to; ++i)
        f.worst = std::max(f.worst, std::abs(out[i] - f.gain * ref[i * stride] / 32768.0));
    return f;
}

// The mix clips at full scale and rounds to the nearest step; a NaN (an unstable
// filter, say) is silence, not full scale.
TEST(Sampler, MixedSamplesBecomeClippedPcm) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, int16_t>> cases = {{0.0F, 0},
                                                          {-0.0F, 0},
                                                          {1.0F, 32767},
                                                          {-1.0F, -32767},
                                                          {1.5F, 32767},
                                                          {-7.0F, -32767},
                                                          {inf, 32767},
                                                          {-inf, -32767},
                                                          {nan, 0},
                                                          {-nan, 0},
                                                          {0.5F, 16384},
                                                          {-0.5F, -16384},
                                                          {1e-20F, 0},
                                                          {100.4F / 32767, 100},
                                                          {-100.6F / 32767, -101}};
    for (const auto& [in, out] : cases) EXPECT_EQ(clippedPcm16(in), out) << in;
}

TEST(Sampler, RootKeyReproducesTheSample) {
    SamplerStore s;
    const std::vector<int> samples = noise(4800);
    s.add(1, samples);
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 1.0), kRate, 2.0);
    // The voice ends with its data, long before the key goes up.
    EXPECT_EQ(soundingFrames(a), samples.size());
    for (const auto* channel : {&a.left, &a.right}) {
        Fit f = fit(*channel, samples, kAttack, samples.size());
        // Centre pan and the channel's default volume of 100.
        EXPECT_NEAR(f.gain, std::sqrt(0.5) * (100.0 / 127) * (100.0 / 127), 0.01);
        EXPECT_LT(f.worst, 1e-4);
    }
}

TEST(Sampler, PitchFollowsKeyRateFineTuneAndScaleFactor) {
    struct Case {
        int key;
        uint32_t rate;
        int8_t fineTune;
        uint16_t scaleFactor;
        double frames;  // how long the 4800-frame sample sounds (a flat one plays faster)
    } cases[] = {
        {60, kRate, 0, 1024, 4800}, {72, kRate, 0, 1024, 2400},
        {48, kRate, 0, 1024, 9600}, {60, kRate / 2, 0, 1024, 9600},
        {84, 96000, 0, 1024, 600},  {72, kRate, 0, 0, 4800},
        {66, kRate, 0, 2048, 2400}, {60, kRate, -128, 1024, 4800 / 1.0594631},
    };
    for (const Case& c : cases) {
        SamplerStore s;
        Wavesample& w = s.add(1, noise(4800), c.rate);
        w.fineTune = c.fineTune;
        w.scaleFactor = c.scaleFactor;
        auto program = s.program(kWaveKind | 1);
        ASSERT_TRUE(program);
        RenderedAudio a = renderOffline(*program, noteEvents(c.key, 127, 2.0), kRate, 2.0);
        EXPECT_NEAR(static_cast<double>(soundingFrames(a)), c.frames, 2.0)
            << "key " << c.key << " rate " << c.rate;
    }
}

TEST(Sampler, OctaveUpPlaysEveryOtherFrame) {
    SamplerStore s;
    const std::vector<int> samples = noise(4800);
    s.add(1, samples);
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(72, 127, 1.0), kRate, 1.0);
    EXPECT_EQ(soundingFrames(a), samples.size() / 2);
    Fit f = fit(a.left, samples, kAttack, samples.size() / 2, 2);
    EXPECT_LT(f.worst, 1e-4);
}

TEST(Sampler, LoopSustainsWhileHeldAndReleasesAfter) {
    SamplerStore s;
    // 100 periods of 48 frames; the loop is the last 10 of them.
    Wavesample& w = s.add(1, sine(48, 100));
    w.loopFlags = kLoopEnabled;
    w.loopStart = 48 * 90;
    w.loopEnd = 48 * 100 - 1;
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 2.0), kRate, 5.0);
    const double early = rms(a.left, 2400, 4800);
    EXPECT_GT(early, 0.15);
    // Still the full sine long after the data ran out the first time...
    EXPECT_NEAR(rms(a.left, 90000, 95000), early, 0.01 * early);
    // ...falling once the key went up, and over well within the tail.
    EXPECT_LT(rms(a.left, 96000 + 4800, 96000 + 9600), 0.5 * early);
    EXPECT_GT(soundingFrames(a), 96000u);
    EXPECT_LT(soundingFrames(a), 96000u + kRate / 2);
}

TEST(Sampler, ReleaseInTheSampleLeavesTheLoopAndPlaysOut) {
    SamplerStore s;
    std::vector<int> samples = sine(48, 50);
    const std::vector<int> tail = noise(2400, 7);
    samples.insert(samples.end(), tail.begin(), tail.end());
    Wavesample& w = s.add(1, samples);
    w.loopFlags = kLoopEnabled | kLoopRelease;
    w.loopStart = 0;
    w.loopEnd = 48 * 50 - 1;
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    // Released at the loop's start, the voice plays the loop once more and the part after it.
    const size_t off = samples.size() / 2 * 20;
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, double(off) / kRate), kRate, 5.0);
    EXPECT_EQ(soundingFrames(a), off + samples.size());
    std::vector<int> expected(off, 0);
    expected.insert(expected.end(), samples.begin(), samples.end());
    Fit f = fit(a.left, expected, off, off + samples.size());
    EXPECT_GT(f.gain, 0.4);
    EXPECT_LT(f.worst, 1e-4);
}

TEST(Sampler, BidirectionalLoopTurnsAtItsEnds) {
    SamplerStore s;
    std::vector<int> ramp;
    for (int i = 0; i < 200; ++i) ramp.push_back(i * 100);
    Wavesample& w = s.add(1, ramp);
    w.loopFlags = kLoopEnabled | kLoopBidi;
    w.loopStart = 100;
    w.loopEnd = 149;  // wraps after frame 149, at 150
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 0.1), kRate, 0.0);
    const double g = a.left[kAttack] / (ramp[kAttack] / 32768.0);
    auto at = [&](size_t i) { return a.left[i] / g * 32768.0 / 100.0; };  // the frame index read
    EXPECT_NEAR(at(149), 149, 0.01);
    EXPECT_NEAR(at(150), 150, 0.01);  // the turning point itself
    EXPECT_NEAR(at(151), 149, 0.01);
    EXPECT_NEAR(at(200), 100, 0.01);
    EXPECT_NEAR(at(201), 101, 0.01);
}

TEST(Sampler, LoopFractionsMoveTheLoopPoints) {
    SamplerStore s;
    std::vector<int> ramp;
    for (int i = 0; i < 200; ++i) ramp.push_back(i * 100);
    Wavesample& w = s.add(1, ramp);
    w.loopFlags = kLoopEnabled;
    w.loopStart = 100;
    w.loopStartFrac = 128;  // the loop starts half a frame later
    w.loopEnd = 149;
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 0.1), kRate, 0.0);
    const double g = a.left[kAttack] / (ramp[kAttack] / 32768.0);
    // Frame 150 is where the loop wraps: it reads 100.5, between frames 100 and 101.
    EXPECT_NEAR(a.left[150] / g * 32768.0 / 100.0, 100.5, 0.01);
    // The loop is 49.5 frames long: 49 frames on it reads 149.5, one more wraps to 101.
    EXPECT_NEAR(a.left[199] / g * 32768.0 / 100.0, 149.5, 0.01);
    EXPECT_NEAR(a.left[200] / g * 32768.0 / 100.0, 101, 0.01);
}

TEST(Sampler, TwoNotesMix) {
    SamplerStore s;
    s.add(1, noise(4800, 3));
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio one = renderOffline(*program, noteEvents(60, 100, 1.0), kRate, 1.0);
    RenderedAudio other = renderOffline(*program, {{0.01, noteOn(67, 80)}, {1.0, noteOff(67)}}, kRate, 1.0);
    RenderedAudio both = renderOffline(
        *program, {{0.0, noteOn(60, 100)}, {0.01, noteOn(67, 80)}, {1.0, noteOff(60)}, {1.0, noteOff(67)}},
        kRate, 1.0);
    ASSERT_GE(both.left.size(), 4800u);
    double worst = 0;
    for (size_t i = 0; i < 4800; ++i)
        worst = std::max<double>(worst, std::abs(both.left[i] - one.left[i] - other.left[i]));
    EXPECT_LT(worst, 1e-5);
    EXPECT_GT(rms(both.left, 1000, 4000), rms(one.left, 1000, 4000));
}

// A looped sine that sounds until released, on a sampler driven message by message.
struct HeldSine {
    SamplerStore s;
    std::shared_ptr<const SamplerProgram> program;
    Sampler sampler{kRate};
    std::vector<float> left = std::vector<float>(4800), right = std::vector<float>(4800);

    HeldSine() {
        Wavesample& w = s.add(1, sine(48, 10));
        w.loopFlags = kLoopEnabled;
        w.loopStart = 0;
        w.loopEnd = 479;
        program = s.program(kWaveKind | 1);
        sampler.setProgram(0, program.get());
    }
    void render() { sampler.render(left.data(), right.data(), left.size()); }
};

TEST(Sampler, ControllersShapeTheMix) {
    struct Case {
        const char* what;
        std::vector<uint32_t> before;
        double left, right;  // rms of each side, relative to the plain note's
    } cases[] = {
        {"volume 0", {control(7, 0)}, 0, 0},
        {"volume 127", {control(7, 127)}, 127.0 * 127 / (100 * 100), 127.0 * 127 / (100 * 100)},
        {"pan left", {control(10, 0)}, std::sqrt(2.0), 0},
        {"pan right", {control(10, 127)}, 0, std::sqrt(2.0)},
        {"expression half", {control(11, 64)}, 64.0 * 64 / (127 * 127), 64.0 * 64 / (127 * 127)},
    };
    HeldSine plain;
    plain.sampler.midi(noteOn(60));
    plain.render();
    const double refLeft = rms(plain.left, 2400, 4800), refRight = rms(plain.right, 2400, 4800);
    ASSERT_GT(refLeft, 0.1);
    for (const Case& c : cases) {
        HeldSine h;
        for (uint32_t m : c.before) h.sampler.midi(m);
        h.sampler.midi(noteOn(60));
        h.render();
        EXPECT_NEAR(rms(h.left, 2400, 4800) / refLeft, c.left, 0.01) << c.what;
        EXPECT_NEAR(rms(h.right, 2400, 4800) / refRight, c.right, 0.01) << c.what;
    }
}

TEST(Sampler, SustainPedalAndAllNotesOff) {
    HeldSine h;
    h.sampler.midi(control(64, 127));
    h.sampler.midi(noteOn(60));
    h.sampler.midi(noteOn(64));
    h.sampler.midi(noteOff(60));
    h.render();
    h.render();
    // The pedal holds the released key.
    EXPECT_GT(rms(h.left, 2400, 4800), 0.2);
    EXPECT_EQ(h.sampler.activeVoices(), 2);
    h.sampler.midi(control(64, 0));
    for (int i = 0; i < 10; ++i) h.render();
    EXPECT_EQ(h.sampler.activeVoices(), 1);  // 64 is still down
    h.sampler.midi(control(123, 0));
    for (int i = 0; i < 10; ++i) h.render();
    EXPECT_EQ(h.sampler.activeVoices(), 0);
    EXPECT_EQ(rms(h.left, 0, 4800), 0);
    // All sound off ends notes at once.
    h.sampler.midi(noteOn(60));
    h.render();
    h.sampler.midi(control(120, 0));
    EXPECT_EQ(h.sampler.activeVoices(), 0);
}

TEST(Sampler, PitchBendRaisesByUpToTwoSemitones) {
    SamplerStore s;
    s.add(1, noise(4800));
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio up =
        renderOffline(*program, {{0, 0xE0u | 0x7Fu << 8 | 0x7Fu << 16}, {0, noteOn(60)}}, kRate, 1);
    RenderedAudio centre = renderOffline(*program, {{0, 0xE0u | 0x40u << 16}, {0, noteOn(60)}}, kRate, 1);
    EXPECT_NEAR(static_cast<double>(soundingFrames(up)), 4800 / std::exp2(2.0 * 8191 / 8192 / 12), 2);
    EXPECT_EQ(soundingFrames(centre), 4800u);
}

TEST(Sampler, VoicesAreTakenOverWhenAllSound) {
    HeldSine h;
    for (int key = 0; key < 100; ++key) h.sampler.midi(noteOn(key % 128, 100));
    h.render();
    EXPECT_EQ(h.sampler.activeVoices(), kSamplerVoices);
    // The newest notes are the ones sounding: releasing them leaves the others released too.
    for (int key = 100 - kSamplerVoices; key < 100; ++key) h.sampler.midi(noteOff(key));
    for (int i = 0; i < 10; ++i) h.render();
    EXPECT_EQ(h.sampler.activeVoices(), 0);
}

TEST(Sampler, KeysWithoutAWaveAndItemsThatCannotPlay) {
    SamplerStore s;
    s.add(1, noise(100));
    s.add(2, noise(100, 9));
    Instrument& inst = s.store.createInstrument(1, kNoItem, "inst", 4);
    addSplit(s.store, inst, kInstKind | 1, kWaveKind | 1, 10, 20);
    addSplit(s.store, inst, kInstKind | 1, kWaveKind | 2, 30, 40);
    auto program = s.program(kInstKind | 1);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->waves.size(), 2u);
    EXPECT_EQ(wavesAt(*program, 9), std::vector<size_t>{});
    EXPECT_EQ(wavesAt(*program, 10), std::vector<size_t>{0});
    EXPECT_EQ(wavesAt(*program, 40), std::vector<size_t>{1});
    EXPECT_EQ(wavesAt(*program, 41), std::vector<size_t>{});
    RenderedAudio silent = renderOffline(*program, noteEvents(25, 127, 0.1), kRate, 1.0);
    EXPECT_EQ(soundingFrames(silent), 0u);

    std::string error;
    s.store.createFolder(1, "folder");
    EXPECT_EQ(prepareSamplerProgram(s.store, kFolderKind | 1, &error), nullptr);
    EXPECT_FALSE(error.empty());
    Instrument& empty = s.store.createInstrument(2, kNoItem, "empty", 5);
    empty.layer.splitCount = 0;
    EXPECT_EQ(prepareSamplerProgram(s.store, kInstKind | 2, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // A wave whose data file went missing cannot be decoded.
    Wavesample& gone = s.add(3, noise(100));
    gone.source = s.store.keepSource(s.dir.path() + "/missing.raw");
    EXPECT_EQ(prepareSamplerProgram(s.store, kWaveKind | 3, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(Sampler, RenderedWaveReadsBack) {
    SamplerStore s;
    s.add(1, noise(4800));
    auto program = s.program(kWaveKind | 1);
    ASSERT_TRUE(program);
    RenderedAudio a = renderOffline(*program, noteEvents(60, 127, 1.0), kRate, 1.0);
    const std::string path = s.dir.file("note.wav");
    std::string error;
    ASSERT_TRUE(writeRenderedWave(path, a, &error)) << error;
    WaveStore back;
    ASSERT_EQ(back.Imp(path), 1);
    const Wavesample* w = back.wave(kWaveKind | 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->rate, kRate);
    EXPECT_EQ(w->length, a.left.size());
    EXPECT_FALSE(writeRenderedWave(s.dir.file("no/such/dir.wav"), a, &error));
}

}  // namespace
}  // namespace kavu::test
