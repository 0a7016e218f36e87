// AIFF, AIFC, 8SVX and 16SV import: detection, chunk fields, loops, hostile chunk walks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/formats.h"
#include "import/readers.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;

// Builds small IFF sound files byte by byte in memory and checks what the import makes of them.
// The helpers nest: chunk() wraps a body, the specific builders call it, and form() joins the
// results into one file image. A test then goes through Imp, with format detection and the
// completion pass, or straight into xiff_Read when the reader's own fields and errors matter.
// Results are read back from the store under the fixed keys below, and refusals through
// lastErrorWhere and lastErrorText.
constexpr ItemKey kWave1 = 0x80000001u;
constexpr ItemKey kInst1 = 0x40000001u;

// One chunk: id, big-endian size, body, and the pad byte after an odd body.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
    Bytes b;
    // The stored size leaves out the pad byte: a 5-byte body is announced as 5 but takes 6 bytes.
    // A reader has to round the step up itself to land on the next chunk.
    b.tag(id).u32be(static_cast<uint32_t>(body.size())).raw(body);
    if (body.size() & 1) b.u8(0);
    return b.data;
}

// The size is written as zero first and patched into bytes 4 to 7 once the chunks are in, highest
// byte first. It leaves out the tag and the size field: a form without chunks is 12 bytes long and
// says 4.
std::vector<uint8_t> form(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
    Bytes b;
    b.tag("FORM").u32be(0).tag(type);  // the reader does not consult the form size
    for (const auto& c : chunks) b.raw(c);
    uint32_t formSize = static_cast<uint32_t>(b.size() - 8);
    b.data[4] = uint8_t(formSize >> 24);
    b.data[5] = uint8_t(formSize >> 16);
    b.data[6] = uint8_t(formSize >> 8);
    b.data[7] = uint8_t(formSize);
    return b.data;
}

// Ten bytes of an 80-bit extended number.
std::vector<uint8_t> extended(uint16_t signAndExponent, uint64_t mantissa) {
    Bytes b;
    b.u16be(signAndExponent).u32be(uint32_t(mantissa >> 32)).u32be(uint32_t(mantissa));
    return b.data;
}

// 0x400E less the exponent bias of 16383 is 15. The mantissa keeps its integer bit as the top bit,
// so the point falls after the upper 16 bits, 0xAC44, which is 44100.
const std::vector<uint8_t> kRate44100 = extended(0x400E, 0xAC44000000000000ull);

std::vector<uint8_t> commChunk(uint16_t channels, uint32_t frames, uint16_t bits,
                               const std::vector<uint8_t>& rate = kRate44100) {
    return chunk("COMM", Bytes().u16be(channels).u32be(frames).u16be(bits).raw(rate).data);
}

// The header says mono, 4 frames and 16 bits whatever the compression, so a test that expects 8,
// 24, 32 or 64 bits proves that the reader takes the width from the type. The name's count is one
// byte, which limits names to 255 characters.
std::vector<uint8_t> aifcCommChunk(const char* compression, const std::string& name) {
    Bytes b;
    b.u16be(1).u32be(4).u16be(16).raw(kRate44100).tag(compression).u8(uint32_t(name.size()));
    b.data.insert(b.data.end(), name.begin(), name.end());
    return chunk("COMM", b.data);
}

// The offset counts filler bytes between the two header words and the first sample. Offset 3 with
// 8 sample bytes makes a body of 8 + 3 + 8 = 19 bytes, so a pad byte follows too.
std::vector<uint8_t> ssndChunk(const std::vector<uint8_t>& samples, uint32_t offset = 0) {
    return chunk("SSND", Bytes().u32be(offset).u32be(0).zeros(offset).raw(samples).data);
}

// The name field is a fixed nine bytes, which makes a record 16 bytes long, while the length byte
// is the caller's to choose. Keeping them apart lets a test announce a length that does not fit
// the text.
Bytes& marker(Bytes& b, uint16_t id, uint32_t position, const std::string& name, uint8_t length) {
    return b.u16be(id).u32be(position).u8(length).text(name, 9);
}

std::vector<uint8_t> loopMarkers(uint32_t begin, uint32_t end) {
    Bytes b;
    b.u16be(2);
    marker(b, 1, begin, "beg loop", 9);
    marker(b, 2, end, "end loop", 9);
    return chunk("MARK", b.data);
}

// After the key and detune come the key range 0 to 127, the velocity range 1 to 127 and a gain of
// 0. The loop refers to marker ids 1 and 2, the ones loopMarkers() writes, so the two must change
// together.
std::vector<uint8_t> instChunk(uint8_t baseNote, int8_t detune, uint16_t playMode) {
    Bytes b;
    b.u8(baseNote).u8(uint8_t(detune)).u8(0).u8(127).u8(1).u8(127).u16be(0);
    b.u16be(playMode).u16be(1).u16be(2).zeros(6);
    return chunk("INST", b.data);
}

// One-shot and repeat add up to the sample's length, and cycle is the length of one loop pass.
// Volume is 16.16 fixed point, so the default 0x10000 is unity. Compression 0 means plain samples.
std::vector<uint8_t> vhdrChunk(uint32_t oneShot, uint32_t repeat, uint32_t cycle, uint16_t rate,
                               uint32_t volume = 0x10000, uint8_t compression = 0) {
    Bytes b;
    b.u32be(oneShot).u32be(repeat).u32be(cycle).u16be(rate).u8(1).u8(compression).u32be(volume);
    return chunk("VHDR", b.data);
}

std::vector<uint8_t> textChunk(const char* id, const std::string& text) {
    return chunk(id, std::vector<uint8_t>(text.begin(), text.end()));
}

// Fixture with one store per test. Tests run many cases against that store and look up the same
// keys after each, so nothing may survive from the case before: readOnly() clears the store
// itself, while import() counts on Imp for that.
class IffImport : public ::testing::Test {
protected:
    // Imports bytes from a file with the given extension; returns Imp's result.
    int import(const std::vector<uint8_t>& bytes, const std::string& ext = "aif") {
        path_ = dir_.file("in." + ext);
        test::writeFile(path_, bytes);
        return store_.Imp(path_);
    }
    // Runs the reader alone (no completion pass): for the fields the reader sets.
    int readOnly(const std::vector<uint8_t>& bytes) {
        path_ = dir_.file("in.bin");
        test::writeFile(path_, bytes);
        store_.clear();
        File f;
        EXPECT_TRUE(f.openRead(path_));
        return xiff_Read(store_, f);
    }
    // A missing wavesample is reported here and replaced by missing_, so the checks that follow
    // fail on default fields instead of crashing on a null pointer.
    Wavesample& wave() {
        Wavesample* w = store_.wave(kWave1);
        EXPECT_NE(w, nullptr);
        return w ? *w : missing_;
    }
    Instrument* inst() { return store_.instrument(kInst1); }

    test::RecordingHost host_;
    test::TempDir dir_;
    std::string path_;
    WaveStore store_;
    Wavesample missing_{};
};

// Detection sees the form tag at byte 0 and the type at byte 8; the size between them stays zero
// and must not matter. A match scores 2 on one row and 0 on the other two, with 8SVX and 16SV
// sharing the iff row.
TEST(IffDetect, ScoresEachFormTypeOnItsOwnRow) {
    struct Case {
        const char* start;
        const char* type;
        int aiff, aifc, iff;
    };
    const Case cases[] = {
        {"FORM", "AIFF", 2, 0, 0}, {"FORM", "AIFC", 0, 2, 0}, {"FORM", "8SVX", 0, 0, 2},
        {"FORM", "16SV", 0, 0, 2}, {"FORM", "ILBM", 0, 0, 0}, {"RIFF", "AIFF", 0, 0, 0},
        {"form", "AIFF", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t head[kDetectSize] = {};
        std::memcpy(head, c.start, 4);
        std::memcpy(head + 8, c.type, 4);
        EXPECT_EQ(aiff_Detect(head), c.aiff) << c.start << c.type;
        EXPECT_EQ(aifc_Detect(head), c.aifc) << c.start << c.type;
        EXPECT_EQ(iff_Detect(head), c.iff) << c.start << c.type;
    }
}

TEST_F(IffImport, AnIffFileWithAnotherExtensionStillGoesToTheIffReader) {
    ASSERT_EQ(import(form("8SVX", {vhdrChunk(4, 0, 0, 8000), chunk("BODY", {1, 2, 3, 4})}), "dat"), 1);
    EXPECT_EQ(store_.sourceFormat, importRowOf("iff"));
    EXPECT_EQ(wave().length, 4u);
}

// The RIFF case carries a valid AIFF type to show that the first tag is checked as well. The
// two-byte file shows that a tag cut short counts as a wrong one.
TEST_F(IffImport, RefusesWhatIsNoSoundForm) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {Bytes().tag("RIFF").u32be(4).tag("AIFF").data, "No FORM starting IFF file"},
        {Bytes().tag("FORM").u32be(4).tag("ILBM").data, "Not an AIFF, AIFC, 8SVX or 16SV type FORM IFF"},
        {{'F', 'O'}, "No FORM starting IFF file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readOnly(c.bytes), 0);
        EXPECT_STREQ(lastErrorWhere, "xiff_Read");
        EXPECT_STREQ(lastErrorText, c.message);
    }
}

// Two 16-bit stereo frames stored behind an SSND offset of 3. A reader that ignored the offset
// would start in the filler bytes and pair up the wrong halves of the samples.
TEST_F(IffImport, PlainAiffGivesFormatFieldsAndBigEndianPcm) {
    std::vector<uint8_t> samples = {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFE};
    ASSERT_EQ(import(form("AIFF", {commChunk(2, 2, 16), ssndChunk(samples, 3)})), 1);
    Wavesample& w = wave();
    EXPECT_EQ(w.decode, &mms_Copy);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.length, 2u);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.bytesPerSample, 2);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.isSigned, 1u);
    EXPECT_EQ(w.loopFlags & kLoopEnabled, 0);
    test::Decoded d = test::decodeAll(store_, w);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xFF}));
    ASSERT_NE(inst(), nullptr);
    EXPECT_EQ(inst()->layer.keyMap[0], kWave1);
    EXPECT_EQ(inst()->layer.keyMap[127], kWave1);
}

// The 14-character name makes the COMM body 18 + 4 + 1 + 14 = 37 bytes, an odd size, so the sample
// chunk is found only if the reader steps over the pad byte.
TEST_F(IffImport, AifcWithoutCompressionReadsLikeAiff) {
    ASSERT_EQ(
        import(form("AIFC", {aifcCommChunk("NONE", "not compressed"), ssndChunk({0, 1, 0, 2, 0, 3, 0, 4})}),
               "aifc"),
        1);
    EXPECT_EQ(wave().length, 4u);
    EXPECT_EQ(wave().bits, 16);
    test::Decoded d = test::decodeAll(store_, wave());
    EXPECT_EQ(d.pcm, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST_F(IffImport, AifcCompressionTypesReadThroughTheirDecoders) {
    // The expected output of the companded types comes from the conversion functions themselves,
    // so those cases check which decoder a type gets and how it is driven, not the table values.
    auto le16 = [](std::initializer_list<int> values) {
        Bytes b;
        for (int v : values) b.u16le(static_cast<uint16_t>(v));
        return b.data;
    };
    struct Case {
        const char* type;
        std::vector<uint8_t> stored;  // four mono frames
        const Decoder* decoder;
        uint8_t bits;
        std::vector<uint8_t> pcm;
        SampleFormat format = SampleFormat::Pcm16;  // the sink's: wider data keep their bits
    };
    // Big-endian integers come out reversed: in24 12 34 56 gives 56 34 12. Floats go to a 24-bit
    // sink: -0.5 (BF 00 00 00) becomes 0xC00000 and -1.0 fits exactly as 0x800000, but +1.0 would
    // be one above the largest value and is held at 0x7FFFFF.
    const Case cases[] = {
        {"sowt", {1, 2, 3, 4, 5, 6, 7, 8}, &std_Copy, 16, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"twos", {1, 2, 3, 4, 5, 6, 7, 8}, &mms_Copy, 16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"raw ", {0x80, 0x81, 0x7F, 0x00}, &std_Copy, 8, {0x80, 0x81, 0x7F, 0x00}},
        {"in24",
         {0x12, 0x34, 0x56, 0x80, 0, 1, 0xFF, 0xFF, 0xFF, 0, 0, 0},
         &mms_Copy,
         24,
         {0x56, 0x34, 0x12, 1, 0, 0x80, 0xFF, 0xFF, 0xFF, 0, 0, 0},
         SampleFormat::Pcm24},
        {"in32",
         {0x12, 0x34, 0x56, 0x78, 0x80, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0},
         &mms_Copy,
         32,
         {0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
         SampleFormat::Pcm32},
        // Full scale clips; NaN is silence.
        {"fl32",
         {0x3F, 0x80, 0, 0, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xC0, 0, 0},
         &float_Copy,
         32,
         {0xFF, 0xFF, 0x7F, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0},
         SampleFormat::Pcm24},
        {"FL64",
         {0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0,
          0,    0,    0, 0, 0, 0, 0, 0, 0x40, 0,    0, 0, 0, 0, 0, 0},
         &float_Copy,
         64,
         {0, 0, 0x40, 0, 0, 0x80, 0, 0, 0, 0xFF, 0xFF, 0x7F},
         SampleFormat::Pcm24},
        {"ulaw",
         {0xFF, 0x00, 0x80, 0x7F},
         &mulaw_Copy,
         8,
         le16({mulawToLinear(0xFF), mulawToLinear(0), mulawToLinear(0x80), mulawToLinear(0x7F)})},
        {"ALAW",
         {0xD5, 0x55, 0x2A, 0xAA},
         &alaw_Copy,
         8,
         le16({alawToLinear(0xD5), alawToLinear(0x55), alawToLinear(0x2A), alawToLinear(0xAA)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(import(form("AIFC", {aifcCommChunk(c.type, ""), ssndChunk(c.stored)}), "aifc"), 1)
            << lastErrorText;
        EXPECT_EQ(wave().decode, c.decoder);
        EXPECT_EQ(wave().bits, c.bits);
        EXPECT_EQ(wave().isFloat, c.decoder == &float_Copy);
        EXPECT_EQ(wave().length, 4u);
        test::Decoded d = test::decodeAll(store_, wave(), c.format);
        EXPECT_EQ(d.pcm, c.pcm);
    }
}

// The meaning of CHAN depends on the form type. Counted as speaker bits, the layout tag 0x00650002
// would give 5 channels, so in AIFF the 2 from COMM has to stand.
TEST_F(IffImport, AiffChannelLayoutChunkLeavesTheChannelCount) {
    // libsndfile writes Apple's CHAN chunk (layout tag 0x00650002, stereo) after COMM.
    const std::vector<uint8_t> layout = chunk("CHAN", Bytes().u32be(0x00650002).u32be(0).u32be(0).data);
    ASSERT_EQ(import(form("AIFF", {commChunk(2, 2, 16), layout, ssndChunk({0, 1, 0, 2, 0, 3, 0, 4})})), 1);
    EXPECT_EQ(wave().channels, 2);
    // In 8SVX it holds the speaker bits.
    const std::vector<uint8_t> vhdr =
        chunk("VHDR", Bytes().u32be(4).u32be(0).u32be(0).u16be(8000).u8(1).u8(0).u32be(0x10000).data);
    ASSERT_EQ(import(form("8SVX", {vhdr, chunk("CHAN", Bytes().u32be(6).data),
                                   chunk("BODY", std::vector<uint8_t>(8, 1))}),
                     "iff"),
              1);
    EXPECT_EQ(wave().channels, 2);
}

TEST_F(IffImport, CompressedAifcFailsNamingItsCompression) {
    struct Case {
        std::vector<uint8_t> comm;
        const char* message;
    };
    // The Qclp case announces 40 characters while its chunk ends after 5, so the message must stop
    // there and not run on into the next chunk.
    const Case cases[] = {
        {aifcCommChunk("ima4", "IMA 4:1"), "Can't handle compression: IMA 4:1"},
        // An empty or blank name: the type names the compression.
        {aifcCommChunk("ima4", ""), "Can't handle compression: ima4"},
        {aifcCommChunk("ima4", "  "), "Can't handle compression: ima4"},
        // The name is read only as far as the chunk holds it.
        {chunk("COMM",
               Bytes().u16be(1).u32be(4).u16be(16).raw(kRate44100).tag("Qclp").u8(40).text("qcelp", 5).data),
         "Can't handle compression: qcelp"},
        {aifcCommChunk("ima4", std::string(120, 'n')), nullptr},
    };
    // The 120-character name is cut to 96 in the message. Its case holds a null message to select
    // this string.
    std::string longName = "Can't handle compression: " + std::string(96, 'n');
    for (const Case& c : cases) {
        EXPECT_EQ(readOnly(form("AIFC", {c.comm, ssndChunk({0, 0})})), 0);
        EXPECT_STREQ(lastErrorWhere, "xiff_Read");
        EXPECT_STREQ(lastErrorText, c.message ? c.message : longName.c_str());
    }
}

TEST_F(IffImport, MoreThanTwoChannelsFail) {
    EXPECT_EQ(readOnly(form("AIFF", {commChunk(3, 10, 16), ssndChunk({})})), 0);
    EXPECT_STREQ(lastErrorText, "Can't handle > 2 channel files");
}

// Markers alone place the loop but do not switch it on; that takes an INST chunk with play mode 1
// (forward) or 2 (back and forth). Mode 0 and the undefined mode 3 leave the flags clear. Without
// INST the root key is 60.
TEST_F(IffImport, LoopMarkersAndInstrumentModes) {
    struct Case {
        bool withInst;
        uint16_t playMode;
        uint8_t flags;
    };
    const Case cases[] = {
        {false, 0, 0}, {true, 0, 0}, {true, 1, kLoopEnabled}, {true, 2, kLoopEnabled | kLoopBidi},
        {true, 3, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> chunks = {commChunk(1, 6000, 8), loopMarkers(1000, 5000)};
        if (c.withInst) chunks.push_back(instChunk(64, 0, c.playMode));
        chunks.push_back(ssndChunk(std::vector<uint8_t>(6000)));
        ASSERT_EQ(import(form("AIFF", chunks)), 1);
        EXPECT_EQ(wave().loopStart, 1000u);
        EXPECT_EQ(wave().loopEnd, 4999u);  // the end marker sits after the loop's last frame
        EXPECT_EQ(wave().loopFlags, c.flags) << "play mode " << c.playMode;
        EXPECT_EQ(wave().rootKey, c.withInst ? 64 : 60);
    }
}

// The length byte says how many characters are compared: 3 accepts "beg", 0 compares nothing and
// so matches, and 9 takes in the byte after the eight letters. Upper and lower case differ. The
// marker's id, 7 here, plays no part.
TEST_F(IffImport, MarkerNamesMatchByTheirLength) {
    struct Case {
        const char* name;
        uint8_t length;
        bool isBegin;
    };
    const Case cases[] = {
        {"beg loop", 9, true},  {"beg loop", 8, true},  {"beg", 3, true},        {"", 0, true},
        {"beg lope", 8, false}, {"Beg loop", 8, false}, {"beg loop", 10, false}, {"end loop", 9, false},
    };
    for (const Case& c : cases) {
        Bytes m;
        m.u16be(1);
        marker(m, 7, 1234, c.name, c.length);
        ASSERT_EQ(readOnly(form("AIFF", {commChunk(1, 4000, 8), chunk("MARK", m.data)})), 1);
        EXPECT_EQ(wave().loopStart, c.isBegin ? 1234u : 0u) << c.name << " length " << int(c.length);
    }
}

// The chunk claims 60000 markers but holds two, 2 + 2 * 16 = 34 bytes. Both must count, and the
// name from the later NAME chunk shows that the chunk walk still goes on at the right place.
TEST_F(IffImport, MarkerCountBeyondItsChunkStopsAtTheChunkEnd) {
    Bytes m;
    m.u16be(60000);
    marker(m, 1, 100, "beg loop", 9);
    marker(m, 2, 200, "end loop", 9);
    // What follows the marker chunk must not be taken for marker records.
    Bytes bogus;
    marker(bogus, 3, 999, "end loop", 9);
    ASSERT_EQ(import(form("AIFF", {commChunk(1, 300, 8), chunk("MARK", m.data), chunk("ANNO", bogus.data),
                                   textChunk("NAME", "after"), ssndChunk(std::vector<uint8_t>(300))})),
              1);
    EXPECT_EQ(wave().loopStart, 100u);
    EXPECT_EQ(wave().loopEnd, 199u);
    EXPECT_STREQ(inst()->name, "after");
}

// 100 cents are 128 fine tune units, with the fraction dropped toward zero: 99 gives 126 (126.72)
// and -1 gives -1 (-1.28). 127 would give 162 and -128 would give -163, outside int8_t, so they
// end at 127 and -128.
TEST_F(IffImport, DetuneBecomesFineTune) {
    struct Case {
        int8_t detune;
        int8_t fineTune;
    };
    // Beyond +-99 cents the value would leave the fine tune's range: it is held at the limit.
    const Case cases[] = {{-50, -64}, {1, 1},    {-1, -1},   {50, 64},
                          {0, 0},     {99, 126}, {127, 127}, {-128, -128}};
    for (const Case& c : cases) {
        ASSERT_EQ(readOnly(form("AIFF", {commChunk(1, 10, 8), instChunk(60, c.detune, 0)})), 1);
        EXPECT_EQ(wave().fineTune, c.fineTune) << "detune " << int(c.detune);
    }
}

// Uses the reader alone, because the completion pass refuses rates outside 1 Hz to 1,000,000 Hz
// and several of these lie outside.
TEST_F(IffImport, ExtendedRatesBecomeIntegers) {
    struct Case {
        std::vector<uint8_t> rate;
        uint32_t expected;
        const char* what;
    };
    // The mantissa's top 32 bits are shifted right by 31 less the unbiased exponent. For 8000 the
    // exponent is 0x400B - 16383 = 12, and 0xFA000000 shifted by 19 is 8000. Values below 1 give
    // 0, and 2^32 or more gives the largest uint32_t. A negative finite rate wraps modulo 2^32, so
    // -44100 becomes 4294923196.
    const Case cases[] = {
        {kRate44100, 44100, "44100"},
        {extended(0x400D, 0xAC44000000000000ull), 22050, "22050"},
        {extended(0x400B, 0xFA00000000000000ull), 8000, "8000"},
        {extended(0x400E, 0xAC44800000000000ull), 44100, "44100.5 truncated"},
        {extended(0x0000, 0), 0, "all zero"},
        {extended(0x3FFE, 0x8000000000000000ull), 0, "0.5: below 1"},
        {extended(0x3FFF, 0x8000000000000000ull), 1, "1"},
        {extended(0x0001, 0x8000000000000000ull), 0, "tiny"},
        {extended(0x401E, 0xFFFFFFFF00000000ull), 0xFFFFFFFFu, "2^32 - 1"},
        {extended(0x401F, 0x8000000000000000ull), 0xFFFFFFFFu, "2^32: saturates"},
        {extended(0x7FFE, 0x8000000000000000ull), 0xFFFFFFFFu, "largest finite: saturates"},
        {extended(0x7FFF, 0), 0xFFFFFFFFu, "infinity"},
        {extended(0x7FFF, 0xC000000000000000ull), 0xFFFFFFFFu, "NaN"},
        {extended(0xFFFF, 0), 0xFFFFFFFFu, "minus infinity"},
        {extended(0xC00E, 0xAC44000000000000ull), 0u - 44100u, "-44100 negated"},
        // An unnormalised mantissa: 1 in the top 32 bits shifted up once.
        {extended(0x401F, 0x0000000100000000ull), 2, "unnormalised"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(readOnly(form("AIFF", {commChunk(1, 10, 8, c.rate)})), 1);
        EXPECT_EQ(wave().rate, c.expected) << c.what;
    }
}

// Length is one-shot plus repeat. The loop starts where the one-shot part ends, and its last frame
// is start + cycle - 1. A cycle of 0 or 1 sets no loop flag. Volume maps 0x10000 to 127 with the
// fraction dropped, so 0x8000 gives 63.
TEST_F(IffImport, VoiceHeaderLoopLengthAndVolume) {
    struct Case {
        uint32_t oneShot, repeat, cycle, volume;
        uint32_t length, loopStart, loopEnd;
        uint8_t flags;
        uint8_t layerVolume;
    };
    const Case cases[] = {
        // A cycle of 1500 frames from 2000 ends with frame 3499.
        {2000, 3000, 1500, 0x10000, 5000, 2000, 3499, kLoopEnabled, 127},
        {2000, 3000, 1, 0x8000, 5000, 2000, 2000, 0, 63},
        {2000, 3000, 0, 0, 5000, 2000, 1999, 0, 0},
        {5000, 0, 0, 0x10000, 5000, 5000, 4999, 0, 127},
        // Louder than unity is held at the loudest layer volume instead of wrapping.
        {10, 0, 0, 0x20000, 10, 10, 9, 0, 127},
        {10, 0, 0, 0xFFFFFFFFu, 10, 10, 9, 0, 127},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(readOnly(form("8SVX", {vhdrChunk(c.oneShot, c.repeat, c.cycle, 16000, c.volume)})), 1);
        Wavesample& w = wave();
        EXPECT_EQ(w.length, c.length);
        EXPECT_EQ(w.loopStart, c.loopStart);
        EXPECT_EQ(w.loopEnd, c.loopEnd);
        EXPECT_EQ(w.loopFlags, c.flags) << c.oneShot << "/" << c.repeat << "/" << c.cycle;
        EXPECT_EQ(w.rate, 16000u);
        EXPECT_EQ(w.bits, 8);
        EXPECT_EQ(w.decode, &mms_Copy);
        EXPECT_EQ(inst()->layer.layerVolume, c.layerVolume) << std::hex << c.volume;
    }
}

// The bytes pass through unswapped, unlike AIFF samples. Two one-shot frames fill the four-byte
// body, so the voice header counts frames, not bytes.
TEST_F(IffImport, SixteenBitFormsAreLittleEndian) {
    ASSERT_EQ(
        import(form("16SV", {vhdrChunk(2, 0, 0, 8000), chunk("BODY", {0x34, 0x12, 0xFE, 0xFF})}), "iff"), 1);
    EXPECT_EQ(wave().bits, 16);
    EXPECT_EQ(wave().decode, &std_Copy);
    EXPECT_EQ(test::decodeAll(store_, wave()).pcm, (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
}

TEST_F(IffImport, CompressedVoiceHeaderFails) {
    EXPECT_EQ(readOnly(form("8SVX", {vhdrChunk(4, 0, 0, 8000, 0x10000, 1)})), 0);
    EXPECT_STREQ(lastErrorText, "Can't handle compressed IFF:8SVX");
}

// 2 and 4 stand for one speaker each and 6 for both. A word with neither bit, such as 1, still
// gives one channel.
TEST_F(IffImport, ChannelWordCountsSpeakerBits) {
    struct Case {
        uint32_t value;
        uint8_t channels;
    };
    const Case cases[] = {{2, 1}, {4, 1}, {6, 2}, {1, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(
            readOnly(form("8SVX", {vhdrChunk(4, 0, 0, 8000), chunk("CHAN", Bytes().u32be(c.value).data)})),
            1);
        EXPECT_EQ(wave().channels, c.channels) << c.value;
    }
}

TEST_F(IffImport, TextChunksNameTheInstrumentAndTheBank) {
    std::vector<uint8_t> body = {10, 20, 30, 40};
    ASSERT_EQ(
        import(form("8SVX", {vhdrChunk(4, 0, 0, 8000), textChunk("NAME", "Flute"),
                             textChunk("AUTH", "Someone"), textChunk("ANNO", "take 2"), chunk("BODY", body)}),
               "iff"),
        1);
    EXPECT_STREQ(inst()->name, "Flute");
    EXPECT_STREQ(inst()->notice, "take 2");
    EXPECT_STREQ(store_.bank()->name, "Someone");
    // The 5-byte name is followed by a pad byte; the body after it is still found.
    EXPECT_EQ(test::decodeAll(store_, wave()).pcm, body);
}

// A 100-character text must be cut to 80 and still end in a zero, since turning the field into a
// std::string reads up to that zero.
TEST_F(IffImport, CopyrightNamesTheBankAndLongTextsAreCut) {
    std::string longText(100, 'x');
    ASSERT_EQ(readOnly(form("AIFF",
                            {commChunk(1, 1, 8), textChunk("(c) ", longText), textChunk("NAME", longText)})),
              1);
    EXPECT_EQ(std::string(store_.bank()->name), std::string(80, 'x'));
    EXPECT_EQ(std::string(inst()->name), std::string(80, 'x'));
}

TEST_F(IffImport, WithoutTextChunksTheBankIsNamedAfterTheFormat) {
    ASSERT_EQ(import(form("AIFF", {commChunk(1, 2, 8), ssndChunk({1, 2})})), 1);
    EXPECT_STREQ(store_.bank()->name, "Audio Interchange File Format");
}

// Damage after the form header is no error to the reader: it stops walking, keeps the fields read
// so far and returns 1.
TEST_F(IffImport, ChunkWalkEndsOnOversizedAndCutOffChunks) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* what;
    };
    Bytes oversized;
    // 0xFFFFFFFF is odd, so size plus pad byte is 2^32, which is zero in 32-bit arithmetic. A walk
    // that added it up that way would fail to move past the chunk.
    oversized.raw(form("AIFF", {commChunk(1, 2, 8)})).tag("JUNK").u32be(0xFFFFFFFFu).zeros(4);
    Bytes cutHeader;
    cutHeader.raw(form("AIFF", {commChunk(1, 2, 8)})).tag("SSN");
    Bytes zeroSized;
    zeroSized.raw(form("AIFF", {commChunk(1, 2, 8)}));
    for (int i = 0; i < 1000; ++i) zeroSized.tag("ZERO").u32be(0);
    Bytes truncatedComm;
    truncatedComm.tag("FORM").u32be(100).tag("AIFF").tag("COMM").u32be(18).u16be(1).u32be(2);
    const Case cases[] = {
        {oversized.data, "chunk larger than the file"},
        {cutHeader.data, "chunk header cut off"},
        {zeroSized.data, "many empty chunks"},
        {truncatedComm.data, "COMM cut off"},
        {form("AIFF", {}), "no chunks"},
    };
    for (const Case& c : cases) EXPECT_EQ(readOnly(c.bytes), 1) << c.what;
}

// Every prefix and a spread of corrupted copies of a full file import or fail
// cleanly; run under the sanitizers this catches reads outside the buffers.
TEST_F(IffImport, DamagedFilesFailCleanly) {
    const std::vector<uint8_t> good =
        form("AIFF", {commChunk(2, 3, 16), loopMarkers(0, 2), instChunk(60, 10, 1), textChunk("NAME", "abc"),
                      ssndChunk({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})});
    std::vector<std::vector<uint8_t>> damaged;
    // Runs from the empty file to one byte short of the whole, so cuts fall inside headers as well
    // as bodies.
    for (size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + long(n));
    // The fixed seed, with a generator whose sequence the standard defines, makes a failure
    // repeatable: the 300 copies are the same on each run.
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> copy = good;
        for (int k = 0; k < 4; ++k) copy[random() % copy.size()] = uint8_t(random());
        damaged.push_back(copy);
    }
    for (const auto& bytes : damaged) {
        int result = import(bytes);
        if (result == 0) {
            EXPECT_STRNE(lastErrorText, "");
        } else if (Wavesample* w = store_.wave(kWave1); w && w->length <= 1000) {
            // The decoded data is not checked; the call gives the sanitizers something to watch.
            // The limit of 1000 frames in the condition keeps a corrupted frame count from causing
            // a long decode.
            test::decodeAll(store_, *w);
        }
    }
}

}  // namespace
}  // namespace kavu
