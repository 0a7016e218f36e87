// Instruments as lists of zones: the key map and splits are their view.
#include <gtest/gtest.h>

#include "core/wavestore.h"
#include "core/zones.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Fills a WaveStore with wavesamples and one instrument, then checks that its zones, key map,
// splits and wavesample owners agree. The input is either a list of zones or a key map;
// completeImport derives the other side, so a test sets up its instrument before that call and
// reads it back by key afterwards. Removal starts from such a completed instrument and must leave
// the same views in step. The out-of-line values of a single zone are checked without a store.
int noDecode(const DecodeRequest&) { return 0; }
const Decoder testDecoder{"test_Copy", noDecode};

constexpr ItemKey kInst = kInstKind | 1;

ItemKey addWave(WaveStore& s, uint32_t id) {
    Wavesample& w = s.createWavesample(id, &testDecoder, nullptr, 0);
    w.length = 100;
    w.bits = 16;
    return kWaveKind | id;
}

// Takes ints so that the tests can list ranges without casts; each must fit a byte, since the
// casts would cut a larger one silently.
Zone zone(int low, int high, int lowVel, int highVel, ItemKey wave) {
    Zone z(static_cast<uint8_t>(low), static_cast<uint8_t>(high), wave);
    z.lowVel = static_cast<uint8_t>(lowVel);
    z.highVel = static_cast<uint8_t>(highVel);
    return z;
}

TEST(Zones, TheKeyMapShowsTheLoudestLayerAndTheFirstOfEquals) {
    WaveStore s;
    const ItemKey soft = addWave(s, 1), loud = addWave(s, 2), left = addWave(s, 3), right = addWave(s, 4);
    Instrument& inst = s.createInstrument(1, kNoItem, "Layers", 6);
    // On keys 0 to 63 the velocity ranges differ, so the layer reaching 127 shows. On 64 to 127
    // both ranges are equal, so list order decides and left wins over right.
    inst.zones = {zone(0, 63, 0, 63, soft), zone(0, 63, 64, 127, loud), zone(64, 127, 0, 127, left),
                  zone(64, 127, 0, 127, right)};
    completeImport(s, "/x/bank.sf2");

    const Instrument& done = *s.instrument(kInst);
    ASSERT_EQ(done.zones.size(), 4u) << "every zone stays, not only those the key map shows";
    for (int key = 0; key < 128; ++key) EXPECT_EQ(done.layer.keyMap[key], key < 64 ? loud : left) << key;
    ASSERT_EQ(done.layer.splitCount, 2);
    EXPECT_EQ(done.layer.splits[0].waveKey, loud);
    EXPECT_EQ(done.layer.splits[1].lowKey, 64);
    EXPECT_EQ(s.wave(left)->owner, kInst);
    EXPECT_EQ(s.wave(right)->owner, kNoItem) << "a layer the key map does not show owns nothing new";
    EXPECT_EQ(done.waveCount, 2u);
}

TEST(Zones, AKeyMapReaderGetsOneZonePerSplit) {
    WaveStore s;
    const ItemKey a = addWave(s, 1), b = addWave(s, 2);
    Instrument& inst = s.createInstrument(1, a, "Map", 3);
    // Keys 0 to 39 are not written here; the first expected zone shows that they hold a, the key
    // passed to createInstrument.
    for (int key = 40; key < 128; ++key) inst.layer.keyMap[key] = b;
    for (int key = 100; key < 128; ++key) inst.layer.keyMap[key] = a;
    completeImport(s, "/x/file.pat");

    const Instrument& done = *s.instrument(kInst);
    ASSERT_EQ(done.zones.size(), 3u);
    const int ranges[3][2] = {{0, 39}, {40, 99}, {100, 127}};
    // The two runs of a stay separate zones because b lies between them.
    const ItemKey waves[3] = {a, b, a};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(done.zones[i].lowKey, ranges[i][0]);
        EXPECT_EQ(done.zones[i].highKey, ranges[i][1]);
        EXPECT_EQ(done.zones[i].wave, waves[i]);
        EXPECT_EQ(done.zones[i].lowVel, 0);
        EXPECT_EQ(done.zones[i].highVel, 127);
        EXPECT_EQ(done.zones[i].values(), nullptr);
    }
}

TEST(Zones, ValuesLiveOutOfLineAndCopyDeep) {
    Zone z(0, 127, kWaveKind | 1);
    EXPECT_EQ(z.values(), nullptr);
    z.set().level = -6.0f;
    z.set().ampEnvelope.release = 0.5f;
    Zone copy = z;
    // Writing through the copy must not reach z, which still has to read -6 below.
    copy.set().level = -12.0f;
    EXPECT_EQ(*z.values()->level, -6.0f);
    EXPECT_EQ(*copy.values()->ampEnvelope.release, 0.5f);
    EXPECT_FALSE(z.values()->pan.has_value()) << "a value no one set stays unset, not 0";
    Zone empty(0, 127, kWaveKind | 1);
    // Calling set() without giving any value leaves a block that holds nothing; compact() drops
    // it, so the zone equals one that was never touched.
    empty.set();
    empty.compact();
    EXPECT_EQ(empty.values(), nullptr);
    EXPECT_TRUE(empty.sameAs(Zone(0, 127, kWaveKind | 1)));
    EXPECT_FALSE(z.sameAs(copy));
}

TEST(Zones, ZonesOfAWavesampleThatIsGoneAreDropped) {
    test::RecordingHost host;
    WaveStore s;
    const ItemKey kept = addWave(s, 1), lost = addWave(s, 2);
    s.wave(lost)->channels = 3;  // the completion pass refuses it
    Instrument& inst = s.createInstrument(1, kNoItem, "Two", 3);
    // The lost zone comes first with the same ranges, so it would win every key if it still took
    // part in building the key map.
    inst.zones = {zone(0, 127, 0, 127, lost), zone(0, 127, 0, 127, kept)};
    completeImport(s, "/x/file");
    const Instrument& done = *s.instrument(kInst);
    ASSERT_EQ(done.zones.size(), 1u);
    EXPECT_EQ(done.zones[0].wave, kept);
    EXPECT_EQ(done.layer.keyMap[0], kept);
}

TEST(Zones, RemovingAWavesampleKeepsTheOtherLayers) {
    WaveStore s;
    const ItemKey soft = addWave(s, 1), loud = addWave(s, 2);
    Instrument& inst = s.createInstrument(1, kNoItem, "Layers", 6);
    inst.zones = {zone(0, 127, 0, 63, soft), zone(0, 127, 64, 127, loud)};
    completeImport(s, "/x/bank.sf2");

    removeZonesOf(s, kInst, loud);
    const Instrument& done = *s.instrument(kInst);
    ASSERT_EQ(done.zones.size(), 1u);
    EXPECT_EQ(done.layer.keyMap[60], soft) << "the soft layer now shows on every key";
    ASSERT_EQ(done.layer.splitCount, 1);
    // The soft layer was hidden before, so the removal has to work out owners again as well as the
    // key map.
    EXPECT_EQ(s.wave(soft)->owner, kInst);

    removeZonesOf(s, kInst, soft);
    EXPECT_TRUE(s.instrument(kInst)->zones.empty());
    EXPECT_EQ(s.instrument(kInst)->layer.splitCount, 0);
    // The kind bits are masked off, so an emptied key passes whether or not its entry still
    // carries them.
    EXPECT_EQ(s.instrument(kInst)->layer.keyMap[60] & ~kWaveKind, kNoItem);
}

}  // namespace
}  // namespace kavu
