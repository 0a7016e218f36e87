// AIFF and IFF 8SVX/16SV export: exact layout, loop and tuning fields, round trips
// through the IFF reader, and failures that fail the export.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/pcm_wave_fixture.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {
namespace {

using test::be16At;
using test::be32At;
using test::Bytes;
using test::PcmSource;
using test::slice;

constexpr ItemKey kWave1 = 0x80000001u;

// The values wrap at 256, so long ramps repeat; the offset of 3 keeps the first byte from being
// zero.
std::vector<uint8_t> ramp(size_t n, int step = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * step + 3);
    return v;
}

class AiffExport : public test::PcmWaveExport {};

// Spells out both files byte for byte for one small looped sample. The odd frame count forces a
// pad byte, and the other tests read single fields at offsets that follow from this layout.
TEST_F(AiffExport, ElevenFramesNamedAbLaidOutByteForByte) {
    std::vector<uint8_t> pcm = ramp(11, 20);
    Wavesample& w = addWave(1, {pcm, 1, 1, 22050, true, "ab"});
    w.loopStart = 2;
    w.loopEnd = 9;
    w.loopFlags = kLoopEnabled;
    w.rootKey = 64;
    // Fine tune counts 128ths of a semitone and the INST chunk counts cents: -64 * 100 / 128 =
    // -50.
    w.fineTune = -64;

    Bytes aiff;
    // 140 is the whole file of 148 bytes less the 8 of this header.
    aiff.tag("FORM").u32be(140).tag("AIFF");
    aiff.tag("COMM").u32be(18).u16be(1).u32be(11).u16be(8);
    aiff.raw({0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    // 34 bytes are the marker count and two markers of 16: id 2, position 4, length byte 1 and
    // text 9. The text's own zero is counted in its length, which makes each marker even.
    aiff.tag("MARK").u32be(34).u16be(2);
    aiff.u16be(1).u32be(2).u8(9).text("beg loop", 9);
    // The marker after the loop's last frame.
    aiff.u16be(2).u32be(10).u8(9).text("end loop", 9);
    // Root key 64 and a detune of -50 cents, then the full key and velocity ranges and no gain.
    aiff.tag("INST").u32be(20).u8(64).u8(uint8_t(-50)).u8(0).u8(127).u8(0).u8(127).u16be(0);
    // Sustain loop and release loop are the same: play mode 1, from marker 1 to marker 2.
    aiff.u16be(1).u16be(1).u16be(2).u16be(1).u16be(1).u16be(2);
    aiff.tag("NAME").u32be(4).text("ab", 4);
    // The chunk size leaves out the pad byte (8 + 11), as IFF chunk sizes do; the form
    // size counts it.
    aiff.tag("SSND").u32be(19).u32be(0).u32be(0).raw(pcm).u8(0);
    int result = 0;
    std::vector<uint8_t> written = exportAs(kWave1, "aif", &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(written.size(), 148u);
    EXPECT_EQ(written, aiff.data);

    Bytes iff;
    iff.tag("FORM").u32be(76).tag("8SVX");
    // Frames 2 to 9 loop: a cycle of 8.
    iff.tag("VHDR").u32be(20).u32be(2).u32be(9).u32be(8).u16be(22050).u8(1).u8(0).u32be(0x10000);
    iff.tag("NAME").u32be(4).text("ab", 4);
    iff.tag("CHAN").u32be(4).u32be(1);
    iff.tag("BODY").u32be(11).raw(pcm).u8(0);
    written = exportAs(kWave1, "iff", &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(written.size(), 84u);
    EXPECT_EQ(written, iff.data);
}

TEST_F(AiffExport, NameChunkHoldsTheTextItsZeroAndEvenFill) {
    struct Case {
        const char* name;
        uint32_t size;
    };
    const Case cases[] = {{"abc", 4}, {"abcd", 6}, {"a", 2}, {"", 2}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        Wavesample& w = addWave(id, {ramp(4), 1, 1, 8000, true, c.name});
        std::string name = w.name;  // an empty name gets the store's default
        // Length plus the zero, rounded up to even: "abc" gives (3 + 2) & ~1 = 4 and "abcd" gives
        // 6.
        uint32_t expectedSize = uint32_t(name.size() + 2) & ~1u;
        // The empty name has been replaced by then, so its table size does not apply and the size
        // worked out from the stored name is used.
        if (*c.name) {
            EXPECT_EQ(expectedSize, c.size);
        }
        std::vector<uint8_t> aiff = exportAs(kWaveKind | id, "aif");
        // The form header takes 12 bytes, COMM 26, MARK 42 and INST 28, so NAME starts at 108, its
        // size is at 112 and its text at 116.
        EXPECT_EQ(be32At(aiff, 112), expectedSize) << c.name;
        std::vector<uint8_t> text = slice(aiff, 116, expectedSize);
        std::vector<uint8_t> wanted(name.begin(), name.end());
        wanted.resize(expectedSize, 0);
        EXPECT_EQ(text, wanted);
        std::vector<uint8_t> iff = exportAs(kWaveKind | id, "iff");
        // Only the form header and the 28 bytes of VHDR come before NAME here, so it starts at 40.
        EXPECT_EQ(be32At(iff, 44), expectedSize);
        EXPECT_EQ(slice(iff, 48, expectedSize), wanted);
        ++id;
    }
}

TEST_F(AiffExport, InstrumentChunkPlayModesAndDetune) {
    struct Case {
        uint8_t loopFlags;
        int8_t fineTune;
        uint16_t playMode;
        int8_t detune;
    };
    // Detune is fine tune * 100 / 128 with the fraction dropped towards zero: 127 gives 99, -1
    // gives 0 and -128 gives -100. Play mode is 0 for no loop, 1 for forward and 2 for
    // bidirectional; the bidirectional bit counts only when a loop is on.
    const Case cases[] = {
        {0, 0, 0, 0},
        {kLoopEnabled, -64, 1, -50},
        {kLoopEnabled | kLoopBidi, 127, 2, 99},
        {kLoopOn, 64, 1, 50},
        {kLoopSustain, -1, 1, 0},
        {kLoopBidi, -128, 0, -100},  // bidirectional but off
    };
    Wavesample& w = addWave(1, {ramp(100), 1, 1, 8000});
    for (const Case& c : cases) {
        w.loopFlags = c.loopFlags;
        w.fineTune = c.fineTune;
        w.loopStart = 10;
        w.loopEnd = 90;
        std::vector<uint8_t> b = exportAs(kWave1, "aif");
        // The INST fields start at offset 88: detune is at 89, the sustain loop's play mode at 96
        // and the release loop's at 102.
        EXPECT_EQ(be16At(b, 96), c.playMode) << "flags " << int(c.loopFlags);
        EXPECT_EQ(be16At(b, 102), c.playMode);
        EXPECT_EQ(int8_t(b.at(89)), c.detune) << "fine tune " << int(c.fineTune);
        // The markers hold the loop points whatever the loop state.
        EXPECT_EQ(be32At(b, 50), 10u);
        // The end marker stands after the loop's last frame, so 90 is written as 91.
        EXPECT_EQ(be32At(b, 66), 91u);
    }
}

TEST_F(AiffExport, SampleRatesAsExtendedNumbers) {
    struct Case {
        uint32_t rate;
        std::vector<uint8_t> bytes;
    };
    // The largest rate has its highest bit at 31, so its exponent is 16383 + 31 = 0x401E. A rate
    // of 0 has no highest bit and is written as all zeros.
    const Case cases[] = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {8000, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0xFFFFFFFFu, {0x40, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    Wavesample& w = addWave(1, {ramp(2), 1, 1, 8000});
    for (const Case& c : cases) {
        w.rate = c.rate;
        EXPECT_EQ(slice(exportAs(kWave1, "aif"), 28, 10), c.bytes) << c.rate;
    }
}

TEST_F(AiffExport, SixteenBitByteOrders) {
    // Signed 0x1234 and 0xFFFE; an unsigned source 0x9234 is written signed as 0x1234.
    addWave(1, {{0x34, 0x12, 0xFE, 0xFF}, 2, 1, 8000, true});
    // 0x9234 unsigned lies 0x1234 above the midpoint 0x8000, so its signed form is 0x1234.
    addWave(2, {{0x34, 0x92}, 2, 1, 8000, false});
    std::vector<uint8_t> aiff = exportAs(kWave1, "aif");
    EXPECT_EQ(be16At(aiff, 26), 16);
    EXPECT_EQ(slice(aiff, aiff.size() - 4, 4), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFE}));
    std::vector<uint8_t> iff = exportAs(kWave1, "iff");
    EXPECT_EQ(slice(iff, 8, 4), (std::vector<uint8_t>{'1', '6', 'S', 'V'}));
    // The 16SV body keeps the low byte first, unlike the AIFF sound data above.
    EXPECT_EQ(slice(iff, iff.size() - 4, 4), (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
    // The sound data starts at 132 plus the size of the name text. That is 6 for "wave" and also
    // for "_wave", so a prefix from the uniqueness rule would not move it.
    EXPECT_EQ(slice(exportAs(kWaveKind | 2, "aif"), 132 + 6, 2), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST_F(AiffExport, VoiceHeaderCarriesLoopRateVolumeAndChannels) {
    struct Case {
        uint8_t loopFlags;
        uint32_t rate;
        uint8_t volume;
        uint8_t channels;
        uint32_t oneShot, repeat, cycle;
        uint16_t rateField;
        uint32_t volumeField;
        uint32_t chan;
    };
    // The loop runs from 100 to 250 in 300 frames: 100 before it, 200 from its start to the end of
    // the data, and a cycle of 250 - 100 + 1 = 151. Without a loop all 300 are one-shot. Volume
    // scales 127 to 0x10000 with the fraction dropped, so 63 gives 32509.
    const Case cases[] = {
        {kLoopEnabled, 22050, 127, 1, 100, 200, 151, 22050, 0x10000, 1},
        {0, 48000, 63, 2, 300, 0, 0, 48000, 32509, 6},  // above 65535 Hz is refused
        {kLoopOn | kLoopBidi, 65535, 0, 2, 100, 200, 151, 65535, 0, 6},
    };
    for (const Case& c : cases) {
        // Emptying the store lets each pass use the same key and name again; a prefixed name could
        // change the size of NAME and shift the offsets below.
        store_.clear();
        Wavesample& w = addWave(1, {std::vector<uint8_t>(300 * c.channels), 1, c.channels, c.rate});
        w.loopStart = 100;
        w.loopEnd = 250;
        w.loopFlags = c.loopFlags;
        w.volume = c.volume;
        std::vector<uint8_t> b = exportAs(kWave1, "iff");
        EXPECT_EQ(be32At(b, 20), c.oneShot);
        EXPECT_EQ(be32At(b, 24), c.repeat);
        EXPECT_EQ(be32At(b, 28), c.cycle);
        EXPECT_EQ(be16At(b, 32), c.rateField) << c.rate;
        EXPECT_EQ(be32At(b, 36), c.volumeField) << int(c.volume);
        EXPECT_EQ(be32At(b, 56 + 6), c.chan);  // name "wave": N = 6
        // The body size counts bytes, so it grows with the channels, while the counts in the voice
        // header are frames.
        EXPECT_EQ(be32At(b, 64 + 6), 300u * c.channels);
    }
}

TEST_F(AiffExport, DecoderFailureFailsTheExport) {
    Wavesample& w = addWave(1, {ramp(10), 1, 1, 8000});
    // The wavesample now points at a file that does not exist, so the failure comes when the
    // decoder opens its source, during the export.
    w.source = store_.keepSource(dir_.file("gone.pcm"));
    for (const char* ext : {"aif", "iff"}) {
        // Starts at 1 so that a result left untouched would fail the check.
        int result = 1;
        exportAs(kWave1, ext, &result);
        EXPECT_EQ(result, 0) << ext;
        EXPECT_STREQ(lastErrorWhere, "std_Copy");
        EXPECT_STREQ(lastErrorText, "Couldn't open input file");
    }
}

// Every write to /dev/full fails for lack of space, although opening it succeeds. The writers are
// called directly because they must be given that file.
TEST_F(AiffExport, WriteFailureFailsTheExport) {
    // Opened only to find out whether the device exists; each writer gets its own handle below.
    File probe;
    if (!probe.create("/dev/full")) GTEST_SKIP() << "no /dev/full";
    addWave(1, {std::vector<uint8_t>(200000, 1), 1, 1, 8000});
    struct Case {
        WriteFn write;
        const char* where;
    };
    for (const Case& c : {Case{aiff_Write, "aiff_Write"}, Case{iff_Write, "iff_Write"}}) {
        File full;
        ASSERT_TRUE(full.create("/dev/full"));
        EXPECT_EQ(c.write(store_, &full, kWave1), 0);
        EXPECT_STREQ(lastErrorWhere, c.where);
        EXPECT_STREQ(lastErrorText, "File Write Error");
    }
}

// Round trips through the IFF reader: PCM (signed), rate, loop and key data as far as
// each layout carries them.
struct RoundTrip {
    const char* ext;
    uint8_t bytesPerSample;
    uint8_t channels;
    bool isSigned;
    uint8_t loopFlags;
    // Differs from loopFlags where the file cannot tell two settings apart: kLoopOn comes back as
    // kLoopEnabled.
    uint8_t expectedFlags;
};

class AiffRoundTrip : public test::PcmWaveExport, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(AiffRoundTrip, KeepsPcmRateAndLoop) {
    const RoundTrip& c = GetParam();
    // An odd count, so 8-bit mono data needs a pad byte, which must not come back as an extra
    // frame.
    const uint32_t frames = 501;
    std::vector<uint8_t> pcm = ramp(frames * c.bytesPerSample * c.channels, 7);
    Wavesample& w = addWave(1, {pcm, c.bytesPerSample, c.channels, 32000, c.isSigned, "Strings"});
    w.loopStart = 100;
    w.loopEnd = 400;
    w.loopFlags = c.loopFlags;
    w.rootKey = 57;
    // -64 becomes -50 cents in the file and exactly -64 again when read. Most other values would
    // lose a little to rounding.
    w.fineTune = -64;
    w.volume = 127;
    ASSERT_EQ(store_.Exp(dir_.file(std::string("rt.") + c.ext), kWave1), 1);

    // A second store makes sure that what is checked comes from the file and not from the exported
    // wavesample.
    WaveStore back;
    ASSERT_EQ(back.Imp(dir_.file(std::string("rt.") + c.ext)), 1) << lastErrorText;
    Wavesample* r = back.wave(kWave1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->length, frames);
    EXPECT_EQ(r->channels, c.channels);
    EXPECT_EQ(r->bytesPerSample, c.bytesPerSample);
    EXPECT_EQ(r->rate, 32000u);
    EXPECT_EQ(r->isSigned, 1u);
    EXPECT_EQ(r->loopStart, 100u);
    EXPECT_EQ(r->loopEnd, 400u);
    EXPECT_EQ(r->loopFlags, c.expectedFlags);
    EXPECT_STREQ(back.instrument(0x40000001u)->name, "Strings");
    // AIFF carries root key and fine tune in its INST chunk. The voice header has no place for
    // them but holds a volume, which comes back on the instrument's layer.
    if (std::string(c.ext) == "aif") {
        EXPECT_EQ(r->rootKey, 57);
        EXPECT_EQ(r->fineTune, -64);
    } else {
        EXPECT_EQ(back.instrument(0x40000001u)->layer.layerVolume, 127);
    }
    std::vector<uint8_t> expected = pcm;
    if (!c.isSigned)  // the files hold signed samples
        for (size_t i = c.bytesPerSample - 1; i < expected.size(); i += c.bytesPerSample) expected[i] ^= 0x80;
    test::Decoded d = test::decodeAll(back, *r);
    ASSERT_EQ(d.result, 1);
    // The comparison is low byte first for both formats, so for AIFF this also checks that
    // decoding swaps the bytes back.
    EXPECT_EQ(d.pcm, expected);
}

// Covers both formats with 8 and 16 bits, mono and stereo, and signed and unsigned sources.
const RoundTrip kRoundTrips[] = {
    {"aif", 1, 1, true, kLoopEnabled, kLoopEnabled},
    {"aif", 2, 2, true, kLoopEnabled | kLoopBidi, kLoopEnabled | kLoopBidi},
    {"aif", 1, 2, false, 0, 0},
    {"aif", 2, 1, false, kLoopOn, kLoopEnabled},
    {"iff", 1, 1, true, kLoopEnabled, kLoopEnabled},
    {"iff", 1, 2, false, kLoopEnabled, kLoopEnabled},
    {"iff", 2, 1, true, kLoopEnabled, kLoopEnabled},
    {"iff", 2, 2, false, kLoopEnabled, kLoopEnabled},
    // The voice header has no direction: a bidirectional loop comes back forward.
    {"iff", 2, 2, true, kLoopEnabled | kLoopBidi, kLoopEnabled},
};

INSTANTIATE_TEST_SUITE_P(Layouts, AiffRoundTrip, ::testing::ValuesIn(kRoundTrips));

// The loop points are set but no flag is, so the header must carry a repeat part of 0; otherwise
// the reader would take the points for a real loop.
TEST_F(AiffExport, IffWithoutLoopComesBackWithoutLoop) {
    Wavesample& w = addWave(1, {ramp(300), 1, 1, 8000});
    w.loopStart = 10;
    w.loopEnd = 20;
    ASSERT_EQ(store_.Exp(dir_.file("noloop.iff"), kWave1), 1);
    WaveStore back;
    ASSERT_EQ(back.Imp(dir_.file("noloop.iff")), 1);
    EXPECT_EQ(back.wave(kWave1)->length, 300u);
    EXPECT_EQ(back.wave(kWave1)->loopFlags, 0);
}

}  // namespace
}  // namespace kavu
