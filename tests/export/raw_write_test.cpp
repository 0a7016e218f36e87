// Raw signed and unsigned export, and the MIDI Sample Dump stream (header, packets,
// 7-bit encoding, checksums).
#include <gtest/gtest.h>

#include <vector>

#include "export/pcm_wave_fixture.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {
namespace {

using test::slice;

// Key of the wavesample that addWave(1, ...) creates; the low bits carry the id.
constexpr ItemKey kWave1 = 0x80000001u;
// The header is 21 bytes from F0 to F7. A packet is 5 lead bytes, 120 data bytes, the checksum and
// the closing F7, which makes 127.
constexpr size_t kHeader = 21, kPacket = 127;

class RawExport : public test::PcmWaveExport {
protected:
    // The data bytes of every packet, in order.
    static std::vector<uint8_t> dataBytes(const std::vector<uint8_t>& sds) {
        std::vector<uint8_t> out;
        // Only whole packets count: a short tail is dropped without a failure, so callers check
        // the size of the dump themselves before relying on the result.
        for (size_t at = kHeader; at + kPacket <= sds.size(); at += kPacket) {
            // Skips F0 7E 00 02 and the packet number. The padding of the last packet stays in the
            // result.
            std::vector<uint8_t> d = slice(sds, at + 5, 120);
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }
};

TEST_F(RawExport, RawAndSndHoldTheFramesSignedAndUnsigned) {
    struct Case {
        test::PcmSource source;
        std::vector<uint8_t> raw, snd;
    };
    // Going between signed and unsigned flips the top bit of each sample: 0x7F becomes 0xFF, and
    // 16-bit 0x1234 becomes 0x9234, stored as 34 92. The second case shows that the extension
    // decides the output form, whatever form the source has.
    const Case cases[] = {
        {{{0x00, 0x80, 0x7F}, 1, 1, 8000, true}, {0x00, 0x80, 0x7F}, {0x80, 0x00, 0xFF}},
        {{{0x00, 0x80, 0x7F}, 1, 1, 8000, false}, {0x80, 0x00, 0xFF}, {0x00, 0x80, 0x7F}},
        // Stereo stays interleaved; 16-bit stays little-endian.
        {{{0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00}, 2, 2, 8000, true},
         {0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00},
         {0x34, 0x92, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0x80}},
    };
    for (const Case& c : cases) {
        // Every case reuses id 1, so the store is emptied before the next wavesample is added.
        store_.clear();
        addWave(1, c.source);
        int result = 0;
        EXPECT_EQ(exportAs(kWave1, "raw", &result), c.raw);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(exportAs(kWave1, "snd", &result), c.snd);
        EXPECT_EQ(result, 1);
    }
}

TEST_F(RawExport, DumpHeaderFields) {
    struct Case {
        uint8_t bytesPerSample;
        uint32_t rate;
        uint8_t loopFlags;
        std::vector<uint8_t> period;
        uint8_t loopType;
    };
    // The period is 1e9 / rate in nanoseconds, split into three 7-bit bytes, lowest first: 22050
    // Hz gives 45351 = 0x27 + 0x62 * 128 + 0x02 * 16384. Loop type 0x7F means no loop, 0 a forward
    // loop and 1 a bidirectional one.
    const Case cases[] = {
        {1, 22050, 0, {0x27, 0x62, 0x02}, 0x7F},
        {2, 44100, kLoopEnabled, {0x14, 0x31, 0x01}, 0},  // 22675.7 ns rounds to 22676
        {1, 8000, kLoopOn | kLoopBidi, {0x48, 0x50, 0x07}, 1},
        {1, 0, kLoopSustain, {0x7F, 0x7F, 0x7F}, 0},  // no rate: the longest period
        {1, 100, 0, {0x7F, 0x7F, 0x7F}, 0x7F},        // 10 ms does not fit 21 bits
        {2, 1000000000, 0, {0x01, 0x00, 0x00}, 0x7F},
    };
    for (const Case& c : cases) {
        store_.clear();
        // The buffer grows with the sample width, so each case has 300 frames and the length field
        // is the same: 0x2C + 2 * 128.
        Wavesample& w =
            addWave(1, {std::vector<uint8_t>(300u * c.bytesPerSample), c.bytesPerSample, 1, c.rate});
        // Both loop points need more than one 7-bit byte, which exposes a wrong byte order: 129 is
        // 01 01 00 and 0x4005 is 05 00 01. The end lies beyond the 300 frames and is still
        // expected as it stands, not cut to the length.
        w.loopStart = 129;
        w.loopEnd = 0x4000 + 5;
        w.loopFlags = c.loopFlags;
        std::vector<uint8_t> b = exportAs(kWave1, "sds");
        // Bytes 4 and 5 are the sample number, 0 here although the wavesample has id 1; the last
        // byte is the width in bits.
        const std::vector<uint8_t> fixed = {
            0xF0, 0x7E, 0x00, 0x01, 0x00, 0x00, uint8_t(8 * c.bytesPerSample)};
        EXPECT_EQ(slice(b, 0, 7), fixed);
        EXPECT_EQ(slice(b, 7, 3), c.period) << c.rate;
        EXPECT_EQ(slice(b, 10, 3), (std::vector<uint8_t>{0x2C, 0x02, 0x00}));  // length 300
        EXPECT_EQ(slice(b, 13, 3), (std::vector<uint8_t>{0x01, 0x01, 0x00}));
        EXPECT_EQ(slice(b, 16, 3), (std::vector<uint8_t>{0x05, 0x00, 0x01}));
        EXPECT_EQ(b.at(19), c.loopType) << int(c.loopFlags);
        EXPECT_EQ(b.at(20), 0xF7);
    }
}

TEST_F(RawExport, DumpFieldsBeyondTwentyOneBitsHoldTheLargestValue) {
    Wavesample& w = addWave(1, {std::vector<uint8_t>(4), 1, 1, 22050});
    // One more than 21 bits can hold. Masking would turn it into 0, so the expected 7F 7F 7F tells
    // saturation from truncation.
    w.loopStart = 0x200000;
    w.loopEnd = 0xFFFFFFFFu;
    std::vector<uint8_t> b = exportAs(kWave1, "sds");
    EXPECT_EQ(slice(b, 13, 6), (std::vector<uint8_t>{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}));
}

TEST_F(RawExport, SamplesBecomeLeftJustifiedSevenBitGroups) {
    struct Case {
        test::PcmSource source;
        std::vector<uint8_t> data;
    };
    // Samples are first made offset binary, then cut into 7-bit groups from the top, with the
    // leftover bits shifted up. 8 bits take two bytes: 0xFF gives 7F 40. 16 bits take three:
    // 0x1235 gives 0x1235 >> 9 = 09, then 0D, then the low two bits 01 << 5 = 20.
    const Case cases[] = {
        {{{0x00, 0x80, 0x7F}, 1, 1, 8000, true}, {0x40, 0x00, 0x00, 0x00, 0x7F, 0x40}},
        {{{0x80, 0x00, 0xFF}, 1, 1, 8000, false}, {0x40, 0x00, 0x00, 0x00, 0x7F, 0x40}},
        {{{0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F}, 2, 1, 8000, true},
         {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x60}},
        {{{0x35, 0x12}, 2, 1, 8000, false}, {0x09, 0x0D, 0x20}},  // 0x1235
        // Stereo is dumped as the mean of the offset values: (100+128 + -50+128) / 2 = 153.
        {{{100, uint8_t(-50), 0x7F, 0x7F}, 1, 2, 8000, true}, {0x4C, 0x40, 0x7F, 0x40}},
        {{{0xFF, 0x7F, 0xFF, 0x7F}, 2, 2, 8000, true}, {0x7F, 0x7F, 0x60}},
    };
    for (const Case& c : cases) {
        store_.clear();
        addWave(1, c.source);
        int result = 0;
        std::vector<uint8_t> b = exportAs(kWave1, "sds", &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(b.size(), kHeader + kPacket);
        std::vector<uint8_t> expected = c.data;
        // Every case fits in one packet, whose unused data bytes must be zero.
        expected.resize(120, 0);
        EXPECT_EQ(dataBytes(b), expected);
    }
}

TEST_F(RawExport, PacketsAreNumberedFramedAndChecksummed) {
    // 61 eight-bit frames: 122 data bytes, one full packet and one of 2 bytes.
    std::vector<uint8_t> pcm(61);
    // The values wrap at 256: frame 60 holds 300 - 256 = 44, which is 172 in offset binary and is
    // dumped as 56 00.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 5);
    addWave(1, {pcm, 1, 1, 8000});
    std::vector<uint8_t> b = exportAs(kWave1, "sds");
    ASSERT_EQ(b.size(), kHeader + 2 * kPacket);
    for (size_t p = 0; p < 2; ++p) {
        size_t at = kHeader + p * kPacket;
        EXPECT_EQ(slice(b, at, 5), (std::vector<uint8_t>{0xF0, 0x7E, 0x00, 0x02, uint8_t(p)}));
        uint8_t sum = 0;
        // The checksum is the XOR of everything after F0 up to the last data byte, offsets 1 to
        // 124, so it covers the packet number too.
        for (size_t i = at + 1; i < at + 125; ++i) sum ^= b[i];
        EXPECT_EQ(b[at + 125], sum);
        EXPECT_EQ(b[at + 126], 0xF7);
    }
    std::vector<uint8_t> data = dataBytes(b);
    uint8_t last = uint8_t(60 * 5 + 128);
    EXPECT_EQ(slice(data, 120, 2), (std::vector<uint8_t>{uint8_t(last >> 1), uint8_t((last & 1) << 6)}));
    EXPECT_EQ(slice(data, 122, 118), std::vector<uint8_t>(118, 0));
}

TEST_F(RawExport, PacketNumbersWrapAfter128) {
    // 7681 frames make 15362 data bytes: 128 full packets and one holding 2 bytes. The packet
    // number has 7 bits, so the 129th packet is number 0 again.
    addWave(1, {std::vector<uint8_t>(128 * 60 + 1), 1, 1, 8000});
    std::vector<uint8_t> b = exportAs(kWave1, "sds");
    ASSERT_EQ(b.size(), kHeader + 129 * kPacket);
    EXPECT_EQ(b[kHeader + 127 * kPacket + 4], 127);
    EXPECT_EQ(b[kHeader + 128 * kPacket + 4], 0);
}

TEST_F(RawExport, AnEmptyWavesampleIsJustTheHeader) {
    addWave(1, {{}, 1, 1, 8000});
    int result = 0;
    EXPECT_EQ(exportAs(kWave1, "sds", &result).size(), kHeader);
    EXPECT_EQ(result, 1);
}

// All six writers of single wavesamples (these and the AIFF, IFF and Sun audio ones).
TEST_F(RawExport, OnlyWavesamplesAreWritten) {
    addWave(1, {{1, 2}, 1, 1, 8000});
    // The instrument and the bank exist, so the refusals below concern the kind of item and not a
    // missing one, which gives a different error.
    store_.createInstrument(1, kWave1, "inst", 4);
    store_.createBank("bank", 4);
    struct Case {
        const char* ext;
        const char* where;
        const char* text;
    };
    const Case cases[] = {
        {"raw", "raw_Write", "Export type not supported by .RAW"},
        {"snd", "snd_Write", "Export type not supported by .SND"},
        {"sds", "sds_Write", "Export type not supported by .SDS"},
        {"aif", "aiff_Write", "Export type not supported by .AIFF"},
        {"iff", "iff_Write", "Export type not supported by .IFF"},
        {"au", "au_Write", "Export type not supported by .AU"},
    };
    for (const Case& c : cases) {
        for (ItemKey key : {0x40000001u, kBankKey, kFolderKey}) {
            // Starts at 1 so that the 0 checked below has to come from the export.
            int result = 1;
            EXPECT_TRUE(exportAs(key, c.ext, &result).empty());
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(lastErrorWhere, c.where);
            EXPECT_STREQ(lastErrorText, c.text);
        }
        // Id 0x99 was never added, so the lookup fails with the same text for every extension.
        int result = 1;
        exportAs(0x80000099u, c.ext, &result);
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(lastErrorText, "No such item");
    }
}

TEST_F(RawExport, DecoderAndWriteFailuresFailTheExport) {
    Wavesample& w = addWave(1, {std::vector<uint8_t>(200000, 9), 1, 1, 8000});
    for (const char* ext : {"raw", "snd", "sds"}) {
        File full;
        // /dev/full can be opened but every write to it fails for lack of space, so the error
        // arises while writing. The skip leaves the whole test, including the missing source
        // checks further down.
        if (!full.create("/dev/full")) GTEST_SKIP() << "no /dev/full";
        WriteFn write = std::string(ext) == "raw"   ? raw_Write
                        : std::string(ext) == "snd" ? snd_Write
                                                    : sds_Write;
        EXPECT_EQ(write(store_, &full, kWave1), 0) << ext;
        EXPECT_STREQ(lastErrorText, "File Write Error");
    }
    // Points the wavesample at a file that was never created. The error must then carry the
    // decoder's name and not the writer's.
    w.source = store_.keepSource(dir_.file("gone.pcm"));
    for (const char* ext : {"raw", "snd", "sds"}) {
        int result = 1;
        exportAs(kWave1, ext, &result);
        EXPECT_EQ(result, 0) << ext;
        EXPECT_STREQ(lastErrorWhere, "std_Copy");
    }
}

}  // namespace
}  // namespace kavu

namespace kavu::test {
namespace {

// sds_Write and sds_Read agree: a dump reads back with its PCM, rate and loop.
TEST_F(PcmWaveExport, SampleDumpRoundTripThroughTheReader) {
    struct Case {
        uint8_t bytesPerSample;
        uint32_t frames;
    };
    // 61 frames of 16 bits take 183 data bytes, so the second packet is part padding that the
    // reader must not take for samples. 1000 frames fill exactly 25 packets, and 333 frames of 8
    // bits end in a partly filled one.
    for (Case c : {Case{2, 61}, Case{2, 1000}, Case{1, 333}}) {
        PcmSource s;
        s.bytesPerSample = c.bytesPerSample;
        s.rate = 44100;
        for (uint32_t i = 0; i < c.frames; ++i) {
            // Covers the signed 16-bit range from -32768 up, wrapping at 65536; 8-bit cases keep
            // just the high byte.
            int value = int(i * 977 % 65536) - 32768;
            if (c.bytesPerSample == 2) {
                s.pcm.push_back(uint8_t(value));
                s.pcm.push_back(uint8_t(value >> 8));
            } else {
                s.pcm.push_back(uint8_t(value >> 8));
            }
        }
        Wavesample& w = addWave(1, s);
        w.loopStart = 10;
        w.loopEnd = c.frames - 5;
        w.loopFlags = kLoopEnabled;
        int result = 0;
        exportAs(0x80000001u, "sds", &result);
        ASSERT_EQ(result, 1) << lastErrorText;

        WaveStore back;
        ASSERT_EQ(back.Imp(dir_.file("out.sds")), 1) << lastErrorWhere << ": " << lastErrorText;
        // The dump numbers its sample 0: the reader keys the wavesample by that number.
        Wavesample* r = back.wave(kWaveKind | 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->length, c.frames);
        // 44100 Hz is stored as 22676 ns, which reads back as about 44099.5 Hz, hence the
        // tolerance.
        EXPECT_NEAR(double(r->rate), 44100.0, 2.0) << "the period is whole nanoseconds";
        EXPECT_EQ(r->loopStart, 10u);
        EXPECT_EQ(r->loopEnd, c.frames - 5);
        EXPECT_NE(r->loopFlags & kLoopEnabled, 0);
        EXPECT_EQ(r->bytesPerSample, c.bytesPerSample) << "16-bit data is dumped at 16 bits, 8-bit at 8";
        // Dumps hold offset-binary data; written out as raw signed PCM it is what went in.
        std::string raw = dir_.file("back.raw");
        ASSERT_EQ(back.Exp(raw, kWaveKind | 0), 1) << lastErrorText;
        EXPECT_EQ(readFile(raw), s.pcm) << c.frames << " frames of " << int(c.bytesPerSample * 8) << " bits";
        // Frees id 1 for the next case.
        store_.clear();
    }
}

}  // namespace
}  // namespace kavu::test
