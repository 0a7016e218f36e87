// GF1 patch import: header walk, wave fields, key ranges, envelope, and cut or hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "formats/guspatch.h"
#include "import/readers.h"
#include "tests/import/guspatch_fixture.h"
#include "tests/import/import_fixture.h"

namespace kavu {
namespace {

using test::PatFile;
using test::PatInstrument;
using test::PatLayer;
using test::PatWave;

using test::Imported;

// Builds GF1 patches from PatFile descriptions, imports the bytes into a store of their own and
// compares the resulting instruments, wavesamples and zones with numbers worked out by hand. The
// path is the same in nearly all tests: PatWave values go into layers and instruments, buildPatch
// lays them out as bytes, and importPatch leaves the result and the store in an Imported. Wave and
// instrument numbers start at 1, so a test finds its records from their order in the file. Tests
// of damaged input cut the bytes or overwrite counts after the patch is built.
void importPatch(Imported& im, const std::vector<uint8_t>& bytes) { test::importBytes(im, bytes, "t.pat"); }

// The smallest complete patch: its wave is always kWaveKind | 1 and its instrument kInstKind | 1,
// which the tests using it rely on.
PatFile onePatch(const PatWave& w) {
    PatFile p;
    p.instruments = {PatInstrument{"Piano", {PatLayer{{w}}}}};
    return p;
}

// Detection and reading differ on purpose: a version 1.00 head is recognised as a patch, so the
// file gets to pat_Read, which then refuses it with its own message and leaves the store empty.
TEST(GusPatchDetect, AcceptsEveryGf1HeadAndPatReadRefusesOtherVersions) {
    uint8_t head[512] = {};
    // The text has 11 characters, so the 12 bytes copied include its closing zero.
    std::memcpy(head, "GF1PATCH100", 12);
    EXPECT_EQ(pat_Detect(head), 2);
    std::memcpy(head, "GF1PATCX110", 12);
    EXPECT_EQ(pat_Detect(head), 0);

    PatFile old = onePatch(PatWave{});
    old.magic = "GF1PATCH100";
    Imported im;
    importPatch(im, test::buildPatch(old));
    EXPECT_EQ(im.result, 0);
    EXPECT_STREQ(lastErrorWhere, "pat_Read");
    EXPECT_STREQ(lastErrorText, "Not a GF1 v1.10 patch");
    EXPECT_EQ(im.store.count(), 0u);
}

// Both layers hold the same three waves, so just their numbers tell them apart: the first layer
// gets 1 to 3, the second 4 to 6. Wave 5 is therefore the second layer's "b" and belongs to
// instrument 2. The second layer's instrument takes the same name with an underscore in front.
TEST(GusPatchRead, LayersBecomeInstrumentsAndWavesAreNumberedAcrossTheFile) {
    auto wave = [](uint32_t lowKeyFrequency, uint32_t highKeyFrequency, const char* name) {
        PatWave w;
        w.name = name;
        w.lowFrequency = lowKeyFrequency;
        w.highFrequency = highKeyFrequency;
        return w;
    };
    // Keys 0-40, 41-80, 81-127 in both layers.
    const uint32_t k0 = keyFrequency(0, 0), k40 = keyFrequency(40, 0), k41 = keyFrequency(41, 0);
    const uint32_t k80 = keyFrequency(80, 0), k81 = keyFrequency(81, 0), k127 = keyFrequency(127, 0);
    PatLayer layer{{wave(k0, k40, "a"), wave(k41, k80, "b"), wave(k81, k127, "c")}};
    PatFile p;
    // Wider than a byte, to show that the layer volume keeps the low eight bits: 0x1A5 gives 0xA5.
    p.masterVolume = 0x1A5;
    p.description = "Sixty characters of description at most";
    p.instruments = {PatInstrument{"Strings", {layer, layer}}};
    Imported im;
    importPatch(im, test::buildPatch(p));
    ASSERT_EQ(im.result, 1);
    Instrument* first = im.store.instrument(kInstKind | 1);
    Instrument* second = im.store.instrument(kInstKind | 2);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->name, "Strings");
    EXPECT_STREQ(second->name, "_Strings");
    EXPECT_STREQ(first->notice, "Sixty characters of description at most");
    EXPECT_EQ(first->layer.layerVolume, 0xA5);
    for (uint32_t id = 1; id <= 6; ++id) EXPECT_NE(im.store.wave(kWaveKind | id), nullptr) << id;
    EXPECT_EQ(first->layer.splitCount, 3);
    EXPECT_EQ(first->layer.keyMap[0], kWaveKind | 1);
    EXPECT_EQ(first->layer.keyMap[40], kWaveKind | 1);
    EXPECT_EQ(first->layer.keyMap[41], kWaveKind | 2);
    EXPECT_EQ(first->layer.keyMap[127], kWaveKind | 3);
    EXPECT_EQ(second->layer.keyMap[0], kWaveKind | 4);
    EXPECT_EQ(second->layer.keyMap[81], kWaveKind | 6);
    EXPECT_EQ(im.store.wave(kWaveKind | 5)->owner, kInstKind | 2);
}

// Byte counts become frames because the data is 16-bit: 20000 gives 10000, the loop start 1000
// gives 500, and the loop end 19000 gives 9500, less one for the last frame inside the loop.
TEST(GusPatchRead, WaveHeaderFieldsMapOntoTheWavesample) {
    PatWave w;
    w.name = "Sample1";
    w.data.assign(20000, 0);
    w.loopStart = 1000;
    w.loopEnd = 19000;
    w.fractions = 0x3A;
    w.modes = 0x25;
    w.rate = 44100;
    // Frequencies are in thousandths of a hertz, so this is middle C, key 60, with no fine tune
    // left over.
    w.rootFrequency = 261626;
    w.balance = 15;
    w.scaleFrequency = 0x13C;
    w.scaleFactor = 512;
    Imported im;
    importPatch(im, test::buildPatch(onePatch(w)));
    ASSERT_EQ(im.result, 1);
    const Wavesample* s = im.store.wave(kWaveKind | 1);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->name, "Sample1");
    EXPECT_EQ(s->bits, 16);
    EXPECT_EQ(s->bytesPerSample, 2);
    EXPECT_EQ(s->length, 10000u);
    EXPECT_EQ(s->loopStart, 500u);
    EXPECT_EQ(s->loopEnd, 9499u);  // the patch stores the frame after the loop
    // The low four bits of the fractions byte belong to the loop start and the high four to the
    // end. Each is put in the middle of its step of 16: 10 * 16 + 8 = 168 and 3 * 16 + 8 = 56.
    EXPECT_EQ(s->loopStartFrac, 168);
    EXPECT_EQ(s->loopEndFrac, 56);
    EXPECT_EQ(s->loopFlags, 0x65);
    EXPECT_EQ(s->isSigned, 1u);
    EXPECT_EQ(s->rate, 44100u);
    EXPECT_EQ(s->rootKey, 60);
    EXPECT_EQ(s->fineTune, 0);
    // The balance is spread over the pan range in the same manner, in steps of 8: 15 * 8 + 4 =
    // 124.
    EXPECT_EQ(s->pan, 124);
    // Just the low byte of the scale frequency is kept: 0x13C gives 0x3C.
    EXPECT_EQ(s->scaleKey, 0x3C);
    EXPECT_EQ(s->scaleFactor, 512);
    // The sum is the file header, instrument header, layer header and one wave header, after which
    // the first wave's data begins.
    EXPECT_EQ(s->dataOffset, 129u + 63 + 47 + 96);
}

// The loop flags are the modes byte with bit 0x40 inverted: 0x25 gives 0x65 and 0x47 gives 0x07.
// Bit 0x01 selects 16-bit data, and bit 0x02 means unsigned, so isSigned is its opposite.
TEST(GusPatchRead, ModesGiveLoopFlagsSignednessAndPan) {
    const struct {
        uint8_t modes;
        uint8_t balance;
        uint8_t loopFlags;
        uint32_t isSigned;
        uint8_t bits;
        uint8_t pan;
    } cases[] = {
        {0x25, 0, 0x65, 1, 16, 4},
        {0x47, 7, 0x07, 0, 16, 60},
        {0x02, 15, 0x42, 0, 8, 124},
        {0x40, 8, 0x00, 1, 8, 68},
    };
    for (const auto& c : cases) {
        PatWave w;
        w.modes = c.modes;
        w.balance = c.balance;
        // A new store for each case, since the wave is looked up as number 1 every time.
        Imported im;
        importPatch(im, test::buildPatch(onePatch(w)));
        const Wavesample* s = im.store.wave(kWaveKind | 1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->loopFlags, c.loopFlags) << int(c.modes);
        EXPECT_EQ(s->isSigned, c.isSigned) << int(c.modes);
        EXPECT_EQ(s->bits, c.bits) << int(c.modes);
        EXPECT_EQ(s->pan, c.pan) << int(c.modes);
    }
}

TEST(GusPatchRead, SixStagesBecomeEightLevelsWithTheSustainMarker) {
    PatWave w;
    const uint8_t rates[6] = {0x3F, 0x41, 0x00, 0xFF, 0x82, 0xC3};
    const uint8_t offsets[6] = {10, 200, 30, 255, 0, 7};
    std::memcpy(w.rates, rates, 6);
    std::memcpy(w.offsets, offsets, 6);
    PatFile p = onePatch(w);
    p.voices = 20;
    Imported im;
    importPatch(im, test::buildPatch(p));
    const Wavesample* s = im.store.wave(kWaveKind | 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hasEnvelope, 1u);
    // The list starts with an added level 0 and holds the third stage's start, 200, twice. The
    // repeated level with time 0 between its two entries is the sustain marker; the remaining
    // offsets follow in order.
    const uint8_t levels[8] = {0, 10, 200, 200, 30, 255, 0, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->envelopeLevels[i], levels[i]) << i;
    // Entry i is the time from level i to level i + 1, so six rates and the marker give seven
    // times. The patch's voice count goes into the calculation as well, which is why it is set to
    // 20 above.
    const int32_t times[7] = {
        envelopeTime(0x3F, 0, 10, 20),   envelopeTime(0x41, 10, 200, 20), 0,
        envelopeTime(0x00, 200, 30, 20), envelopeTime(0xFF, 30, 255, 20), envelopeTime(0x82, 255, 0, 20),
        envelopeTime(0xC3, 0, 7, 20)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<int32_t>(s->envelopeTimes[i]), times[i]) << i;
    // The loop above compares with envelopeTime itself, so this fixed number guards that function
    // too: a rate byte of 0 gives 0xFFFFFF.
    EXPECT_EQ(s->envelopeTimes[3], 0xFFFFFFu);
}

// The waves are numbered 1 to 4 in the order none, reversed, high, over. The first two claim no
// key yet keep their numbers, so the high one is still wave 3.
TEST(GusPatchRead, KeyRangesOutsideTheMapOrReversedClaimNoKeys) {
    PatWave none;  // low frequency 0: its range starts at key 255
    none.lowFrequency = 0;
    none.name = "none";
    PatWave reversed;
    reversed.lowFrequency = keyFrequency(70, 0);
    reversed.highFrequency = keyFrequency(60, 0);
    reversed.name = "rev";
    PatWave high;  // keys 120 to 135: only 120-127 reach the map
    high.lowFrequency = keyFrequency(120, 0);
    high.highFrequency = keyFrequency(135, 0);
    high.name = "high";
    PatWave over;  // a later wave takes over the keys it shares with an earlier one
    over.lowFrequency = keyFrequency(124, 0);
    over.highFrequency = keyFrequency(125, 0);
    over.name = "over";
    PatFile p;
    p.instruments = {PatInstrument{"Keys", {PatLayer{{none, reversed, high, over}}}}};
    Imported im;
    importPatch(im, test::buildPatch(p));
    ASSERT_EQ(im.result, 1);
    const Instrument* inst = im.store.instrument(kInstKind | 1);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->layer.keyMap[119], kWaveKind | kNoItem);
    EXPECT_EQ(inst->layer.keyMap[120], kWaveKind | 3);
    EXPECT_EQ(inst->layer.keyMap[124], kWaveKind | 4);
    EXPECT_EQ(inst->layer.keyMap[126], kWaveKind | 3);
    EXPECT_EQ(inst->layer.keyMap[127], kWaveKind | 3);
    // There are two zones but three splits, because a split is a run of keys in the map: 120-123
    // play wave 3, 124-125 wave 4, and 126-127 wave 3 again.
    EXPECT_EQ(inst->layer.splitCount, 3);
    // Waves outside the instrument stay as loose wavesamples, with no zone.
    EXPECT_EQ(im.store.wave(kWaveKind | 1)->owner, kNoItem);
    EXPECT_EQ(im.store.wave(kWaveKind | 2)->owner, kNoItem);
    // The later wave comes first, so that the view gives it the keys both claim.
    const std::vector<test::ZoneRange> zones = {{124, 125, 0, 127, kWaveKind | 4},
                                                {120, 127, 0, 127, kWaveKind | 3}};
    EXPECT_EQ(test::zoneRanges(*inst), zones);
}

// A wave that a later one covers whole plays on no key, yet stays in the instrument as
// a zone under the later one: taking the later wave out brings it back.
TEST(GusPatchRead, ACoveredWaveStaysAsTheZoneUnderTheLaterOne) {
    PatWave low;
    low.name = "low";
    low.lowFrequency = keyFrequency(0, 0);
    low.highFrequency = keyFrequency(90, 0);
    PatWave all;
    all.name = "all";
    all.lowFrequency = keyFrequency(0, 0);
    all.highFrequency = keyFrequency(127, 0);
    PatWave top;
    top.name = "top";
    top.lowFrequency = keyFrequency(100, 0);
    top.highFrequency = keyFrequency(127, 0);
    PatFile p;
    p.instruments = {PatInstrument{"Piano", {PatLayer{{low, all, top}}}}};
    Imported im;
    importPatch(im, test::buildPatch(p));
    ASSERT_EQ(im.result, 1);
    Instrument* inst = im.store.instrument(kInstKind | 1);
    ASSERT_TRUE(inst);
    const std::vector<test::ZoneRange> zones = {
        {100, 127, 0, 127, kWaveKind | 3}, {0, 127, 0, 127, kWaveKind | 2}, {0, 90, 0, 127, kWaveKind | 1}};
    // The zones are in reverse file order, and the first zone that covers a key wins. Wave 2
    // therefore hides wave 1 completely and loses keys 100-127 to wave 3.
    EXPECT_EQ(test::zoneRanges(*inst), zones);
    for (const Zone& z : inst->zones) EXPECT_EQ(z.values(), nullptr);  // the wave holds every value
    EXPECT_EQ(inst->layer.splitCount, 2);
    EXPECT_EQ(inst->layer.keyMap[0], kWaveKind | 2);
    EXPECT_EQ(inst->layer.keyMap[100], kWaveKind | 3);
    // Ownership follows the keys that play, not the zone list, so the hidden wave has no owner
    // although its zone is in the instrument.
    EXPECT_EQ(im.store.wave(kWaveKind | 1)->owner, kNoItem);

    // With wave 2 gone the map is worked out again from the zones left: wave 1 sounds on 0-90,
    // keys 91-99 fall silent, and wave 3 keeps its keys. Wave 1 now plays, so it gains the
    // instrument as its owner.
    removeZonesOf(im.store, kInstKind | 1, kWaveKind | 2);
    EXPECT_EQ(inst->layer.keyMap[90], kWaveKind | 1);
    EXPECT_EQ(inst->layer.keyMap[91], kWaveKind | kNoItem);
    EXPECT_EQ(inst->layer.keyMap[127], kWaveKind | 3);
    EXPECT_EQ(im.store.wave(kWaveKind | 1)->owner, kInstKind | 1);
}

// Unsigned data is not converted on import. The bytes come back as they were, and isSigned being 0
// is what tells them apart from signed data.
TEST(GusPatchRead, PcmIsTheBytesOfThePatchAsStored) {
    PatWave a;
    a.data = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x02};
    a.modes = 0x03;  // 16-bit unsigned
    PatWave b;
    b.data = {0x10, 0x90, 0x20};
    b.name = "b";
    PatFile p;
    p.instruments = {PatInstrument{"Two", {PatLayer{{a, b}}}}};
    Imported im;
    importPatch(im, test::buildPatch(p));
    ASSERT_EQ(im.result, 1);
    Wavesample* wa = im.store.wave(kWaveKind | 1);
    Wavesample* wb = im.store.wave(kWaveKind | 2);
    ASSERT_TRUE(wa && wb);
    test::Decoded da = test::decodeAll(im.store, *wa);
    EXPECT_EQ(da.pcm, a.data);
    EXPECT_EQ(da.frames, 3u);
    EXPECT_EQ(wa->isSigned, 0u);
    test::Decoded db = test::decodeAll(im.store, *wb);
    EXPECT_EQ(db.pcm, b.data);
    // The second wave's data lies behind the first one's 6 bytes and the second's own 96-byte
    // header.
    EXPECT_EQ(wb->dataOffset, wa->dataOffset + 6 + 96);
}

// The cut leaves 40 of the second wave's 100 bytes. Its header is whole, so the wave stays with
// its length reduced to 40, while the first wave is untouched.
TEST(GusPatchRead, ACutFileKeepsTheWholeHeadersAndTheDataThatIsThere) {
    PatWave a;
    a.data.assign(100, 0x11);
    PatWave b;
    b.data.assign(100, 0x22);
    b.name = "b";
    PatFile p;
    p.instruments = {PatInstrument{"Cut", {PatLayer{{a, b, b}}}}};
    std::vector<uint8_t> bytes = test::buildPatch(p);
    // Cut inside the second wave's data: the third header is missing.
    bytes.resize(129 + 63 + 47 + 96 + 100 + 96 + 40);
    Imported im;
    importPatch(im, bytes);
    ASSERT_EQ(im.result, 1);
    ASSERT_NE(im.store.wave(kWaveKind | 2), nullptr);
    EXPECT_EQ(im.store.wave(kWaveKind | 3), nullptr);
    EXPECT_EQ(im.store.wave(kWaveKind | 2)->length, 40u);
    EXPECT_EQ(im.store.wave(kWaveKind | 1)->length, 100u);
}

TEST(GusPatchRead, HostileCountsAndSizesEndAtTheEndOfTheFile) {
    PatWave huge;
    huge.claimedSize = 0xFFFFFFF0u;  // far more than the file holds
    huge.data.assign(8, 0x33);
    PatFile p;
    p.instruments = {PatInstrument{"Huge", {PatLayer{{huge}}}}};
    std::vector<uint8_t> bytes = test::buildPatch(p);
    // The counts are single bytes, so 255 is the largest that can be declared. They are written
    // over the finished patch, which really holds one instrument, one layer and one wave.
    bytes[82] = 255;            // instruments
    bytes[129 + 22] = 255;      // layers
    bytes[129 + 63 + 6] = 255;  // waves
    Imported im;
    importPatch(im, bytes);
    ASSERT_EQ(im.result, 1);
    const Wavesample* w = im.store.wave(kWaveKind | 1);
    ASSERT_TRUE(w);
    // The length comes from the 8 bytes that are present, not from the claimed size, and the walk
    // ends without making a second wave out of the inflated counts.
    EXPECT_EQ(w->length, 8u);
    EXPECT_EQ(im.store.wave(kWaveKind | 2), nullptr);

    // A header alone, nothing after it: nothing to convert.
    Imported bare;
    // The header still declares 255 instruments, but no instrument header follows, so the import
    // is refused and must not leave an empty instrument behind.
    importPatch(bare, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 129));
    EXPECT_EQ(bare.result, 0);
    EXPECT_STREQ(lastErrorText, "the file holds no wavesample");
    EXPECT_EQ(bare.store.instrument(kInstKind | 1), nullptr);
}

}  // namespace
}  // namespace kavu
