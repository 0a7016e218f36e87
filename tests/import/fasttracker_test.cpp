// XI and XM import: sample headers to wavesample fields, delta data, note maps, the
// older XM layout, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "import/fasttracker_files.h"
#include "import/readers.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu::test {
namespace {

// Builds small XI and XM files in memory, writes them to a temporary directory, imports them into
// a WaveStore and checks the records that come out. A test describes its file with FtSample,
// FtInstrument and FtModule values, buildXi or buildXm turns these into bytes, and the fixture
// hands the path to the store. Records are then looked up by key, with the sample index in the low
// eight bits and the instrument index above them. A test has one store for its whole run, so tests
// that import in a loop depend on an import replacing what the previous one left.
constexpr ItemKey waveKey(uint32_t instrument, uint32_t sample) {
    return kWaveKind | (instrument << 8) | sample;
}
// The index is not shifted here: instrument 1 is kInstKind | 1, while its first sample is
// kWaveKind | 0x100.
constexpr ItemKey instKey(uint32_t instrument) { return kInstKind | instrument; }

// GoogleTest constructs a new fixture for each test, so no records pass from one test to the next,
// though several imports inside one test share store_.
class FastTrackerTest : public ::testing::Test {
protected:
    // Returns the result of Imp unchanged: the tests expect 1 for an import and 0 for a refused
    // file.
    int import(const std::vector<uint8_t>& bytes, const char* name = "t.xi") {
        path_ = dir_.file(name);
        writeFile(path_, bytes);
        return store_.Imp(path_);
    }
    // Decodes a whole wavesample and widens its PCM to int, so that one expected list serves both
    // sample widths. A missing record fails the test and gives an empty list.
    std::vector<int> decoded(ItemKey key) {
        Wavesample* w = store_.wave(key);
        // GoogleTest's ASSERT macros need a function returning void, so this one reports with
        // EXPECT and then leaves by hand before the null pointer is used.
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        Decoded d = decodeAll(store_, *w);
        EXPECT_EQ(d.result, 1);
        std::vector<int> values;
        if (w->bits > 8) {
            // Joins low byte first, then reinterprets as signed: 0xFB, 0xFF becomes 0xFFFB, which
            // is -5. The i + 1 bound keeps an odd last byte from being read as half of a pair.
            for (size_t i = 0; i + 1 < d.pcm.size(); i += 2)
                values.push_back(static_cast<int16_t>(d.pcm[i] | (d.pcm[i + 1] << 8)));
        } else {
            // The cast to int8_t restores the sign before widening; without it the byte 0x80 would
            // come out as 128 instead of -128.
            for (uint8_t b : d.pcm) values.push_back(static_cast<int8_t>(b));
        }
        return values;
    }
    // The store also holds other kinds of record, such as instruments, so its total count would
    // not do. holds_alternative adds 1 for a wavesample and 0 for the rest.
    size_t waveCount() const {
        size_t n = 0;
        for (const auto& [key, record] : store_.items()) n += std::holds_alternative<Wavesample>(record);
        return n;
    }

    // Members are destroyed in reverse order, so the directory object outlives the store that
    // imported from it.
    TempDir dir_;
    std::string path_;
    WaveStore store_;
    RecordingHost host_;
};

// Sizes and loop points are in bytes, as in the file's sample header, so callers pass twice the
// frame count. An odd size is allowed and leaves half a frame at the end.
FtSample sample16(uint32_t bytes, uint8_t type = 0, uint32_t loopStart = 0, uint32_t loopLength = 0) {
    FtSample s;
    s.data.assign(bytes, 0);
    // Bit 0x10 marks 16-bit data; the loop type stays in the low bits beside it.
    s.type = static_cast<uint8_t>(type | 0x10);
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    return s;
}

FtSample sample8(uint32_t bytes) {
    FtSample s;
    s.data.assign(bytes, 1);
    return s;
}

TEST_F(FastTrackerTest, SixteenBitLoopInBytesBecomesFrames) {
    // Everything in the header is halved: 20000 bytes are 10000 frames, the loop start 2000 is
    // frame 1000, and the loop length 10000 is 5000 frames, so the last loop frame is 1000 + 5000
    // - 1.
    ASSERT_EQ(import(buildXi("inst", notesAll(0), {sample16(20000, 1, 2000, 10000)})), 1);
    const Wavesample* w = store_.wave(waveKey(0, 0));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->length, 10000u);
    EXPECT_EQ(w->loopStart, 1000u);
    EXPECT_EQ(w->loopEnd, 5999u);  // start + length is one past the loop's last frame
    EXPECT_EQ(w->loopFlags, 0x24);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->bytesPerSample, 2);
    EXPECT_EQ(w->isSigned, 1u);
    EXPECT_EQ(w->decode, &delta_Copy);
}

// One XI file holds a sample per loop type, so sample i belongs to cases[i]. Type 3 must give the
// same flags as type 2.
TEST_F(FastTrackerTest, LoopTypeGivesLoopFlags) {
    struct Case {
        uint8_t type;
        uint8_t flags;
    } cases[] = {{0, 0x00}, {1, 0x24}, {2, 0x2C}, {3, 0x2C}};
    std::vector<FtSample> samples;
    for (const Case& c : cases) {
        FtSample s = sample8(100);
        s.type = c.type;
        s.loopStart = 10;
        s.loopLength = 50;
        samples.push_back(s);
    }
    ASSERT_EQ(import(buildXi("loops", notesAll(0), samples)), 1);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Wavesample* w = store_.wave(waveKey(0, i));
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->loopFlags, cases[i].flags) << "type " << int(cases[i].type);
        // Loop points are checked just for looping samples. The data is 8-bit, so bytes are frames
        // and the end is 10 + 50 - 1 = 59.
        if (cases[i].flags) {
            EXPECT_EQ(w->loopStart, 10u);
            EXPECT_EQ(w->loopEnd, 59u);
        }
    }
}

// Relative note, volume and panning are rescaled, while the finetune is stored as it is and leaves
// the rate alone: the -12 case has finetune 127 and still gives half of 8363. Fractions are
// dropped, as 4181.5 becomes 4181 and 2090.75 becomes 2090. Volume 32 of 64 becomes 63 of 127, and
// panning is halved, so 255 gives 127 and 1 gives 0.
TEST_F(FastTrackerTest, HeaderFieldsToWavesample) {
    struct Case {
        int8_t relativeNote;
        int8_t finetune;
        uint8_t volume;
        uint8_t panning;
        uint32_t rate;
        uint8_t storeVolume;
        uint8_t pan;
    } cases[] = {
        // C-4 (key 60) of relative note 0 plays at 8363 Hz.
        {0, 0, 64, 128, 8363, 127, 64},   {12, -16, 32, 0, 16726, 63, 0},
        {-12, 127, 0, 255, 4181, 0, 127}, {1, -128, 1, 1, 8860, 1, 0},  // 8363 * 2^(1/12) = 8860.2
        {-24, 5, 255, 64, 2090, 127, 32},  // a volume above 64 stays on the store's scale
    };
    std::vector<FtSample> samples;
    for (const Case& c : cases) {
        FtSample s = sample8(4);
        s.relativeNote = c.relativeNote;
        s.finetune = c.finetune;
        s.volume = c.volume;
        s.panning = c.panning;
        samples.push_back(s);
    }
    ASSERT_EQ(import(buildXi("fields", notesAll(0), samples)), 1);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Wavesample* w = store_.wave(waveKey(0, i));
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->rate, cases[i].rate) << "relative note " << int(cases[i].relativeNote);
        EXPECT_EQ(w->fineTune, cases[i].finetune);
        EXPECT_EQ(w->volume, cases[i].storeVolume);
        EXPECT_EQ(w->pan, cases[i].pan);
        EXPECT_EQ(w->rootKey, 60);  // the relative note goes into the rate, not the root key
    }
}

TEST_F(FastTrackerTest, DeltaDataDecodesToRunningSums) {
    // The values jump across the whole range on purpose. From 127 to -128 the difference is -255,
    // which is stored in eight bits as +1, so the decoder's running sum has to wrap the same way.
    // The 16-bit list does this between 32767 and -32768.
    const std::vector<int> pcm8 = {0, 10, 127, -128, -1, 5, 100, -100};
    const std::vector<int> pcm16 = {0, 1000, 32767, -32768, -2, 12345, -12345, 7};
    FtSample a;
    a.data = deltaEncode8(pcm8);
    a.name = "eight";
    FtSample b;
    b.data = deltaEncode16(pcm16);
    b.type = 0x10;
    b.name = "sixteen";
    // The first sample takes 8 bytes and the second 16, so this one starts 24 bytes after the
    // first; counting the second in frames would give 16 and decode the wrong bytes.
    FtSample c;  // follows the 16-bit sample: its data offset must count that one's bytes
    c.data = deltaEncode8({3, 2, 1});
    ASSERT_EQ(import(buildXi("delta", notesAll(0), {a, b, c})), 1);
    EXPECT_EQ(decoded(waveKey(0, 0)), pcm8);
    EXPECT_EQ(decoded(waveKey(0, 1)), pcm16);
    EXPECT_EQ(decoded(waveKey(0, 2)), (std::vector<int>{3, 2, 1}));
    EXPECT_STREQ(store_.wave(waveKey(0, 0))->name, "eight");
    EXPECT_STREQ(store_.wave(waveKey(0, 1))->name, "sixteen");
}

// Table entry n stands for key n + 12, so the 96 entries cover keys 12 to 107. The change of
// sample at entry 48 falls on key 60, and the keys just outside the table, 11 and 108, must stay
// empty.
TEST_F(FastTrackerTest, XiNoteTableStartsAtKey12) {
    std::array<uint8_t, 96> notes = notesAll(0);
    for (int n = 48; n < 96; ++n) notes[n] = 1;
    ASSERT_EQ(import(buildXi("split", notes, {sample8(10), sample8(10)})), 1);
    const Instrument* inst = store_.instrument(instKey(0));
    ASSERT_NE(inst, nullptr);
    EXPECT_STREQ(inst->name, "split");
    ASSERT_EQ(inst->layer.splitCount, 2);
    EXPECT_EQ(inst->layer.splits[0].waveKey, waveKey(0, 0));
    EXPECT_EQ(inst->layer.splits[0].lowKey, 12);
    EXPECT_EQ(inst->layer.splits[0].highKey, 59);
    EXPECT_EQ(inst->layer.splits[1].waveKey, waveKey(0, 1));
    EXPECT_EQ(inst->layer.splits[1].lowKey, 60);
    EXPECT_EQ(inst->layer.splits[1].highKey, 107);
    // An empty key holds the no-item value combined with the wave kind, not zero, which could be
    // mistaken for a real key.
    EXPECT_EQ(inst->layer.keyMap[11], kNoItem | kWaveKind);
    EXPECT_EQ(inst->layer.keyMap[108], kNoItem | kWaveKind);
}

// Two frames is the smallest sample that stays. The lengths here are 2, 1, 1 and 0 frames, the
// third because 3 bytes hold one whole 16-bit frame, so just sample 0 is left, on entries 64 to
// 95.
TEST_F(FastTrackerTest, SamplesBelowTwoFramesAreRemoved) {
    std::array<uint8_t, 96> notes = notesAll(0);
    for (int n = 0; n < 32; ++n) notes[n] = 1;   // a 1-frame sample
    for (int n = 32; n < 64; ++n) notes[n] = 2;  // 3 bytes of 16-bit data: 1 frame
    FtSample empty;
    ASSERT_EQ(import(buildXi("short", notes, {sample8(2), sample8(1), sample16(3), empty})), 1);
    EXPECT_NE(store_.wave(waveKey(0, 0)), nullptr);
    EXPECT_EQ(store_.wave(waveKey(0, 1)), nullptr);
    EXPECT_EQ(store_.wave(waveKey(0, 2)), nullptr);
    EXPECT_EQ(store_.wave(waveKey(0, 3)), nullptr);
    const Instrument* inst = store_.instrument(instKey(0));
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->layer.splitCount, 1);  // keys of the removed samples play nothing
    EXPECT_EQ(inst->layer.splits[0].lowKey, 64 + 12);
    EXPECT_EQ(inst->layer.splits[0].highKey, 107);
}

// Each run of the note table is a zone, a sample that comes back after another one a zone
// again; the zone of a removed sample goes with it.
TEST_F(FastTrackerTest, NoteTableRunsBecomeZones) {
    // Entries 0-9 and 30-95 use sample 0, 10-19 sample 1 and 20-29 the sample that is removed.
    // With 12 added, the zones are keys 12-21, 22-31 and 42-107, and keys 32-41 are a gap. The two
    // zones of sample 0 must not be merged across it.
    std::array<uint8_t, 96> notes = notesAll(0);
    for (int n = 10; n < 20; ++n) notes[n] = 1;
    for (int n = 20; n < 30; ++n) notes[n] = 2;  // a 1-frame sample
    ASSERT_EQ(import(buildXi("runs", notes, {sample8(4), sample8(4), sample8(1)})), 1);
    const Instrument* inst = store_.instrument(instKey(0));
    ASSERT_NE(inst, nullptr);
    const std::vector<test::ZoneRange> zones = {
        {12, 21, 0, 127, waveKey(0, 0)}, {22, 31, 0, 127, waveKey(0, 1)}, {42, 107, 0, 127, waveKey(0, 0)}};
    EXPECT_EQ(test::zoneRanges(*inst), zones);
    EXPECT_EQ(inst->layer.splitCount, 3);
    EXPECT_EQ(inst->layer.keyMap[32], kNoItem | kWaveKind);
    EXPECT_EQ(inst->layer.keyMap[42], waveKey(0, 0));
}

TEST_F(FastTrackerTest, SignaturesAndDetectors) {
    std::vector<uint8_t> xi = buildXi("x", notesAll(0), {sample8(4)});
    std::vector<uint8_t> xm = buildXm(FtModule{});
    // The detectors get a bare pointer with no length, so both buffers are brought to kDetectSize
    // first, padded with zeros if shorter.
    xi.resize(kDetectSize, 0);
    xm.resize(kDetectSize, 0);
    EXPECT_EQ(xi_Detect(xi.data()), 2);
    EXPECT_EQ(xm_Detect(xi.data()), 0);
    EXPECT_EQ(xm_Detect(xm.data()), 2);
    EXPECT_EQ(xi_Detect(xm.data()), 0);

    std::vector<uint8_t> other(kDetectSize, 0);
    // Differs from the real signature in its punctuation mark alone, so a reader that compared
    // just the words would accept it.
    std::memcpy(other.data(), "Extended Instrument! ", 21);
    std::string path = dir_.file("bad.xi");
    writeFile(path, other);
    File f;
    ASSERT_TRUE(f.openRead(path));
    EXPECT_EQ(xi_Read(store_, f), 0);
    EXPECT_STREQ(lastErrorWhere, "xi_Read");
    EXPECT_STREQ(lastErrorText, "Not an XI - Extended Instrument file");
    // The first reader has moved the file position, so it is set back before the second one looks
    // for its own signature in the same file.
    f.seek(0);
    EXPECT_EQ(xm_Read(store_, f), 0);
    EXPECT_STREQ(lastErrorWhere, "xm_Read");
    EXPECT_STREQ(lastErrorText, "Not an XM - Extended Module file");
}

// The first name has an extension of neither format and the second has the wrong one. The second
// import also shows that sourceFormat follows the latest file.
TEST_F(FastTrackerTest, ContentChoosesTheRowWhateverTheExtension) {
    ASSERT_EQ(import(buildXi("x", notesAll(0), {sample8(4)}), "instrument.bin"), 1);
    EXPECT_STREQ(importDescription(store_.sourceFormat), "Fast Tracker 2 extended instrument");
    ASSERT_EQ(import(buildXm(FtModule{}), "song.xi"), 1);
    EXPECT_STREQ(importDescription(store_.sourceFormat), "Fast Tracker 2 extended module");
}

// The shared base for the XM tests, which change one field of it at a time. The patterns have to
// be skipped to reach the instruments, and the instrument without samples comes first, so a reader
// that miscounts either one fails to find the lead.
FtModule twoInstrumentModule() {
    FtModule m;
    m.name = "two instruments";
    m.patterns = {FtPattern{9, 64, std::vector<uint8_t>(64 * 4, 0x80)}, FtPattern{}};
    FtInstrument none;
    none.name = "no samples";
    // 29 bytes end right after the sample count, before the field that gives the sample header
    // size.
    none.size = 29;
    FtInstrument lead;
    lead.name = "lead";
    FtSample a;
    a.data = deltaEncode8({1, 2, 3, 4});
    FtSample b;
    b.data = deltaEncode16({-5, 5, -5});
    b.type = 0x10;
    b.relativeNote = 12;
    lead.samples = {a, b};
    // Entries 40 to 95 play the second sample, so its keys start at 40 + 12 = 52.
    for (int n = 40; n < 96; ++n) lead.notes[n] = 1;
    m.instruments = {none, lead};
    return m;
}

// Keys come from the position in the file. The empty first instrument gets no record but still
// uses up index 0, so the lead and its samples are found under index 1.
TEST_F(FastTrackerTest, XmIdsAndNoteMapsPerInstrument) {
    ASSERT_EQ(import(buildXm(twoInstrumentModule()), "t.xm"), 1);
    EXPECT_STREQ(store_.bank()->name, "two instruments");
    EXPECT_EQ(store_.instrument(instKey(0)), nullptr);  // no samples: no instrument
    const Instrument* lead = store_.instrument(instKey(1));
    ASSERT_NE(lead, nullptr);
    EXPECT_STREQ(lead->name, "lead");
    ASSERT_EQ(lead->layer.splitCount, 2);
    EXPECT_EQ(lead->layer.splits[0].waveKey, waveKey(1, 0));
    EXPECT_EQ(lead->layer.splits[0].lowKey, 12);
    EXPECT_EQ(lead->layer.splits[1].waveKey, waveKey(1, 1));
    EXPECT_EQ(lead->layer.splits[1].lowKey, 52);
    EXPECT_EQ(decoded(waveKey(1, 0)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(decoded(waveKey(1, 1)), (std::vector<int>{-5, 5, -5}));
    EXPECT_EQ(store_.wave(waveKey(1, 1))->rate, 16726u);
}

// With the flags word zero the module asks for the Amiga frequency table. The rates must match
// those of the linear one: 8363 for relative note 0 and twice that for 12.
TEST_F(FastTrackerTest, AmigaTableGivesTheLinearRates) {
    FtModule m = twoInstrumentModule();
    m.flags = 0;
    ASSERT_EQ(import(buildXm(m), "t.xm"), 1);
    EXPECT_EQ(store_.wave(waveKey(1, 0))->rate, 8363u);
    EXPECT_EQ(store_.wave(waveKey(1, 1))->rate, 16726u);
}

// Layouts real files use besides FastTracker's own 263/40/276-byte headers.
TEST_F(FastTrackerTest, XmHeaderSizesAndLayouts) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so they can stand in one
        // table with the named function makeVersion102.
        void (*change)(FtModule&);
    } cases[] = {
        {"version 1.04", [](FtModule&) {}},
        {"short song header", [](FtModule& m) { m.songHeaderSize = 21; }},
        {"song header without order table", [](FtModule& m) { m.songHeaderSize = 20; }},
        {"long song header", [](FtModule& m) { m.songHeaderSize = 300; }},
        {"longer sample headers", [](FtModule& m) { m.instruments[1].sampleHeaderSize = 48; }},
        {"longer instrument header", [](FtModule& m) { m.instruments[1].size = 300; }},
        {"instrument header without envelopes", [](FtModule& m) { m.instruments[1].size = 129; }},
        {"pattern header length 12", [](FtModule& m) { m.patterns[0].headerLength = 12; }},
        {"version 1.03", [](FtModule& m) { m.version = 0x0103; }},
        {"version 1.02", makeVersion102},
    };
    for (const Case& c : cases) {
        // The module is built anew for each case, so a change made for one layout does not reach
        // the next.
        FtModule m = twoInstrumentModule();
        c.change(m);
        ASSERT_EQ(import(buildXm(m), "t.xm"), 1) << c.what;
        EXPECT_EQ(waveCount(), 2u) << c.what;
        EXPECT_EQ(decoded(waveKey(1, 0)), (std::vector<int>{1, 2, 3, 4})) << c.what;
        EXPECT_EQ(decoded(waveKey(1, 1)), (std::vector<int>{-5, 5, -5})) << c.what;
        const Instrument* lead = store_.instrument(instKey(1));
        ASSERT_NE(lead, nullptr) << c.what;
        EXPECT_EQ(lead->layer.splitCount, 2) << c.what;
    }
}

TEST_F(FastTrackerTest, InstrumentHeaderWithoutNoteTableMapsAllToFirstSample) {
    FtModule m = twoInstrumentModule();
    // 33 is the 29-byte head plus the 4-byte sample header size, so the 96-byte note table is
    // absent. The size 129 in the layout test ends just behind that table and keeps both splits.
    // Here the second sample is still read, though no key plays it.
    m.instruments[1].size = 33;  // head and sample header size only
    ASSERT_EQ(import(buildXm(m), "t.xm"), 1);
    const Instrument* lead = store_.instrument(instKey(1));
    ASSERT_NE(lead, nullptr);
    ASSERT_EQ(lead->layer.splitCount, 1);
    EXPECT_EQ(lead->layer.splits[0].waveKey, waveKey(1, 0));
    EXPECT_EQ(decoded(waveKey(1, 1)), (std::vector<int>{-5, 5, -5}));
}

TEST_F(FastTrackerTest, TruncatedSampleKeepsWhatTheFileHolds) {
    std::vector<uint8_t> bytes = buildXm(twoInstrumentModule());
    // The 16-bit sample is the last thing in the file. Its 6 bytes become 5, which hold two whole
    // frames, so the value -5 at the end is lost and the odd byte must not count as a frame.
    bytes.resize(bytes.size() - 1);  // the 16-bit sample loses half of its last frame
    ASSERT_EQ(import(bytes, "t.xm"), 1);
    const Wavesample* w = store_.wave(waveKey(1, 1));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->length, 2u);
    EXPECT_EQ(decoded(waveKey(1, 1)), (std::vector<int>{-5, 5}));
}

// Damaged files: each case reads what it can, without reading, allocating or walking
// by the broken count.
TEST_F(FastTrackerTest, HostileCountsAndSizes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t waves;    // the wavesamples that what was read still gives
        int result = 1;  // 0: cut before any sample, the import is refused
    };
    std::vector<Case> cases;
    {
        FtModule m = twoInstrumentModule();
        // Added in 32 bits, this size would wrap and step 113 bytes backwards, so the position has
        // to be worked out in a wider type or compared with the bytes left.
        m.instruments[1].size = 0xFFFFFF8Fu;  // headers would start beyond the file
        cases.push_back({"huge instrument size", buildXm(m), 0});
    }
    {
        FtModule m = twoInstrumentModule();
        m.instruments[1].sampleHeaderSize = 0xFFFFFFF0u;
        std::vector<uint8_t> b = buildXm(m);
        cases.push_back({"huge sample header size", b, 0});
    }
    {
        FtModule m = twoInstrumentModule();
        m.instruments[1].declaredCount = 65535;
        cases.push_back({"sample count beyond the file", buildXm(m), 2});
    }
    {
        FtModule m = twoInstrumentModule();
        // The second pattern claims 65535 bytes, which runs past the instruments behind it. The
        // walk ends there and no sample is reached, but the result is still 1.
        m.patterns[1].declaredPackedSize = 0xFFFF;
        cases.push_back({"pattern data beyond the file", buildXm(m), 0});
    }
    {
        FtModule m = twoInstrumentModule();
        m.patterns[0].headerLength = 0xFFFFFFFFu;
        cases.push_back({"pattern header beyond the file", buildXm(m), 0});
    }
    {
        FtModule m = twoInstrumentModule();
        m.declaredPatterns = 65535;
        cases.push_back({"pattern count beyond the file", buildXm(m), 0});
    }
    {
        FtModule m = twoInstrumentModule();
        m.patterns.assign(3, FtPattern{0, 1, {}, 0});  // header length 0: the walk still advances
        m.declaredPatterns = 3;
        cases.push_back({"zero pattern header length", buildXm(m), 2});
    }
    {
        FtModule m = twoInstrumentModule();
        // Both real instruments come before the end of the file, so they are kept and the count
        // alone is ignored.
        m.declaredInstruments = 65535;
        cases.push_back({"instrument count beyond the file", buildXm(m), 2});
    }
    {
        std::vector<uint8_t> b = buildXm(twoInstrumentModule());
        // Overwrites the song header size at offset 60 with 0xFFFFFFF0, low byte first. In 32
        // bits, 60 plus this would wrap to 44, a position that looks valid.
        std::memcpy(b.data() + 60, "\xF0\xFF\xFF\xFF", 4);
        cases.push_back({"huge song header size", b, 0});
    }
    {
        FtSample big = sample8(8);
        big.byteLength = 0xFFFFFFF0u;  // declares far more data than there is
        cases.push_back({"sample length beyond the file", buildXi("x", notesAll(0), {big}), 1});
        cases.push_back(
            {"XI sample count beyond the file", buildXi("x", notesAll(0), {sample8(8)}, 65535), 1});
    }
    {
        std::vector<uint8_t> b = buildXm(twoInstrumentModule());
        // Keeps 10 bytes of the song header. Unlike the cases that give no waves and still return
        // 1, this one must be refused.
        b.resize(60 + 10);
        cases.push_back({"file ends in the song header", b, 0, 0});
    }
    for (const Case& c : cases) {
        // The XI cases are written under the .xm name too, which works because the content picks
        // the reader.
        ASSERT_EQ(import(c.bytes, "t.xm"), c.result) << c.what;
        if (!c.result) {
            EXPECT_STREQ(lastErrorText, "the file holds no wavesample") << c.what;
        }
        EXPECT_EQ(waveCount(), c.waves) << c.what;
        for (const auto& [key, record] : store_.items()) {
            const Wavesample* w = std::get_if<Wavesample>(&record);
            if (!w) continue;
            // Whatever the header declared, the data range of a kept wavesample must end inside
            // the file. The sum is done in 64 bits, since a length near 2^32 could wrap in 32 bits
            // and pass the check.
            EXPECT_LE(uint64_t(w->dataOffset) + w->length * uint64_t(w->bytesPerSample), c.bytes.size())
                << c.what;
        }
    }
}

}  // namespace
}  // namespace kavu::test
