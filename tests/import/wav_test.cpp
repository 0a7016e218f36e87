// RIFF WAVE import: codec by format tag, chunk order and loop sources, hostile files,
// and the float decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/settle.h"
#include "import/readers.h"
#include "platform/file.h"
#include "support/riff_bytes.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using test::Bytes;
using test::chunk;
using test::concat;
using test::cue;
using test::data;
using test::fmt;
using test::labl;
using test::list;
using test::ltxt;
using test::riff;
using test::smpl;

// The fixture's wave() and instrument() use these fixed keys for each file, also when one store
// takes several files in a row. The reader must therefore put its wavesample and its instrument
// under number 1 each time.
constexpr ItemKey kWave1 = 0x80000001u;
constexpr ItemKey kInst1 = 0x40000001u;

// extensible() writes these bytes straight after the sub-tag. They must match for the sub-tag to
// count: RefusedFormatsLeaveNoItems changes the first of them and expects the file to be refused.
const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// An ADPCM format chunk at 22050 Hz with its block size; extra holds the codec's fields.
Bytes adpcmFmt(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t blockBytes, const Bytes& extra) {
    Bytes body;
    // The byte rate is a rough figure that no expectation looks at. The caller's extra must begin
    // with the extension size, such as 32 for the two bytes of frames per block and the 30 zeros
    // behind them.
    body.u16le(tag).u16le(channels).u32le(22050).u32le(22050u * blockBytes / 1000).u16le(blockBytes);
    body.u16le(bits).raw(extra.data);
    return chunk("fmt ", body);
}

// The Ambisonic B-format sub-formats' GUID tail (xxxxxxxx-0721-11D3-8644-C8C1CA000000).
const uint8_t kAmbisonicTail[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                    0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

Bytes extensible(uint16_t subTag, uint16_t validBits, const uint8_t* guidTail = kGuidTail) {
    Bytes b;
    b.u16le(22).u16le(validBits).u32le(3).u16le(subTag).raw(std::vector<uint8_t>(guidTail, guidTail + 14));
    return b;
}

Bytes fact(uint32_t frames) { return chunk("fact", Bytes().u32le(frames)); }

Bytes inst(uint8_t note, int8_t fine, int8_t gain, uint8_t low, uint8_t high) {
    Bytes b;
    // Fine tune and gain are signed in the file, so -12 is written as 0xF4. The last two bytes are
    // the velocity range, and the body of 7 bytes gets a pad byte.
    b.u8(note).u8(static_cast<uint8_t>(fine)).u8(static_cast<uint8_t>(gain)).u8(low).u8(high).u8(0).u8(127);
    return chunk("inst", b);
}

Bytes text(const char* id, const std::string& s) { return chunk(id, Bytes().text(s, s.size() + 1)); }

// A frame takes 4 bytes, so data(40) holds 10 frames and data(400) holds 100. Many of the lengths
// expected below rest on this.
Bytes pcm16Stereo() { return fmt(1, 2, 44100, 16); }

// read() runs the reader alone on an open file, while import() goes through store.Imp with
// detection and completion. Both overwrite the same path, and decoding opens that file again, so a
// test must decode a wavesample before it writes the next file. wave() and instrument()
// dereference without a check and are for use after a successful result.
class WavRead : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    // Members are initialised in the order they are declared, so dir has to stand above path.
    std::string path = dir.file("t.wav");

    // The reader alone, as the import dispatch calls it.
    int read(const Bytes& b) {
        test::writeFile(path, b.data);
        File f;
        EXPECT_TRUE(f.openRead(path));
        // Clearing here makes the error a test looks at afterwards come from this call, not from
        // an earlier case in the same loop.
        clearError();
        return wav_Read(store, f);
    }
    // The whole import: detection, reader and completion pass.
    int import(const Bytes& b) {
        test::writeFile(path, b.data);
        return store.Imp(path);
    }
    Wavesample& wave() { return *store.wave(kWave1); }
    Instrument& instrument() { return *store.instrument(kInst1); }
};

TEST(WavDetect, ScoresRiffWaveAboveOtherRiffForms) {
    struct Case {
        const char* magic;
        const char* form;
        int score;
    };
    const Case cases[] = {{"RIFF", "WAVE", 2}, {"RIFF", "AVI ", 1}, {"RIFX", "WAVE", 0}, {"FORM", "AIFF", 0}};
    for (const Case& c : cases) {
        // The size field at bytes 4 to 7 stays zero, so the score has to come from the two tags
        // alone.
        uint8_t head[512] = {};
        std::memcpy(head, c.magic, 4);
        std::memcpy(head + 8, c.form, 4);
        EXPECT_EQ(wav_Detect(head), c.score) << c.magic << " " << c.form;
    }
}

TEST_F(WavRead, CodecByFormatTag) {
    struct Case {
        const char* what;
        Bytes format;
        size_t dataBytes;
        const Decoder* decoder;
        int bits, bytesPerSample, isSigned, channels;
        uint32_t length;
        uint32_t framesPerBlock;  // ADPCM: the block layout recorded
    };
    const Case cases[] = {
        {"PCM 16 stereo", pcm16Stereo(), 400, &std_Copy, 16, 2, 1, 2, 100, 0},
        {"PCM 8 mono", fmt(1, 1, 11025, 8), 301, &std_Copy, 8, 1, 0, 1, 301, 0},
        {"PCM 24 stereo", fmt(1, 2, 48000, 24), 600, &std_Copy, 24, 2, 1, 2, 100, 0},
        {"PCM 32 mono", fmt(1, 1, 48000, 32), 400, &std_Copy, 32, 2, 1, 1, 100, 0},
        {"extensible PCM 24", fmt(0xFFFE, 2, 48000, 24, extensible(1, 24)), 600, &std_Copy, 24, 2, 1, 2, 100,
         0},
        {"extensible PCM 20 in 24", fmt(0xFFFE, 1, 48000, 24, extensible(1, 20)), 300, &std_Copy, 24, 2, 1, 1,
         100, 0},
        {"A-law", fmt(6, 1, 8000, 8), 100, &alaw_Copy, 8, 2, 1, 1, 100, 0},
        {"IBM A-law", fmt(0x102, 2, 8000, 8), 100, &alaw_Copy, 8, 2, 1, 2, 50, 0},
        {"mu-law", fmt(7, 1, 8000, 8), 100, &mulaw_Copy, 8, 2, 1, 1, 100, 0},
        {"IBM mu-law", fmt(0x101, 1, 8000, 8), 100, &mulaw_Copy, 8, 2, 1, 1, 100, 0},
        {"extensible A-law", fmt(0xFFFE, 1, 8000, 8, extensible(6, 8)), 100, &alaw_Copy, 8, 2, 1, 1, 100, 0},
        {"extensible mu-law", fmt(0xFFFE, 2, 8000, 8, extensible(7, 8)), 100, &mulaw_Copy, 8, 2, 1, 2, 50, 0},
        {"float 32", fmt(3, 2, 44100, 32), 800, &float_Copy, 32, 2, 1, 2, 100, 0},
        {"float 64", fmt(3, 1, 44100, 64), 800, &float_Copy, 64, 2, 1, 1, 100, 0},
        {"extensible float", fmt(0xFFFE, 2, 44100, 32, extensible(3, 32)), 800, &float_Copy, 32, 2, 1, 2, 100,
         0},
        {"Ambisonic PCM 16", fmt(0xFFFE, 2, 44100, 16, extensible(1, 16, kAmbisonicTail)), 400, &std_Copy, 16,
         2, 1, 2, 100, 0},
        {"Ambisonic float", fmt(0xFFFE, 1, 44100, 32, extensible(3, 32, kAmbisonicTail)), 400, &float_Copy,
         32, 2, 1, 1, 100, 0},
        // Without a fact chunk an ADPCM file's length is what its blocks hold.
        {"MS ADPCM", adpcmFmt(2, 2, 4, 512, Bytes().u16le(32).u16le(500).zeros(30)), 512, &msadpcm_Copy, 4, 2,
         1, 2, 500, 500},
        {"IMA ADPCM", adpcmFmt(17, 1, 4, 512, Bytes().u16le(2).u16le(1017)), 512, &dviadpcm_Copy, 4, 2, 1, 1,
         1017, 1017},
        {"IMA ADPCM 3-bit", adpcmFmt(17, 1, 3, 512, Bytes().u16le(2).u16le(1017)), 512, &dviadpcm_Copy, 3, 2,
         1, 1, 1017, 1017},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(import(riff({c.format, data(c.dataBytes)})), 1) << lastErrorText;
        const Wavesample& w = wave();
        EXPECT_EQ(w.decode, c.decoder);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(w.isSigned, static_cast<uint32_t>(c.isSigned));
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.length, c.length);
        EXPECT_EQ(w.loopFlags & kLoopEnabled, 0);
        EXPECT_EQ(w.layout.byteOrder, ByteOrder::Little);
        EXPECT_EQ(w.layout.adpcm.framesPerBlock, c.framesPerBlock);
        EXPECT_EQ(w.dataOffset, 12 + c.format.size() + 8);
    }
}

// An ADPCM format chunk with its block align, samples per block and, for Microsoft
// ADPCM, the pair count and coefficient pairs.
Bytes adpcmFormat(uint16_t tag, uint16_t blockAlign, uint16_t framesPerBlock, const Bytes& pairs = {}) {
    Bytes b;
    b.u16le(tag).u16le(1).u32le(22050).u32le(11025).u16le(blockAlign).u16le(4);
    b.u16le(uint16_t(2 + pairs.size())).u16le(framesPerBlock);
    // A pair is two 16-bit values, so 28 bytes give a count of 7. Without pairs the count field is
    // left out as well, and the chunk ends after the frames per block: right for IMA, and a cut
    // header for Microsoft ADPCM.
    if (pairs.size() > 0) b.u16le(uint16_t(pairs.size() / 4)).raw(pairs.data);
    return chunk("fmt ", b);
}

// The decode test writes this table into the file and also hands it to msDecodeBlock, so both
// sides must keep using the same one.
const int16_t kPairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

Bytes standardPairs() {
    Bytes b;
    for (const auto& pair : kPairs) b.u16le(uint16_t(pair[0])).u16le(uint16_t(pair[1]));
    return b;
}

// The decoders read only the blocks; the block layout is what the reader recorded.
TEST_F(WavRead, AdpcmBlockLayoutFromTheFormatHeader) {
    Bytes pairs;
    for (int i = 0; i < 7; ++i) pairs.u16le(uint16_t(100 * i + 1)).u16le(uint16_t(-50 * i));
    ASSERT_EQ(import(riff({adpcmFormat(2, 256, 500, pairs), data(1000)})), 1) << lastErrorText;
    const AdpcmParams& ms = wave().layout.adpcm;
    EXPECT_EQ(ms.blockBytes, 256);
    EXPECT_EQ(ms.framesPerBlock, 500);
    EXPECT_EQ(ms.pairCount, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ms.coefficients[i][0], 100 * i + 1) << i;
        EXPECT_EQ(ms.coefficients[i][1], -50 * i) << i;
    }
    EXPECT_EQ(ms.dataBytes, 1000u);

    store.clear();
    ASSERT_EQ(import(riff({data(300), adpcmFormat(17, 36, 65)})), 1) << lastErrorText;
    const AdpcmParams& ima = wave().layout.adpcm;
    EXPECT_EQ(ima.blockBytes, 36);
    EXPECT_EQ(ima.framesPerBlock, 65);
    EXPECT_EQ(ima.pairCount, 0);
    EXPECT_EQ(ima.dataBytes, 300u);

    // A Microsoft format chunk that ends before its coefficient table: the missing
    // fields are 0, not the bytes of the chunk after it.
    store.clear();
    Bytes cut = adpcmFormat(2, 16, 20);
    ASSERT_EQ(import(riff({cut, data(64)})), 1) << lastErrorText;
    EXPECT_EQ(wave().layout.adpcm.pairCount, 0);
    EXPECT_EQ(wave().layout.adpcm.coefficients[0][0], 0);
}

// Blocks of a WAV file decode through the recorded layout to what the block decoders
// give with the layout the file was written with.
TEST_F(WavRead, AdpcmBlocksDecodeWithTheRecordedLayout) {
    const size_t blockBytes = 36, blockCount = 3;
    Bytes blocks;
    uint32_t x = 7;
    // A fixed start value and wrapping 32-bit arithmetic give the same noise on each run. The top
    // byte is taken because the low bits of such a generator repeat quickly.
    for (size_t i = 0; i < blockBytes * blockCount; ++i) blocks.u8((x = x * 69069u + 1u) >> 24);
    // The same bytes serve both codecs, so both headers have to be valid at once. Byte 0 selects a
    // Microsoft coefficient pair, 0 to 6, and is just part of the first sample for IMA. Byte 2 is
    // the IMA step index, 0 to 88, and is part of the step size for Microsoft.
    for (size_t b = 0; b < blockCount; ++b) blocks.data[b * blockBytes] %= 7;       // MS: a valid predictor
    for (size_t b = 0; b < blockCount; ++b) blocks.data[b * blockBytes + 2] %= 89;  // IMA: a valid index
    struct Case {
        const char* what;
        uint16_t tag;
        uint32_t framesPerBlock;
    };
    for (const Case& c :
         {Case{"MS ADPCM", 2, 2 + 2 * (blockBytes - 7)}, Case{"IMA ADPCM", 17, 1 + (blockBytes - 4) * 2}}) {
        SCOPED_TRACE(c.what);
        store.clear();
        Bytes format = adpcmFormat(c.tag, blockBytes, uint16_t(c.framesPerBlock),
                                   c.tag == 2 ? standardPairs() : Bytes());
        // Five frames short of the end stays inside the last block, where the fact chunk is
        // honoured: 60 × 3 - 5 = 175 for Microsoft and 65 × 3 - 5 = 190 for IMA.
        const uint32_t length = uint32_t(c.framesPerBlock * blockCount - 5);
        ASSERT_EQ(import(riff({format, fact(length), chunk("data", blocks)})), 1) << lastErrorText;
        test::Decoded d = test::decodeAll(store, wave());
        ASSERT_EQ(d.result, 1) << lastErrorText;

        // The blocks are decoded in full, and the result is cut to the fact length afterwards,
        // because the block decoders are asked for whole blocks here.
        std::vector<int16_t> expected(c.framesPerBlock * blockCount);
        for (size_t b = 0; b < blockCount; ++b) {
            const uint8_t* block = &blocks.data[b * blockBytes];
            int16_t* out = &expected[b * c.framesPerBlock];
            if (c.tag == 2)
                msDecodeBlock(out, block, blockBytes, 1, c.framesPerBlock, 7, kPairs, c.framesPerBlock);
            else
                imaDecodeBlock(out, block, blockBytes, c.framesPerBlock, 1, 4);
        }
        expected.resize(length);
        std::vector<int16_t> got(d.pcm.size() / 2);
        // The low byte comes first. The shift binds tighter than the or, and the cast turns values
        // from 0x8000 up into negative samples.
        for (size_t i = 0; i < got.size(); ++i) got[i] = int16_t(d.pcm[2 * i] | d.pcm[2 * i + 1] << 8);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(WavRead, RefusedFormatsLeaveNoItems) {
    Bytes unknownGuid = extensible(1, 16);
    unknownGuid.data[10] = 0x11;  // not the standard GUID tail
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"MS ADPCM 3-bit", riff({fmt(2, 1, 8000, 3, Bytes().zeros(34)), data(8)}),
         "Unsupported or invalid MS ADPCM file"},
        {"IMA 5-bit", riff({fmt(17, 1, 8000, 5, Bytes().zeros(4)), data(8)}),
         "Unsupported or invalid Intel DVI/IMA ADPCM file"},
        {"IMA 1-bit", riff({fmt(17, 1, 8000, 1, Bytes().zeros(4)), data(8)}),
         "Unsupported or invalid Intel DVI/IMA ADPCM file"},
        {"OKI ADPCM", riff({fmt(16, 1, 8000, 4), data(8)}), "Unsupported ADPCM compression type"},
        {"IBM ADPCM", riff({fmt(0x103, 1, 8000, 4), data(8)}), "Unsupported ADPCM compression type"},
        {"MPEG layer 3", riff({fmt(0x55, 2, 44100, 0), data(8)}), "Unsupported compression type"},
        {"float 24", riff({fmt(3, 1, 44100, 24), data(8)}), "Unsupported compression type"},
        {"extensible MS ADPCM", riff({fmt(0xFFFE, 1, 8000, 4, extensible(2, 4)), data(8)}),
         "Unsupported compression type"},
        {"extensible foreign GUID", riff({fmt(0xFFFE, 1, 8000, 16, unknownGuid), data(8)}),
         "Unsupported compression type"},
        {"Ambisonic A-law", riff({fmt(0xFFFE, 1, 8000, 8, extensible(6, 8, kAmbisonicTail)), data(8)}),
         "Unsupported compression type"},
        // First-order B-format holds four channels: more than a wavesample takes.
        {"Ambisonic first order",
         riff({fmt(0xFFFE, 4, 48000, 16, extensible(1, 16, kAmbisonicTail)), data(32)}),
         "Can't handle > 2 channels!"},
        {"zero channels", riff({fmt(1, 0, 8000, 16), data(8)}), "Zero channels!"},
        {"zero bits", riff({fmt(1, 1, 8000, 0), data(8)}), "Zero bits per sample!"},
        {"three channels", riff({fmt(1, 3, 8000, 16), data(12)}), "Can't handle > 2 channels!"},
        {"extensible 5.1", riff({fmt(0xFFFE, 6, 48000, 24, extensible(1, 24)), data(36)}),
         "Can't handle > 2 channels!"},
        // The codec is set before the channels are counted.
        {"tag before channels", riff({fmt(0x55, 0, 8000, 16), data(8)}), "Unsupported compression type"},
        {"no data", riff({pcm16Stereo()}), "No wave data found!"},
        {"no format", riff({data(8)}), "No wave data found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.file), 0);
        EXPECT_STREQ(lastErrorWhere, "wav_Read");
        EXPECT_STREQ(lastErrorText, c.message);
        EXPECT_EQ(store.count(), 0u);
        store.clear();
    }
}

TEST_F(WavRead, FactCountsOnlyWithinTheLastBlockOfBlockCodedData) {
    // IMA ADPCM stereo, 2048-byte blocks of 2041 frames; MS ADPCM mono, 256-byte blocks
    // of 500 frames.
    const Bytes ima = adpcmFmt(17, 2, 4, 2048, Bytes().u16le(2).u16le(2041));
    // The frames per block follow from the block size: 2 + (256 - 7) × 2 = 500 for Microsoft mono,
    // and (2048 - 8) × 2 / 2 + 1 = 2041 for IMA stereo.
    const Bytes ms = adpcmFmt(2, 1, 4, 256, Bytes().u16le(32).u16le(500).zeros(30));
    struct Case {
        const char* what;
        Bytes format;
        size_t dataBytes;
        std::vector<uint32_t> facts;  // none, or one fact before and one after the data
        uint32_t length;
    };
    // A fact counts when it lies above the frames of the blocks before the last one and no higher
    // than the total. Three IMA blocks accept 4083 to 6123, so 2041 is passed over. A partial
    // Microsoft block of 100 bytes holds 2 + 93 × 2 = 188 frames, so 600 counts and 700 exceeds
    // the total of 688.
    const Case cases[] = {
        // PCM holds what its data holds, whatever fact says: 0, garbage, too short.
        {"PCM, fact 0", pcm16Stereo(), 400, {0}, 100},
        {"PCM, fact beyond the data", pcm16Stereo(), 400, {0xFFFFFF00u}, 100},
        {"PCM, short fact", pcm16Stereo(), 400, {7}, 100},
        {"PCM, fact after the data", pcm16Stereo(), 400, {0, 9}, 100},
        {"mu-law, fact 0", fmt(7, 1, 8000, 8), 100, {0}, 100},
        // Block-coded: a fact inside the last block is the true end of the sound.
        {"IMA, fact in the last block", ima, 3 * 2048, {2 * 2041 + 100}, 2 * 2041 + 100},
        {"IMA, fact at the last block's end", ima, 3 * 2048, {3 * 2041}, 3 * 2041},
        // libsndfile's stereo files count one block; others write 0 or garbage.
        {"IMA, fact of one block", ima, 3 * 2048, {2041}, 3 * 2041},
        {"IMA, fact 0", ima, 3 * 2048, {0}, 3 * 2041},
        {"IMA, fact beyond the data", ima, 3 * 2048, {0x7FFFFFFFu}, 3 * 2041},
        {"IMA, no fact", ima, 3 * 2048, {}, 3 * 2041},
        // A last block cut short yields the frames its bytes hold; a fact within it counts.
        {"MS, partial last block", ms, 256 + 100, {}, 500 + 2 + 93 * 2},
        {"MS, fact in the partial block", ms, 256 + 100, {600}, 600},
        {"MS, fact past the partial block", ms, 256 + 100, {700}, 500 + 2 + 93 * 2},
        {"MS, fact after the data", ms, 2 * 256, {0, 900}, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes before = c.facts.empty() ? Bytes() : fact(c.facts[0]);
        Bytes after = c.facts.size() > 1 ? fact(c.facts[1]) : Bytes();
        ASSERT_EQ(read(riff({c.format, before, data(c.dataBytes), after})), 1) << lastErrorText;
        EXPECT_EQ(wave().length, c.length);
        store.clear();
    }
}

TEST_F(WavRead, DataBeforeFormatGetsItsLengthOnceTheFormatIsKnown) {
    // The size of a frame is unknown when the data chunk is met, so 400 / 4 = 100 can be worked
    // out only after the format chunk.
    ASSERT_EQ(read(riff({data(400), pcm16Stereo()})), 1);
    EXPECT_EQ(wave().length, 100u);
}

TEST_F(WavRead, SamplerChunkRateRootKeyTuneAndLoop) {
    struct Case {
        const char* what;
        uint32_t fmtRate, period;
        uint32_t rate;
    };
    // The format chunk's rate stands, whatever period the sampler chunk gives.
    const Case rates[] = {
        {"44100 truncated", 44100, 22675, 44100},
        {"44100 rounded", 44100, 22676, 44100},
        {"48000", 48000, 20833, 48000},
        {"period of twice the rate", 22050, 22676, 22050},
        {"period of another rate", 11025, 31250, 11025},
        {"no period", 32000, 0, 32000},
    };
    for (const Case& c : rates) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(riff({fmt(1, 1, c.fmtRate, 16), data(8), smpl(c.period, 60, 0, 0)})), 1);
        EXPECT_EQ(wave().rate, c.rate);
        store.clear();
    }
    ASSERT_EQ(
        read(riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 0x145, 0x0E000000u, 1, 1, 10, 90, 0x80000000u)})),
        1);
    const Wavesample& w = wave();
    EXPECT_EQ(w.rootKey, 0x45);  // the unity note's low byte
    EXPECT_EQ(w.fineTune, 7);    // the top 7 bits of the pitch fraction
    EXPECT_EQ(w.loopStart, 10u);
    EXPECT_EQ(w.loopEnd, 90u);
    EXPECT_EQ(w.loopEndFrac, 0x80);
    EXPECT_EQ(w.loopFlags, kLoopEnabled | kLoopBidi);
}

TEST_F(WavRead, SamplerLoopTypes) {
    struct Case {
        const char* what;
        Bytes before;  // what sets a loop first, if anything
        uint32_t type;
        uint8_t flags;
    };
    const Bytes cueLoop = concat({cue({{4, 3}, {5, 22}}), labl(4, "Loop Start"), labl(5, "Loop End")});
    const Case cases[] = {
        {"forward", {}, 0, kLoopEnabled},
        {"bidirectional", {}, 1, kLoopEnabled | kLoopBidi},
        {"off", {}, 255, 0},
        {"off after a cue loop", cueLoop, 255, 0},
        {"type 2 without a loop", {}, 2, 0},
        {"type 2 keeps a cue loop on", cueLoop, 2, kLoopEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(riff({fmt(1, 1, 8000, 16), data(200), c.before,
                             smpl(0, 60, 0, 1, c.type, 11, 77, 0x05000000)})),
                  1);
        EXPECT_EQ(wave().loopFlags, c.flags);
        EXPECT_EQ(wave().loopStart, 11u);
        EXPECT_EQ(wave().loopEnd, 77u);
        EXPECT_EQ(wave().loopEndFrac, 5);
        store.clear();
    }
}

TEST_F(WavRead, LoopFromCuePointsAndLabels) {
    struct Case {
        const char* what;
        Bytes chunks;
        uint8_t flags;
        uint32_t loopStart, loopEnd;
    };
    const Case cases[] = {
        {"start and end labels",
         concat({cue({{1, 10}, {2, 50}}), labl(1, "Loop Start"), labl(2, "Loop End")}), kLoopEnabled, 10, 50},
        {"start label alone", concat({cue({{1, 10}}), labl(1, "Loop Start")}), 0, 10, 0},
        {"labels before the cue chunk",
         concat({labl(1, "Loop Start"), labl(2, "Loop End"), cue({{1, 10}, {2, 50}})}), 0, 0, 0},
        {"label of an unknown cue", concat({cue({{1, 10}}), labl(9, "Loop End")}), 0, 0, 0},
        {"label text differs in case", concat({cue({{1, 10}}), labl(1, "loop end")}), 0, 0, 0},
        {"first record of an id wins", concat({cue({{3, 30}, {3, 40}}), labl(3, "Loop End")}), kLoopEnabled,
         0, 30},
        // A region (a sound editor's marked range, here the whole sample) is a marker.
        {"ltxt mark", concat({cue({{5, 0}}), list("adtl", {ltxt(5, 400), labl(5, "MARK5")})}), 0, 0, 0},
        {"ltxt of another purpose", concat({cue({{5, 100}}), ltxt(5, 60, "rgn ")}), 0, 0, 0},
        {"labels beside a region",
         concat({cue({{5, 100}, {6, 3}, {7, 9}}), ltxt(5, 60), labl(6, "Loop Start"), labl(7, "Loop End")}),
         kLoopEnabled, 3, 9},
        // Once a loop is on, later labels are skipped.
        {"labels after a sampler loop",
         concat({smpl(0, 60, 0, 1, 0, 1, 2), cue({{5, 100}, {6, 150}}), labl(5, "Loop Start"),
                 labl(6, "Loop End")}),
         kLoopEnabled, 1, 2},
        // A sampler loop of type 255 turns it off and lets later labels set one.
        {"labels after a loop turned off",
         concat({smpl(0, 60, 0, 1, 255, 1, 2), cue({{5, 100}, {6, 150}}), labl(5, "Loop Start"),
                 labl(6, "Loop End")}),
         kLoopEnabled, 100, 150},
        // The cue table belongs to its RIFF chunk, but lists inside it share it.
        {"labels inside an adtl list",
         concat({cue({{1, 8}, {2, 9}}), list("adtl", {labl(1, "Loop Start"), labl(2, "Loop End")})}),
         kLoopEnabled, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(riff({fmt(1, 1, 8000, 16), data(400), c.chunks})), 1);
        EXPECT_EQ(wave().loopFlags, c.flags);
        EXPECT_EQ(wave().loopStart, c.loopStart);
        EXPECT_EQ(wave().loopEnd, c.loopEnd);
        store.clear();
    }
}

TEST_F(WavRead, InstChunkKeyRangeAndTuning) {
    // import() is needed here because the test checks the instrument's finished key map as well as
    // what the chunk put into the wavesample.
    ASSERT_EQ(import(riff({fmt(1, 1, 8000, 16), data(400), inst(50, -12, -6, 36, 72)})), 1);
    const Wavesample& w = wave();
    EXPECT_EQ(w.rootKey, 50);
    EXPECT_EQ(w.fineTune, -12);
    EXPECT_EQ(w.volume, 64);  // -6 dB is about half of full level
    const Layer& layer = instrument().layer;
    ASSERT_EQ(layer.splitCount, 1);
    EXPECT_EQ(layer.splits[0].waveKey, kWave1);
    EXPECT_EQ(layer.splits[0].lowKey, 36);
    EXPECT_EQ(layer.splits[0].highKey, 72);
    // Both ends of the range belong to it: 36 and 72 play the wavesample, 35 and 73 do not. The
    // mask drops the bits above the item number before the comparison with kNoItem.
    for (int key : {0, 35, 73, 127}) EXPECT_EQ(layer.keyMap[key] & kIdMask, kNoItem) << key;
    for (int key : {36, 60, 72}) EXPECT_EQ(layer.keyMap[key], kWave1) << key;
}

TEST_F(WavRead, InstGainIsDecibelsAroundFullVolume) {
    struct Case {
        int8_t gain;
        uint8_t volume;
    };
    // The volume is 127 × 10^(gain / 20), rounded and held to 127. A gain of -20 gives 12.7 and so
    // 13, +6 would give about 253 and is clipped, and -128 rounds to 0.
    const Case cases[] = {{0, 127}, {-6, 64}, {-20, 13}, {6, 127}, {-128, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(read(riff({fmt(1, 1, 8000, 16), data(8), inst(60, 0, c.gain, 0, 127)})), 1);
        EXPECT_EQ(wave().volume, c.volume) << int(c.gain);
        store.clear();
    }
}

TEST_F(WavRead, InfoTextsNameTheItems) {
    std::string longName(100, 'n');
    ASSERT_EQ(import(riff({fmt(1, 1, 8000, 16), data(8),
                           list("INFO", {text("INAM", " Flute C4 "), text("ICMT", "Woodwinds"),
                                         text("ISFT", "Recorder 1.0")})})),
              1);
    // INAM names the wavesample, ICMT the instrument, and ISFT becomes the instrument's notice.
    EXPECT_STREQ(wave().name, " Flute C4 ");  // stored as read, not trimmed
    EXPECT_STREQ(instrument().name, "Woodwinds");
    EXPECT_STREQ(instrument().notice, "Recorder 1.0");
    ASSERT_EQ(read(riff({fmt(1, 1, 8000, 16), data(8), list("INFO", {text("INAM", longName)})})), 1);
    // Names are cut to 80 characters, so a longer text must neither fail the read nor run past the
    // field.
    EXPECT_EQ(std::string(wave().name), longName.substr(0, 80));
}

TEST_F(WavRead, OtherRiffFormsAreWalkedAndBareChunksRefused) {
    // A form other than WAVE scores lower in wav_Detect, but once the reader is called it walks
    // the chunks just the same.
    ASSERT_EQ(read(riff({pcm16Stereo(), data(40)}, "AVI ")), 1);
    EXPECT_EQ(wave().length, 10u);
    store.clear();
    // No RIFF chunk at all: the detector scores 0, and the reader refuses it alike.
    const Bytes bare = concat({pcm16Stereo(), data(40)});
    EXPECT_EQ(wav_Detect(bare.data.data()), 0);
    EXPECT_EQ(read(bare), 0);
    EXPECT_STREQ(lastErrorText, "Not a RIFF file!");
    EXPECT_EQ(store.count(), 0u);
}

// Only the RIFF form is read, and of its format and data chunks the first: bytes after
// the form (a second file appended to the first) and later chunks of the same id
// describe something else.
TEST_F(WavRead, OnlyTheFormIsReadAndItsFirstChunksCount) {
    Bytes appended = riff({fmt(1, 1, 22050, 16), data(400)});
    appended.raw(riff({fmt(1, 2, 8000, 8), data(1000)}).data);
    Bytes dataAfterTheForm = riff({fmt(1, 1, 22050, 16)});
    dataAfterTheForm.raw(data(400).data);
    Bytes unsizedForm = riff({fmt(1, 1, 22050, 16), data(400)});
    unsizedForm.data[4] = 0;  // a writer that never filled the size in: the form runs to the end
    struct Case {
        const char* what;
        Bytes file;
        int result;
        uint32_t rate, length;
        uint8_t channels;
        uint32_t dataOffset;
    };
    const Case cases[] = {
        {"a second file appended", appended, 1, 22050, 200, 1, 44},
        {"data after the form's end", dataAfterTheForm, 0, 0, 0, 0, 0},
        {"a form of size 0", unsizedForm, 1, 22050, 200, 1, 44},
        {"two format chunks", riff({fmt(1, 1, 22050, 16), fmt(1, 2, 11025, 8), data(400)}), 1, 22050, 200, 1,
         68},
        {"two data chunks", riff({fmt(1, 1, 22050, 16), data(200), data(400)}), 1, 22050, 100, 1, 44},
        {"a format chunk inside a nested form",
         riff({fmt(1, 1, 22050, 16), chunk("RIFF", concat({Bytes().tag("WAVE"), fmt(1, 2, 8000, 8)})),
               data(400)}),
         1, 22050, 200, 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(c.file), c.result) << lastErrorText;
        if (c.result) {
            EXPECT_EQ(wave().rate, c.rate);
            EXPECT_EQ(wave().length, c.length);
            EXPECT_EQ(wave().channels, c.channels);
            EXPECT_EQ(wave().dataOffset, c.dataOffset);
        } else {
            EXPECT_STREQ(lastErrorText, "No wave data found!");
        }
        store.clear();
    }
}

// A sampler loop that ends past the data stays on with its end on the last frame, and
// the user is told; one that starts past the data too keeps its length.
TEST_F(WavRead, SamplerLoopPastTheDataEndsWithTheLastFrame) {
    // The layout of game files: 100 frames, the form's size stopping short of the
    // sampler chunk it holds, whose loop lies past the data.
    const Bytes formTooShort =
        test::formCutShort(riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 0, 150, 180)}), 14);
    struct Case {
        const char* what;
        Bytes file;
        uint8_t flags;
        uint32_t loopStart, loopEnd;
        const char* message;  // "" for none
    };
    const Case cases[] = {
        {"end past the data", riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 0, 10, 500)}),
         kLoopEnabled, 10, 99,
         "Sampler loop ends at frame 500, past the last frame (99): it ends with the last frame"},
        {"end one past the data", riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 1, 10, 100)}),
         kLoopEnabled | kLoopBidi, 10, 99, ""},
        {"sampler chunk before the data",
         riff({fmt(1, 1, 8000, 16), smpl(0, 60, 0, 1, 0, 10, 500), data(200)}), kLoopEnabled, 10, 99,
         "Sampler loop ends at frame 500, past the last frame (99): it ends with the last frame"},
        {"start past the data too", formTooShort, kLoopEnabled, 69, 99,
         "Sampler loop 150-180 lies past the last frame (99): it keeps its length and ends with the last "
         "frame"},
        {"longer than the data", riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 0, 150, 400)}),
         kLoopEnabled, 0, 99,
         "Sampler loop 150-400 lies past the last frame (99): it keeps its length and ends with the last "
         "frame"},
        {"loop off", riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 255, 10, 500)}), 0, 10, 99, ""},
        {"start after its end", riff({fmt(1, 1, 8000, 16), data(200), smpl(0, 60, 0, 1, 0, 300, 200)}), 0, 0,
         99, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ASSERT_EQ(import(c.file), 1) << lastErrorText;
        EXPECT_EQ(wave().loopFlags & kLoopModes, c.flags);
        EXPECT_EQ(wave().loopStart, c.loopStart);
        EXPECT_EQ(wave().loopEnd, c.loopEnd);
        if (c.message[0]) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.message);
            EXPECT_EQ(host.messages[0].title, "Attention!");
        } else {
            EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
        }
        store.clear();
    }
}

// Damaged and crafted files: each gives an error or what could be read, never a
// read outside the file or a walk that does not end.
TEST_F(WavRead, HostileFiles) {
    // Deep enough that an unbounded recursion would overflow the stack.
    const Bytes innermost = text("INAM", "deep");
    const int depth = 200000;
    Bytes nested;
    for (int level = 0; level < depth; ++level)
        nested.tag("LIST")
            .u32le(static_cast<uint32_t>(innermost.size() + 12u * (depth - level) - 8))
            .tag("INFO");
    nested.raw(innermost.data);
    nested = riff({pcm16Stereo(), nested, data(40)});
    Bytes hugeRiff = riff({pcm16Stereo(), data(40)});
    hugeRiff.data[4] = hugeRiff.data[5] = hugeRiff.data[6] = hugeRiff.data[7] = 0xFF;
    Bytes dataPastFile = riff({pcm16Stereo(), Bytes().tag("data").u32le(0x7FFFFFF0u).zeros(41)});
    Bytes junkPastFile = riff({pcm16Stereo(), Bytes().tag("JUNK").u32le(0xFFFFFFF0u), data(40)});
    Bytes truncatedInRiff = riff({pcm16Stereo(), data(40), Bytes().u8('L').u8('I')});
    Bytes nameRunsOutOfList = riff(
        {pcm16Stereo(), chunk("LIST", Bytes().tag("INFO").tag("INAM").u32le(400).text("abc", 4)), data(40)});
    Bytes cueCountTooLarge = riff({pcm16Stereo(), data(400), cue({{1, 10}}, 1000000000u),
                                   labl(1, "Loop Start"), cue({{2, 50}}, 0x7FFFFFFFu), labl(2, "Loop End")});
    Bytes truncatedHeader = riff({pcm16Stereo(), data(40)});
    truncatedHeader.u8('s').u8('m').u8('p');  // the file ends inside the next chunk header
    Bytes shortFormat = riff({chunk("fmt ", Bytes().u16le(1).u16le(2).u32le(8000)), data(40)});
    Bytes smplWithoutLoop =
        riff({pcm16Stereo(), data(400), chunk("smpl", Bytes().zeros(28).u32le(5).u32le(0))});
    Bytes shortSmpl = riff({pcm16Stereo(), data(40), chunk("smpl", Bytes().zeros(12).u32le(33))});
    Bytes shortLabel = riff({pcm16Stereo(), data(40), cue({{0, 9}}), chunk("labl", Bytes().u16le(0))});

    struct Case {
        const char* what;
        const Bytes* file;
        int result;
        std::function<void(Wavesample&)> check;
    };
    const Case cases[] = {
        {"lists nested 200000 deep", &nested, 1,
         [](Wavesample& w) {
             EXPECT_EQ(w.length, 10u);
             EXPECT_STRNE(w.name, "deep");  // lists below the depth bound are skipped
         }},
        {"RIFF size past the file", &hugeRiff, 1, [](Wavesample& w) { EXPECT_EQ(w.length, 10u); }},
        {"data size past the file", &dataPastFile, 1, [](Wavesample& w) { EXPECT_EQ(w.length, 10u); }},
        {"chunk size past the file hides the rest", &junkPastFile, 0, nullptr},
        {"text chunk runs past its list", &nameRunsOutOfList, 1,
         [](Wavesample& w) {
             EXPECT_STREQ(w.name, "abc");
             EXPECT_EQ(w.length, 10u);
         }},
        {"cue count larger than its chunk", &cueCountTooLarge, 1,
         [](Wavesample& w) {
             EXPECT_EQ(w.loopStart, 10u);
             EXPECT_EQ(w.loopEnd, 50u);
             EXPECT_EQ(w.loopFlags, kLoopEnabled);
         }},
        {"file ends inside a chunk header", &truncatedHeader, 1,
         [](Wavesample& w) { EXPECT_EQ(w.length, 10u); }},
        {"RIFF ends inside a chunk header", &truncatedInRiff, 1,
         [](Wavesample& w) { EXPECT_EQ(w.length, 10u); }},
        {"format chunk without bits", &shortFormat, 0, nullptr},
        {"sampler loop count without records", &smplWithoutLoop, 1,
         [](Wavesample& w) { EXPECT_EQ(w.loopFlags, 0); }},
        {"sampler chunk cut short", &shortSmpl, 1, [](Wavesample& w) { EXPECT_EQ(w.rootKey, 60); }},
        {"label without its cue id", &shortLabel, 1, [](Wavesample& w) { EXPECT_EQ(w.loopStart, 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import(*c.file), c.result) << lastErrorText;
        if (c.result) c.check(wave());
        store.clear();
    }
    // Every prefix of a rich file ends the walk cleanly.
    Bytes rich = riff({pcm16Stereo(), fact(10), data(40), list("INFO", {text("INAM", "x")}), cue({{1, 2}}),
                       list("adtl", {ltxt(1, 3), labl(1, "Loop End")}), smpl(22675, 60, 0, 1),
                       inst(60, 0, 0, 0, 127)});
    for (size_t n = 0; n <= rich.size(); ++n) {
        Bytes prefix;
        prefix.data.assign(rich.data.begin(), rich.data.begin() + static_cast<long>(n));
        int result = read(prefix);
        // Cut inside the format chunk, its fields read as zeros.
        const std::string error = lastErrorText;
        // Cut inside the RIFF id, the file is none.
        EXPECT_TRUE(result == 1 || error == "No wave data found!" || error == "Zero channels!" ||
                    error == "Zero bits per sample!" || error == "Unsupported compression type" ||
                    (n < 4 && error == "Not a RIFF file!"))
            << n << ": " << lastErrorText;
        store.clear();
    }
}

// 64 MiB of zeros after the data, inside the RIFF: eight million empty chunks, each
// passed over by its header alone, and the wavesample read as it is.
TEST_F(WavRead, MillionsOfEmptyChunksAfterTheDataImport) {
    const uint64_t zeros = uint64_t{64} << 20;
    Bytes head = riff({pcm16Stereo(), data(40)});
    // The RIFF size has to include the zeros, or the walk would end before them: 84 - 8 + 67108864
    // = 67108940. It still fits in 32 bits and is patched in low byte first.
    const uint32_t riffSize = static_cast<uint32_t>(head.size() - 8 + zeros);
    head.data[4] = static_cast<uint8_t>(riffSize);
    head.data[5] = static_cast<uint8_t>(riffSize >> 8);
    head.data[6] = static_cast<uint8_t>(riffSize >> 16);
    head.data[7] = static_cast<uint8_t>(riffSize >> 24);
    test::writeFile(path, head.data);
    std::filesystem::resize_file(path, head.size() + zeros);  // sparse: no 64 MiB written
    // Imp is called directly because import() would write the file again and lose the added zeros.
    ASSERT_EQ(store.Imp(path), 1) << lastErrorText;
    EXPECT_EQ(wave().length, 10u);
    EXPECT_EQ(wave().channels, 2);
    const test::Decoded decoded = test::decodeAll(store, wave());
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.frames, 10u);
}

// The README's demo file: it must stay readable as the looped A4 sine it was made as.
TEST_F(WavRead, ExampleFileIsALoopedSine) {
    ASSERT_EQ(store.Imp(std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav"), 1) << lastErrorText;
    const Wavesample& w = wave();
    EXPECT_STREQ(w.name, "Sine A4");
    EXPECT_EQ(w.rootKey, 69);
    EXPECT_EQ(w.rate, 22000u);
    EXPECT_EQ(w.length, 2000u);
    EXPECT_EQ(w.loopFlags, kLoopEnabled);
    EXPECT_EQ(w.loopStart, 1000u);
    // Both loop points belong to the loop, so it is 1999 - 1000 + 1 = 1000 frames long. At 22000
    // Hz a 440 Hz sine takes 50 frames per cycle, which makes 20 whole cycles.
    EXPECT_EQ(w.loopEnd, 1999u);
    // The loop spans whole cycles: the frame after its end is the one at its start.
    test::Decoded d = test::decodeAll(store, *store.wave(kWave1));
    ASSERT_EQ(d.pcm.size(), 4000u);
    // The last 50 frames, one cycle, are compared with the first 50 of the loop. The factor 2
    // turns frames into bytes of 16-bit mono.
    EXPECT_EQ(std::vector<uint8_t>(d.pcm.begin() + 1950 * 2, d.pcm.end()),
              std::vector<uint8_t>(d.pcm.begin() + 1000 * 2, d.pcm.begin() + 1050 * 2));
}

// --- the float decoder ---

class FloatCopy : public WavRead {
protected:
    // Imports a float file holding the given samples; returns them decoded for a 24-bit
    // sink (the 16-bit one dithers).
    std::vector<int32_t> decodeFloats(const std::vector<double>& values, int bits, int channels) {
        Bytes body;
        for (double v : values) {
            if (bits == 32) {
                float f = static_cast<float>(v);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                body.u32le(u);
            } else {
                uint64_t u;
                std::memcpy(&u, &v, 8);
                body.u32le(static_cast<uint32_t>(u)).u32le(static_cast<uint32_t>(u >> 32));
            }
        }
        EXPECT_EQ(import(riff({fmt(3, static_cast<uint16_t>(channels), 44100, static_cast<uint16_t>(bits)),
                               chunk("data", body)})),
                  1);
        test::Decoded d = test::decodeAll(store, wave(), SampleFormat::Pcm24);
        EXPECT_EQ(d.result, 1);
        std::vector<int32_t> out(d.pcm.size() / 3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int32_t>(uint32_t{d.pcm[3 * i]} << 8 | uint32_t{d.pcm[3 * i + 1]} << 16 |
                                          uint32_t{d.pcm[3 * i + 2]} << 24) >>
                     8;
        return out;
    }
};

TEST_F(FloatCopy, ScalesClipsAndRounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> in = {0.0,         0.5,         -0.5,         -1.0,        1.0,
                                    2.0,         -3.0,        nan,          inf,         -inf,
                                    1.0 / 65536, 3.0 / 65536, -3.0 / 65536, 0.3 / 32768, 0.7 / 32768};
    const std::vector<int32_t> expected = {0,       4194304,  -4194304, -8388608, 8388607,
                                           8388607, -8388608, 0,        8388607,  -8388608,
                                           128,     384,      -384,     77,       179};
    // Halves round to the even neighbour, at the clipping edges too (where a float that
    // cannot hold the half rounds to the same even neighbour); negative zero, a negative
    // NaN and values too small to count are silence.
    const double tie = 1.0 / 8388608;
    const std::vector<double> edges = {2.5 * tie,
                                       -2.5 * tie,
                                       1.5 * tie,
                                       -1.5 * tie,
                                       8388606.5 * tie,
                                       8388607.5 * tie,
                                       -8388607.5 * tie,
                                       -8388608.5 * tie,
                                       -8388606.5 * tie,
                                       -0.0,
                                       -nan,
                                       1e-30,
                                       -1e-30,
                                       1e30};
    const std::vector<int32_t> edgesExpected = {2,        -2,       2, -2, 8388606, 8388607, -8388608,
                                                -8388608, -8388606, 0, 0,  0,       0,       8388607};
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(decodeFloats(in, bits, 1), expected);
        store.clear();
        EXPECT_EQ(decodeFloats(edges, bits, 1), edgesExpected);
        store.clear();
    }
}

TEST_F(FloatCopy, LongDataComesInBoundedPiecesInOrder) {
    const uint32_t frames = 300000;  // 2.4 MB of float stereo: more than one piece
    std::vector<double> in(size_t(frames) * 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = ((i * 37) % 2000) / 1000.0 - 1.0;
    std::vector<int32_t> out = decodeFloats(in, 32, 2);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); i += 997)
        EXPECT_EQ(out[i], std::lrint(std::min(double(float(in[i])) * 8388608, 8388607.0))) << i;
    store.clear();

    struct Counter : SampleSink {
        Counter() : SampleSink(SampleFormat::Pcm16) {}
        void take(const Wavesample&, uint8_t*, uint32_t n) override {
            ++pieces;
            frames += n;
            largest = std::max(largest, n);
        }
        int pieces = 0;
        uint64_t frames = 0;
        uint32_t largest = 0;
    } counter;
    ASSERT_EQ(import(riff({fmt(3, 2, 44100, 32), chunk("data", Bytes().zeros(frames * 8))})), 1);
    ASSERT_EQ(decodeWave({wave(), counter}), 1);
    EXPECT_GT(counter.pieces, 1);
    EXPECT_EQ(counter.frames, frames);
    EXPECT_LE(counter.largest * 4u, kPieceBytes);
}

TEST_F(FloatCopy, ShortEmptyAndMissingSources) {
    // A source cut short after the import fails the decode: no silence where the data was.
    Bytes body;
    body.u32le(0x3F000000u).u32le(0x3F000000u).u32le(0x3F000000u);  // 0.5f three times
    const Bytes file = riff({fmt(3, 1, 8000, 32), chunk("data", body)});
    ASSERT_EQ(import(file), 1);
    ASSERT_EQ(wave().length, 3u);
    test::writeFile(path, std::vector<uint8_t>(file.data.begin(), file.data.end() - 8));
    test::Decoded d = test::decodeAll(store, wave());
    EXPECT_EQ(d.result, 0);
    EXPECT_STREQ(lastErrorText, "The source file changed after it was imported");
    store.clear();

    // A fact chunk claiming more frames than the file holds is cut to what is there.
    ASSERT_EQ(import(riff({fmt(3, 2, 8000, 64), fact(1000), chunk("data", Bytes().zeros(16 * 5))})), 1);
    EXPECT_EQ(wave().length, 5u);
    store.clear();

    // An empty data chunk holds nothing to convert.
    EXPECT_EQ(import(riff({fmt(3, 1, 8000, 32), chunk("data", Bytes())})), 0);
    EXPECT_STREQ(lastErrorText, "the file holds no sample data");

    ASSERT_EQ(import(riff({fmt(3, 1, 8000, 32), chunk("data", Bytes().u32le(0x3F000000u))})), 1);
    std::remove(path.c_str());
    d = test::decodeAll(store, wave());
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.pieces, 0);
    EXPECT_STREQ(lastErrorWhere, "float_Copy");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
}

}  // namespace
}  // namespace kavu
