// SoundFont 1 banks against awesfx, the other SoundFont 1 tool: sf2text reads what sbk_Write
// writes, a bank that text2sf rewrites with instruments of several zones reads back right, and
// a text2sf bank of layers and velocity ranges reads as the zones and values sf2text lists.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "import/readers.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

// A looped or plain 16-bit wavesample over PCM that differs from point to point.
Wavesample& addWave(WaveStore& store, const test::TempDir& dir, uint32_t id, const std::string& name,
                    uint32_t frames, uint32_t rate, int root, uint32_t loopStart, uint32_t loopEnd,
                    bool looped) {
    Wavesample& w = test::rawWave(store, dir, id, test::ramp16(frames), 16, 1, true, name);
    w.rate = rate;
    w.rootKey = static_cast<uint8_t>(root);
    w.loopStart = loopStart;
    w.loopEnd = loopEnd;
    w.loopFlags = looped ? kLoopEnabled : 0;
    return w;
}

// A bank of a two-split piano and a loose wavesample, written by sbk_Write.
void writeTestBank(WaveStore& store, const test::TempDir& dir, const std::string& path) {
    store.createBank("Peer bank", 9);
    addWave(store, dir, 1, "piano low", 1000, 22050, 48, 100, 900, true);
    addWave(store, dir, 2, "piano high", 2000, 32000, 72, 10, 1999, true);
    addWave(store, dir, 3, "loose", 300, 44100, 60, 0, 299, false);
    Instrument& piano = store.createInstrument(1, kNoItem, "Piano", 5);
    test::addSplit(store, piano, kInstKind | 1, kWaveKind | 1, 0, 59);
    test::addSplit(store, piano, kInstKind | 1, kWaveKind | 2, 60, 127);
    ASSERT_EQ(store.Exp(path, kBankKey), 1);
}

std::string sf2text(const std::string& bank) {
    std::string out, err;
    EXPECT_EQ(test::runProgram({"sf2text", bank}, &out, &err), 0) << err;
    return out;
}

// Writes peer.sbk from the listing over the samples of bank.sbk in dir.
bool text2sf(const test::TempDir& dir, const std::string& listing) {
    test::writeFile(dir.file("bank.txt"), std::vector<uint8_t>(listing.begin(), listing.end()));
    std::string out, err;
    const int status = test::runProgram(
        {"text2sf", dir.file("bank.txt"), dir.file("bank.sbk"), dir.file("peer.sbk")}, &out, &err);
    EXPECT_EQ(status, 0) << err;
    return status == 0;
}

struct PeerZone {
    int low = -1, high = -1, root = -1, pitch = -1, flags = -1, sample = -1;
};

// The instrument zones of sf2text's listing, in order.
std::vector<PeerZone> peerZones(const std::string& listing) {
    std::vector<PeerZone> zones;
    const std::string instruments = listing.substr(listing.find("(Instruments"));
    std::istringstream in(instruments.substr(0, instruments.find("(SampleInfo")));
    const std::regex keyRange(R"(\(keyRange \d+ \((\d+) (\d+)\)\))"), root(R"(\(rootKey (\d+) )"),
        pitch(R"(\(samplePitch (\d+) )"), flags(R"(\(sampleFlags (\d+) )"), sample(R"(\(sampleId (\d+) )");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (line.find("(layer") != std::string::npos) zones.emplace_back();
        if (zones.empty()) continue;
        PeerZone& z = zones.back();
        if (std::regex_search(line, m, keyRange)) z.low = std::stoi(m[1]), z.high = std::stoi(m[2]);
        if (std::regex_search(line, m, root)) z.root = std::stoi(m[1]);
        if (std::regex_search(line, m, pitch)) z.pitch = std::stoi(m[1]);
        if (std::regex_search(line, m, flags)) z.flags = std::stoi(m[1]);
        if (std::regex_search(line, m, sample)) z.sample = std::stoi(m[1]);
    }
    return zones;
}

TEST(SoundFontPeers, Sf2textReadsAWrittenBank) {
    if (!test::haveProgram("sf2text")) GTEST_SKIP() << "awesfx (sf2text) is not installed";
    test::TempDir dir;
    WaveStore store;
    writeTestBank(store, dir, dir.file("bank.sbk"));
    const std::string listing = sf2text(dir.file("bank.sbk"));
    EXPECT_NE(listing.find("(Name \"Peer bank\")"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(SoundFont 1 0)"), std::string::npos) << listing;
    // Presets: the loose wavesample first, then the piano with one zone per split.
    EXPECT_NE(listing.find("(0 \"loose\" (preset 0)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(1 \"Piano\" (preset 1)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(instrument 1 \"piano low\")"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(instrument 2 \"piano high\")"), std::string::npos) << listing;

    const std::vector<PeerZone> zones = peerZones(listing);
    ASSERT_EQ(zones.size(), 3u) << listing;
    const struct {
        int low, high, root, pitch, flags, sample;
    } want[] = {{0, 127, 60, 6000, 0, 2}, {0, 59, 48, 7200, 1, 0}, {60, 127, 72, 6555, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(zones[i].low, want[i].low) << i;
        EXPECT_EQ(zones[i].high, want[i].high) << i;
        EXPECT_EQ(zones[i].root, want[i].root) << i;
        EXPECT_EQ(zones[i].pitch, want[i].pitch) << i;
        EXPECT_EQ(zones[i].flags, want[i].flags) << i;
        EXPECT_EQ(zones[i].sample, want[i].sample) << i;
    }
    // Sample positions: end is the first point after the sample, and the loop's end the first
    // point after the loop (frames 100 to 900, 10 to the last, 0 to the last); 40 points of
    // padding between samples.
    EXPECT_NE(listing.find("(0 \"piano low\" (0x0 0x3e8) (0x64 0x385))"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(1 \"piano high\" (0x410 0xbe0) (0x41a 0xbe0))"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(2 \"loose\" (0xc08 0xd34) (0xc08 0xd34))"), std::string::npos) << listing;
}

// text2sf rebuilds the bank with a second zone on the first instrument, so that the piano's
// instruments sit at list positions 1 and 2 but start at bags 2 and 3.
TEST(SoundFontPeers, ABankRewrittenByText2sfResolvesInstrumentsByPosition) {
    if (!test::haveProgram("sf2text") || !test::haveProgram("text2sf"))
        GTEST_SKIP() << "awesfx (sf2text, text2sf) is not installed";
    test::TempDir dir;
    WaveStore written;
    writeTestBank(written, dir, dir.file("bank.sbk"));
    std::string listing = sf2text(dir.file("bank.sbk"));
    const std::string looseZone = "(sampleId 2 \"loose\"))\n";
    const size_t at = listing.find(looseZone);
    ASSERT_NE(at, std::string::npos) << listing;
    listing.insert(
        at + looseZone.size(),
        "  (layer\n   (keyRange 32576 (64 127))\n   (rootKey 70 70)\n   (sampleId 0 \"piano low\"))\n");
    ASSERT_TRUE(text2sf(dir, listing));

    WaveStore store;
    ASSERT_EQ(store.Imp(dir.file("peer.sbk")), 1);
    EXPECT_STREQ(store.bank()->name, "Peer bank");
    // The piano preset (bag 1) folds the instruments at positions 1 and 2.
    const Instrument* piano = store.instrument(kInstKind | 0x4000001);
    ASSERT_TRUE(piano);
    EXPECT_STREQ(piano->name, "Piano");
    ASSERT_EQ(piano->layer.splitCount, 2);
    EXPECT_EQ(piano->layer.splits[0].waveKey, kWaveKind | 0);
    EXPECT_EQ(piano->layer.splits[0].highKey, 59);
    EXPECT_EQ(piano->layer.splits[1].waveKey, kWaveKind | 1);
    EXPECT_EQ(piano->layer.splits[1].lowKey, 60);
    // The two-zone instrument stays an instrument of its own.
    const Instrument* two = store.instrument(kInstKind | 0);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->layer.splitCount, 2);
    EXPECT_EQ(two->layer.keyMap[0], kWaveKind | 2);
    EXPECT_EQ(two->layer.keyMap[64], kWaveKind | 0);
    const Wavesample* low = store.wave(kWaveKind | 0);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->length, 1000u);
    EXPECT_EQ(low->loopStart, 100u);
    EXPECT_EQ(low->loopEnd, 900u);
    EXPECT_EQ(low->rate, 22050u);
    EXPECT_EQ(test::decodeAll(store, *const_cast<Wavesample*>(low)).pcm,
              test::decodeAll(written, *written.wave(kWaveKind | 1)).pcm);
}

// Presets and instruments for text2sf over the samples of the test bank: a two-zone layer with
// an envelope and a filter, velocity layers, and a preset of two one-zone instruments.
const char kLayeredBank[] = R"((Presets 4 (
 (0 "layers" (preset 0) (bank 0) (
  (layer
   (instrument 0 "layers"))
  ))
 (1 "split" (preset 1) (bank 0) (
  (layer
   (instrument 2 "high"))
  (layer
   (instrument 3 "low"))
  ))
 (2 "vel" (preset 2) (bank 128) (
  (layer
   (instrument 1 "vel"))
  ))
 (3 "EOP" (preset 0) (bank 0) (
  ))
 ))
(Instruments 5 (
  (0 "layers" (
  (layer
   (sampleId 2 "loose"))
  (layer
   (keyRange 18480 (48 72))
   (attackEnv2 250 0)
   (sustainEnv2 40 0)
   (releaseEnv2 500 0)
   (initialFilterFc 90 0)
   (rootKey 64 64)
   (sampleId 0 "piano low"))
  ))
  (1 "vel" (
  (layer
   (velRange 16128 (0 63))
   (sampleId 0 "piano low"))
  (layer
   (velRange 32576 (64 127))
   (sampleId 1 "piano high"))
  ))
  (2 "high" (
  (layer
   (keyRange 32572 (60 127))
   (decayEnv2 300 0)
   (delayLfo1 100 0)
   (freqLfo1 80 0)
   (sampleId 1 "piano high"))
  ))
  (3 "low" (
  (layer
   (keyRange 15104 (0 59))
   (samplePitch 5900 5900)
   (sampleId 2 "loose"))
  ))
  (4 "EOI" (
  ))
 ))
)";

// The number sf2text prints after a generator's amounts (its value in version 2 units).
double peerValue(const std::string& listing, const std::string& generator) {
    std::smatch m;
    const std::regex value("\\(" + generator + R"( -?\d+ (-?\d+) )");
    EXPECT_TRUE(std::regex_search(listing, m, value)) << generator;
    return m.empty() ? 0 : std::stod(m[1]);
}

TEST(SoundFontPeers, AText2sfBankOfLayersReadsAsItsZones) {
    if (!test::haveProgram("sf2text") || !test::haveProgram("text2sf"))
        GTEST_SKIP() << "awesfx (sf2text, text2sf) is not installed";
    test::TempDir dir;
    WaveStore written;
    writeTestBank(written, dir, dir.file("bank.sbk"));
    std::string listing = sf2text(dir.file("bank.sbk"));
    const size_t presets = listing.find("(Presets"), samples = listing.find("(SampleInfo");
    ASSERT_NE(presets, std::string::npos);
    ASSERT_NE(samples, std::string::npos);
    listing = listing.substr(0, presets) + kLayeredBank + listing.substr(samples);
    ASSERT_TRUE(text2sf(dir, listing));
    const std::string peer = sf2text(dir.file("peer.sbk"));

    WaveStore store;
    ASSERT_EQ(store.Imp(dir.file("peer.sbk")), 1);
    // The two-zone instruments stay instruments: the later zone first, so that it keeps its keys.
    const Instrument* layers = store.instrument(kInstKind | 0);
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->zones.size(), 2u);
    const Zone& envelope = layers->zones[0];
    EXPECT_EQ(envelope.lowKey, 48);
    EXPECT_EQ(envelope.highKey, 72);
    EXPECT_EQ(envelope.wave, kWaveKind | 0);
    EXPECT_EQ(layers->zones[1].wave, kWaveKind | 2);
    EXPECT_EQ(layers->layer.keyMap[47], kWaveKind | 2);
    EXPECT_EQ(layers->layer.keyMap[48], kWaveKind | 0);
    ASSERT_TRUE(envelope.values());
    const ZoneValues& v = *envelope.values();
    EXPECT_NEAR(*v.ampEnvelope.attack * 1000, peerValue(peer, "attackEnv2"), 1);  // msec
    EXPECT_NEAR(*v.ampEnvelope.release * 1000, peerValue(peer, "releaseEnv2"), 1);
    EXPECT_NEAR(*v.ampEnvelope.sustainDb * -10, peerValue(peer, "sustainEnv2"), 0.5);  // cB
    EXPECT_NEAR(*v.filter.cutoff, peerValue(peer, "initialFilterFc"), 1);              // Hz
    // The velocity layer after it gave piano low its root key 60; this zone keeps its own.
    EXPECT_EQ(v.rootKey, 64);
    EXPECT_EQ(store.wave(kWaveKind | 0)->rootKey, 60);

    const Instrument* vel = store.instrument(kInstKind | 1);
    ASSERT_TRUE(vel);
    ASSERT_EQ(vel->zones.size(), 2u);
    EXPECT_EQ(vel->zones[0].lowVel, 64);
    EXPECT_EQ(vel->zones[0].wave, kWaveKind | 1);
    EXPECT_EQ(vel->zones[1].highVel, 63);
    EXPECT_EQ(vel->zones[1].wave, kWaveKind | 0);
    EXPECT_EQ(vel->zones[1].values(), nullptr);

    // The preset of two one-zone instruments holds both zones, the later one first.
    const Instrument* split = store.instrument(kInstKind | 0x4000001);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->zones.size(), 2u);
    EXPECT_EQ(split->zones[0].highKey, 59);
    EXPECT_EQ(split->zones[0].wave, kWaveKind | 2);
    const Zone& high = split->zones[1];
    EXPECT_EQ(high.lowKey, 60);
    ASSERT_TRUE(high.values());
    EXPECT_NEAR(*high.values()->ampEnvelope.decay * 1000, peerValue(peer, "decayEnv2"), 1);
    EXPECT_NEAR(*high.values()->modLfo.delay * 1000, peerValue(peer, "delayLfo1"), 1);
    EXPECT_NEAR(*high.values()->modLfo.frequency * 1000, peerValue(peer, "freqLfo1"), 1);  // mHz
    EXPECT_EQ(store.instrument(kInstKind | 2), nullptr);
    EXPECT_EQ(store.instrument(kInstKind | 3), nullptr);
}

}  // namespace
}  // namespace kavu
