// RIFF WAVE export: the layout byte for byte, the values derived from the wavesample,
// refusals and failures, and write-read round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using test::Bytes;

// The wavesample kind bit and id 1, the id makeWave gives to its wave.
constexpr ItemKey kWave1 = 0x80000001u;

// Format of a generated wave. Data wider than 8 bits takes two bytes a sample; isSigned only
// labels the data, as the bytes are generated the same way for both.
struct Source {
    int bits = 16;
    int channels = 1;
    uint32_t length = 64;
    bool isSigned = true;
};

// Each test gets a fresh store and directory. makeWave fills sourcePcm with the bytes it also
// writes to source.raw, so tests can compare exported data with the last wave made. It uses id 1
// each time, which is why tests with several cases clear the store before each one.
class WavWrite : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    std::vector<uint8_t> sourcePcm;

    // A wavesample over a raw file of generated PCM, as a reader would leave it.
    Wavesample& makeWave(const Source& s, const char* name = "Test Wave") {
        const int bytes = s.bits > 8 ? 2 : 1;
        sourcePcm.resize(size_t(s.length) * s.channels * bytes);
        for (size_t i = 0; i < sourcePcm.size(); ++i)
            sourcePcm[i] = static_cast<uint8_t>((i * 37 + i / 5) & 0xFF);
        std::string rawPath = dir.file("source.raw");
        // Exports read the PCM from this file, not from sourcePcm, so it has to exist before one
        // runs.
        test::writeFile(rawPath, sourcePcm);
        Wavesample& w = store.createWavesample(1, &std_Copy, name, static_cast<int>(std::strlen(name)));
        w.source = store.keepSource(rawPath);
        w.bits = static_cast<uint8_t>(s.bits);
        w.bytesPerSample = static_cast<uint8_t>(bytes);
        w.channels = static_cast<uint8_t>(s.channels);
        w.length = s.length;
        w.isSigned = s.isSigned ? 1 : 0;
        w.rate = 44100;
        return w;
    }

    // Exports wave 1 through the store and returns the file's bytes. Clearing the error first
    // means a message printed on failure comes from this export.
    std::vector<uint8_t> exportWave(const std::string& name = "out.wav") {
        clearError();
        EXPECT_EQ(store.Exp(dir.file(name), kWave1), 1) << lastErrorWhere << ": " << lastErrorText;
        return test::readFile(dir.file(name));
    }
};

// Past the end it returns a marker value instead of reading out of bounds, so a short file shows
// up as a failed comparison.
uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return at + 4 <= f.size() ? u32le(&f[at]) : 0xDEADBEEFu;
}
uint16_t le16(const std::vector<uint8_t>& f, size_t at) {
    return at + 2 <= f.size() ? u16le(&f[at]) : 0xBEEFu;
}

// Fields of the closing smpl chunk, counted from the end of the file.
struct SamplerFields {
    uint32_t period, unityNote, pitchFraction, loopCount, loopType, loopStart, loopEnd, loopFraction;
};
// The writer ends a file with a smpl chunk holding one loop: 8 bytes of header, 36 of fixed fields
// and 24 for the loop, 68 in all. Counting back from the end avoids working out the sizes of the
// chunks before it, which change with the name, the data and the loop.
SamplerFields samplerOf(const std::vector<uint8_t>& f) {
    size_t s = f.size() - 68;
    EXPECT_EQ(std::string(f.begin() + static_cast<long>(s), f.begin() + static_cast<long>(s) + 4), "smpl");
    return {le32(f, s + 16), le32(f, s + 20), le32(f, s + 24), le32(f, s + 36),
            le32(f, s + 48), le32(f, s + 52), le32(f, s + 56), le32(f, s + 60)};
}

TEST_F(WavWrite, LoopedEightBitMonoByteForByte) {
    Wavesample& w = makeWave({8, 1, 1001, false}, "Loop");
    w.rate = 22050;
    w.loopStart = 100;
    w.loopEnd = 900;
    w.loopEndFrac = 128;
    w.loopFlags = kLoopEnabled | kLoopBidi;
    w.rootKey = 69;
    w.fineTune = 3;
    const std::vector<uint8_t> file = exportWave();

    // INAM and ICMT: "Loop", its zero and one more (an even-length name); L = 2 * 6 + 76.
    const size_t isft = 44 + 1002 + 12 + 2 * 14 + 8;
    // Only the start and the closing zero of the ISFT text are checked; the bytes between are
    // copied from the file into the expected data, so their wording is left open.
    ASSERT_GT(file.size(), isft + 48);
    std::vector<uint8_t> software(file.begin() + static_cast<long>(isft),
                                  file.begin() + static_cast<long>(isft) + 48);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(software.data()), 11), "KAVU v2.0, ");
    EXPECT_EQ(software.back(), 0);

    Bytes e;
    // The RIFF size is the padded data, 88 for the INFO list, 112 for the fixed parts (form type
    // 4, fmt 24, data header 8, list header 8, smpl 68) and 194 that only a looped wave adds (cue
    // 84, adtl list 110).
    e.tag("RIFF").u32le(1002 + 88 + 112 + 194).tag("WAVE");
    e.tag("fmt ").u32le(16).u16le(1).u16le(1).u32le(22050).u32le(22050).u16le(1).u16le(8);
    // The data chunk holds the 1001 sample bytes; the pad byte follows outside it.
    e.tag("data").u32le(1001).raw(sourcePcm).u8(0x80);
    e.tag("LIST").u32le(88).tag("INFO");
    e.tag("INAM").u32le(6).text("Loop", 6).tag("ICMT").u32le(6).text("Loop", 6);
    e.tag("ISFT").u32le(48).raw(software);
    // Three cue points of 24 bytes and their count make 76. Cues 0 and 1 both sit at the loop
    // start: 0 carries the range, 1 and 2 mark its two ends.
    e.tag("cue ").u32le(76).u32le(3);
    e.u32le(0).u32le(0).tag("data").u32le(0).u32le(0).u32le(100);
    e.u32le(1).u32le(1).tag("data").u32le(0).u32le(0).u32le(100);
    e.u32le(2).u32le(2).tag("data").u32le(0).u32le(0).u32le(900);
    e.tag("LIST").u32le(102).tag("adtl");
    // The region holds frames 100 to 900: 801 of them.
    e.tag("ltxt").u32le(20).u32le(0).u32le(801).tag("mark").zeros(8);
    e.tag("labl").u32le(16).u32le(0).text("Loop Range", 12);
    e.tag("labl").u32le(16).u32le(1).text("Loop Start", 12);
    e.tag("labl").u32le(14).u32le(2).text("Loop End", 10);
    // The tuning is stored as a 32-bit fraction of a semitone: 3/128 * 2^32 = 3 << 25. One second
    // divided by 22050 is 45351 ns.
    e.tag("smpl").u32le(60).u32le(0).u32le(0).u32le(1000000000u / 22050).u32le(69).u32le(3u << 25);
    e.u32le(0).u32le(0).u32le(1).u32le(0);
    // Loop type 1 is the bidirectional loop, and the end is the loop's last frame, as stored in
    // the wave. The end fraction 128 of 256 becomes half of 2^32, 0x80000000.
    e.u32le(0).u32le(1).u32le(100).u32le(900).u32le(0x80000000u).u32le(0);
    EXPECT_EQ(file, e.data);
}

TEST_F(WavWrite, SixteenBitStereoUnloopedHeaderAndClosingChunks) {
    makeWave({16, 2, 300, true}, "Pad5x");
    const std::vector<uint8_t> file = exportWave();
    const uint32_t d = 300 * 4, l = 2 * 6 + 76;  // a 5-character name needs only its zero
    // Without a loop the cue and adtl chunks are left out, so no 194 is added here; the file is 8
    // bytes longer than its RIFF size.
    EXPECT_EQ(le32(file, 4), d + l + 112);
    EXPECT_EQ(file.size(), d + l + 120);
    EXPECT_EQ(le16(file, 22), 2);           // channels
    EXPECT_EQ(le32(file, 28), 44100u * 4);  // bytes per second
    EXPECT_EQ(le16(file, 32), 4);           // block alignment
    EXPECT_EQ(le16(file, 34), 16);          // bits
    EXPECT_EQ(le32(file, 40), d);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.begin() + 44 + d), sourcePcm);
    // The INFO list, then directly the sampler chunk with the loop off.
    EXPECT_EQ(std::string(file.begin() + 44 + d, file.begin() + 44 + d + 4), "LIST");
    EXPECT_EQ(le32(file, 44 + d + 4), l);
    EXPECT_EQ(le32(file, 44 + d + 16), 6u);  // INAM size
    EXPECT_EQ(std::string(file.begin() + 44 + d + 8 + l, file.begin() + 44 + d + 12 + l), "smpl");
    // A loop entry is written even with the loop off; type 255 marks it.
    EXPECT_EQ(samplerOf(file).loopType, 255u);
    EXPECT_EQ(samplerOf(file).loopCount, 1u);
}

TEST_F(WavWrite, SamplerValuesDerivedFromTheWavesample) {
    // The fields up to rate go into the wave; the last line is what the smpl chunk must hold. Type
    // 0 is a forward loop, 1 bidirectional and 255 none. kLoopOn or kLoopSustain alone counts as a
    // loop, and the bidirectional bit alone does not. An end fraction below the start fraction
    // gives 0, not a wrapped value.
    struct Case {
        const char* what;
        uint8_t loopFlags;
        uint8_t loopStartFrac, loopEndFrac;
        int8_t fineTune;
        uint32_t rate;
        uint32_t loopType, loopFraction, unityNote, pitchFraction, period;
    };
    const Case cases[] = {
        // 10^9 / 44100 = 22675.7 ns, rounded.
        {"forward", kLoopEnabled, 0, 0, 0, 44100, 0, 0, 61, 0, 22676},
        {"bidirectional", kLoopEnabled | kLoopBidi, 0, 0, 0, 44100, 1, 0, 61, 0, 22676},
        {"reverse and release bits beside the loop", kLoopEnabled | kLoopReverse | kLoopRelease, 0, 0, 0,
         44100, 0, 0, 61, 0, 22676},
        {"loop-on bit alone", kLoopOn, 0, 0, 0, 44100, 0, 0, 61, 0, 22676},
        {"sustain bit alone", kLoopSustain, 0, 0, 0, 44100, 0, 0, 61, 0, 22676},
        {"bidirectional bit without a loop", kLoopBidi, 0, 0, 0, 44100, 255, 0, 61, 0, 22676},
        {"end fraction 128", kLoopEnabled, 0, 128, 0, 44100, 0, 0x80000000u, 61, 0, 22676},
        {"end fraction below start fraction", kLoopEnabled, 5, 2, 0, 44100, 0, 0, 61, 0, 22676},
        {"fine tune up", 0, 0, 0, 3, 8000, 255, 0, 61, 3u << 25, 125000},
        // The fraction only raises the note: 5/128 flat of 61 is 123/128 above 60.
        {"fine tune down names the key below", 0, 0, 0, -5, 8000, 255, 0, 60, 123u << 25, 125000},
        {"rate 0 gives no period", 0, 0, 0, 0, 0, 255, 0, 61, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.clear();
        Wavesample& w = makeWave({16, 1, 10, true});
        w.loopFlags = c.loopFlags;
        w.loopStartFrac = c.loopStartFrac;
        w.loopEndFrac = c.loopEndFrac;
        w.fineTune = c.fineTune;
        w.rate = c.rate;
        w.loopStart = 2;
        w.loopEnd = 7;
        w.rootKey = 61;
        const std::vector<uint8_t> file = exportWave();
        const bool loopOn = (c.loopFlags & kLoopEnabled) != 0;
        // 20 data bytes (10 frames of 16 bits) and an INFO list with two texts of 10 bytes, "Test
        // Wave" and its zero. kLoopEnabled covers more than one bit, so a case with just one of
        // them counts as looped and adds the 194 bytes.
        EXPECT_EQ(le32(file, 4), 20 + (2 * 10 + 76) + 112 + (loopOn ? 194u : 0u));
        const SamplerFields s = samplerOf(file);
        EXPECT_EQ(s.loopType, c.loopType);
        EXPECT_EQ(s.loopFraction, c.loopFraction);
        EXPECT_EQ(s.pitchFraction, c.pitchFraction);
        EXPECT_EQ(s.period, c.period);
        EXPECT_EQ(s.unityNote, c.unityNote);
        // Start and end are written even when the loop is off.
        EXPECT_EQ(s.loopStart, 2u);
        EXPECT_EQ(s.loopEnd, 7u);
    }
}

TEST_F(WavWrite, EightBitDataUnsignedAndSixteenBitSigned) {
    // WAVE data is unsigned at 8 bits and signed at 16, so only the other two encodings change.
    // Flipping the top bit converts either way: signed 8-bit 0x00 becomes 0x80.
    struct Case {
        Source source;
        uint8_t flip;  // what the writer does to the high byte of each sample
    };
    const Case cases[] = {
        {{8, 1, 40, true}, 0x80}, {{8, 2, 40, false}, 0}, {{16, 1, 40, false}, 0x80}, {{16, 2, 40, true}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.bits << " bits, signed " << c.source.isSigned);
        store.clear();
        makeWave(c.source);
        const std::vector<uint8_t> file = exportWave();
        std::vector<uint8_t> expected = sourcePcm;
        const size_t step = c.source.bits > 8 ? 2 : 1;
        // Starts at the high byte: index 0 for 8 bits, 1 for little-endian 16 bits; the low byte
        // stays as it is.
        for (size_t i = step - 1; i < expected.size(); i += step) expected[i] ^= c.flip;
        EXPECT_EQ(
            std::vector<uint8_t>(file.begin() + 44, file.begin() + 44 + static_cast<long>(expected.size())),
            expected);
    }
}

TEST_F(WavWrite, RefusesItemsThatAreNoWavesample) {
    makeWave({16, 1, 10, true});
    store.createInstrument(1, kWave1, "Inst", 4);
    store.createBank("Bank", 4);
    for (ItemKey key : {0x40000001u, kBankKey}) {
        // The writer is called on an open file so that tell can show that it refused before
        // writing a byte.
        File out;
        ASSERT_TRUE(out.create(dir.file("refused.wav")));
        clearError();
        EXPECT_EQ(wav_Write(store, &out, key), 0);
        EXPECT_STREQ(lastErrorWhere, "wav_Write");
        EXPECT_STREQ(lastErrorText, "Export type not supported by .WAV");
        EXPECT_EQ(out.tell(), 0u);
    }
}

TEST_F(WavWrite, FailsWhenTheDecoderFails) {
    Wavesample& w = makeWave({16, 1, 10, true});
    w.source = store.keepSource(dir.file("gone.raw"));
    File out;
    ASSERT_TRUE(out.create(dir.file("out.wav")));
    clearError();
    EXPECT_EQ(wav_Write(store, &out, kWave1), 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");  // the decoder's own message stays
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

TEST_F(WavWrite, FailsWhenTheDiskIsFull) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Large enough to fail inside the sample data, and small enough to fail only at the end.
    for (uint32_t length : {200000u, 10u}) {
        SCOPED_TRACE(length);
        store.clear();
        makeWave({16, 2, length, true});
        File out;
        ASSERT_TRUE(out.create("/dev/full"));
        clearError();
        EXPECT_EQ(wav_Write(store, &out, kWave1), 0);
        EXPECT_STREQ(lastErrorWhere, "wav_Write");
        EXPECT_STREQ(lastErrorText, "File Write Error");
    }
}

TEST_F(WavWrite, RoundTripsKeepEveryFieldAndThePcm) {
    struct Case {
        Source source;
        uint8_t loopFlags;
    };
    // Twelve cases: two widths, two channel counts and three loop settings. The signedness follows
    // the width as WAVE stores it, so the PCM comes back without a flipped bit. An unlooped wave
    // must keep its loop points too.
    std::vector<Case> cases;
    for (int bits : {8, 16})
        for (int channels : {1, 2})
            for (uint8_t flags : {uint8_t(kLoopEnabled), uint8_t(kLoopEnabled | kLoopBidi), uint8_t(0)})
                cases.push_back(
                    {{bits, channels, 501, bits > 8}, flags});  // odd: 8-bit mono needs a pad byte
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.bits << " bits, " << c.source.channels
                                        << " channels, loop flags " << int(c.loopFlags));
        store.clear();
        Wavesample& w = makeWave(c.source, "Round Trip");
        w.loopStart = 123;
        w.loopEnd = 456;
        w.loopEndFrac = 64;
        w.loopFlags = c.loopFlags;
        w.rootKey = 57;
        w.fineTune = 12;
        // A copy, since w refers into the store and the import below replaces its contents.
        const Wavesample before = w;
        const std::vector<uint8_t> first = exportWave("first.wav");

        ASSERT_EQ(store.Imp(dir.file("first.wav")), 1) << lastErrorText;
        const Wavesample& back = *store.wave(kWave1);
        EXPECT_STREQ(back.name, before.name);
        EXPECT_STREQ(store.instrument(0x40000001u)->name, before.name);
        EXPECT_EQ(back.decode, &std_Copy);
        EXPECT_EQ(back.bits, before.bits);
        EXPECT_EQ(back.bytesPerSample, before.bytesPerSample);
        EXPECT_EQ(back.isSigned, before.isSigned);
        EXPECT_EQ(back.channels, before.channels);
        EXPECT_EQ(back.length, before.length);
        EXPECT_EQ(back.rate, before.rate);
        EXPECT_EQ(back.loopFlags, before.loopFlags);
        EXPECT_EQ(back.loopStart, before.loopStart);
        EXPECT_EQ(back.loopEnd, before.loopEnd);
        EXPECT_EQ(back.loopStartFrac, before.loopStartFrac);
        EXPECT_EQ(back.loopEndFrac, before.loopEndFrac);
        EXPECT_EQ(back.rootKey, before.rootKey);
        EXPECT_EQ(back.fineTune, before.fineTune);
        test::Decoded d = test::decodeAll(store, *store.wave(kWave1));
        EXPECT_EQ(d.pcm, sourcePcm);
        // Writing what was read gives the same file again.
        EXPECT_EQ(exportWave("second.wav"), first);
    }
}

}  // namespace
}  // namespace kavu
