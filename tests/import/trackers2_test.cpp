// Farandoyle, Delusion/XTracker, digital sound, Oktalyzer, OctaMED, Digitrakker and
// Unimod readers on small files built byte by byte: where samples and their data are,
// loops in the store's inclusive meaning, rates, key maps, messages, the Digitrakker
// unpacking, and damaged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "import/plain_fixture.h"
#include "import/tracker2_fixtures.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using test::Bytes;
using namespace test::trackers;

// Runs the module and sample-file readers on files built in memory and compares what lands in the
// wave store with numbers worked out from the file layout. The fixture writes the bytes to a
// temporary directory and imports them through the store; its helpers then look waves up by
// number, decode them and test their loop flag. A refusal shows as a 0 return plus the global
// error strings, a skipped sample as a message kept by the host. Several tests import repeatedly
// into one store, so a lookup must find the latest file's item. The last test checks damaged files
// for consistency instead of exact values.
class TrackerRead2 : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;
    // Declared last, so it is destroyed first, before the host and the directory that holds the
    // imported files.
    WaveStore store;

    // The tests expect 1 when a file was read, even with some samples skipped, and 0 when it was
    // refused. The name carries the extension, which should match the format of the bytes.
    int import(const std::string& name, const Bytes& b) {
        std::string path = dir.file(name);
        test::writeFile(path, b.data);
        return store.Imp(path);
    }
    // Takes the bare number and adds the kind bits of a store key. The result is null when no such
    // wave exists, so tests assert on it before they dereference it.
    Wavesample* wave(uint32_t id) { return store.wave(kWaveKind | id); }
    // A missing wave gives an empty vector, so comparing with a non-empty ramp fails instead of
    // crashing.
    std::vector<uint8_t> pcm(uint32_t id) {
        Wavesample* w = wave(id);
        return w ? test::decodeAll(store, *w).pcm : std::vector<uint8_t>{};
    }
    // Also false for a missing wave, so a false result means "not looped" only where the wave is
    // known to exist.
    bool looped(uint32_t id) { return wave(id) && (wave(id)->loopFlags & kLoopEnabled) != 0; }
};

// ---- Farandoyle ----

TEST_F(TrackerRead2, FarSampleMapBitsNameTheSamplesWhoseRecordsFollowOneAnother) {
    // Samples 0 and 9 set bit 0 of the first map byte and bit 1 of the second. Their records are
    // stored back to back with no gap for the absent numbers.
    FarSample a{"a", ramp(30, 1)}, b{"b", ramp(12, 2)};
    ASSERT_EQ(import("m.far", farModule({{0, a}, {9, b}})), 1) << test::errorText();
    ASSERT_TRUE(wave(0) && wave(9));
    // Wave 0's 30 data bytes come first, then the 48-byte header of the next record: 32 name, 4
    // length, 2 single bytes, 8 loop points, type and loop mode.
    EXPECT_EQ(wave(9)->dataOffset, wave(0)->dataOffset + 30 + 48);
    EXPECT_EQ(pcm(9), ramp(12, 2));
    // The direct neighbours of the set bits; number 1 would be filled if samples were numbered by
    // record order instead of by map bit.
    for (uint32_t id : {1u, 8u, 10u}) EXPECT_EQ(wave(id), nullptr);
    EXPECT_EQ(wave(0)->rate, 8363u);
}

TEST_F(TrackerRead2, FarandoyleWidthAndLoops) {
    // Far and fsm loop points are bytes with an exclusive end: for 16-bit data 400 and 2000 become
    // frames 200 and 999. The f2r record has no loop mode byte, so the end decides: 50 in a
    // 50-byte sample means no loop, 40 gives a loop ending at frame 39.
    struct Case {
        const char* name;
        Bytes file;
        uint32_t length;
        bool loop;
        uint32_t loopStart, loopEnd;  // the store's: the last looped frame
    } cases[] = {
        {"16-bit sample of 2000 bytes", farModule({{0, {"w", ramp(2000, 1), 400, 2000, 1, 8}}}), 1000, true,
         200, 999},
        {"loop mode bit 3 clear", farModule({{0, {"n", ramp(100, 1), 10, 90, 0, 4}}}), 100, false, 0, 0},
        {"fsm loop", fsmFile({"f", ramp(64, 1), 8, 40, 0, 8}), 64, true, 8, 39},
        {"f2r loop end at the length", f2rModule({{"e", ramp(50, 1), 10, 50}}), 50, false, 0, 0},
        {"f2r loop inside", f2rModule({{"i", ramp(50, 1), 10, 40}}), 50, true, 10, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension is read off the case name: "fs" at the start means fsm, a '2' as second
        // character f2r, anything else far. A new case needs a name that fits.
        std::string ext = c.name[0] == 'f' && c.name[1] == 's' ? "fsm" : c.name[1] == '2' ? "f2r" : "far";
        ASSERT_EQ(import("x." + ext, c.file), 1) << test::errorText();
        ASSERT_NE(wave(0), nullptr);
        EXPECT_EQ(wave(0)->length, c.length);
        EXPECT_EQ(looped(0), c.loop);
        if (c.loop) {
            EXPECT_EQ(wave(0)->loopStart, c.loopStart);
            EXPECT_EQ(wave(0)->loopEnd, c.loopEnd);
        }
    }
}

// ---- Delusion/XTracker ----

TEST_F(TrackerRead2, DsfRefusals) {
    // Either packing bit alone is enough for refusal, and so is the bit for data kept outside the
    // file.
    struct Case {
        uint8_t type;
        const char* text;
    } cases[] = {{0x04, "Can't handle packed DSF samples"},
                 {0x08, "Can't handle packed DSF samples"},
                 {0x80, "Sampledata not stored in DSF file"}};
    for (const Case& c : cases) {
        DelusionSample s{"p", ramp(10, 1), 10};
        s.type = c.type;
        EXPECT_EQ(import("p.dsf", dsfFile(s)), 0);
        EXPECT_STREQ(lastErrorWhere, "dsf_Read");
        EXPECT_STREQ(lastErrorText, c.text);
    }
    // Shows the store still takes a good file after three refusals. A DSF sample becomes wave 1,
    // not 0, and its exclusive loop end 36 is stored as 35.
    DelusionSample ok{"ok", ramp(40, 2), 40, 4, 36, 16000, 0, 1};
    ASSERT_EQ(import("ok.dsf", dsfFile(ok)), 1);
    EXPECT_EQ(wave(1)->rate, 16000u);
    EXPECT_EQ(wave(1)->volume, 127);  // 0 means full volume
    EXPECT_EQ(wave(1)->loopEnd, 35u);
    EXPECT_EQ(pcm(1), ramp(40, 2));
}

TEST_F(TrackerRead2, DmfNameOf200BytesKeeps128AndTheHeaderFollowsIt) {
    // The name's length byte says 200, and the fields after it must be found by skipping all 200
    // bytes. Skipping only the 128 kept would read length and rate from the remaining 72 letters.
    // The store's own name holds 80.
    DelusionSample s{std::string(200, 'n'), ramp(30, 3), 30, 0, 0, 11025};
    ASSERT_EQ(import("n.dmf", dmfModule({s})), 1) << test::errorText();
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->length, 30u);
    EXPECT_EQ(wave(0)->rate, 11025u);
    EXPECT_EQ(std::string(wave(0)->name), std::string(80, 'n'));
    EXPECT_EQ(pcm(0), ramp(30, 3));
}

// Builds the INST body that dmfModule wraps. The second number of a pair is how many keys the
// range covers, not its top key; ranges follow one another upwards.
Bytes dmfInstrument(uint8_t number, const std::vector<std::pair<uint8_t, uint8_t>>& ranges) {
    Bytes b;
    b.u8(number).text("keys", 30).u8(0).u8(static_cast<uint32_t>(ranges.size()));
    for (auto [sample, keys] : ranges) b.u8(sample).u8(keys);
    return b;
}

TEST_F(TrackerRead2, DmfKeyRangesFromKey12CutAtKey127) {
    // Eight samples, so that each sample number used in the ranges below, up to 7, exists.
    std::vector<DelusionSample> samples;
    for (uint8_t i = 0; i < 8; ++i) samples.push_back({"s" + std::to_string(i), ramp(8, i), 8});
    // Ranges start at key 12: 5 keys give 12 to 16, the next 2 give 17 and 18. Two ranges of 100
    // give 12 to 111 and 112 to 211, the latter cut at 127. After 255 keys nothing is left for a
    // second range, so it makes no split.
    struct Case {
        std::vector<std::pair<uint8_t, uint8_t>> ranges;
        std::vector<Split> splits;
    } cases[] = {
        {{{3, 5}, {7, 2}}, {{kWaveKind | 3, 12, 16}, {kWaveKind | 7, 17, 18}}},
        {{{1, 100}, {2, 100}}, {{kWaveKind | 1, 12, 111}, {kWaveKind | 2, 112, 127}}},
        {{{5, 255}, {6, 255}}, {{kWaveKind | 5, 12, 127}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(import("k.dmf", dmfModule(samples, dmfInstrument(9, c.ranges))), 1) << test::errorText();
        Instrument* inst = store.instrument(kInstKind | 9);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(inst->layer.splitCount, static_cast<int32_t>(c.splits.size()));
        for (size_t i = 0; i < c.splits.size(); ++i) {
            EXPECT_EQ(inst->layer.splits[i].waveKey, c.splits[i].waveKey);
            EXPECT_EQ(inst->layer.splits[i].lowKey, c.splits[i].lowKey);
            EXPECT_EQ(inst->layer.splits[i].highKey, c.splits[i].highKey);
        }
    }
}

TEST_F(TrackerRead2, DmfPackedSamplesAreAnnouncedAndDropped) {
    // Unlike a packed DSF file, a packed sample inside a module does not fail the import. The
    // plain one keeps number 1, and its data is found only if the packed sample's block was
    // stepped over.
    DelusionSample packed{"packed", ramp(20, 1), 20, 0, 0, 8363, 128, 0x04};
    DelusionSample plain{"plain", ramp(20, 2), 20};
    ASSERT_EQ(import("p.dmf", dmfModule({packed, plain})), 1);
    EXPECT_EQ(wave(0), nullptr);
    ASSERT_NE(wave(1), nullptr);
    EXPECT_EQ(pcm(1), ramp(20, 2));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Can't handle packed DMF samples");
    EXPECT_EQ(host.messages[0].title, "Attention!");
}

// ---- digital sound module ----

TEST_F(TrackerRead2, DsmInstChunkAt1000HasItsDataAt1072) {
    Bytes junk;
    // 12 bytes of RIFF header and 200 of song chunk reach 212; 8 + 780 more put INST at 1000. Its
    // 8-byte chunk header and 64 bytes of fields lead to the data at 1072.
    junk.tag("JUNK").u32le(780).zeros(780);  // the song chunk ends at 212
    DsmSample s{"file.smp", "the sample", ramp(50, 4), 3, 32, 10, 50, 22000};
    ASSERT_EQ(import("d.dsm", dsmModule({s}, junk)), 1) << test::errorText();
    ASSERT_NE(wave(0), nullptr);
    EXPECT_EQ(wave(0)->dataOffset, 1072u);
    EXPECT_EQ(wave(0)->rate, 22000u);
    // Volume 32 of 64 scaled to a maximum of 127 is 63.5, stored as 63.
    EXPECT_EQ(wave(0)->volume, 63);
    EXPECT_EQ(wave(0)->loopStart, 10u);
    EXPECT_EQ(wave(0)->loopEnd, 49u);
    EXPECT_EQ(pcm(0), ramp(50, 4));
    // The file name goes to the wave and the sample name to the instrument.
    EXPECT_STREQ(wave(0)->name, "file.smp");
    ASSERT_NE(store.instrument(kInstKind | 0), nullptr);
    EXPECT_STREQ(store.instrument(kInstKind | 0)->name, "the sample");
}

// ---- Oktalyzer ----

TEST_F(TrackerRead2, OktRepeatInWordsAndBodiesNumberedByCreatedSamples) {
    OktSample first{"first", ramp(400, 1), 100, 50};
    OktSample second{"second", ramp(40, 2)};
    // The empty record keeps the default name and volume; it is empty only because its length is
    // 0, and the builder writes no SBOD for it.
    ASSERT_EQ(import("o.okt", oktModule({{}, first, second})), 1) << test::errorText();
    ASSERT_NE(wave(0), nullptr);
    // The empty first record makes no sample: the second becomes wave 0 with the first body.
    EXPECT_STREQ(wave(0)->name, "first");
    // Words are two bytes: start 100 becomes 200, and the last looped byte is (100 + 50) * 2 - 1 =
    // 299.
    EXPECT_EQ(wave(0)->loopStart, 200u);
    EXPECT_EQ(wave(0)->loopEnd, 299u);
    EXPECT_EQ(wave(0)->loopFlags, kLoopEnabled);
    EXPECT_EQ(wave(0)->rate, 8363u);
    EXPECT_EQ(pcm(0), ramp(400, 1));
    EXPECT_EQ(pcm(1), ramp(40, 2));
    EXPECT_FALSE(looped(1));
}

// ---- OctaMED ----

TEST_F(TrackerRead2, MedTransposeSetsTheRateAndNegativeTypesAreAnnounced) {
    MedSample down{"down", ramp(64, 1), 0, 4, 8, 64, -12};
    MedSample synth{"synth", ramp(16, 2), -1};
    MedSample up{"up", ramp(32, 3), 0, 0, 0, 32, 7};
    ASSERT_EQ(import("m.med", medModule({down, synth, up})), 1) << test::errorText();
    ASSERT_TRUE(wave(0) && wave(2));
    // The transpose goes into the rate and leaves the root key at 60: 8363 * 2^(-12/12) is 4181.5,
    // rounded to 4182, and 8363 * 2^(7/12) is about 12530.
    EXPECT_EQ(wave(0)->rootKey, 60);
    EXPECT_EQ(wave(0)->rate, 4182u);   // 8363 Hz an octave down
    EXPECT_EQ(wave(2)->rate, 12530u);  // and a fifth up
    EXPECT_EQ(wave(0)->loopStart, 8u);
    EXPECT_EQ(wave(0)->loopEnd, 23u);
    EXPECT_FALSE(looped(2));
    // The skipped synth leaves a hole, so the sample after it stays number 2.
    EXPECT_EQ(wave(1), nullptr);
    EXPECT_STREQ(wave(0)->name, "down");
    EXPECT_EQ(pcm(2), ramp(32, 3));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Unsupported instrument type: -1");
}

// ---- Digitrakker ----

TEST_F(TrackerRead2, DigitrakkerUnpacking) {
    // In the second case the deltas are 3, 5 and 254; the last is stored as sign 1 and value 1,
    // its inverted bits. In the third all deltas need the long form: 100 is 8 + 5 * 16 + 12. The
    // cut lengths are 8 / 5 = 1 sample and 320 / 5 = 64 samples.
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t length;
        std::vector<uint8_t> samples;
    } cases[] = {
        // Sign 0, short form, bits 010: the value 2.
        {"first byte 0x0A", {0x0A}, 1, {2}},
        {"values 3, 5 and 254", packDigitrakker({3, 8, 6}), 3, {3, 8, 6}},
        {"long form", packDigitrakker({100, 0x85, 7}), 3, {100, 0x85, 7}},
        // A stream that ends before its samples: the length is cut to what 5 bits a sample
        // can hold, and nothing past the file is read.
        {"stream cut short", {0x0A}, 6, {2}},
        // Zero bits keep adding 16 until the input ends; the samples are silent.
        {"all zero bits", std::vector<uint8_t>(40, 0), 300, std::vector<uint8_t>(64, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdlSample s;
        s.flags = 4;
        // The zeros only set the length the record declares; the bytes to unpack come from the
        // case's stream.
        s.data = std::vector<uint8_t>(c.length, 0);
        Bytes file;
        file.tag("DSPL").u8(0).raw(mdlRecord0(s).data).raw(c.stream);
        ASSERT_EQ(import("s.spl", file), 1) << test::errorText();
        ASSERT_NE(wave(0), nullptr);
        // 4 bytes of tag, 1 of version and the 56-byte record.
        EXPECT_EQ(wave(0)->dataOffset, 61u);
        std::vector<uint8_t> got = pcm(0);
        // Only the leading samples are compared: extra output is ignored, while a result that is
        // too short still fails.
        got.resize(std::min(got.size(), c.samples.size()));
        EXPECT_EQ(got, c.samples);
    }
}

TEST_F(TrackerRead2, MdlPackedAndPlainSamplesOfBothVersions) {
    MdlSample packed{3, "packed", "p.smp", ramp(300, 1), 8363, 20, 200, 128, 4 | 2};
    MdlSample flat{5, "flat", "f.smp", ramp(64, 2), 16726, 0, 0, 64};
    for (uint8_t version : {uint8_t(0), uint8_t(0x11)}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(import("m.mdl", mdlModule({packed, flat}, version)), 1) << test::errorText();
        ASSERT_TRUE(wave(3) && wave(5));
        EXPECT_EQ(pcm(3), ramp(300, 1));
        EXPECT_EQ(pcm(5), ramp(64, 2));
        EXPECT_EQ(wave(3)->loopStart, 20u);
        // The file gives a loop length, so the last looped frame is 20 + 200 - 1 = 219.
        EXPECT_EQ(wave(3)->loopEnd, 219u);
        EXPECT_EQ(wave(3)->loopFlags, kLoopEnabled | kLoopBidi);
        EXPECT_EQ(wave(5)->rate, 16726u);
        EXPECT_FALSE(looped(5));
        // The 1.1 record is written with 0 in the volume's place and comes out at full volume;
        // version 0 stores 64, which becomes 32.
        EXPECT_EQ(wave(5)->volume, version ? 127 : 32);
        EXPECT_STREQ(wave(3)->name, "p.smp");
    }
}

TEST_F(TrackerRead2, DigitrakkerPackingFailuresNameTheReader) {
    // Bits 2 and 3 together choose the packing, and only the value 4 is unpacked. 0x05 is that
    // same packing on a 16-bit sample, which has its own error text.
    struct Case {
        uint8_t flags;
        const char* text;
    } cases[] = {{0x08, "Unknown packing method"},
                 {0x0C, "Unknown packing method"},
                 {0x05, "Unsupported packmethode"}};
    for (const Case& c : cases) {
        MdlSample s{1, "x", "x", ramp(20, 1), 8363, 0, 0, 64, c.flags};
        EXPECT_EQ(import("f.mdl", mdlModule({s})), 0);
        EXPECT_STREQ(lastErrorWhere, "mdl_Read");
        EXPECT_STREQ(lastErrorText, c.text);
        EXPECT_EQ(import("f.spl", splFile(s)), 0);
        EXPECT_STREQ(lastErrorWhere, "spl_Read");
        EXPECT_STREQ(lastErrorText, c.text);
    }
}

// ---- Unimod ----

TEST_F(TrackerRead2, UnimodKeyMapsAndSamples) {
    UniInstrument zeros;
    // The note map never points to the second sample, yet it must still be imported as wave 1.
    zeros.samples = {UniSample{"first", ramp(20, 1)}, UniSample{"second", ramp(10, 2)}};
    UniInstrument split;
    split.notes = std::vector<uint8_t>(96, 0);
    // Map entry 0 is key 12, so entry 48 starts the upper split at key 60. The entry's value
    // counts within the instrument's own samples.
    for (int k = 48; k < 96; ++k) split.notes[k] = 1;
    UniSample wide{"wide", ramp(40, 3), 22000, 32, 200, 2, 18, 0x01 | 0x04 | 0x08};
    split.samples = {UniSample{"low", ramp(8, 4)}, wide};
    ASSERT_EQ(import("u.uni", uniModule({zeros, split})), 1) << test::errorText();
    Instrument* a = store.instrument(kInstKind | 0);
    Instrument* b = store.instrument(kInstKind | 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->layer.splitCount, 1);
    EXPECT_EQ(a->layer.splits[0].waveKey, kWaveKind | 0);
    EXPECT_EQ(a->layer.splits[0].lowKey, 12);
    EXPECT_EQ(a->layer.splits[0].highKey, 107);
    ASSERT_EQ(b->layer.splitCount, 2);
    // Each instrument has 256 wave numbers, so instrument 1 starts at wave 256.
    EXPECT_EQ(b->layer.splits[0].waveKey, kWaveKind | 256);
    EXPECT_EQ(b->layer.splits[1].waveKey, kWaveKind | 257);
    EXPECT_EQ(b->layer.splits[1].lowKey, 60);
    EXPECT_EQ(pcm(0), ramp(20, 1));
    EXPECT_EQ(pcm(1), ramp(10, 2));
    EXPECT_EQ(pcm(256), ramp(8, 4));
    EXPECT_EQ(pcm(257), ramp(40, 3));
    Wavesample* w = wave(257);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->length, 20u);
    EXPECT_EQ(w->rate, 22000u);
    EXPECT_EQ(w->pan, 100);
    // These loop points are already frames, so 18 loses only the exclusive end and is not halved,
    // although the 40 bytes hold 20 frames.
    EXPECT_EQ(w->loopEnd, 17u);
}

TEST_F(TrackerRead2, UnimodLaterVersionsWarn) {
    UniInstrument one;
    one.samples = {UniSample{"s", ramp(8, 1)}};
    ASSERT_EQ(import("v.uni", uniModule({one}, '5')), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Warning! unimod later than v04, don't know if it'll work...");
    EXPECT_EQ(pcm(0), ramp(8, 1));
}

// ---- damaged files ----

// Chunk sizes and pointers into nowhere, lengths past the end, counts past what the file
// holds: each import ends with an error or what it read, and every wavesample decodes to
// its length.
TEST_F(TrackerRead2, DamagedFilesEndCleanly) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const RowFile& f : smallModules2()) files.push_back({f.ext, f.bytes});
    Bytes dmfHuge = dmfModule({{"a", ramp(8, 1), 8}});
    // The SMPI tag follows the 66-byte header, so its chunk size is at 70 to 73.
    dmfHuge.data[66 + 4] = dmfHuge.data[66 + 5] = dmfHuge.data[66 + 6] = dmfHuge.data[66 + 7] = 0xFF;
    files.push_back({"dmf", dmfHuge});
    Bytes mdlHuge = mdlModule({{1, "a", "a", ramp(8, 1)}});
    // The size of the IN chunk, after 5 header bytes and the 2-byte chunk name.
    mdlHuge.data[7] = mdlHuge.data[8] = mdlHuge.data[9] = mdlHuge.data[10] = 0xFF;
    files.push_back({"mdl", mdlHuge});
    Bytes medNowhere = medModule({{"a", ramp(8, 1)}});
    // The top bytes of the big-endian offsets of the song, the sample array and the expansion,
    // which now point far past the end.
    for (size_t at : {8u, 24u, 32u}) medNowhere.data[at] = 0x7F;
    files.push_back({"med", medNowhere});
    Bytes deepDsm;
    deepDsm.tag("RIFF").u32le(4 + 12 * 200).tag("DSMF");
    // Each LIST takes 12 bytes and holds all the later ones: sizes run from 4 + 12 * 199 down to
    // 4, so the nesting is 200 deep while the sizes stay consistent.
    for (int i = 0; i < 200; ++i) deepDsm.tag("LIST").u32le(4 + 12 * (199 - i)).tag("LIST");
    files.push_back({"dsm", deepDsm});
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(21);
    for (const RowFile& f : smallModules2()) {
        for (size_t cut : {size_t(7), f.bytes.size() / 2, f.bytes.size() - 1}) {
            Bytes b = f.bytes;
            b.data.resize(cut);
            files.push_back({f.ext, b});
        }
        // Up to four bytes are overwritten, never among the first four, so the opening signature
        // survives and the damage reaches the parsing behind it.
        for (int i = 0; i < 20; ++i) {
            Bytes b = f.bytes;
            for (int j = 0; j < 4; ++j)
                b.data[4 + random() % (b.size() - 4)] = static_cast<uint8_t>(random());
            files.push_back({f.ext, b});
        }
    }
    for (const auto& [ext, b] : files) {
        SCOPED_TRACE(ext);
        // A refused file is a valid outcome here; the checks below apply only to what was
        // imported.
        if (!import("d." + ext, b)) continue;
        for (const auto& [key, record] : store.items()) {
            Wavesample* w =
                isWaveKey(static_cast<ItemKey>(key)) ? store.wave(static_cast<ItemKey>(key)) : nullptr;
            if (!w) continue;
            EXPECT_LE(w->loopEnd, w->length);
            test::Decoded d = test::decodeAll(store, *w);
            // The length counts frames, so the decoded size also takes in channels and sample
            // width. A length not cut to the data present would show up here.
            EXPECT_EQ(d.pcm.size(), size_t(w->length) * w->channels * w->bytesPerSample);
        }
    }
}

}  // namespace
}  // namespace kavu
