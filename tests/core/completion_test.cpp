// The completion pass after a reader: channel checks, defaults, program numbers, splits.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/wavestore.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Returns 0 and decodes nothing, because the tests that use it check only the fields completion
// fills in, not audio.
int noDecode(const DecodeRequest&) { return 0; }
const Decoder testDecoder{"test_Copy", noDecode};

// Adds a wavesample and returns a reference to the store's own record, so a test can still change
// fields before completeImport runs. Id 1 is later looked up under the key 0x80000001, the id with
// the wave kind bit set. Channels, loop end, source and bytesPerSample stay as createWavesample
// left them.
Wavesample& wave(WaveStore& s, uint32_t id, uint32_t length = 100, uint8_t bits = 16) {
    Wavesample& w = s.createWavesample(id, &testDecoder, nullptr, 0);
    w.length = length;
    w.bits = bits;
    return w;
}

TEST(Completion, DropsWavesamplesWithoutUsableChannelsOnceEach) {
    // The host is not passed to anything: constructing it is enough for it to receive the
    // messages, so it must exist before completeImport is called.
    test::RecordingHost host;
    WaveStore s;
    wave(s, 1).channels = 3;
    wave(s, 2).channels = 0;
    wave(s, 3);
    // Wave 1 is this instrument's only wave. Dropping it for its 3 channels leaves the instrument
    // with nothing to play, so completion has to remove waves before it judges instruments.
    Instrument& onlyThree = s.createInstrument(1, 1, "uses the 3-channel wave", 30);
    (void)onlyThree;
    completeImport(s, "/x/file.wav");
    // One message for each dropped wave, in key order. The instrument that goes with wave 1 adds
    // none.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "More than 2 audio channels not supported");
    EXPECT_EQ(host.messages[1].text, "No audio channels in wavesample");
    EXPECT_EQ(host.messages[0].title, "Attention!");
    EXPECT_EQ(s.wave(0x80000001u), nullptr);
    EXPECT_EQ(s.wave(0x80000002u), nullptr);
    EXPECT_NE(s.wave(0x80000003u), nullptr);
    EXPECT_EQ(s.instrument(0x40000001u), nullptr) << "an instrument whose only wave is gone disappears";
}

TEST(Completion, FillsDefaultsThatReadersLeaveOpen) {
    WaveStore s;
    wave(s, 1, 100, 16);
    // This reference and the next ones are read again after the import, so completion must update
    // the records in place and not move them.
    Wavesample& zero = wave(s, 2, 0, 8);
    Wavesample& frac = wave(s, 3, 50, 8);
    // A fraction on the loop end shows that the reader did set it. The end therefore stays 0
    // instead of becoming the last frame, 49.
    frac.loopEndFrac = 1;
    Wavesample& own = wave(s, 4, 10, 12);
    // Source and byte width are already set here, so completion must keep both and not put the
    // import path or a derived width over them.
    own.source = s.keepSource("/other/file");
    own.bytesPerSample = 1;
    completeImport(s, "/x/file.wav");
    const Wavesample& a = *s.wave(0x80000001u);
    EXPECT_EQ(a.loopEnd, 99u);
    EXPECT_EQ(a.bytesPerSample, 2);
    EXPECT_STREQ(a.sourcePath(), "/x/file.wav");
    EXPECT_EQ(zero.loopEnd, 0u);  // no frames: no last frame to end a loop on
    EXPECT_EQ(zero.bytesPerSample, 1);
    EXPECT_EQ(frac.loopEnd, 0u);
    EXPECT_STREQ(own.sourcePath(), "/other/file");
    EXPECT_EQ(own.bytesPerSample, 1);
}

TEST(Completion, NumbersUnassignedProgramsInKeyOrderAndFillsNotices) {
    WaveStore s;
    wave(s, 1);
    s.createInstrument(1, 1, "a", 1);
    // A number set by the reader is kept and does not advance the count: a gets 0, b keeps 5, and
    // c gets 1, not 2.
    s.createInstrument(2, 1, "b", 1).program = 5;
    Instrument& c = s.createInstrument(3, 1, "c", 1);
    std::snprintf(c.notice, sizeof c.notice, "from the file");
    completeImport(s, "f");
    EXPECT_EQ(s.instrument(0x40000001u)->program, 0);
    EXPECT_EQ(s.instrument(0x40000002u)->program, 5);
    EXPECT_EQ(s.instrument(0x40000003u)->program, 1);
    EXPECT_STREQ(s.instrument(0x40000001u)->notice, kProductBanner);
    EXPECT_STREQ(c.notice, "from the file");
}

TEST(Completion, BuildsSplitsFromKeyMapRuns) {
    WaveStore s;
    wave(s, 1, 100);  // A: 200 bytes
    wave(s, 2, 10);   // B: 20 bytes
    // There is no default wave here, so keys outside 60 to 62 name nothing and form no split. The
    // map holds plain ids, while the finished splits hold full keys with the kind bit.
    Instrument& gaps = s.createInstrument(1, kNoItem, "gaps", 4);
    gaps.layer.keyMap[60] = 1;
    gaps.layer.keyMap[61] = 1;
    gaps.layer.keyMap[62] = 2;
    // Wave 1 is the default for keys the map does not change, so B's ten keys cut A's range in
    // two: 0 to 59 is A, 60 to 69 is B, 70 to 127 is A again.
    Instrument& twice = s.createInstrument(2, 1, "twice", 5);
    for (int k = 60; k <= 69; ++k) twice.layer.keyMap[k] = 2;
    completeImport(s, "f");

    const Layer& g = s.instrument(0x40000001u)->layer;
    ASSERT_EQ(g.splitCount, 2);
    EXPECT_EQ(g.splits[0].waveKey, 0x80000001u);
    EXPECT_EQ(g.splits[0].lowKey, 60);
    EXPECT_EQ(g.splits[0].highKey, 61);
    EXPECT_EQ(g.splits[1].waveKey, 0x80000002u);
    EXPECT_EQ(g.splits[1].lowKey, 62);
    EXPECT_EQ(g.splits[1].highKey, 62) << "the no-wave key 63 ends B's run";

    const Instrument& t = *s.instrument(0x40000002u);
    ASSERT_EQ(t.layer.splitCount, 3);
    EXPECT_EQ(t.waveCount, 3u);
    // Waves are counted per split, not per distinct wave: A's 200 bytes come in twice and B's 20
    // once, 420 in all.
    EXPECT_EQ(t.totalBytes, 200u * 2 + 20u) << "A counted twice";
    const Wavesample& a = *s.wave(0x80000001u);
    // A wave has room for one key range only. A appears in three runs over the two instruments,
    // and the last one, 70 to 127, is what remains.
    EXPECT_EQ(a.lowKey, 70);
    EXPECT_EQ(a.highKey, 127);
    EXPECT_EQ(a.owner, 0x40000002u) << "the later instrument owns a shared wave";
}

// The zones of a note-to-sample table, as the table readers take them: a run per zone,
// no zone for keys that name no wavesample, never a key past 127.
TEST(Completion, KeyTableRunsBecomeZones) {
    // One id comes without the kind bit and one with it. Both forms are accepted, and the zones
    // hold the full key either way.
    constexpr uint32_t a = 7, b = kWaveKind | 9;
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        int firstKey;
        std::vector<test::ZoneRange> zones;
    };
    // Entry i of a table stands for key firstKey + i. In the first case entries 0 and 1 give keys
    // 10 and 11, entry 2 gives 12 and entry 3 gives 13. Twenty entries from key 120 would reach
    // 139 and are cut at 127.
    const Case cases[] = {
        {"a wave that comes back is a zone again",
         {a, a, b, a},
         10,
         {{10, 11, 0, 127, kWaveKind | a}, {12, 12, 0, 127, b}, {13, 13, 0, 127, kWaveKind | a}}},
        {"keys naming no wave",
         {kNoItem, a, kNoItem | kWaveKind, kNoItem},
         0,
         {{1, 1, 0, 127, kWaveKind | a}}},
        {"a table longer than the keyboard", std::vector<uint32_t>(200, b), 0, {{0, 127, 0, 127, b}}},
        {"a table that runs past key 127",
         std::vector<uint32_t>(20, a),
         120,
         {{120, 127, 0, 127, kWaveKind | a}}},
        {"a first key past the keyboard", {a}, 128, {}},
    };
    for (const Case& c : cases) {
        Instrument inst{};
        inst.zones = zonesFromKeyTable(c.keys.data(), c.firstKey, static_cast<int>(c.keys.size()));
        EXPECT_EQ(test::zoneRanges(inst), c.zones) << c.what;
    }
}

TEST(Completion, InstrumentReachingNoWaveIsRemoved) {
    WaveStore s;
    wave(s, 1);
    // With no default wave and an untouched key map, this instrument names no wave at all, unlike
    // the next one, which names a missing wave.
    s.createInstrument(1, kNoItem, "empty", 5);
    s.createInstrument(2, 7, "dangling", 8);  // wave 7 does not exist
    completeImport(s, "f");
    EXPECT_EQ(s.instrument(0x40000001u), nullptr);
    EXPECT_EQ(s.instrument(0x40000002u), nullptr);
    // The wave outlives both instruments. One that no instrument uses stays in the store without
    // an owner.
    EXPECT_EQ(s.wave(0x80000001u)->owner, kNoItem);
}

TEST(Completion, BankItemGetsThePath) {
    WaveStore s;
    // The format has to be set before the bank is created, since createBank takes the name from it
    // when none is given.
    setSourceFormat(s, importRowOf("wav"));
    BankItem& b = s.createBank(nullptr, 0);
    EXPECT_STREQ(b.name, "Ms Windows wave file") << "an unnamed bank is named after its format";
    wave(s, 1);
    ASSERT_EQ(completeImport(s, "/a/b.wav"), 1);
    EXPECT_STREQ(s.bank()->sourcePath(), "/a/b.wav");
}

// Each case claims a length and loop for a 1000-byte source, and completion cuts them to the
// frames the bytes after the offset can hold. Loop ends are inclusive, so 1000 frames end at 999,
// and 24-bit mono gives 1000 / 3 = 333 frames ending at 332. The delta case holds 500 stereo
// frames although its samples are 16 bits wide, one stored byte for each channel's value.
TEST(Completion, CutsLengthsToWhatTheSourceHolds) {
    test::TempDir dir;
    std::string source = dir.file("data.bin");
    test::writeFile(source, std::vector<uint8_t>(1000, 0x80));
    WaveStore s;
    struct Case {
        const Decoder* decoder;
        uint8_t bits, channels;
        uint32_t offset, length, loopStart, loopEnd;
        uint32_t wantLength, wantStart, wantEnd;
    };
    const Case cases[] = {
        // 8-bit mono: one byte a frame.
        {&std_Copy, 8, 1, 0, 4000000000u, 10, 3000000000u, 1000, 10, 999},
        // 16-bit stereo from offset 200: 800 bytes hold 200 frames.
        // The loop starts after the data that is there: off, spanning what is left.
        {&std_Copy, 16, 2, 200, 500, 300, 400, 200, 0, 199},
        {&mms_Copy, 24, 1, 0, 1000, 0, 0, 333, 0, 332},
        {&delta_Copy, 16, 2, 0, 1000, 0, 0, 500, 0, 499},
        {&mulaw_Copy, 8, 2, 0, 1000, 0, 0, 500, 0, 499},
        // Data past the end: nothing held, and a sample without frames loops nowhere.
        {&std_Copy, 8, 1, 5000, 10, 2, 5, 0, 0, 0},
        // ADPCM: an upper bound for any block size, 2 frames a byte of 4-bit codes plus
        // two frames a block header.
        {&dviadpcm_Copy, 4, 1, 0, 4000000000u, 0, 0, 2000 + 2 * 251, 0, 2501},
        {&msadpcm_Copy, 4, 2, 0, 4000000000u, 0, 0, 1000 + 2 * 72, 0, 1143},
        // Fits already: untouched.
        {&std_Copy, 8, 1, 0, 1000, 1, 900, 1000, 1, 900},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        Wavesample& w = s.createWavesample(id++, c.decoder, nullptr, 0);
        // The limit comes from this file, the wave's own source, and not from the path given to
        // completeImport, which is never created.
        w.source = s.keepSource(source);
        w.bits = c.bits;
        w.channels = c.channels;
        w.dataOffset = c.offset;
        w.length = c.length;
        w.loopStart = c.loopStart;
        w.loopEnd = c.loopEnd;
    }
    completeImport(s, dir.file("imported.xyz"), 0);
    // Ids restart at 1 so that each case meets the wave made for it; both loops must walk the
    // table in the same order.
    id = 1;
    for (const Case& c : cases) {
        const Wavesample& w = *s.wave(kWaveKind | id++);
        EXPECT_EQ(w.length, c.wantLength) << c.decoder->name << " case " << id - 1;
        EXPECT_EQ(w.loopStart, c.wantStart) << "case " << id - 1;
        EXPECT_EQ(w.loopEnd, c.wantEnd) << "case " << id - 1;
    }
}

TEST(ImportDispatch, MissingFileFailsAndLeavesStoreEmpty) {
    WaveStore s;
    // An old wave is put in first to show that a failed import still empties the store, so callers
    // cannot count on the earlier contents after a 0.
    s.createWavesample(1, &testDecoder, "old", 3);
    EXPECT_EQ(s.Imp("/nonexistent/file.wav"), 0);
    EXPECT_STREQ(lastErrorWhere, "WaveStore::Imp");
    EXPECT_STREQ(lastErrorText, "Couldn't open input file");
    EXPECT_EQ(s.count(), 0u);
}

TEST(ImportTable, RowsAndExtensions) {
    std::string ext, desc;
    ASSERT_EQ(getImportFormat(0, &ext, &desc), 1);
    EXPECT_EQ(ext, "669");
    // The lookup ignores case, so WAV finds the wav row.
    ASSERT_EQ(getImportFormat(importRowOf("WAV"), &ext, &desc), 1);
    EXPECT_EQ(ext, "wav");
    EXPECT_EQ(desc, "Ms Windows wave file");
    // The generic reader's row is the last of the first 59; later rows follow it, so the
    // indices that saved filters hold stay where they were.
    EXPECT_EQ(genericImportRow(), 58);
    EXPECT_EQ(importRowOf("sf2"), 59);
    ASSERT_EQ(getImportFormat(genericImportRow(), &ext, &desc), 1);
    EXPECT_EQ(ext, "*");
    // The row count is one past the last valid index, and asking for it returns 0.
    EXPECT_EQ(getImportFormat(importRowCount(), &ext, &desc), 0);
    // The rows of the streams libsndfile decodes come after the SoundFont 3 row.
    EXPECT_EQ(importRowOf("flac"), importRowOf("sf3") + 1);
    EXPECT_EQ(importRowOf("mp3"), importRowCount() - 1);
    // An extension without a row gives -1, so the result needs a check before it is used as an
    // index.
    EXPECT_EQ(importRowOf("wv"), -1);
    // Of the two snd rows the first is found.
    ASSERT_EQ(getImportFormat(importRowOf("snd"), &ext, &desc), 1);
    EXPECT_EQ(desc, "Raw unsigned 8bit PCM data");
    // The extension is whatever follows the last dot, or the whole text if there is no dot.
    // Directories are not split off first.
    EXPECT_EQ(pathExtension("/dir.x/name"), "x/name") << "a dot in a directory";
    EXPECT_EQ(pathExtension("noext"), "noext");
    EXPECT_TRUE(equalsNoCase(pathExtension("SONG.MOD"), "mod"));
}

}  // namespace
}  // namespace kavu
