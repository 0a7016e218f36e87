// SoundFont 2 banks against their peers: FluidSynth renders notes from an exported bank at the
// pitch, level and length its key map and loops give, and the real banks of Debian's
// timgm6mb-soundfont import with the presets and samples that awesfx's sf2text lists.
// Banks that awesfx's text2sf writes from a text description read as their zones, and every
// preset of TimGM6mb has a zone per preset and instrument zone pair sf2text lists, with the
// generator values sf2text converts. MuseScore General, a SoundFont 3 bank, is refused by
// name. Each check skips when its program or file is missing (Debian packages fluidsynth,
// awesfx, timgm6mb-soundfont, musescore-general-soundfont-small).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/zones.h"
#include "platform/file.h"
#include "sampler/offline_render.h"
#include "sampler/sampler.h"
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

// FluidSynth's rendering of note from bank, channel by channel; empty when it failed.
std::vector<std::vector<int16_t>> renderChannels(const test::TempDir& dir, const std::string& bank,
                                                 int note) {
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
    std::vector<std::vector<int16_t>> channels(w->channels);
    for (size_t at = 0; at + size_t{2} * w->channels <= d.pcm.size(); at += size_t{2} * w->channels) {
        for (size_t c = 0; c < w->channels; ++c) {
            int16_t s;
            std::memcpy(&s, &d.pcm[at + 2 * c], 2);
            channels[c].push_back(s);
        }
    }
    return channels;
}

// The left channel of FluidSynth's rendering.
std::vector<int16_t> render(const test::TempDir& dir, const std::string& bank, int note) {
    std::vector<std::vector<int16_t>> channels = renderChannels(dir, bank, note);
    return channels.empty() ? std::vector<int16_t>{} : channels[0];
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

// The sampler's rendering of a channel as 16-bit values, for measure.
std::vector<int16_t> pcm16(const std::vector<float>& x) {
    std::vector<int16_t> s;
    for (float v : x) s.push_back(clippedPcm16(v));
    return s;
}

TEST(FluidSynthPeer, TheSamplerPlaysAStereoPianoOnBothSidesAsFluidSynthDoes) {
    if (!test::haveProgram("fluidsynth") || !test::haveProgram("timeout"))
        GTEST_SKIP() << "fluidsynth not installed";
    const std::string fluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!fileExists(fluid)) GTEST_SKIP() << fluid << " missing (fluid-soundfont-gm)";
    test::TempDir dir;
    WaveStore store;
    ASSERT_EQ(store.Imp(fluid), 1) << lastErrorText;
    ItemKey piano = 0;
    for (const auto& [key, record] : store.items())
        if (const auto* inst = std::get_if<Instrument>(&record);
            inst && inst->program == 0 && inst->bankNumber == 0)
            piano = static_cast<ItemKey>(key);
    ASSERT_NE(piano, 0u);
    std::string error;
    auto program = prepareSamplerProgram(store, piano, &error);
    ASSERT_NE(program, nullptr) << error;
    // Its zones come in left and right pairs of separate samples, panned hard apart.
    const RenderedAudio ours = renderOffline(*program, {{0.0, 0x643C90}, {1.0, 0x403C80}}, kRenderRate, 0.5);
    const std::vector<std::vector<int16_t>> theirs = renderChannels(dir, fluid, 60);
    ASSERT_EQ(theirs.size(), 2u);
    const double ourLeft = measure(pcm16(ours.left), 0.1, 0.5).rms;
    const double ourRight = measure(pcm16(ours.right), 0.1, 0.5).rms;
    const double theirLeft = measure(theirs[0], 0.1, 0.5).rms, theirRight = measure(theirs[1], 0.1, 0.5).rms;
    ASSERT_GT(theirLeft, 100.0);
    ASSERT_GT(theirRight, 100.0);
    EXPECT_GT(ourLeft, 100.0);
    EXPECT_GT(ourRight, 100.0);
    // Levels run through other gains in each player; the balance of the sides is the pair's.
    EXPECT_NEAR(20 * std::log10(ourRight / ourLeft), 20 * std::log10(theirRight / theirLeft), 1.5);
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

// Debian's MuseScore General bank is a SoundFont 3 bank, every sample an Ogg Vorbis stream:
// it is detected as one and refused, by name, rather than read as noise.
TEST(SoundFont3Corpus, MuseScoreGeneralIsRefusedAsSoundFont3) {
    const std::string bank = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
    if (!fileExists(bank)) GTEST_SKIP() << bank << " missing (musescore-general-soundfont-small)";
    test::RecordingHost quiet;
    WaveStore store;
    EXPECT_EQ(store.Imp(bank), 0);
    EXPECT_EQ(store.sourceFormat, importRowOf("sf3"));
    EXPECT_NE(std::string(lastErrorText).find("SoundFont 3"), std::string::npos) << lastErrorText;
    test::TempDir dir;
    std::string errors;
    EXPECT_NE(test::runProgram({KAVU_CONVERT, bank, dir.file("out.wav")}, nullptr, &errors), 0);
    EXPECT_NE(errors.find("SoundFont 3 banks (Ogg Vorbis samples) are not read"), std::string::npos)
        << errors;
    EXPECT_FALSE(fileExists(dir.file("out.wav")));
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

// The zones of a preset made by text2sf: two velocity layers and a hard-panned left and
// right pair on key 60, in drum bank 128.
constexpr char kLayeredText[] = R"(
(Presets 2 (
 (0 "Layered" (preset 5) (bank 128) (
  (layer
   (instrument 0 "Layered"))
  ))
 (1 "EOP" (preset 0) (bank 0) (
  ))
 ))
(Instruments 2 (
  (0 "Layered" (
  (layer
   (keyRange 15420 (60 60))
   (velRange 16128 (0 63))
   (initAtten 60 60 cB)
   (sampleId 0 "soft"))
  (layer
   (keyRange 15420 (60 60))
   (velRange 32576 (64 127))
   (sampleId 1 "loud"))
  (layer
   (keyRange 15420 (60 60))
   (panEffectsSend -500 -50 %)
   (sampleId 2 "left"))
  (layer
   (keyRange 15420 (60 60))
   (panEffectsSend 500 50 %)
   (sampleId 3 "right"))
  ))
  (1 "EOI" (
  ))
 ))
)";

TEST(SoundFont2Peers, ABankText2sfWritesWithLayersAndPannedSidesReadsAsItsZones) {
    if (!test::haveProgram("sf2text") || !test::haveProgram("text2sf"))
        GTEST_SKIP() << "awesfx (sf2text, text2sf) is not installed";
    test::TempDir dir;
    // The samples: four wavesamples of a bank this program writes.
    WaveStore made;
    made.createBank("Layers", 6);
    const char* names[] = {"soft", "loud", "left", "right"};
    for (uint32_t i = 0; i < 4; ++i) sineWave(made, dir, i + 1, 100 + 20 * static_cast<int>(i), 8000, 60);
    for (uint32_t i = 0; i < 4; ++i) made.rename(kWaveKind | (i + 1), names[i]);
    const std::string original = dir.file("original.sf2");
    ASSERT_EQ(made.Exp(original, kBankKey), 1) << lastErrorText;
    std::string listing;
    ASSERT_EQ(test::runProgram({"sf2text", original}, &listing), 0);
    const size_t presets = listing.find("(Presets"), samples = listing.find("(SampleInfo");
    ASSERT_TRUE(presets != std::string::npos && samples != std::string::npos) << listing;
    for (const char* name : names) ASSERT_NE(listing.find(name, samples), std::string::npos) << listing;
    const std::string text = listing.substr(0, presets) + kLayeredText + listing.substr(samples);
    test::writeFile(dir.file("layers.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    std::string out, err;
    ASSERT_EQ(
        test::runProgram({"text2sf", dir.file("layers.txt"), original, dir.file("peer.sf2")}, &out, &err), 0)
        << err;

    WaveStore store;
    ASSERT_EQ(store.Imp(dir.file("peer.sf2")), 1) << lastErrorText;
    const Instrument* layered = store.instrument(kInstKind | 0);
    ASSERT_TRUE(layered);
    EXPECT_STREQ(layered->name, "Layered");
    EXPECT_EQ(layered->bankNumber, 128);
    EXPECT_EQ(layered->program, 5);
    ASSERT_EQ(layered->zones.size(), 4u);
    const struct {
        const char* sample;
        int lowVel, highVel;
        float pan, level;  // 0 where the zone sets none
    } want[] = {{"soft", 0, 63, 0, -6},
                {"loud", 64, 127, 0, 0},
                {"left", 0, 127, -100, 0},
                {"right", 0, 127, 100, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].sample);
        const Zone& z = layered->zones[i];
        const Wavesample* w = store.wave(z.wave);
        ASSERT_TRUE(w);
        EXPECT_STREQ(w->name, want[i].sample);
        EXPECT_EQ(z.lowKey, 60);
        EXPECT_EQ(z.highKey, 60);
        EXPECT_EQ(z.lowVel, want[i].lowVel);
        EXPECT_EQ(z.highVel, want[i].highVel);
        const ZoneValues none{};
        const ZoneValues& v = z.values() ? *z.values() : none;
        EXPECT_EQ(v.pan.value_or(0), want[i].pan);
        EXPECT_EQ(v.level.value_or(0), want[i].level);
        EXPECT_EQ(w->pan, 63);  // the sides' pans are the zones', not the wavesamples'
        EXPECT_EQ(w->volume, 127);
    }
    // The key map plays the loud layer, and no key else.
    EXPECT_STREQ(store.wave(layered->layer.keyMap[60])->name, "loud");
    EXPECT_EQ(layered->layer.splitCount, 1);
}

// A zone of sf2text's listing: its generators by name, with the amount and the value
// sf2text converts it to ("(delayLfo1 -7973 9 msec)").
struct ListedZone {
    std::map<std::string, std::pair<int, double>> gens;
    int lowKey = 0, highKey = 127, lowVel = 0, highVel = 127;
    int link = -1;  // instrument or sample
};
using ListedOwner = std::vector<ListedZone>;  // a global zone first where it has one

// The presets' or instruments' zones of a section of sf2text's listing.
std::vector<ListedOwner> listedOwners(const std::string& section, const char* linkName) {
    std::vector<ListedOwner> owners;
    const std::regex owner(R"re(^ +\(\d+ "([^"]*)" \()re"), layer(R"(^ +\(layer)"),
        range(R"re(\((keyRange|velRange) \d+ \((\d+) (\d+)\)\))re"), gen(R"(\((\w+) (-?\d+) (-?[\d.]+))"),
        link(std::string(R"(\()") + linkName + R"( (\d+) )");
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, owner)) {
            if (m[1] != "EOI" && m[1] != "EOP") owners.emplace_back();
            continue;
        }
        if (owners.empty()) continue;
        if (std::regex_search(line, m, layer)) {
            owners.back().emplace_back();
            continue;
        }
        if (owners.back().empty()) continue;
        ListedZone& z = owners.back().back();
        if (std::regex_search(line, m, range)) {
            (m[1] == "keyRange" ? z.lowKey : z.lowVel) = std::stoi(m[2]);
            (m[1] == "keyRange" ? z.highKey : z.highVel) = std::stoi(m[3]);
        } else if (std::regex_search(line, m, link)) {
            z.link = std::stoi(m[1]);
        } else if (std::regex_search(line, m, gen)) {
            z.gens[m[1]] = {std::stoi(m[2]), std::stod(m[3])};
        }
    }
    return owners;
}

// The zones a zone list plays: a first zone without a link gives the others its values.
ListedOwner playedZones(const ListedOwner& zones) {
    ListedOwner played;
    const ListedZone* global = !zones.empty() && zones[0].link < 0 ? &zones[0] : nullptr;
    for (const ListedZone& z : zones) {
        if (z.link < 0) continue;
        ListedZone full = global ? *global : ListedZone{};
        for (const auto& [name, value] : z.gens) full.gens[name] = value;
        if (z.lowKey != 0 || z.highKey != 127 || !global) full.lowKey = z.lowKey, full.highKey = z.highKey;
        if (z.lowVel != 0 || z.highVel != 127 || !global) full.lowVel = z.lowVel, full.highVel = z.highVel;
        full.link = z.link;
        played.push_back(full);
    }
    return played;
}

// The zone value of each generator sf2text converts, in sf2text's unit.
struct ConvertedGenerator {
    const char* name;
    std::function<std::optional<float>(const ZoneValues&)> value;
};
const ConvertedGenerator kConverted[] = {
    {"delayLfo1", [](const ZoneValues& v) { return v.modLfo.delay; }},
    {"freqLfo1", [](const ZoneValues& v) { return v.modLfo.frequency; }},
    {"delayLfo2", [](const ZoneValues& v) { return v.vibLfo.delay; }},
    {"freqLfo2", [](const ZoneValues& v) { return v.vibLfo.frequency; }},
    {"attackEnv1", [](const ZoneValues& v) { return v.modEnvelope.attack; }},
    {"holdEnv1", [](const ZoneValues& v) { return v.modEnvelope.hold; }},
    {"decayEnv1", [](const ZoneValues& v) { return v.modEnvelope.decay; }},
    {"releaseEnv1", [](const ZoneValues& v) { return v.modEnvelope.release; }},
    {"attackEnv2", [](const ZoneValues& v) { return v.ampEnvelope.attack; }},
    {"holdEnv2", [](const ZoneValues& v) { return v.ampEnvelope.hold; }},
    {"decayEnv2", [](const ZoneValues& v) { return v.ampEnvelope.decay; }},
    {"releaseEnv2", [](const ZoneValues& v) { return v.ampEnvelope.release; }},
    {"initialFilterFc", [](const ZoneValues& v) { return v.filter.cutoff; }},
};

// sf2text's value in the zone's unit: milliseconds and millihertz as seconds and hertz.
double zoneUnit(const std::string& name, double listed) {
    if (name.find("Env") != std::string::npos || name.rfind("delay", 0) == 0) return listed / 1000.0;
    if (name.rfind("freq", 0) == 0) return listed / 1000.0;
    return listed;
}

TEST(SoundFont2Corpus, TimGm6mbHasAZoneForEachPairSf2textListsWithItsValues) {
    if (!fileExists(kTimBank)) GTEST_SKIP() << kTimBank << " missing (timgm6mb-soundfont)";
    if (!test::haveProgram("sf2text")) GTEST_SKIP() << "awesfx (sf2text) is not installed";
    std::string text;
    ASSERT_EQ(test::runProgram({"sf2text", kTimBank}, &text), 0);
    const size_t instruments = text.find("(Instruments"), samples = text.find("(SampleInfo");
    ASSERT_TRUE(instruments != std::string::npos && samples != std::string::npos);
    const std::vector<ListedOwner> presets = listedOwners(text.substr(0, instruments), "instrument");
    const std::vector<ListedOwner> insts =
        listedOwners(text.substr(instruments, samples - instruments), "sampleId");
    ASSERT_EQ(presets.size(), 136u);
    ASSERT_EQ(insts.size(), 210u);
    WaveStore store;
    ASSERT_EQ(store.Imp(kTimBank), 1) << lastErrorText;
    size_t zones = 0, checked = 0;
    for (size_t p = 0; p < presets.size(); ++p) {
        const Instrument* inst = store.instrument(kInstKind | static_cast<uint32_t>(p));
        ASSERT_TRUE(inst) << p;
        size_t zone = 0;
        for (const ListedZone& pz : playedZones(presets[p])) {
            ASSERT_LT(static_cast<size_t>(pz.link), insts.size());
            for (const ListedZone& iz : playedZones(insts[static_cast<size_t>(pz.link)])) {
                if (std::max(pz.lowKey, iz.lowKey) > std::min(pz.highKey, iz.highKey) ||
                    std::max(pz.lowVel, iz.lowVel) > std::min(pz.highVel, iz.highVel))
                    continue;
                ASSERT_LT(zone, inst->zones.size()) << inst->name;
                const Zone& z = inst->zones[zone++];
                EXPECT_EQ(z.lowKey, std::max(pz.lowKey, iz.lowKey)) << inst->name;
                EXPECT_EQ(z.highKey, std::min(pz.highKey, iz.highKey)) << inst->name;
                const ZoneValues none{};
                const ZoneValues& v = z.values() ? *z.values() : none;
                for (const ConvertedGenerator& g : kConverted) {
                    if (pz.gens.count(g.name)) continue;  // the sum is another check's
                    const auto listed = iz.gens.find(g.name);
                    const std::optional<float> got = g.value(v);
                    if (listed == iz.gens.end()) {
                        EXPECT_FALSE(got) << inst->name << " " << g.name;
                        continue;
                    }
                    ASSERT_TRUE(got) << inst->name << " " << g.name;
                    // sf2text gives whole milliseconds, millihertz and hertz, cut or rounded.
                    const double want = zoneUnit(g.name, listed->second.second);
                    const double step = std::string(g.name) == "initialFilterFc" ? 1.0 : 0.001;
                    EXPECT_NEAR(*got, want, step * 1.001 + std::abs(want) * 0.002)
                        << inst->name << " " << g.name << " " << listed->second.first;
                    ++checked;
                }
            }
        }
        EXPECT_EQ(inst->zones.size(), zone) << inst->name;
        zones += zone;
    }
    EXPECT_GT(zones, 1000u);
    EXPECT_GT(checked, 5000u);
}

}  // namespace
}  // namespace kavu
