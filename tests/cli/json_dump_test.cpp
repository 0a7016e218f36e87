// kavu-convert --list --json on stores built by hand: instruments with their bank, program
// and zones, each zone with only the values it sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "cli/json_dump.h"
#include "cli/run_convert.h"
#include "core/wavestore.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Builds small stores in memory, dumps them with writeStoreJson and compares the text exactly, so
// spacing and member order count as well as values. zone makes the zones a test pushes onto an
// instrument, storeJson turns the finished store into a string by way of a temporary file, and
// zonesOf cuts one instrument's list out of that string. The length comes from ftell, so it has to
// be read while the position is still at the end of the writing, before rewind. The last test
// takes its text from a kavu-convert run on the example WAVE instead.
std::string storeJson(WaveStore& store) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_TRUE(writeStoreJson(f, store, "hand.sf2"));
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    return text;
}

// The casts narrow without a check, so each bound must fit 0 to 255; a key of 256 would silently
// become 0.
Zone zone(int lowKey, int highKey, int lowVel, int highVel, ItemKey wave) {
    Zone z(static_cast<uint8_t>(lowKey), static_cast<uint8_t>(highKey), wave);
    z.lowVel = static_cast<uint8_t>(lowVel);
    z.highVel = static_cast<uint8_t>(highVel);
    return z;
}

// The instrument's "zones" member as the dump prints it, up to its closing bracket.
std::string zonesOf(const std::string& json, const std::string& instrumentName) {
    // The line break and the "notice" member are part of the search, so an equal name followed by
    // some other member does not match. A name not found gives an empty string, which differs from
    // an empty list.
    const size_t at = json.find("\"name\": \"" + instrumentName + "\",\n      \"notice\"");
    if (at == std::string::npos) return "";
    const size_t from = json.find("\"zones\": ", at);
    // The first closing bracket ends the cut, which holds only while no zone prints an array or a
    // bracket of its own.
    const size_t end = json.find(']', from);
    return from == std::string::npos || end == std::string::npos ? "" : json.substr(from, end + 1 - from);
}

TEST(StoreJson, InstrumentsShowTheirBankProgramAndZones) {
    WaveStore store;
    store.createWavesample(1, nullptr, "left", 4);
    store.createWavesample(2, nullptr, "right", 5);
    Instrument& plain = store.createInstrument(1, kNoItem, "Plain", 5);
    plain.zones.push_back(zone(0, 127, 0, 127, kWaveKind | 1));
    instrumentView(store, kInstKind | 1, plain);

    Instrument& layered = store.createInstrument(2, kNoItem, "Pair", 4);
    layered.program = 5;
    layered.bankNumber = 128;
    layered.zones.push_back(zone(36, 72, 0, 127, kWaveKind | 1));
    layered.zones.push_back(zone(36, 72, 64, 127, kWaveKind | 2));
    // Both zones are pushed before references into them are taken, since a later push_back could
    // reallocate the vector and move its elements.
    ZoneValues& left = layered.zones[0].set();
    left.rootKey = 60;
    left.tuning = -12.5F;
    left.pan = -100;
    left.loopFlags = kLoopEnabled;
    left.loopEnd = 999;
    left.exclusiveClass = 3;
    // The nearest float to 0.01 is about 0.00999999978, yet the dump must print 0.01.
    left.ampEnvelope.attack = 0.01F;
    left.ampEnvelope.sustainDb = -6;
    left.modEnvelope.sustain = 50;
    left.modEnvelope.toCutoff = 1200;
    left.vibLfo.frequency = 5.5F;
    left.filter.cutoff = 8000;
    ZoneValues& right = layered.zones[1].set();
    right.level = std::numeric_limits<float>::quiet_NaN();  // JSON has no number for it
    right.modLfo.toLevel = -3;
    instrumentView(store, kInstKind | 2, layered);

    const std::string json = storeJson(store);
    EXPECT_EQ(json.rfind("{\n  \"schema\": 2,\n  \"file\": \"hand.sf2\",", 0), 0u) << json;
    // Plain sets neither program nor bank, so these are the values an untouched instrument shows:
    // 255 and 0.
    EXPECT_NE(json.find("\"program\": 255,\n      \"bank\": 0,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"program\": 5,\n      \"bank\": 128,"), std::string::npos) << json;
    EXPECT_EQ(
        zonesOf(json, "Plain"),
        "\"zones\": [\n"
        "        {\"lowKey\": 0, \"highKey\": 127, \"lowVel\": 0, \"highVel\": 127, \"wave\": 2147483649}\n"
        "      ]");
    // The first zone has no "level" and the second no "rootKey", as neither was set there. A level
    // that was set to NaN still appears, as null.
    EXPECT_EQ(
        zonesOf(json, "Pair"),
        "\"zones\": [\n"
        "        {\"lowKey\": 36, \"highKey\": 72, \"lowVel\": 0, \"highVel\": 127, \"wave\": 2147483649, "
        "\"rootKey\": 60, \"tuning\": -12.5, \"pan\": -100, \"loopFlags\": 36, \"loopEnd\": 999, "
        "\"exclusiveClass\": 3, \"ampEnvelope\": {\"attack\": 0.01, \"sustainDb\": -6}, "
        "\"modEnvelope\": {\"sustain\": 50, \"toCutoff\": 1200}, \"vibLfo\": {\"frequency\": 5.5}, "
        "\"filter\": {\"cutoff\": 8000}},\n"
        "        {\"lowKey\": 36, \"highKey\": 72, \"lowVel\": 64, \"highVel\": 127, \"wave\": 2147483650, "
        "\"level\": null, \"modLfo\": {\"toLevel\": -3}}\n"
        "      ]");
    // The members of schema 1 stay as they were: the key map shows the first of the layers
    // that reach as high.
    EXPECT_NE(json.find("\"splits\": [{\"waveKey\": 2147483649, \"lowKey\": 36, \"highKey\": 72}]"),
              std::string::npos)
        << json;
}

// No zone is pushed, and the member must still be printed, as [] on one line; were it left out,
// zonesOf would return an empty string and the comparison would fail.
TEST(StoreJson, AnInstrumentWithoutZonesShowsAnEmptyList) {
    WaveStore store;
    Instrument& empty = store.createInstrument(1, kNoItem, "Nothing", 7);
    empty.layer.layerUsed = 0;
    const std::string json = storeJson(store);
    EXPECT_EQ(zonesOf(json, "Nothing"), "\"zones\": []") << json;
}

TEST(StoreJson, TheExampleOfTheReadmeIsSchemaTwo) {
    const std::string example = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";
    const test::Outcome r = test::convert({"--list", "--json", example});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\n  \"schema\": 2,\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"bank\": 0,"), std::string::npos);
    EXPECT_EQ(
        zonesOf(r.out, "Sine A4"),
        "\"zones\": [\n"
        "        {\"lowKey\": 0, \"highKey\": 127, \"lowVel\": 0, \"highVel\": 127, \"wave\": 2147483649}\n"
        "      ]");
}

}  // namespace
}  // namespace kavu
