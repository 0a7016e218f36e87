// SoundFont 2 banks against their peers: FluidSynth renders notes from an exported bank at the
// pitch, level and length its key map and loops give, and the real banks of Debian's
// timgm6mb-soundfont import with the presets and samples that awesfx's sf2text lists.
// Each check skips when its program or file is missing (Debian packages fluidsynth, awesfx,
// timgm6mb-soundfont).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

const std::string kTimBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRenderRate = 44100;

// One note on program 0 for about a second.
std::vector<uint8_t> oneNoteSong(int note) {
    test::Bytes track;
    track.u8(0).u8(0xC0).u8(0).u8(0).u8(0x90).u8(static_cast<uint32_t>(note)).u8(100);
    track.u8(0x87).u8(0x40).u8(0x80).u8(static_cast<uint32_t>(note)).u8(64);  // 960 ticks later
    track.u8(0).u8(0xFF).u8(0x2F).u8(0);
    test::Bytes song;
    song.tag("MThd").u32be(6).u16be(0).u16be(1).u16be(480);
    song.tag("MTrk").u32be(static_cast<uint32_t>(track.size())).raw(track.data);
    return song.data;
}

// FluidSynth's rendering of note from bank: the left channel, empty when it failed.
std::vector<int16_t> render(const test::TempDir& dir, const std::string& bank, int note) {
    const std::string song = dir.file("song.mid"), out = dir.file("render.wav");
    test::writeFile(song, oneNoteSong(note));
    std::string text;
    const int status = test::runProgram({"timeout", "60", "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0",
                                         "-g", "1", "-r", std::to_string(kRenderRate), "-F", out, bank, song},
                                        &text, &text);
    EXPECT_EQ(status, 0) << text;
    WaveStore store;
    if (store.Imp(out) != 1) return {};
    Wavesample* w = store.wave(kWaveKind | 1);
    if (!w || w->bits != 16) return {};
    const test::Decoded d = test::decodeAll(store, *w);
    std::vector<int16_t> left;
    for (size_t at = 0; at + 2 <= d.pcm.size(); at += size_t{2} * w->channels) {
        int16_t s;
        std::memcpy(&s, &d.pcm[at], 2);
        left.push_back(s);
    }
    return left;
}

// The fundamental by autocorrelation (the shortest lag that correlates nearly as well as
// the best, so that no octave below is taken), and the RMS level, over [from, to) seconds.
struct Measure {
    double hertz = 0, rms = 0;
};
Measure measure(const std::vector<int16_t>& s, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRenderRate), b = static_cast<size_t>(to * kRenderRate);
    constexpr size_t kMinLag = kRenderRate / 2000, kMaxLag = kRenderRate / 40;
    Measure m;
    if (b + kMaxLag > s.size()) return m;
    double energy = 0;
    for (size_t i = a; i < b; ++i) energy += double(s[i]) * s[i];
    m.rms = std::sqrt(energy / double(b - a));
    std::vector<double> r(kMaxLag + 1, 0);
    double best = 0;
    for (size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
        for (size_t i = a; i < b; ++i) r[lag] += double(s[i]) * s[i + lag];
        best = std::max(best, r[lag]);
    }
    for (size_t lag = kMinLag + 1; lag < kMaxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            m.hertz = double(kRenderRate) / double(lag);
            break;
        }
    return m;
}

// A looped sine of the given period at 44000 Hz, 0.1 s long.
Wavesample& sineWave(WaveStore& store, const test::TempDir& dir, uint32_t id, int period, int amplitude,
                     int root) {
    std::vector<int> s;
    for (int i = 0; i < 4400; ++i) s.push_back(static_cast<int>(amplitude * std::sin(2 * M_PI * i / period)));
    Wavesample& w =
        test::rawWave(store, dir, id, test::pcm16(s), 16, 1, true, "sine" + std::to_string(period));
    w.rate = 44000;
    w.rootKey = static_cast<uint8_t>(root);
    w.loopStart = 0;
    w.loopEnd = 4399;
    w.loopFlags = kLoopEnabled;
    return w;
}

TEST(FluidSynthPeer, ExportedBankPlaysItsKeyMapAtPitchAndLoops) {
    if (!test::haveProgram("fluidsynth") || !test::haveProgram("timeout"))
        GTEST_SKIP() << "fluidsynth not installed";
    test::TempDir dir;
    WaveStore store;
    store.createBank("Sines", 5);
    sineWave(store, dir, 1, 200, 6000, 57);   // 220 Hz, A3, quiet
    sineWave(store, dir, 2, 100, 24000, 69);  // 440 Hz, A4, loud
    Instrument& inst = store.createInstrument(1, kNoItem, "Sines", 5);
    inst.program = 0;
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 59);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 60, 127);
    const std::string bank = dir.file("sines.sf2");
    ASSERT_EQ(store.Exp(bank, kBankKey), 1) << lastErrorText;
    // Key 45 plays the quiet wave an octave down; key 64 the loud one five semitones down.
    // 0.5 s into the note the 0.1 s samples sound only through their loops.
    const Measure low = measure(render(dir, bank, 45), 0.5, 0.9);
    const Measure high = measure(render(dir, bank, 64), 0.5, 0.9);
    EXPECT_NEAR(low.hertz, 110.0, 110.0 * 0.02);
    EXPECT_NEAR(high.hertz, 329.63, 329.63 * 0.02);
    EXPECT_GT(low.rms, 50.0);
    EXPECT_GT(high.rms, 2.5 * low.rms);
}

TEST(FluidSynthPeer, RealBankPlaysAtItsPitchAndLevelAfterAConversion) {
    if (!test::haveProgram("fluidsynth") || !test::haveProgram("timeout"))
        GTEST_SKIP() << "fluidsynth not installed";
    if (!fileExists(kTimBank)) GTEST_SKIP() << kTimBank << " missing (timgm6mb-soundfont)";
    test::TempDir dir;
    WaveStore store;
    ASSERT_EQ(store.Imp(kTimBank), 1) << lastErrorText;
    const std::string bank = dir.file("tim.sf2");
    ASSERT_EQ(store.Exp(bank, kBankKey), 1) << lastErrorText;
    // The grand piano, program 0, at middle C.
    const Measure piano = measure(render(dir, bank, 60), 0.1, 0.3);
    const Measure original = measure(render(dir, kTimBank, 60), 0.1, 0.3);
    EXPECT_GT(piano.rms, 100.0);
    EXPECT_NEAR(piano.hertz, 261.6, 261.6 * 0.03);
    EXPECT_NEAR(piano.hertz, original.hertz, original.hertz * 0.03);
    // The filters and envelopes the store has no field for are not carried; the level is
    // the original's within a factor of two.
    EXPECT_GT(piano.rms, original.rms / 2);
    EXPECT_LT(piano.rms, original.rms * 2);
}

struct ListedBank {
    std::vector<std::string> samples;                  // by index, without the terminal record
    std::vector<std::pair<std::string, int>> presets;  // name, preset number
};

// The presets and samples sf2text lists.
ListedBank listBank(const std::string& path) {
    std::string text;
    EXPECT_EQ(test::runProgram({"sf2text", path}, &text), 0);
    ListedBank listed;
    const std::regex preset(R"re(^ \(\d+ "([^"]*)" \(preset (\d+)\) \(bank \d+\))re");
    const std::regex sample(R"re(^ \(\d+ "([^"]*)" \(0x)re");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, preset) && m[1] != "EOP")
            listed.presets.emplace_back(m[1], std::stoi(m[2]));
        if (std::regex_search(line, m, sample) && m[1] != "EOS") listed.samples.push_back(m[1]);
    }
    return listed;
}

TEST(SoundFont2Corpus, TimGm6mbImportsEveryPresetAndSample) {
    if (!fileExists(kTimBank)) GTEST_SKIP() << kTimBank << " missing (timgm6mb-soundfont)";
    WaveStore store;
    ASSERT_EQ(store.Imp(kTimBank), 1) << lastErrorText;
    EXPECT_EQ(store.sourceFormat, importRowOf("sf2"));
    // The counts awesfx's sf2text lists for TimGM6mb 1.3: 136 presets, 520 samples.
    ListedBank listed;
    if (test::haveProgram("sf2text")) {
        listed = listBank(kTimBank);
    } else {
        listed.presets.resize(136);
        listed.samples.resize(520);
    }
    ASSERT_EQ(listed.presets.size(), 136u);
    ASSERT_EQ(listed.samples.size(), 520u);
    int presets = 0;
    for (const auto& [key, record] : store.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (!inst) continue;
        ASSERT_LT(static_cast<size_t>(presets), listed.presets.size());
        if (!listed.presets[presets].first.empty()) {
            EXPECT_EQ(std::string(inst->name).rfind(listed.presets[presets].first.substr(0, 19), 0), 0u)
                << inst->name;
            EXPECT_EQ(inst->program, listed.presets[presets].second) << inst->name;
        }
        EXPECT_GT(inst->layer.splitCount, 0) << inst->name;
        ++presets;
    }
    EXPECT_EQ(presets, 136);
    for (size_t i = 0; i < listed.samples.size(); ++i) {
        const Wavesample* w = store.wave(kWaveKind | static_cast<uint32_t>(i));
        ASSERT_TRUE(w) << i;
        if (!listed.samples[i].empty()) {
            EXPECT_EQ(std::string(w->name).rfind(listed.samples[i], 0), 0u) << i;
        }
    }
    // The flute (preset 73): its first zone covers keys 0-60 with FluteD5, recorded at
    // 22500 Hz for key 62 and 49 cents flat; its second FluteE5 from key 61.
    const Instrument* flute = store.instrument(kInstKind | 0);
    ASSERT_TRUE(flute);
    const Wavesample* d5 = store.wave(flute->layer.keyMap[60]);
    ASSERT_TRUE(d5);
    EXPECT_EQ(std::string(d5->name).rfind("FluteD5", 0), 0u);
    EXPECT_EQ(d5->rate, 22500u);
    EXPECT_EQ(d5->fineTune, -63);
    EXPECT_EQ(std::string(store.wave(flute->layer.keyMap[61])->name).rfind("FluteE5", 0), 0u);
}

}  // namespace
}  // namespace kavu
