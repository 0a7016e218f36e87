// Tracker module readers (mod, 669, mtm, stm, s3m, s3i, psm, ult, uwf) on small modules
// built byte by byte: where each sample's data is found, its loop and format, the
// messages, and damaged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "import/readers.h"
#include "import/tracker_fixtures.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;
using namespace test::trackers;

// Each test builds a file in memory, writes it to a temporary directory, reads it back into the
// store and checks the records that result. GoogleTest constructs a new fixture per test, so the
// store, the recorded host messages and the directory start fresh each time. Within one test the
// tests count on an import replacing what the previous one left.
class TrackerRead : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;
    WaveStore store;
    std::string path;

    // Goes through store.Imp, so the format is detected before a reader runs. The result is 1 on
    // success and 0 when nothing could be read, which the tests compare directly.
    int import(const std::string& name, const Bytes& b) {
        path = dir.file(name);
        test::writeFile(path, b.data);
        return store.Imp(path);
    }
    // Runs one reader on the file, without detection or the completion pass.
    int readWith(ReadFn reader, const std::string& name, const Bytes& b) {
        // The refusal tests come this way so that the error they check is the reader's own and not
        // the outcome of detection.
        path = dir.file(name);
        test::writeFile(path, b.data);
        File file;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns int.
        EXPECT_TRUE(file.openRead(path));
        // The reader is called directly here, so records left from an earlier read have to be
        // removed first.
        store.clear();
        return reader(store, file);
    }
    // A key is the kind's bits combined with the sample's number, so a wave and an instrument can
    // share a number. A null result means that the reader made no such record, and many tests
    // check for exactly that.
    Wavesample* wave(uint32_t id) { return store.wave(kWaveKind | id); }
    Instrument* inst(uint32_t id) { return store.instrument(kInstKind | id); }
    // Decodes the wave's data through the store, so a comparison covers offset, length and decoder
    // together. A missing wave gives an empty vector, which makes the comparison fail instead of
    // dereferencing null.
    std::vector<uint8_t> pcm(uint32_t id) {
        Wavesample* w = wave(id);
        return w ? test::decodeAll(store, *w).pcm : std::vector<uint8_t>{};
    }
    // The store holds records of several kinds, so only those whose key is a wave key are counted.
    int waveCount() {
        int n = 0;
        for (const auto& [key, record] : store.items()) n += isWaveKey(static_cast<ItemKey>(key));
        return n;
    }
};

// ---- Amiga-style modules ----

TEST_F(TrackerRead, ModPatternsAndTagPlaceTheSampleData) {
    // The reader has to work out the data's start from the header: header size plus pattern count
    // times pattern size. A pattern is 64 rows of 4 bytes per channel, thus 256 bytes a channel:
    // 1024 for four channels, 5120 for twenty. The count is the highest number in the order list
    // plus one, so orders 0, 2, 1, 5 mean six patterns.
    struct Case {
        const char* tag;  // nullptr: the old 15-sample layout
        // Must not limit the search for the highest pattern: the first rows have their highest
        // number beyond it.
        uint8_t songLength;
        std::vector<uint8_t> orders;
        uint32_t dataStart;
    };
    // 61 entries put the 7 at index 60, far past the song length of 1, and make eight stored
    // patterns.
    std::vector<uint8_t> farOrder(61, 0);
    farOrder[60] = 7;  // an order entry past the song's end still has its pattern stored
    const Case cases[] = {
        {"M.K.", 3, {0, 2, 1, 5}, 1084 + 6 * 1024},  // entry 3, one past the song length, counts
        {"M.K.", 1, farOrder, 1084 + 8 * 1024},
        {"M.K.", 3, {0, 3, 200, 9}, 1084 + 4 * 1024},  // a number above 127 ends the list
        {"4CHN", 0, {0}, 1084 + 1024},
        {"6CHN", 0, {1}, 1084 + 2 * 1536},
        {"OCTA", 1, {0, 1}, 1084 + 2 * 2048},
        {"CD81", 0, {0}, 1084 + 2048},
        {"FLT8", 2, {0, 2, 4}, 1084 + 6 * 1024},  // 4-channel halves n and n + 1
        {"CD61", 3, {0, 1, 2, 3}, 1084 + 4 * 1536},
        {"FA08", 0, {0}, 1084 + 2048},
        {"3CHN", 0, {0}, 1084 + 768},
        {"20CH", 1, {0, 1}, 1084 + 2 * 5120},
        {"32CH", 0, {0}, 1084 + 8192},
        {nullptr, 1, {0, 4}, 600 + 5 * 1024},  // the old layout's header is 600 bytes
    };
    for (const Case& c : cases) {
        // The record's length counts 16-bit words, so 4 stands for the 8 bytes appended below.
        // Padding up to dataStart supplies the pattern area, so a wrong pattern count moves the
        // offset and changes the decoded bytes.
        Bytes b = padTo(modHeader({{"first", 4}}, c.songLength, c.orders, c.tag), c.dataStart);
        b.raw(ramp(8, 1));
        std::string tag = c.tag ? c.tag : "no tag";
        ASSERT_EQ(import("t.mod", b), 1) << tag;
        ASSERT_NE(wave(0), nullptr) << tag;
        EXPECT_EQ(wave(0)->dataOffset, c.dataStart) << tag;
        EXPECT_EQ(pcm(0), ramp(8, 1)) << tag;
    }
}

// The same 31 records are written under a tag and without one. Only records 14 and 30 have data,
// the last of the 15-record layout and the last of the 31-record one, so the waves found show how
// far the reader went.
TEST_F(TrackerRead, ModTagDecidesHowManyRecordsAreRead) {
    std::vector<ModRecord> records(31);
    records[14] = {"fifteenth", 2};
    records[30] = {"last", 2};
    Bytes octa = padTo(modHeader(records, 0, {0}, "OCTA"), 1084 + 2048);
    octa.raw(ramp(8, 2));
    ASSERT_EQ(import("octa.mod", octa), 1);
    EXPECT_EQ(waveCount(), 2);
    ASSERT_NE(wave(30), nullptr);
    // Record 14 comes first with 2 words, so record 30 starts 4 bytes into the data.
    EXPECT_EQ(wave(30)->dataOffset, 1084u + 2048 + 4);

    Bytes old = padTo(modHeader(records, 0, {0}, nullptr), 600 + 1024);
    old.raw(ramp(8, 2));
    ASSERT_EQ(import("old.mod", old), 1);
    EXPECT_EQ(waveCount(), 1);
    ASSERT_NE(wave(14), nullptr);
    // With no tag the header is 600 bytes, and one four-channel pattern of 1024 puts the data at
    // 1624. The other 4 bytes in the file belong to no record.
    EXPECT_EQ(wave(14)->dataOffset, 600u + 1024);
}

TEST_F(TrackerRead, SoundtrackerIceAndTakeTrackerLayouts) {
    // Ice layouts: 31 records, 128 orders of four tracks, the tag at 1464, 7 tracks of
    // 256 bytes, the data at 1468 + 7 * 256; the loop start counts words.
    std::vector<ModRecord> records(31);
    // Length 10, loop start 2 and loop length 6 are words: 20 bytes, with the loop starting at
    // byte 4.
    records[0] = {"first", 10, 0, 64, 2, 6};
    records[30] = {"last", 4};
    for (const char* tag : {"MTN\0", "IT10"}) {
        SCOPED_TRACE(tag);
        Bytes b = iceModule(records, 3, 7, tag);
        // Checks the built file itself, so that the data appended next really begins at 3260,
        // where the reader is expected to look.
        ASSERT_EQ(b.size(), 1468u + 7 * 256);
        b.raw(ramp(20, 1)).raw(ramp(8, 2));
        ASSERT_EQ(import("ice.mod", b), 1);
        EXPECT_EQ(waveCount(), 2);
        ASSERT_NE(wave(0), nullptr);
        EXPECT_EQ(wave(0)->dataOffset, 1468u + 7 * 256);
        EXPECT_EQ(wave(0)->length, 20u);
        EXPECT_EQ(wave(0)->loopStart, 4u);
        EXPECT_EQ(pcm(0), ramp(20, 1));
        ASSERT_NE(wave(30), nullptr);
        EXPECT_EQ(pcm(30), ramp(8, 2));
    }
    // Another word at 1464 is pattern data of a 15-sample module.
    Bytes other = iceModule(records, 3, 7, "MTN!");
    ASSERT_EQ(import("other.mod", other), 1);
    // Record 30 lies outside the first 15, so its absence shows that the longer layout was not
    // chosen.
    EXPECT_EQ(wave(30), nullptr);

    // TakeTracker: "TDZn" names n channels, patterns of n × 256 bytes.
    for (int channels = 1; channels <= 3; ++channels) {
        const std::string tag = "TDZ" + std::to_string(channels);
        SCOPED_TRACE(tag);
        // Orders 0 and 1 mean two patterns. For two channels that is 1084 + 2 * 512 = 2108, for
        // three 1084 + 2 * 768 = 2620.
        const uint32_t dataStart = 1084 + 2 * 256 * uint32_t(channels);
        Bytes b = padTo(modHeader({{"first", 4}}, 1, {0, 1}, tag.c_str()), dataStart);
        b.raw(ramp(8, 3));
        ASSERT_EQ(import("tdz.mod", b), 1);
        ASSERT_NE(wave(0), nullptr);
        EXPECT_EQ(wave(0)->dataOffset, dataStart);
        EXPECT_EQ(pcm(0), ramp(8, 3));
    }
}

// The finetune is the low nibble taken as a signed number and multiplied by 16: 0x0F is -1 and
// gives -16, 0x08 is -8 and gives -128. The volume goes from 0..64 to 0..127, rounded down: 32 *
// 127 / 64 is 63.5 and gives 63, and 1 gives 1.
TEST_F(TrackerRead, ModRecordFields) {
    struct Case {
        ModRecord record;
        int fineTune;
        uint8_t volume;
    };
    const Case cases[] = {
        {{"a", 2, 0x0F, 64}, -16, 127},
        {{"b", 2, 0x07, 32}, 112, 63},
        {{"c", 2, 0x08, 0}, -128, 0},
        {{"d", 2, 0xF1, 1}, 16, 1},  // the high nibble is not part of the finetune
    };
    std::vector<ModRecord> records;
    for (const Case& c : cases) records.push_back(c.record);
    Bytes b = padTo(modHeader(records, 0, {0}, "M.K."), 1084 + 1024);
    // Four records of 2 words each need 16 bytes; with less, the last waves would be shortened or
    // dropped.
    b.zeros(16);
    ASSERT_EQ(import("f.mod", b), 1);
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(wave(i), nullptr);
        EXPECT_EQ(wave(i)->fineTune, cases[i].fineTune) << i;
        EXPECT_EQ(wave(i)->volume, cases[i].volume) << i;
        EXPECT_EQ(wave(i)->bits, 8);
        EXPECT_EQ(wave(i)->isSigned, 1u);
        EXPECT_STREQ(wave(i)->name, cases[i].record.name.c_str());
    }
    EXPECT_STREQ(store.bank()->name, "test module");
}

// A record of length 0 makes no wave but keeps its number, so the third record is still wave 2. It
// moves the data position by nothing: "two" starts right after the 4 bytes of "one".
TEST_F(TrackerRead, ModEmptyRecordTakesNoData) {
    Bytes b = padTo(modHeader({{"one", 2}, {"none", 0}, {"two", 3}}, 0, {0}, "M.K."), 1084 + 1024);
    b.raw(ramp(4, 1)).raw(ramp(6, 2));
    ASSERT_EQ(import("e.mod", b), 1);
    EXPECT_EQ(wave(1), nullptr);
    ASSERT_NE(wave(2), nullptr);
    EXPECT_EQ(wave(2)->dataOffset, 1084u + 1024 + 4);
    EXPECT_EQ(pcm(2), ramp(6, 2));
}

TEST_F(TrackerRead, ModLoops) {
    // Tagged modules store loop start and loop length in words, and the wave keeps the first and
    // last looped frame. Start 2 and length 3 become 4 and 4 + 6 - 1 = 9. In the old layout start
    // 6 stays 6, while length 5 is still words: 6 + 10 - 1 = 15.
    struct Case {
        const char* tag;
        ModRecord record;
        uint32_t loopStart, loopEnd;  // loopEnd: the last looped frame
        bool on;
    };
    const Case cases[] = {
        {"M.K.", {"w", 8, 0, 64, 2, 3}, 4, 9, true},
        {"M.K.", {"w", 8, 0, 64, 2, 1}, 4, 5, false},  // a one-word loop is no loop
        {"M.K.", {"w", 8, 0, 64, 0, 8}, 0, 15, true},  // to the end of the sample
        // The old layout counts the loop start in bytes.
        {nullptr, {"w", 8, 0, 64, 6, 5}, 6, 15, true},
    };
    for (const Case& c : cases) {
        Bytes b = padTo(modHeader({c.record}, 0, {0}, c.tag), c.tag ? 1084 + 1024 : 600 + 1024);
        b.zeros(16);
        ASSERT_EQ(import("l.mod", b), 1);
        ASSERT_NE(wave(0), nullptr);
        // The start is converted even when the loop is off; the end is compared only for loops
        // that are on.
        EXPECT_EQ(wave(0)->loopStart, c.loopStart);
        EXPECT_EQ(wave(0)->loopFlags, c.on ? kLoopEnabled : 0) << c.loopStart;
        if (c.on) {
            EXPECT_EQ(wave(0)->loopEnd, c.loopEnd);
        }
    }
}

TEST_F(TrackerRead, ModCutShortKeepsWhatTheFileHolds) {
    // The lengths are words: "whole" takes 4 bytes, "cut" claims 200 and "gone" 20. Only 54 bytes
    // follow the pattern, so "cut" keeps 50 and "gone" would begin past the end of the file and
    // gets no wave.
    Bytes b = padTo(modHeader({{"whole", 2}, {"cut", 100, 0, 64, 40, 20}, {"gone", 10}}, 0, {0}, "M.K."),
                    1084 + 1024);
    b.raw(ramp(4, 1)).raw(ramp(50, 2));
    ASSERT_EQ(import("cut.mod", b), 1);
    ASSERT_NE(wave(1), nullptr);
    EXPECT_EQ(wave(1)->length, 50u);
    // The loop (80..120) started beyond the cut: it is gone with the data.
    EXPECT_EQ(wave(1)->loopFlags, 0);
    EXPECT_EQ(pcm(1), ramp(50, 2));
    EXPECT_EQ(wave(2), nullptr);
}

// ---- 669 ----

TEST_F(TrackerRead, Mod669DataFollowsRecordsAndPatterns) {
    // Three sample records and two patterns. The data follows a 497-byte header, 25 bytes per
    // record and 1536 per pattern: 497 + 75 + 3072 = 3644.
    Bytes b = header669(3, 2);
    b.raw(record669("first", 6, 0, 0xFFFFF).data);
    // An empty record takes no data but does take a number, so "second" is wave 2 and its bytes
    // directly follow the 6 of "first".
    b.raw(record669("empty", 0, 0, 0).data);
    b.raw(record669("second", 5, 1, 5).data);
    b.zeros(2 * 1536).raw(ramp(6, 1)).raw(ramp(5, 2));
    ASSERT_EQ(import("s.669", b), 1);
    EXPECT_STREQ(store.bank()->name, "669 song title");
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, 497u + 3 * 25 + 2 * 1536);
    EXPECT_EQ(wave(0)->isSigned, 0u);
    EXPECT_EQ(wave(1), nullptr);
    ASSERT_NE(wave(2), nullptr);
    EXPECT_EQ(pcm(2), ramp(5, 2));
}

TEST_F(TrackerRead, Mod669Loops) {
    // The sample is 10 frames long. A loop is on only if its end is above its start and not above
    // the length: 2..10 passes, 2..11 reaches past the sample and 5..5 is empty. 0xFFFFF also
    // fails, being far beyond the length.
    struct Case {
        uint32_t loopStart, loopEnd;
        bool on;
    };
    // The loop end is one past the loop: a loop may end with the sample.
    const Case cases[] = {{2, 10, true}, {0, 9, true}, {2, 11, false}, {0, 0xFFFFF, false}, {5, 5, false}};
    for (const Case& c : cases) {
        Bytes b = header669(1, 0);
        b.raw(record669("s", 10, c.loopStart, c.loopEnd).data).zeros(10);
        ASSERT_EQ(import("l.669", b), 1);
        ASSERT_NE(wave(0), nullptr);
        EXPECT_EQ((wave(0)->loopFlags & kLoopEnabled) != 0, c.on) << c.loopStart << ".." << c.loopEnd;
        if (c.on) {
            EXPECT_EQ(wave(0)->loopEnd + 1, c.loopEnd);  // the case holds the stored end
        }
    }
}

TEST_F(TrackerRead, Mod669RefusesOtherContent) {
    Bytes b = header669(1, 0);
    // One changed byte of the mark at the start is enough; the rest is still a well-formed module.
    b.data[0] = 'x';
    EXPECT_EQ(readWith(mod669_Read, "x.669", b), 0);
    EXPECT_STREQ(lastErrorWhere, "669_Read");
    EXPECT_STREQ(lastErrorText, "Not a 669 module!");
}

// ---- MultiTracker ----

TEST_F(TrackerRead, MtmDataStartAndSixteenBitSamples) {
    const uint16_t tracks = 3;
    // The header stores the highest pattern number and not the count, so a value of 1 means two
    // patterns, and the sizes below add one.
    const uint8_t lastPattern = 1;
    const uint16_t comment = 40;
    Bytes b;
    b.text("MTM", 3).u8(0x10).text("mtm title", 20).u16le(tracks).u8(lastPattern).u8(64).u16le(comment);
    // The first of these bytes is the number of samples, which matches the two 37-byte records
    // that follow.
    b.u8(2).u8(0).u8(64).u8(4);
    b = padTo(b, 66);
    b.text("eight", 22).u32le(6).u32le(0).u32le(0).u8(0).u8(32).u8(0);
    // The final byte, 1, marks 16-bit data. Length and loop points are stored in bytes and halved
    // by the reader: 200, 40 and 160 become 100, 20 and 80, and the last looped frame is 79.
    b.text("sixteen", 22).u32le(200).u32le(40).u32le(160).u8(0).u8(64).u8(1);
    // Stands for the blocks between the records and the data: 128 orders, 192 bytes per track, 64
    // per pattern and the comment. The contents do not matter here, only the sizes.
    b.zeros(128 + tracks * 192 + (lastPattern + 1) * 64 + comment);
    b.raw(ramp(6, 1)).raw(ramp(200, 2));
    ASSERT_EQ(import("m.mtm", b), 1);
    EXPECT_STREQ(store.bank()->name, "mtm title");
    // 194 is the 66-byte header plus the 128 orders. The sum is 194 + 74 + 576 + 128 + 40 = 1012.
    uint32_t start = 194 + 2 * 37 + tracks * 192 + (lastPattern + 1) * 64 + comment;
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, start);
    EXPECT_EQ(wave(0)->volume, 63);
    ASSERT_NE(wave(1), nullptr);
    EXPECT_EQ(wave(1)->dataOffset, start + 6);
    EXPECT_EQ(wave(1)->bits, 16);
    EXPECT_EQ(wave(1)->length, 100u);  // frames, from the length in bytes
    EXPECT_EQ(wave(1)->loopStart, 20u);
    EXPECT_EQ(wave(1)->loopEnd, 79u);  // stored one past the loop
    EXPECT_EQ(wave(1)->loopFlags, kLoopEnabled);
    EXPECT_EQ(pcm(1), ramp(200, 2));
}

TEST_F(TrackerRead, MtmRefusesOtherContent) {
    // Padded to the full 66-byte header, so that the wrong mark is the reason for the refusal and
    // not a short file.
    EXPECT_EQ(readWith(mtm_Read, "x.mtm", padTo(Bytes().text("MTX", 3), 66)), 0);
    EXPECT_STREQ(lastErrorWhere, "mtm_Read");
    EXPECT_STREQ(lastErrorText, "Not a MultiTracker Module!");
}

// ---- Scream Tracker 2 ----

TEST_F(TrackerRead, StmSamplesLieAtTheirParagraphs) {
    Bytes b;
    b.text("stm title", 20).text("!Scream!", 8).u8(0x1A).u8(2).u8(2).u8(0x60).u8(64).u8(1);
    b = padTo(b, 48);
    // The second argument is the data's position in 16-byte paragraphs: 80 is byte 1280 and 81 is
    // byte 1296. A loop end of 0xFFFF means no loop.
    b.raw(stmRecord("", 80, 6, 0, 0xFFFF).data);        // no name, but data: a sample
    b.raw(stmRecord("text", 0, 3000, 0, 0xFFFF).data);  // a text line in a slot: no data
    b.raw(stmRecord("looped", 81, 10, 2, 10).data);     // loop to the end of the sample
    // Fills up the table, which has 31 records however few of them hold samples.
    for (int i = 3; i < 31; ++i) b.raw(stmRecord("", 0, 0, 0, 0).data);
    b = padTo(b, 80 * 16);
    b.raw(ramp(6, 1)).zeros(10).raw(ramp(10, 2));  // data padded to the paragraph
    ASSERT_EQ(import("s.stm", b), 1);
    EXPECT_STREQ(store.bank()->name, "stm title");
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, 1280u);
    EXPECT_EQ(pcm(0), ramp(6, 1));
    EXPECT_EQ(wave(0)->loopFlags, 0);
    EXPECT_EQ(wave(1), nullptr);
    ASSERT_NE(wave(2), nullptr);
    EXPECT_EQ(wave(2)->dataOffset, 1296u);
    EXPECT_EQ(pcm(2), ramp(10, 2));
    EXPECT_EQ(wave(2)->loopFlags, kLoopEnabled);
    EXPECT_EQ(wave(2)->loopEnd, 9u);  // the last frame
}

// ---- Scream Tracker 3 ----

TEST_F(TrackerRead, S3mPackedSampleIsSkippedAndTheNextRead) {
    // The packed sample is reported to the user and leaves neither wave nor instrument, yet the
    // import succeeds. Its number stays unused, so the next sample is still number 1.
    S3mInst packed;
    packed.length = 100;
    packed.pack = 1;
    S3mInst plain;
    plain.length = 8;
    plain.file = "PLAIN.SMP";
    ASSERT_EQ(import("p.s3m", s3mModule({packed, plain}, {ramp(50, 1), ramp(8, 2)})), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Skipping Packed sample 'a sample'");
    EXPECT_EQ(host.messages[0].title, "Attention!");
    EXPECT_EQ(wave(0), nullptr);
    EXPECT_EQ(inst(0), nullptr);
    ASSERT_NE(wave(1), nullptr);
    ASSERT_NE(inst(1), nullptr);
    EXPECT_STREQ(inst(1)->name, "PLAIN.SMP");
    EXPECT_EQ(pcm(1), ramp(8, 2));
}

TEST_F(TrackerRead, S3mInstrumentFields) {
    S3mInst quiet;
    quiet.length = 6;
    // A stored volume of 8 comes out as 127, while 32 in the second instrument is scaled to 63.
    quiet.volume = 8;  // below 16: full volume
    quiet.flags = 1;
    quiet.loopBegin = 2;
    quiet.loopEnd = 6;
    quiet.c2 = 16726;
    quiet.name = "the sample name";
    S3mInst half;
    half.length = 4;
    half.volume = 32;
    half.file = "HALF.SMP";
    ASSERT_EQ(import("f.s3m", s3mModule({quiet, half}, {ramp(6, 1), ramp(4, 2)})), 1);
    EXPECT_STREQ(store.bank()->name, "s3m test");
    ASSERT_NE(inst(0), nullptr);
    EXPECT_EQ(inst(0)->layer.layerVolume, 127);
    // The sample's name is kept as the instrument's notice, and its file name becomes the
    // instrument's name. The wave here gets a placeholder made from its number.
    EXPECT_STREQ(inst(0)->notice, "the sample name");
    ASSERT_NE(wave(0), nullptr);
    EXPECT_STREQ(wave(0)->name, "0 : unnamed wave");
    EXPECT_EQ(wave(0)->rate, 16726u);
    EXPECT_EQ(wave(0)->isSigned, 0u);
    EXPECT_EQ(wave(0)->loopStart, 2u);
    EXPECT_EQ(wave(0)->loopEnd, 5u);  // stored one past the loop
    EXPECT_EQ(wave(0)->loopFlags, kLoopEnabled);
    // The owner is the instrument's whole key, kind bits included, and not just its number.
    EXPECT_EQ(wave(0)->owner, kInstKind | 0);
    ASSERT_NE(inst(1), nullptr);
    EXPECT_EQ(inst(1)->layer.layerVolume, 63);
    EXPECT_EQ(pcm(1), ramp(4, 2));
}

TEST_F(TrackerRead, S3mAdpcmSamplesDecodeAndOtherPackingsAreNamed) {
    // Steps of every table entry, wrapping past +127 on the way.
    std::vector<int8_t> expected;
    // The factor 5 has no divisor in common with 16, so sixteen steps in a row visit each table
    // index once: 3, 8, 13, 2 and so on. The running sum stays an int, and only the stored value
    // is narrowed to 8 bits, which is where it wraps.
    for (int i = 0, v = 0; i < 75; ++i)
        expected.push_back(static_cast<int8_t>(v += kAdpcmSteps[(i * 5 + 3) % 16]));
    S3mInst adpcm;
    adpcm.length = 75;  // odd: the last byte's high nibble is unused
    adpcm.pack = 4;
    adpcm.flags = 1;
    adpcm.loopBegin = 10;
    adpcm.loopEnd = 75;
    // Copied after the packing is set, so both copies are ADPCM too and differ in the format
    // flags: 2 is stereo and 4 is 16-bit.
    S3mInst stereo = adpcm;  // ADPCM holds 8-bit mono samples only
    stereo.flags = 2;
    // With no sample name, the message falls back to the file name.
    stereo.name = "";
    stereo.file = "ST.SMP";
    S3mInst wide = adpcm;
    wide.flags = 4;
    wide.name = "wide one";
    const std::vector<uint8_t> coded = adpcmEncode(expected);
    // The coded form is a 16-byte step table followed by two frames per byte: 75 frames need 38
    // bytes.
    ASSERT_EQ(coded.size(), 16u + 38);
    ASSERT_EQ(import("a.s3m", s3mModule({adpcm, stereo, wide}, {coded, coded, coded})), 1);
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->length, 75u);
    EXPECT_EQ(wave(0)->bits, 8);
    EXPECT_EQ(wave(0)->isSigned, 1u);
    EXPECT_EQ(wave(0)->loopStart, 10u);
    const std::vector<uint8_t> got = pcm(0);
    EXPECT_EQ(std::vector<int8_t>(got.begin(), got.end()), expected);
    EXPECT_EQ(wave(1), nullptr);
    EXPECT_EQ(wave(2), nullptr);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "Skipping Packed sample 'ST.SMP'");
    EXPECT_EQ(host.messages[1].text, "Skipping Packed sample 'wide one'");

    // Cut inside the codes: the frames the file holds, the rest silence.
    Bytes cut = s3mModule({adpcm}, {coded});
    ASSERT_EQ(import("whole.s3m", cut), 1);
    ASSERT_NE(wave(0), nullptr);
    // The offset comes from the import of the whole file and points at the step table. Keeping the
    // 16 table bytes and 10 code bytes leaves 20 frames.
    cut.data.resize(wave(0)->dataOffset + 16 + 10);
    ASSERT_EQ(import("cut.s3m", cut), 1);
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->length, 20u);
    const std::vector<uint8_t> part = pcm(0);
    EXPECT_EQ(std::vector<int8_t>(part.begin(), part.end()),
              std::vector<int8_t>(expected.begin(), expected.begin() + 20));
}

TEST_F(TrackerRead, S3mFormatVersionAndParagraphHighByte) {
    S3mInst s;
    // The length counts frames, so 16 frames of 16 bits need the 32 bytes supplied.
    s.length = 16;
    s.flags = 4;
    for (uint16_t version : {1, 2}) {
        ASSERT_EQ(import("v.s3m", s3mModule({s}, {ramp(32, 1)}, version)), 1);
        ASSERT_NE(wave(0), nullptr);
        // The header's format version decides the sign: 1 means signed samples, 2 unsigned ones.
        EXPECT_EQ(wave(0)->isSigned, version == 1 ? 1u : 0u) << version;
        EXPECT_EQ(pcm(0), ramp(32, 1));
    }
    // The byte before the paragraph is its high byte, not part of the file name.
    S3mInst far;
    far.length = 12;
    far.file = "FARAWAY.SMP";
    // High byte 1 and low word 0x20 form paragraph 0x10020, which is byte 1049088. Without the
    // high byte the data would be sought at byte 512.
    far.paragraphHigh = 1;
    far.paragraph = 0x20;
    Bytes b = s3mModule({far}, {});
    b = padTo(b, 0x10020 * 16);
    b.raw(ramp(12, 2));
    ASSERT_EQ(import("far.s3m", b), 1);
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, 0x10020u * 16);
    EXPECT_EQ(pcm(0), ramp(12, 2));
    EXPECT_STREQ(inst(0)->name, "FARAWAY.SMP");
}

TEST_F(TrackerRead, S3mStereoSixteenBitChannelsAreInterleaved) {
    // Scream Tracker stores all left samples, then all right ones.
    std::vector<uint8_t> left = ramp(8, 1), right = ramp(8, 2), stored = left;
    stored.insert(stored.end(), right.begin(), right.end());
    S3mInst s;
    // The length counts frames per channel: 4 frames of two 16-bit channels make up the 16 stored
    // bytes.
    s.length = 4;
    s.flags = 2 | 4;
    ASSERT_EQ(import("st.s3m", s3mModule({s}, {stored})), 1);
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->channels, 2);
    EXPECT_EQ(wave(0)->bits, 16);
    EXPECT_EQ(wave(0)->isSigned, 0u);
    std::vector<uint8_t> expected;
    // Builds the interleaved order by hand, two bytes of left and then two of right per frame, to
    // compare with what the decoder returns.
    for (size_t frame = 0; frame < 4; ++frame) {
        expected.insert(expected.end(), left.begin() + 2 * frame, left.begin() + 2 * frame + 2);
        expected.insert(expected.end(), right.begin() + 2 * frame, right.begin() + 2 * frame + 2);
    }
    EXPECT_EQ(pcm(0), expected);
}

TEST_F(TrackerRead, S3mReadsAtMost256Instruments) {
    // 300 pointers, all to one record at paragraph 50: the reader holds 256 of them.
    Bytes header = s3mModule({}, {});
    Bytes many;
    many.raw(std::vector<uint8_t>(header.data.begin(), header.data.begin() + 96));
    // 300 is 0x012C, stored low byte first at offset 34, where the header keeps the instrument
    // count.
    many.data[34] = 300 & 0xFF;
    many.data[35] = 300 >> 8;
    // Two order entries come between the 96-byte header and the pointers. The pointers end at byte
    // 698, before the record at 50 * 16 = 800.
    many.u8(0).u8(255);
    for (int i = 0; i < 300; ++i) many.u16le(50);
    many = padTo(many, 50 * 16);
    S3mInst s;
    s.length = 4;
    s.paragraph = 60;
    many.raw(s3mInstrument(s).data);
    many = padTo(many, 60 * 16);
    many.raw(ramp(4, 1));
    ASSERT_EQ(import("many.s3m", many), 1);
    EXPECT_EQ(waveCount(), 256);
    EXPECT_NE(wave(255), nullptr);
    EXPECT_EQ(wave(256), nullptr);
}

TEST_F(TrackerRead, S3mPointersBeyondTheFileGiveNothing) {
    S3mInst outside;
    outside.length = 100;
    // Byte 1048320 in a file that is far smaller. An instrument whose data lies outside gets no
    // wave and no instrument record either.
    outside.paragraph = 0xFFF0;  // data far past the end
    S3mInst inside;
    inside.length = 4;
    Bytes b = s3mModule({outside, inside, inside}, {{}, ramp(4, 1), ramp(4, 2)});
    // The pointers start at 98, after the header and two orders, at two bytes each, so the third
    // is at 102. Set to 0xFFFF it points at byte 1048560.
    b.data[96 + 2 + 4] = 0xFF;  // third instrument's record pointer: past the end
    b.data[96 + 2 + 5] = 0xFF;
    ASSERT_EQ(import("o.s3m", b), 1);
    EXPECT_EQ(wave(0), nullptr);
    EXPECT_EQ(inst(0), nullptr);
    EXPECT_NE(wave(1), nullptr);
    EXPECT_EQ(wave(2), nullptr);
}

TEST_F(TrackerRead, S3mRefusesOtherContent) {
    Bytes b = s3mModule({}, {});
    // Byte 47 is the last of the four-byte mark at offset 44, so the whole mark has to be compared
    // to notice the change.
    b.data[47] = 'X';
    EXPECT_EQ(readWith(s3m_Read, "x.s3m", b), 0);
    EXPECT_STREQ(lastErrorWhere, "s3m_Read");
    EXPECT_STREQ(lastErrorText, "Not an S3M module!");
}

TEST_F(TrackerRead, S3iHoldsOneInstrument) {
    S3mInst s;
    s.length = 6;
    // Paragraph 5 is byte 80, directly behind the instrument record, where the data is appended.
    // The single instrument is numbered 1, not 0.
    s.paragraph = 5;
    s.file = "SINGLE.S3I";
    Bytes b = s3mInstrument(s);
    b.raw(ramp(6, 3));
    ASSERT_EQ(import("one.s3i", b), 1);
    EXPECT_STREQ(store.bank()->name, "Scream tracker v3 instrument");
    ASSERT_NE(wave(1), nullptr);
    ASSERT_NE(inst(1), nullptr);
    EXPECT_STREQ(inst(1)->name, "SINGLE.S3I");
    EXPECT_EQ(pcm(1), ramp(6, 3));
}

// ---- Protracker Studio ----

TEST_F(TrackerRead, PsmRecordsAndLoops) {
    // Bit 0x80 turns the loop on, 0x20 makes it bidirectional and 0x04 marks 16-bit data. If the
    // stored start is above the stored end, the two are swapped and the loop runs backwards: 4000
    // and 1000 become frames 1000 to 3999. For 16-bit data the byte positions are halved first, so
    // 1000 and 4000 give 500 and 1999.
    struct Case {
        PsmRecord record;
        uint32_t length, loopStart, loopEnd;
        uint8_t loopFlags;
    };
    auto rec = [](uint8_t flags, uint32_t bytes, uint32_t loopStart, uint32_t loopEnd) {
        PsmRecord r;
        r.flags = flags;
        r.bytes = bytes;
        r.loopStart = loopStart;
        r.loopEnd = loopEnd;
        return r;
    };
    const Case cases[] = {
        // The stored end is one past the loop's last frame.
        {rec(0x90, 5000, 4000, 1000), 5000, 1000, 3999, 0x34},  // stored end first: played backwards
        {rec(0x90, 5000, 1000, 4000), 5000, 1000, 3999, 0x24},
        {rec(0xB0, 5000, 1000, 4000), 5000, 1000, 3999, 0x2C},  // bidirectional
        {rec(0x94, 5000, 1000, 4000), 2500, 500, 1999, 0x24},   // 16-bit: bytes to frames
        {rec(0x10, 5000, 1000, 4000), 5000, 1000, 3999, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(import("r.psm", psmModule({c.record}, {std::vector<uint8_t>(5000)})), 1);
        ASSERT_NE(wave(1), nullptr);
        EXPECT_EQ(wave(1)->length, c.length);
        EXPECT_EQ(wave(1)->loopFlags, c.loopFlags) << int(c.record.flags);
        // A row without a loop is checked for length and flags only; its loop bounds are not
        // compared.
        if (c.loopFlags) {
            EXPECT_EQ(wave(1)->loopStart, c.loopStart);
            EXPECT_EQ(wave(1)->loopEnd, c.loopEnd);
        }
    }
}

TEST_F(TrackerRead, PsmSampleNumbersCodingAndSkips) {
    PsmRecord delta;
    // The record's own number becomes the key, not its place in the file: the three records here
    // become 7, 3 and 9.
    delta.number = 7;
    delta.flags = 0x00;  // delta-coded, signed
    delta.bytes = 3;
    delta.halfRate = 11025;
    delta.file = "delta.smp";
    delta.name = "delta sample";
    PsmRecord plainUnsigned;
    plainUnsigned.number = 3;
    plainUnsigned.flags = 0x18;
    plainUnsigned.bytes = 4;
    PsmRecord skipped;
    skipped.number = 9;
    // These flags make the reader pass over the record, so number 9 has neither wave nor
    // instrument although its data is present.
    skipped.flags = 0x41;
    skipped.bytes = 4;
    ASSERT_EQ(
        import("n.psm", psmModule({delta, plainUnsigned, skipped}, {{1, 1, 1}, ramp(4, 1), ramp(4, 2)})), 1);
    EXPECT_STREQ(store.bank()->name, "psm test");
    ASSERT_NE(wave(7), nullptr);
    EXPECT_STREQ(wave(7)->decode->name, "delta_Copy");
    EXPECT_STREQ(wave(7)->name, "delta.smp");
    EXPECT_EQ(wave(7)->isSigned, 1u);
    EXPECT_EQ(wave(7)->rate, 11025u);  // the middle-C rate as stored
    // Delta coding stores differences, so the bytes 1, 1, 1 add up to 1, 2, 3.
    EXPECT_EQ(pcm(7), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_NE(inst(7), nullptr);
    EXPECT_STREQ(inst(7)->name, "delta sample");
    ASSERT_NE(wave(3), nullptr);
    EXPECT_STREQ(wave(3)->decode->name, "std_Copy");
    EXPECT_EQ(wave(3)->isSigned, 0u);
    EXPECT_EQ(pcm(3), ramp(4, 1));
    EXPECT_EQ(wave(9), nullptr);
    EXPECT_EQ(inst(9), nullptr);
}

TEST_F(TrackerRead, PsmRefusals) {
    // The last argument marks the module as a song. The refusal has its own message, distinct from
    // the one for a wrong mark below.
    EXPECT_EQ(readWith(psm_Read, "song.psm", psmModule({}, {}, 1)), 0);
    EXPECT_STREQ(lastErrorWhere, "psm_Read");
    EXPECT_STREQ(lastErrorText, "This is a song file, i.e. it contains no samples");
    Bytes other = psmModule({}, {});
    other.data[3] = ' ';
    EXPECT_EQ(readWith(psm_Read, "other.psm", other), 0);
    EXPECT_STREQ(lastErrorText, "Not a Protracker Studio Module");
}

// ---- UltraTracker ----

TEST_F(TrackerRead, UltDataFillsTheEndOfTheFile) {
    // Nothing in the header says where the data starts; the reader subtracts the sum of the sample
    // sizes from the file size. A size is sizeEnd minus sizeStart, here 1000 and 2000, so in a
    // file of 10000 bytes the data starts at 7000.
    UltRecord a;
    a.sizeEnd = 1000;
    UltRecord b;
    b.sizeStart = 5000;
    b.sizeEnd = 7000;
    b.flags = 8;
    b.loopStart = 100;
    b.loopEnd = 1500;
    b.file = "ABCDEFGH.WAV";
    b.name = "second";
    Bytes m = ultModule({a, b}, '3', 0);
    m = padTo(m, 7000);
    m.raw(ramp(1000, 1)).raw(ramp(2000, 2));
    ASSERT_EQ(m.size(), 10000u);
    ASSERT_EQ(import("u.ult", m), 1);
    EXPECT_STREQ(store.bank()->name, "ult test");
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, 7000u);
    EXPECT_EQ(wave(0)->volume, 127);
    ASSERT_NE(wave(1), nullptr);
    EXPECT_EQ(wave(1)->dataOffset, 8000u);
    EXPECT_EQ(wave(1)->length, 2000u);
    // The wave takes the first six characters of the file name, while the instrument takes the
    // sample's name.
    EXPECT_STREQ(wave(1)->name, "ABCDEF");
    EXPECT_EQ(wave(1)->loopFlags, kLoopEnabled);
    EXPECT_EQ(pcm(1), ramp(2000, 2));
    ASSERT_NE(inst(1), nullptr);
    EXPECT_STREQ(inst(1)->name, "second");
}

TEST_F(TrackerRead, UltVersionFourRecordsAndSixteenBitSamples) {
    UltRecord wide;
    // For 16-bit samples the size counts frames, but the loop points count bytes: 50 frames take
    // 100 bytes, and the loop 20..80 becomes frames 10 to 39.
    wide.sizeEnd = 50;
    wide.flags = 4 | 16;  // 16-bit, looped backwards
    wide.loopStart = 20;
    wide.loopEnd = 80;
    UltRecord empty;  // size end not above size start: no sample
    empty.sizeStart = 10;
    empty.sizeEnd = 10;
    UltRecord eight;
    eight.sizeEnd = 30;
    // The 300 filler bytes stand between the records and the data. The sizes add up to 130 bytes,
    // so the reader must reach the right start by counting back from the end.
    Bytes m = ultModule({wide, empty, eight}, '4', 300);
    m.raw(ramp(100, 1)).raw(ramp(30, 2));
    ASSERT_EQ(import("v4.ult", m), 1);
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->bits, 16);
    EXPECT_EQ(wave(0)->length, 50u);
    EXPECT_EQ(wave(0)->loopStart, 10u);
    EXPECT_EQ(wave(0)->loopEnd, 39u);  // stored one past the loop
    EXPECT_EQ(wave(0)->loopFlags, kLoopEnabled | kLoopReverse);
    EXPECT_EQ(pcm(0), ramp(100, 1));
    EXPECT_EQ(wave(1), nullptr);
    ASSERT_NE(wave(2), nullptr);
    EXPECT_EQ(pcm(2), ramp(30, 2));
}

TEST_F(TrackerRead, UltDeclaringMoreDataThanTheFileHolds) {
    UltRecord huge;
    // Larger than the file, so counting back from the end would give a start before the file's
    // first byte.
    huge.sizeEnd = 0xFFFFFFF0u;
    Bytes m = ultModule({huge}, '3', 20);
    m.raw(ramp(40, 1));
    ASSERT_EQ(import("big.ult", m), 1);
    ASSERT_NE(wave(0), nullptr);
    // The data can start no earlier than right after the records.
    EXPECT_EQ(wave(0)->dataOffset, 48u + 1 + 64);
    // The file has 113 bytes of header, count and one record, then 20 of filler and 40 of data.
    // With the start held at 113, the remaining 60 bytes become the sample.
    EXPECT_EQ(wave(0)->length, 60u);
}

TEST_F(TrackerRead, UltRefusesOtherContent) {
    // A module with no samples is still accepted, so the refusal below can only come from the
    // changed mark.
    EXPECT_EQ(readWith(ult_Read, "x.ult", ultModule({}, '3', 0)), 1);
    Bytes other = ultModule({}, '3', 0);
    other.data[2] = 'X';
    EXPECT_EQ(readWith(ult_Read, "y.ult", other), 0);
    EXPECT_STREQ(lastErrorWhere, "ult_Read");
    EXPECT_STREQ(lastErrorText, "Not a UltraTracker Module!");
}

TEST_F(TrackerRead, UwfFlags) {
    struct Case {
        uint16_t flags;
        uint8_t loopFlags;
        uint8_t bits;
    };
    // Bit 4 asks for a forward loop and bit 8 for a backward one; with both set, as in 13, there
    // is no loop. Bit 2 marks 16-bit data.
    const Case cases[] = {{5, 0x24, 8}, {9, 0x34, 8}, {1, 0, 8}, {13, 0, 8}, {7, 0x24, 16}};
    for (const Case& c : cases) {
        Bytes b;
        b.text("wave name", 32).u16le(0).tag("MUWF").zeros(8).u32le(20).u32le(4).u32le(16).u16le(0);
        b.u16le(c.flags).zeros(4).raw(ramp(40, 1));
        ASSERT_EQ(import("w.uwf", b), 1);
        EXPECT_STREQ(store.bank()->name, "wave name");
        ASSERT_NE(wave(1), nullptr);
        EXPECT_STREQ(wave(1)->name, "wave name");
        // The fields written above add up to a header of 66 bytes, with the data right behind it.
        EXPECT_EQ(wave(1)->dataOffset, 66u);
        EXPECT_EQ(wave(1)->loopFlags, c.loopFlags) << c.flags;
        EXPECT_EQ(wave(1)->bits, c.bits);
        // The stored loop start of 4 is in bytes, which is frame 2 when a frame has two bytes.
        EXPECT_EQ(wave(1)->loopStart, c.bits == 16 ? 2u : 4u);
    }
}

// ---- detection and damaged files ----

TEST_F(TrackerRead, EachModuleIsDetectedAsItsOwnFormat) {
    for (const RowFile& f : smallModules()) {
        ASSERT_EQ(import(std::string("d.") + f.ext, f.bytes), 1) << f.ext;
        // Compares the table row that detection chose, since a module could be read without error
        // by the wrong format's reader.
        EXPECT_EQ(store.sourceFormat, importRowOf(f.ext)) << f.ext;
        EXPECT_GT(waveCount(), 0) << f.ext;
    }
    // Formats with a magic word need no extension (mod and stm have none the table uses).
    for (const RowFile& f : smallModules()) {
        if (std::string(f.ext) == "mod" || std::string(f.ext) == "stm") continue;
        ASSERT_EQ(import("noext", f.bytes), 1) << f.ext;
        EXPECT_EQ(store.sourceFormat, importRowOf(f.ext)) << f.ext;
    }
}

// Every wavesample a reader creates lies inside the file, whatever the header claims.
void expectDataInsideFile(WaveStore& store, const std::string& what) {
    for (const auto& [key, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        // The product is formed in 64 bits, because a damaged length close to the 32-bit limit,
        // times channels and sample width, would wrap and slip under the file size.
        uint64_t bytes = uint64_t(w->length) * w->channels * (w->bits > 8 ? 2 : 1);
        EXPECT_LE(w->dataOffset + bytes, store.fileSize) << what << " wave " << (key & kIdMask);
    }
}

TEST_F(TrackerRead, DamagedModulesReadSafely) {
    // The fixed seed gives the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (const RowFile& f : smallModules()) {
        for (int round = 0; round < 150; ++round) {
            Bytes b = f.bytes;
            int edits = 1 + static_cast<int>(random() % 8);
            // The edits come before the cut below, which can leave the file empty; the remainder
            // by a size of 0 would then be undefined.
            for (int e = 0; e < edits; ++e) b.data[random() % b.size()] = static_cast<uint8_t>(random());
            // The remainder is below the old size, so the file always gets shorter, possibly down
            // to nothing.
            if (round % 3 == 0) b.data.resize(random() % b.size());
            std::string what = std::string(f.ext) + " round " + std::to_string(round);
            import(std::string("f.") + f.ext, b);
            expectDataInsideFile(store, what);
            // The import's result is not checked, as a damaged file may be accepted or refused.
            // What it did create must also decode, so the data of each wave is read.
            for (const auto& [key, record] : store.items())
                if (isWaveKey(static_cast<ItemKey>(key))) pcm(static_cast<uint32_t>(key) & kIdMask);
        }
    }
}

TEST_F(TrackerRead, HugeCountsInTinyFiles) {
    struct Case {
        const char* ext;
        Bytes bytes;
        int result;  // 0: the file ends before the records it counts, and holds no sample
    };
    Bytes s3m = s3mModule({}, {});
    // Offsets 34 and 35 hold the instrument count, which now claims 65535 in a file without any.
    s3m.data[34] = 0xFF;
    s3m.data[35] = 0xFF;
    Bytes psm = psmModule({}, {});
    psm.data[76] = 0xFF;
    psm.data[77] = 0xFF;
    Bytes ult = ultModule({}, '4', 0);
    ult.data[48] = 255;
    Bytes mod =
        modHeader({{"big", 0xFFFF, 0, 64, 0xFFFF, 0xFFFF}}, 255, std::vector<uint8_t>(128, 127), "32CH");
    const Case cases[] = {
        {"669", header669(255, 255), 0},
        {"mtm",
         padTo(Bytes().text("MTM", 3).u8(0x10).zeros(20).u16le(0xFFFF).u8(255).u8(64).u16le(0xFFFF).u8(255),
               66),
         0},
        {"s3m", s3m, 0},
        {"psm", psm, 1},
        {"ult", ult, 1},
        {"mod", mod, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(import(std::string("h.") + c.ext, c.bytes), c.result) << c.ext;
        // Holds for the accepted files too: a result of 1 with no waves is a module whose header
        // was read but whose samples have no data.
        EXPECT_EQ(waveCount(), 0) << c.ext;
    }
}

}  // namespace
}  // namespace kavu
