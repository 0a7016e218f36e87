// Item store: key order, naming and uniqueness, iteration with unlink, keyFrequency.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {
namespace {

// These tests never decode anything, but createWavesample takes a decoder, so this stub fills the
// place.
int noDecode(const DecodeRequest&) { return 0; }
const Decoder std_Copy{"test_Copy", noDecode};

// Walks the store the way iterate expects: the index starts at 0 and rises by one until the call
// returns false.
std::vector<ItemKey> keysInOrder(WaveStore& s) {
    std::vector<ItemKey> keys;
    ItemKey k;
    Record* r;
    for (int i = 0; s.iterate(i, &k, &r); ++i) keys.push_back(k);
    return keys;
}

// Keys compare as signed 32-bit numbers, so the wavesample key 0x80000002 is negative and comes
// before the folder, bank and instrument. The items are created in another order to show that
// creation order plays no part.
TEST(WaveStore, IteratesInSignedKeyOrder) {
    WaveStore s;
    s.createInstrument(1, 2, "I", 1);
    s.createBank("B", 1);
    s.createWavesample(2, &std_Copy, "W", 1);
    s.createFolder(0, "All Wavesamples");
    EXPECT_EQ(keysInOrder(s), (std::vector<ItemKey>{0x80000002u, 0x10000000u, 0x20000000u, 0x40000001u}));
}

// A null name and an empty one count as unnamed alike. The instrument gets 0 although two
// wavesamples already exist, and clear starts the numbering again.
TEST(WaveStore, UnnamedItemsCountPerKindFromZero) {
    WaveStore s;
    EXPECT_STREQ(s.createWavesample(1, &std_Copy, nullptr, 0).name, "0 : unnamed wave");
    EXPECT_STREQ(s.createWavesample(2, &std_Copy, "", 0).name, "1 : unnamed wave");
    EXPECT_STREQ(s.createInstrument(1, 1, nullptr, 0).name, "0 : unnamed inst");
    s.clear();
    EXPECT_STREQ(s.createWavesample(1, &std_Copy, nullptr, 0).name, "0 : unnamed wave");
}

TEST(WaveStore, NamesAreTrimmedAndCut) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A name of blanks only keeps one blank and so does not count as unnamed. 90 characters are
    // cut to 80, and a zero ends the name even though the given length goes past it.
    const Case cases[] = {
        {"  Bass  ", "Bass"},
        {"   ", " "},
        {std::string(90, 'x'), std::string(80, 'x')},
        {std::string("ab\0cd", 5), "ab"},
    };
    WaveStore s;
    uint32_t id = 1;
    for (const Case& c : cases) {
        // Passing data and size lets the zero inside the last input reach the store. The results
        // all differ, so no prefix from the uniqueness rule gets in the way.
        const Wavesample& w = s.createWavesample(id++, &std_Copy, c.in.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(std::string(w.name), c.out) << "input '" << c.in << "'";
    }
}

// Names clash without regard to case, and each clash puts one more underscore in front. The third
// name needs two, because "_Piano" already clashes with "_piano". The instrument keeps its plain
// name since each kind is checked on its own.
TEST(WaveStore, UniqueNamesWithinAKind) {
    WaveStore s;
    EXPECT_STREQ(s.createWavesample(1, &std_Copy, "Piano", 5).name, "Piano");
    EXPECT_STREQ(s.createWavesample(2, &std_Copy, "piano", 5).name, "_piano");
    EXPECT_STREQ(s.createWavesample(3, &std_Copy, "Piano", 5).name, "__Piano");
    EXPECT_STREQ(s.createInstrument(1, 1, "Piano", 5).name, "Piano");
    std::string long80(80, 'a');
    s.createWavesample(4, &std_Copy, long80.c_str(), 80);
    // The prefix pushes the last character out, so the name stays within 80.
    EXPECT_EQ(std::string(s.createWavesample(5, &std_Copy, long80.c_str(), 80).name),
              "_" + std::string(79, 'a'));
}

// Putting an underscore before 80 underscores and cutting to 80 gives the same name again, so
// prefixing alone would loop forever. The test asks only for a different name that still fits.
TEST(WaveStore, UniquenessWalkEndsForNamesThatPrefixingCannotSeparate) {
    WaveStore s;
    std::string underscores(80, '_');
    s.createWavesample(1, &std_Copy, underscores.c_str(), 80);
    const Wavesample& second = s.createWavesample(2, &std_Copy, underscores.c_str(), 80);
    EXPECT_NE(std::string(second.name), underscores);
    EXPECT_LE(std::string(second.name).size(), 80u);
}

// The old record must give up its name before the new one is checked; otherwise the replacement
// would clash with it and become "_Piano".
TEST(WaveStore, ReplacingAKeyFreesTheOldRecordAndItsName) {
    WaveStore s;
    s.createWavesample(1, &std_Copy, "Piano", 5);
    EXPECT_STREQ(s.createWavesample(1, &std_Copy, "Piano", 5).name, "Piano");
    EXPECT_EQ(s.count(), 1u);
}

TEST(WaveStore, UnlinkDuringIterationContinuesWithTheFollower) {
    WaveStore s;
    for (uint32_t id = 1; id <= 3; ++id) s.createWavesample(id, &std_Copy, nullptr, 0);
    ItemKey k;
    Record* r;
    ASSERT_TRUE(s.iterate(0, &k, &r));
    ASSERT_TRUE(s.iterate(1, &k, &r));
    EXPECT_EQ(k, 0x80000002u);
    s.unlink(k);
    // The index is not a plain position: two items are left, yet index 2 yields the third one
    // created, because the walk goes on from where it stood.
    ASSERT_TRUE(s.iterate(2, &k, &r));
    EXPECT_EQ(k, 0x80000003u);
    EXPECT_FALSE(s.iterate(3, &k, &r));
    EXPECT_FALSE(s.iterate(4, &k, &r));  // stays at the end
    s.unlink(0x80000099u);               // unknown key: nothing happens
    EXPECT_EQ(s.count(), 2u);
}

TEST(WaveStore, InstrumentDefaults) {
    WaveStore s;
    Instrument& i = s.createInstrument(1, kNoItem, nullptr, 0);
    EXPECT_EQ(i.program, 255);
    EXPECT_EQ(i.layer.layerUsed, 1u);
    EXPECT_EQ(i.layer.layerVolume, 127);
    // Every key starts with the same entry, so a map that was only partly filled would fail here.
    for (uint32_t k : i.layer.keyMap) EXPECT_EQ(k, 0x87FFFFFFu);
}

TEST(WaveStore, KeyFrequencyValues) {
    struct Case {
        int key, fine;
        int32_t milliHz;
    };
    // Key 60 is 261600 millihertz and the others follow from it in equal temperament, with the
    // fraction dropped. Key 69 is therefore 439957, not 440000. The fine part counts 128ths of a
    // semitone: 64 is half of one, and 261600 * 2^(1/24) gives 269265.
    const Case cases[] = {{0, 0, 8175},    {12, 0, 16350},   {60, 0, 261600},
                          {69, 0, 439957}, {60, 64, 269265}, {127, 0, 12542628}};
    for (const Case& c : cases) EXPECT_EQ(keyFrequency(c.key, c.fine), c.milliHz) << c.key << "/" << c.fine;
}

}  // namespace
}  // namespace kavu

namespace kavu {
namespace {

// A hostile bank can hold tens of thousands of records with one name; creating them
// must stay far from quadratic (this took minutes when each create scanned the store).
TEST(WaveStore, ManyClashingNamesStayUnique) {
    WaveStore s;
    const uint32_t count = 20000;
    for (uint32_t id = 1; id <= count; ++id) s.createWavesample(id, &std_Copy, "Same", 4);
    std::set<std::string> names;
    ItemKey k;
    Record* r;
    for (int i = 0; s.iterate(i, &k, &r); ++i) {
        // Names are compared in capitals because the store ignores case; a set of the raw names
        // would let two that differ only in case pass as unique.
        std::string upper = recordName(*r);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.insert(upper);
    }
    EXPECT_EQ(names.size(), count);
    // The first record holds the plain "Same". Once it is gone the name must be free, although all
    // the prefixed ones remain.
    s.unlink(kWaveKind | 1);
    EXPECT_STREQ(s.createWavesample(1, &std_Copy, "Same", 4).name, "Same") << "the freed name is free again";
}

}  // namespace
}  // namespace kavu
