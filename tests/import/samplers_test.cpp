// Kurzweil object files (one file and floppy sets), Roland 12-bit disk images and AKAI
// MPC3000 samples. No peer tool reads these formats: the files are built from their
// layouts with known PCM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "import/plain_fixture.h"
#include "import/readers.h"
#include "import/sampler_fixture.h"
#include "platform/file.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::errorText;
using test::importBytes;
using test::readDirect;
using test::samples16;
using test::TempDir;
using test::ZoneRange;
using test::zoneRanges;
using test::zoneWaveOnKey;
using namespace test::samplers;

constexpr ItemKey wave(uint32_t id) { return kWaveKind | id; }

std::vector<int16_t> decoded(WaveStore& s, ItemKey key) {
    test::Decoded d = test::decodeAll(s, *s.wave(key));
    EXPECT_EQ(d.result, 1) << errorText();
    return samples16(d.pcm);
}

std::vector<int16_t> slice(const std::vector<int16_t>& v, size_t from, size_t n) {
    return {v.begin() + long(from), v.begin() + long(from + n)};
}

// ---- Kurzweil

TEST(KrzRead, SampleHeaderFields) {
    KrzSampleHeader h;
    h.rootKey = 48;
    h.flags = 0x02;
    h.start = 1000;
    h.loopStart = 1501;
    h.end = 2999;
    std::vector<int16_t> data = ramp(3000, 3, -4000);
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "one.krz", krzFile({krzSampleObject(7, "Strings", {h})}, data)), 1)
        << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "krz");
    const Wavesample* w = s.wave(wave(7 * 256));
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "Strings");
    EXPECT_STREQ(w->decode->name, "krz_Copy");
    EXPECT_EQ(w->loopStart, 500u);
    EXPECT_EQ(w->loopEnd, 1999u);
    EXPECT_EQ(w->length, 2000u);
    EXPECT_EQ(w->dataOffset, 2000u);
    EXPECT_EQ(w->rootKey, 48);
    EXPECT_EQ(w->rate, 44101u);
    EXPECT_EQ(w->loopFlags, kLoopEnabled | kLoopBidi);
    EXPECT_EQ(decoded(s, wave(7 * 256)), slice(data, 1000, 2000));
    EXPECT_STREQ(s.bank()->name, "Kurzweil 2000 file");
    EXPECT_TRUE(host.messages.empty());
}

TEST(KrzRead, FlagsAndPeriods) {
    const struct {
        uint8_t flags;
        uint8_t loop;
        uint32_t period;
        uint32_t rate;
    } cases[] = {{0x00, 0x24, 25000, 40000},
                 {0x80, 0x00, 22675, 44101},
                 {0x81, 0x10, 1, 1000000000},
                 {0x07, 0x7C, 0, 22050},
                 {0x04, 0x64, 1000000, 1000}};
    TempDir dir;
    for (const auto& c : cases) {
        KrzSampleHeader h;
        h.flags = c.flags;
        h.period = c.period;
        h.end = 3;
        WaveStore s;
        ASSERT_EQ(readDirect(krz_Read, s, dir, krzFile({krzSampleObject(1, "x", {h})}, ramp(4, 1))), 1);
        EXPECT_EQ(s.wave(wave(256))->loopFlags, c.loop) << int(c.flags);
        EXPECT_EQ(s.wave(wave(256))->rate, c.rate) << c.period;
    }
}

TEST(KrzRead, KeyMapWithOneByteEntries) {
    KrzSampleHeader h;
    h.end = 3;
    std::vector<std::vector<uint8_t>> objects = {
        krzSampleObject(0x0A, "Piano soft", {h, h}), krzKeyMapObject(3, "PIANO map", 1, {0, 1, 2}, 2),
        krzKeyMapObject(4, "Organ", 1, {0, 1, 2}, 2),  // no wave begins so: from 4 x 256
    };
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(krz_Read, s, dir, krzFile(objects, ramp(4, 1))), 1) << errorText();
    const Instrument* i = s.instrument(kInstKind | 3);
    ASSERT_TRUE(i);
    EXPECT_STREQ(i->name, "PIANO map");
    EXPECT_EQ(zoneWaveOnKey(*i, 12), 0u);
    EXPECT_EQ(zoneWaveOnKey(*i, 13), 0x0A00u);
    EXPECT_EQ(zoneWaveOnKey(*i, 14), 0x0A01u);
    EXPECT_EQ(zoneWaveOnKey(*i, 15), 0u);  // the default wave 0
    const Instrument* organ = s.instrument(kInstKind | 4);
    EXPECT_EQ(zoneWaveOnKey(*organ, 13), 0x0400u);
    EXPECT_EQ(zoneWaveOnKey(*organ, 14), 0x0401u);
    // One zone per run: the default wave below and above the entries, the empty entry
    // at key 12 (wave 0 as well) joining the run below.
    const std::vector<ZoneRange> zones = {{0, 12, 0, 127, wave(0)},
                                          {13, 13, 0, 127, wave(0x0A00)},
                                          {14, 14, 0, 127, wave(0x0A01)},
                                          {15, 127, 0, 127, wave(0)}};
    EXPECT_EQ(zoneRanges(*i), zones);
}

TEST(KrzRead, KeyMapWithWiderEntries) {
    // 3-byte entries: the last two bytes big-endian, minus 1; a last byte 0 gives wave 0.
    std::vector<uint8_t> entries = {9, 0x0A, 0x01, 9, 0x0A, 0x02, 9, 0x05, 0x00};
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(krz_Read, s, dir, krzFile({krzKeyMapObject(5, "Wide", 3, entries, 2)}, {})), 1);
    const Instrument* i = s.instrument(kInstKind | 5);
    EXPECT_EQ(zoneWaveOnKey(*i, 12), 0x0A00u);
    EXPECT_EQ(zoneWaveOnKey(*i, 13), 0x0A01u);
    EXPECT_EQ(zoneWaveOnKey(*i, 14), 0u);
}

// Counts and sizes past what the object or the file holds: what fits is read, the
// rest is not there.
TEST(KrzRead, HostileObjects) {
    KrzSampleHeader h;
    h.end = 1;
    std::vector<uint8_t> manyHeaders = krzSampleObject(2, "many", {h});
    manyHeaders[10 + 4] = 0xFF;  // 65536 headers declared, one present
    manyHeaders[10 + 4 + 1] = 0xFF;
    std::vector<uint8_t> longMap = krzKeyMapObject(6, "long", 1, {1, 1}, 115);      // 116 entries, 2 present
    std::vector<uint8_t> zeroSize = {0xFF, 0xFF, 0, 0, 0x98, 9, 0, 0, 0xFF, 0xFF};  // name past it
    std::vector<uint8_t> zeroEntry = krzKeyMapObject(8, "zero", 0, {1, 1}, 5);
    TempDir dir;
    WaveStore s;
    std::vector<uint8_t> file = krzFile({manyHeaders, longMap, zeroEntry, zeroSize}, ramp(2, 1));
    ASSERT_EQ(readDirect(krz_Read, s, dir, file), 1) << errorText();
    EXPECT_TRUE(s.wave(wave(2 * 256)));
    EXPECT_FALSE(s.wave(wave(2 * 256 + 1)));
    // No wave name begins with "long": the entries count from 6 x 256. The object's
    // padding holds two more (zero) entries; the keys past it keep the default wave.
    const Instrument* map = s.instrument(kInstKind | 6);
    EXPECT_EQ(zoneWaveOnKey(*map, 13), 0x0600u);
    EXPECT_EQ(zoneWaveOnKey(*map, 15), 0u);
    EXPECT_EQ(zoneWaveOnKey(*map, 16), 0u);
    EXPECT_EQ(zoneWaveOnKey(*map, 127), 0u);
    EXPECT_EQ(zoneWaveOnKey(*s.instrument(kInstKind | 8), 12), 0u);

    // A data area said to start far past the end, and a list that runs to the end of
    // the file: the walk ends there.
    std::vector<uint8_t> huge = krzFile({krzSampleObject(3, "h", {h})}, {});
    huge[4] = huge[5] = huge[6] = 0xFF;
    WaveStore t;
    ASSERT_EQ(readDirect(krz_Read, t, dir, huge), 1) << errorText();
    EXPECT_EQ(t.wave(wave(3 * 256))->length, 0u);
}

TEST(KrzRead, NotPram) {
    TempDir dir;
    WaveStore s;
    EXPECT_EQ(readDirect(krz_Read, s, dir, std::vector<uint8_t>(64, 'P')), 0);
    EXPECT_EQ(errorText(), "krz_Read / Not a .KRZ (PRAM) file");
}

// A floppy set: kr1 holds `first` samples of data, kr2 `second`; both have a data area
// starting at H = 64 (half = 32 samples).
struct FloppySet {
    TempDir dir;
    std::vector<int16_t> one = ramp(200, 5, -500), two = ramp(300, -7, 1000);
    std::string kr1 = dir.file("set.kr1"), kr2 = dir.file("set.kr2");

    void write(const std::vector<KrzSampleHeader>& headers, bool withSecond = true) {
        std::vector<uint8_t> obj = krzSampleObject(1, "Set", headers);
        test::writeFile(kr1, krzFile({obj}, one, 128));
        if (withSecond) test::writeFile(kr2, krzFile({}, two, 64));
    }
};

TEST(KrzFloppies, SampleRunsFromKr1IntoKr2) {
    FloppySet set;
    KrzSampleHeader across;
    across.start = 150;           // 100 bytes before the end of kr1's 200 samples
    across.end = 150 + 120 + 63;  // declared length 184 = 120 + half
    KrzSampleHeader inSecond;
    inSecond.start = 200 + 64 + 10;  // 10 samples into kr2's area, plus half
    inSecond.end = inSecond.start + 19;
    set.write({across, inSecond});
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(s.Imp(set.kr1), 1) << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "kr1");
    const Wavesample* a = s.wave(wave(256));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->length, 120u);
    test::Decoded d = test::decodeAll(s, *s.wave(wave(256)));
    std::vector<int16_t> expected = slice(set.one, 150, 50);
    std::vector<int16_t> rest = slice(set.two, 0, 70);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(samples16(d.pcm), expected);
    EXPECT_EQ(decoded(s, wave(257)), slice(set.two, 10, 20));
    EXPECT_TRUE(host.messages.empty());
}

// Without the next file a sample is cut to what kr1 holds; a sample past all files of
// the set has no frames. The next file deleted after the import fails the decode
// before any piece is delivered.
TEST(KrzFloppies, MissingNextFile) {
    FloppySet set;
    KrzSampleHeader across;
    across.start = 150;
    across.end = 150 + 120 + 63;
    KrzSampleHeader inSecond;
    inSecond.start = 300;
    inSecond.end = 310;
    set.write({across, inSecond}, false);
    WaveStore s;
    ASSERT_EQ(s.Imp(set.kr1), 1) << errorText();
    EXPECT_EQ(s.wave(wave(256))->length, 50u);
    EXPECT_EQ(decoded(s, wave(256)), slice(set.one, 150, 50));
    EXPECT_EQ(s.wave(wave(257))->length, 0u);

    set.write({across, inSecond}, true);
    WaveStore t;
    ASSERT_EQ(t.Imp(set.kr1), 1) << errorText();
    ASSERT_EQ(t.wave(wave(256))->length, 120u);
    ASSERT_TRUE(removeFile(set.kr2));
    test::Decoded d = test::decodeAll(t, *t.wave(wave(256)));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.pieces, 0);
    EXPECT_EQ(errorText(), "krz_Copy / Couldn't open input file");
    ASSERT_TRUE(removeFile(set.kr1));
    EXPECT_EQ(test::decodeAll(t, *t.wave(wave(256))).result, 0);
    EXPECT_EQ(errorText(), "krz_Copy / Couldn't open input file");
}

// ---- Roland

TEST(SdkRead, RecordFieldsAndDataOffset) {
    SdkRecord r;
    r.name = "BASS 01";
    r.rateBit = 1;
    r.key = 72;
    r.bank = 0;
    r.segment = 1;
    r.start = 1001;
    r.end = 5000;
    r.loopStart = 3000;
    r.loopMode = 1;
    r.fine = 5;
    SdkRecord unused;
    unused.start = 10;
    unused.end = 10;  // end not past start: no wave
    SdkRecord second;
    second.name = "TEST";
    second.start = 0;
    second.end = 3;
    second.loopMode = 2;
    std::vector<uint8_t> image = sdkImage("S550", {r, unused, second}, "MY DISK NAMEand more txt");
    std::vector<int> values(4001);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int(i % 4096) - 2048;
    image.resize(0x12000 + 18432 + 1500, 0);
    std::vector<uint8_t> packed = pack12(values);
    image.insert(image.end(), packed.begin(), packed.end());
    std::vector<uint8_t> examples = pack12({0x7FF, 0x008, 0x800, 0xFFF});
    std::copy(examples.begin(), examples.end(), image.begin() + 0x12000);
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "disk.sdk", image), 1) << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "sdk");
    EXPECT_STREQ(s.bank()->name, "MY DISK NAMEand more txt");
    const Wavesample* w = s.wave(wave(0));
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "BASS 01");
    EXPECT_STREQ(w->decode->name, "sdk12_Copy");
    EXPECT_EQ(w->bits, 12);
    EXPECT_EQ(w->rate, 15000u);
    EXPECT_EQ(w->rootKey, 60);
    EXPECT_EQ(w->fineTune, 10);
    EXPECT_EQ(w->length, 4001u);
    EXPECT_EQ(w->loopStart, 2000u);
    EXPECT_EQ(w->loopEnd, 4000u);
    EXPECT_EQ(w->loopFlags, kLoopEnabled | kLoopBidi);
    EXPECT_EQ(w->dataOffset, uint32_t(18432 + 1500 + 0x12000));
    std::vector<int16_t> pcm = decoded(s, wave(0));
    ASSERT_EQ(pcm.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(pcm[i], values[i] * 16) << i;
    EXPECT_FALSE(s.wave(wave(1)));
    EXPECT_EQ(s.wave(wave(2))->rate, 30000u);
    EXPECT_EQ(s.wave(wave(2))->loopFlags, 0);
    EXPECT_EQ(decoded(s, wave(2)), (std::vector<int16_t>{32752, 128, -32768, -16}));
    EXPECT_TRUE(host.messages.empty());
}

TEST(SdkRead, LoopModesModelsAndNames) {
    const uint8_t loops[] = {0x24, 0x2C, 0x00, 0x34};
    TempDir dir;
    for (const char* model : {"S550", "S-50", "S330"}) {
        for (uint8_t mode = 0; mode < 8; ++mode) {
            SdkRecord r;
            r.end = 2;
            r.loopMode = mode;
            WaveStore s;
            ASSERT_EQ(readDirect(sdk_Read, s, dir, sdkImage(model, {r}, "   ")), 1) << errorText();
            EXPECT_EQ(s.wave(wave(0))->loopFlags, loops[mode & 3]) << int(mode);
            EXPECT_EQ(std::string(s.bank()->name), std::string(model) + " DISK");
        }
    }
}

TEST(SdkRead, Refusals) {
    std::vector<uint8_t> notSdk = sdkImage("S550", {});
    notSdk[3] = 1;
    const struct {
        std::vector<uint8_t> file;
        const char* text;
    } cases[] = {
        {notSdk, "sdk_Read / Not an .SDK file"},
        {sdkImage("S770", {}),
         "sdk16_Read / Sorry, don't understand disk images of the 16bit Roland samplers (S-770, S-70...)"},
        {sdkImage("S-70", {}),
         "sdk16_Read / Sorry, don't understand disk images of the 16bit Roland samplers (S-770, S-70...)"},
        {sdkImage("S999", {}), "sdk_Read / Not a supported .SDK file"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WaveStore s;
        EXPECT_EQ(readDirect(sdk_Read, s, dir, c.file), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

// Segment numbers past the image and a file cut inside the records: the wavesamples
// keep what the file holds, and a deleted source is reported by the decoder.
TEST(SdkRead, SegmentsPastTheImageAndMissingSource) {
    SdkRecord far;
    far.bank = 255;
    far.segment = 255;
    far.end = 1000;
    SdkRecord near;
    near.end = 9;
    std::vector<uint8_t> image = sdkImage("S330", {far, near});
    image.resize(0x12000 + 9);  // six samples of data
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "short.sdk", image), 1) << errorText();
    EXPECT_EQ(s.wave(wave(0))->length, 0u);
    EXPECT_EQ(s.wave(wave(1))->length, 6u);
    std::vector<uint8_t> tiny(16, 0);
    std::copy_n("S550", 4, tiny.begin() + 4);
    WaveStore t;
    // A bank item alone is nothing to convert.
    EXPECT_EQ(importBytes(t, dir, "tiny.sdk", tiny), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no wavesample");

    ASSERT_TRUE(removeFile(dir.file("short.sdk")));
    EXPECT_EQ(test::decodeAll(s, *s.wave(wave(1))).result, 0);
    EXPECT_EQ(errorText(), "sdk12_Copy / Couldn't open input file");
}

// ---- AKAI

TEST(AkaiRead, HeaderFields) {
    std::vector<int16_t> data = ramp(100, 300, -15000);
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "kick.snd", akaiFile("KICK 1", 10, 30, 90, data)), 1) << errorText();
    EXPECT_EQ(s.sourceFormat, 39);
    const Wavesample* w = s.wave(wave(0));
    ASSERT_TRUE(w);
    EXPECT_STREQ(w->name, "KICK 1");
    EXPECT_STREQ(w->decode->name, "std_Copy");
    EXPECT_EQ(w->rate, 44100u);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->dataOffset, 58u);
    EXPECT_EQ(w->length, 80u);
    EXPECT_EQ(w->loopStart, 20u);
    EXPECT_EQ(w->loopEnd, 79u);  // the loop runs to the last frame
    EXPECT_EQ(w->loopFlags, kLoopEnabled);
    EXPECT_EQ(decoded(s, wave(0)), slice(data, 10, 80));
    EXPECT_STREQ(s.bank()->name, "AKAI MPC3000 sample files");
}

TEST(AkaiRead, EmptySampleAndRefusal) {
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(akai_Read, s, dir, akaiFile("EMPTY", 0, 0, 0, {})), 1) << errorText();
    EXPECT_EQ(s.wave(wave(0))->length, 0u);
    EXPECT_EQ(s.wave(wave(0))->loopFlags, 0);
    std::vector<uint8_t> other = akaiFile("X", 0, 0, 0, {});
    other[0] = 0x02;
    EXPECT_EQ(readDirect(akai_Read, s, dir, other), 0);
    EXPECT_EQ(errorText(), "akai_WaveRead / Not an AKAI MPC3000 wave file");
    // The raw unsigned row keeps an snd file whose head the AKAI detector refuses.
    ASSERT_EQ(importBytes(s, dir, "raw.snd", other), 1);
    EXPECT_EQ(s.sourceFormat, 38);
}

}  // namespace
}  // namespace kavu
