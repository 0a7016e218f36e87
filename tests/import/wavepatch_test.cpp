// The WavePatch reader on files built byte by byte from the layout: no tool on this system
// reads the format, so these fixtures are the reference.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "import/import_fixture.h"
#include "import/readers.h"
#include "import/wavepatch_files.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using namespace test::wavepatch;

// Tests compare these texts whole with what the host recorded, so they must match the reader's
// wording character for character, "filed" and ".WFx" included.
const char kMissingSample[] = "Warning! Missing sample";
const char kStereo[] = "Warning! Can't handle stereo samples correctly in .WFx";
const char kUnsupported[] = "Warning unsupported sample type encountered";
const char kNotFound[] = "Referenced .WAV filed can't be found";

// One import and everything it left behind. Nothing hands host to importBytes, yet its messages
// are the ones checked, so it has to exist before the import runs; as a member it is built before
// the constructor's body. Being declared ahead of im, it also outlives the store.
struct Read {
    test::RecordingHost host;
    test::Imported im;

    // The import runs here, so a test has to look at im.result before it trusts anything else.
    // lastErrorText then says why a read failed.
    explicit Read(const PatchFile& f, const std::string& name = "in.wfb") { importBytes(im, build(f), name); }
    // The store's key is the kind's bits with the record number or'ed in. The result is null when
    // no wavesample has that number, and several tests check for just that.
    Wavesample* wave(uint32_t n) { return im.store.wave(kWaveKind | n); }
    Instrument* inst(uint32_t n) { return im.store.instrument(kInstKind | n); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& m : host.messages) out.push_back(m.text);
        return out;
    }
    // Dereferences the wavesample unchecked, so a test must have made sure that number n exists
    // before it asks for the frames.
    std::vector<uint8_t> pcm(uint32_t n) { return test::decodeAll(im.store, *wave(n)).pcm; }
};

// A bank of one sample record, with patch 0 pointing at that record's own number. A negative
// number is cut to the patch's nine bits: -1 becomes 0xFFFFFFFF here, and patchRecord writes 0x1FF
// of it.
PatchFile oneSample(const Sample& s) {
    PatchFile f;
    f.samples.push_back(sampleRecord(s));
    f.patches.push_back({0, static_cast<uint32_t>(s.number), "p", 0x7F});
    return f;
}

TEST(WavePatchDetect, TheThreeTypesAreCertainAndNothingIsRuledOut) {
    struct Case {
        const char* type;
        size_t bytes;  // compared with the terminating zero
        int score;
    };
    // A score of 2 needs the exact type name, case included, with its terminating zero: "Program1"
    // fails at the byte where "Program" has its zero. What follows the zero does not count, so
    // "Bank", a zero and an "x" still score 2. Any other type in the table scores 1.
    const Case cases[] = {{"Bank", 5, 2},  {"DrumKit", 8, 2},  {"Program", 8, 2}, {"bank", 5, 1},
                          {"Banks", 6, 1}, {"Program1", 9, 1}, {"", 1, 1},        {"Bank\0x", 7, 2}};
    for (const Case& c : cases) {
        // The type follows the 32-byte signature field that build() fills with "Maui". That field
        // stays zero here, so the score of 2 does not depend on the signature.
        uint8_t head[kDetectSize] = {};
        std::memcpy(head + 32, c.type, c.bytes);
        EXPECT_EQ(wfs_Detect(head), c.score) << c.type;
    }
}

TEST(WavePatchRead, ThreeSplitProgramIsOneInstrumentOverTheMultisample) {
    Read r(threeSplitProgram(), "in.wfp");
    ASSERT_EQ(r.im.result, 1) << lastErrorText;
    EXPECT_EQ(r.wave(0), nullptr);  // the multisample's own number
    // Each split's data carries its own number, so mixed-up records would show: sample 2 must
    // decode to 2, 0, 4, 0, which is two 16-bit frames.
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(r.wave(n)) << n;
        EXPECT_EQ(r.wave(n)->length, 2u);
        EXPECT_EQ(r.pcm(n), (std::vector<uint8_t>{uint8_t(n), 0, uint8_t(n * 2), 0}));
    }
    const Instrument* inst = r.inst(0);
    ASSERT_TRUE(inst);
    EXPECT_STREQ(inst->name, "three");
    ASSERT_EQ(inst->layer.splitCount, 3);
    EXPECT_EQ(inst->layer.splits[0].waveKey, kWaveKind | 1);
    // The key table names sample 1 for keys 0 to 39, sample 2 for 40 to 79 and sample 3 for 80 to
    // 127. Each run of equal entries becomes one split, so the middle one spans 40 to 79.
    EXPECT_EQ(inst->layer.splits[1].lowKey, 40);
    EXPECT_EQ(inst->layer.splits[1].highKey, 79);
    EXPECT_EQ(inst->layer.splits[2].waveKey, kWaveKind | 3);
    EXPECT_STREQ(r.im.store.bank()->name, "test bank");
    // Whatever the reader keeps under the scratch kind while it works has to be gone from the
    // store when the import returns.
    for (const auto& [key, record] : r.im.store.items())
        EXPECT_NE(static_cast<ItemKey>(key) & kKindMask, kScratchKind);
    EXPECT_TRUE(r.host.messages.empty());
}

TEST(WavePatchRead, DrumKitReadsLikeABankWithAliasAndInternalSample) {
    Read r(drumKit(), "in.wfd");
    ASSERT_EQ(r.im.result, 1) << lastErrorText;
    EXPECT_STREQ(importDescription(r.im.store.sourceFormat), "Turtle Beach WavePatch Drum set");
    Wavesample* snare = r.wave(0);
    Wavesample* alias = r.wave(1);
    ASSERT_TRUE(snare && alias);
    EXPECT_EQ(r.wave(2), nullptr);  // INTERNAL
    // The snare's flags are 0x02 for 8-bit and 0x08 for a loop. 8-bit data is unsigned, unlike the
    // 16-bit samples tested below.
    EXPECT_EQ(snare->bits, 8);
    EXPECT_EQ(snare->isSigned, 0u);
    EXPECT_EQ(snare->loopStart, 2u);
    EXPECT_EQ(snare->loopEnd, 6u);
    // The alias ends up with the name and the data offset of the sample it points at; only its
    // loop is its own.
    EXPECT_STREQ(alias->name, "snare");
    EXPECT_EQ(alias->dataOffset, snare->dataOffset);
    EXPECT_EQ(alias->loopStart, 1u);
    // An alias record stores end before loopEnd, the other way round from a sample record. Read in
    // the sample's order, the loop would end at frame 8 instead of 7.
    EXPECT_EQ(alias->loopEnd, 7u);
    EXPECT_EQ(r.pcm(1), r.pcm(0));
    ASSERT_TRUE(r.inst(1));
    // The patch's amplitude byte arrives unchanged as the layer volume.
    EXPECT_EQ(r.inst(1)->layer.layerVolume, 0x60);
    EXPECT_EQ(r.inst(1)->layer.splits[0].waveKey, kWaveKind | 1);
}

// The fields a sample record's headers give, one case per rule.
TEST(WavePatchRead, SampleFieldsFromTheRecord) {
    struct Case {
        const char* what;
        Sample sample;
        // A plain function pointer, so the checks in the table must be lambdas that capture
        // nothing.
        void (*check)(const Wavesample&);
    };
    // A silent 16-bit sample of 600 bytes, that is 300 frames. The three positions are raw 20.4
    // values, not frame numbers, so callers pass pos() or a literal such as 0x648.
    auto looped = [](uint32_t start, uint32_t loopStart, uint32_t loopEnd, uint8_t flags) {
        Sample s;
        s.data.assign(600, 0);
        s.length = 300;
        s.end = pos(300);
        s.start = start;
        s.loopStart = loopStart;
        s.loopEnd = loopEnd;
        s.flags = flags;
        return s;
    };
    // The bias that gives a key depends on the rate: key 60 is 10240 at 44100 Hz and 12288 at
    // 22050 Hz, so halving the rate adds 2048.
    Sample at22k;
    at22k.rate = 22050;
    at22k.bias = 12288;
    // Going from 44100 to 48000 Hz takes 2048 * log2(48000 / 44100), about 250.4, off 10240. That
    // leaves 9989.6, which is cut to 9989.
    Sample at48k;
    at48k.rate = 48000;
    at48k.bias = 9989;
    // At 11025 Hz key 60 would need 12288 + 2048 = 14336. A bias of 12288 lies 2048 below that,
    // which is one octave, hence key 48.
    Sample key48;
    key48.rate = 11025;
    key48.bias = 12288;
    const std::vector<Case> cases = {
        {"16-bit is signed", Sample{},
         [](const Wavesample& w) {
             EXPECT_EQ(w.bits, 16);
             EXPECT_EQ(w.isSigned, 1u);
             EXPECT_EQ(w.rate, 44100u);
             EXPECT_EQ(w.rootKey, 60);
             EXPECT_EQ(w.length, 4u);
             EXPECT_EQ(w.loopFlags, 0);
         }},
        {"loop start 0x648 is frame 100 and a half", looped(0, 0x648, pos(200), 0x08),
         [](const Wavesample& w) {
             EXPECT_EQ(w.loopStart, 100u);
             // The low four bits count sixteenths of a frame, while the wavesample holds 256ths:
             // 0x648 is frame 0x64 = 100 and 8 sixteenths, and 8 * 16 = 128.
             EXPECT_EQ(w.loopStartFrac, 128);
             EXPECT_EQ(w.loopFlags, kLoopEnabled);
         }},
        {"loops count from the start position, which moves the data",
         looped(pos(4), pos(10, 4), pos(20, 15), 0x18),
         [](const Wavesample& w) {
             // The start position of 4 frames is taken off both loop points. 10 4/16 becomes 6 and
             // 4 * 16 = 64; 20 15/16 becomes 16 and 15 * 16 = 240.
             EXPECT_EQ(w.loopStart, 6u);
             EXPECT_EQ(w.loopStartFrac, 64);
             EXPECT_EQ(w.loopEnd, 16u);
             EXPECT_EQ(w.loopEndFrac, 240);
             EXPECT_EQ(w.loopFlags, kLoopEnabled | kLoopBidi);
         }},
        {"reverse without loop keeps the loop points out", looped(0, pos(3), pos(9), 0x40),
         [](const Wavesample& w) {
             // Flag 0x40 alone sets reverse. Without 0x08 the record's loop start of frame 3 is
             // not taken over and stays 0.
             EXPECT_EQ(w.loopFlags, kLoopReverse);
             EXPECT_EQ(w.loopStart, 0u);
         }},
        {"bias 12288 at 22050 Hz is key 60", at22k, [](const Wavesample& w) { EXPECT_EQ(w.rootKey, 60); }},
        // The writer's 60 at 48000 Hz, truncated to 9989: one bias step below key 60 is key 60.
        {"bias 9989 at 48000 Hz is key 60", at48k, [](const Wavesample& w) { EXPECT_EQ(w.rootKey, 60); }},
        {"bias 12288 at 11025 Hz is key 48", key48, [](const Wavesample& w) { EXPECT_EQ(w.rootKey, 48); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(oneSample(c.sample));
        ASSERT_EQ(r.im.result, 1) << lastErrorText;
        ASSERT_TRUE(r.wave(0));
        c.check(*r.wave(0));
        // None of these field values is worth a warning, so a message here means that the reader
        // misread the record.
        EXPECT_TRUE(r.host.messages.empty());
    }
    // The two files differ only in the start position, so the gap between the data offsets is the
    // start alone: 4 frames of 2 bytes make 8 bytes, and 300 - 4 leaves 296 frames.
    Read moved(oneSample(looped(pos(4), 0, 0, 0)));
    Read unmoved(oneSample(looped(0, 0, 0, 0)));
    EXPECT_EQ(moved.wave(0)->dataOffset, unmoved.wave(0)->dataOffset + 8);
    EXPECT_EQ(moved.wave(0)->length, 296u);  // the frames the record holds after its start
}

TEST(WavePatchRead, WarningsGoOnWithTheImport) {
    struct Case {
        const char* what;
        PatchFile file;
        std::vector<std::string> messages;
        // A patch whose sample is missing loses its instrument. One whose sample is merely stereo
        // or of an unsupported type keeps it.
        bool instrumentStays;
        bool refused = false;  // no wavesample is left: the bank holds nothing
    };
    Sample stereo;
    stereo.channel = 3;
    Sample noise;
    noise.flags = 1;
    Sample mulaw;
    mulaw.flags = 3;
    Sample internal;
    internal.source = "INTERNAL";
    internal.data = {};
    PatchFile plays7 = oneSample(Sample{});
    // Patch 0 now asks for record 7, which the file does not have. Sample 0 is still read, so the
    // import succeeds and only the instrument is dropped.
    plays7.patches[0].sample = 7;
    const std::vector<Case> cases = {
        {"stereo channel code", oneSample(stereo), {kStereo}, true},
        {"white noise resolution", oneSample(noise), {kUnsupported}, true},
        {"mu-law resolution", oneSample(mulaw), {kUnsupported}, true},
        {"a patch of an internal sample", oneSample(internal), {kMissingSample}, false, true},
        {"a patch of no record", plays7, {kMissingSample}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(c.file);
        // The warnings come either way; a bank left with no sample is refused.
        ASSERT_EQ(r.im.result, c.refused ? 0 : 1) << lastErrorText;
        if (c.refused) {
            EXPECT_STREQ(lastErrorText, "the file holds no wavesample");
        }
        // The whole list is compared, so a warning given twice, or an extra one, fails the case
        // too.
        EXPECT_EQ(r.messages(), c.messages);
        for (const auto& m : r.host.messages) EXPECT_EQ(m.title, "Attention!");
        EXPECT_EQ(r.inst(0) != nullptr, c.instrumentStays);
    }
    // An unsupported resolution still leaves a wavesample behind, marked by zero bits and no sign,
    // so the instrument has something to refer to.
    Read noise8(oneSample(noise));
    EXPECT_EQ(noise8.wave(0)->bits, 0);
    EXPECT_EQ(noise8.wave(0)->isSigned, 0u);
}

TEST(WavePatchRead, FailuresNameTheReaderAndSayWhy) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* where;
        const char* text;
    };
    // Only the case of the type differs from a valid file. The detector still gives this name a
    // score of 1, but the reader refuses it.
    PatchFile lower;
    lower.type = "bank";
    PatchFile old;
    old.version = 119;
    // The bad record comes after a good sample, so the reader fails with work already in the
    // store. Its size of 116 is the common record header and nothing more.
    PatchFile unknown = oneSample(Sample{});
    unknown.samples.push_back(recordHeader(116, 3, 1, "odd", 0, 0, 0, 0));
    const std::vector<Case> cases = {
        {"wrong type", build(lower), "wfs_Read", "Not a WavePatch Bank, Drum or Program file"},
        {"empty file", {}, "wfs_Read", "Not a WavePatch Bank, Drum or Program file"},
        {"version 1.19", build(old), "wfs_Read",
         "Sorry, can't read pre-v1.2 files\nOpen it in WavePatch and save again!"},
        {"record type 3", build(unknown), "wfs_Read", "Unknown sample type encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        test::Imported im;
        importBytes(im, c.bytes, "in.wfb");
        EXPECT_EQ(im.result, 0);
        EXPECT_STREQ(lastErrorWhere, c.where);
        EXPECT_STREQ(lastErrorText, c.text);
        // A failed import has to clear its scratch items as well, not only one that runs to its
        // end.
        for (const auto& [key, record] : im.store.items())
            EXPECT_NE(static_cast<ItemKey>(key) & kKindMask, kScratchKind);
    }
}

TEST(WavePatchRead, MultisampleTablesAndNinthBitOfThePatchSample) {
    PatchFile f;
    // The count is stored as a power of two, so 2 means four keys. The fixture fills the other 124
    // entries with 0, the multisample's own number, and none of them may become a split.
    f.samples.push_back(multisampleRecord(0, {5, -1, 5, 300}, 2));  // four entries, the rest no sample
    for (int16_t n : {5, 300}) {
        Sample s;
        s.number = n;
        s.name = "s" + std::to_string(n);
        f.samples.push_back(sampleRecord(s));
    }
    f.patches.push_back({0, 0, "multi", 0x7F});
    // 300 is 0x12C: the patch holds 0x2C in its low byte and the ninth bit as 0x10 in the next
    // byte. Without that bit the patch would ask for record 44.
    f.patches.push_back({1, 300, "high", 0x7F});
    Read r(f);
    ASSERT_EQ(r.im.result, 1) << lastErrorText;
    const Instrument* multi = r.inst(0);
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->layer.splitCount, 3);
    EXPECT_EQ(multi->layer.splits[0].waveKey, kWaveKind | 5);
    EXPECT_EQ(multi->layer.splits[0].highKey, 0);
    // The gap at key 1 ends the first run, so sample 5 gets a second split at key 2 instead of one
    // split from 0 to 2.
    EXPECT_EQ(multi->layer.splits[1].lowKey, 2);  // key 1 is a gap
    EXPECT_EQ(multi->layer.splits[2].waveKey, kWaveKind | 300);
    EXPECT_EQ(multi->layer.splits[2].highKey, 3);
    ASSERT_TRUE(r.inst(1));
    EXPECT_EQ(r.inst(1)->layer.splits[0].waveKey, kWaveKind | 300);
    // A run of the table is a zone, a sample that comes back a zone again; a sample record
    // of its own plays on every key.
    const std::vector<test::ZoneRange> multiZones = {
        {0, 0, 0, 127, kWaveKind | 5}, {2, 2, 0, 127, kWaveKind | 5}, {3, 3, 0, 127, kWaveKind | 300}};
    EXPECT_EQ(test::zoneRanges(*multi), multiZones);
    EXPECT_EQ(test::zoneRanges(*r.inst(1)),
              (std::vector<test::ZoneRange>{{0, 127, 0, 127, kWaveKind | 300}}));
}

// The WAVE files that sample records name, and where they are looked for.
class WavePatchReferences : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingHost host;

    // A minimal mono 16-bit WAVE file at 8000 Hz. The RIFF size of 36 plus the data counts 4 bytes
    // for "WAVE", 24 for the format chunk and 8 for the data chunk's header. With the 8 bytes
    // before them the frames begin at byte 44. Odd lengths get no pad byte, so pass whole frames.
    static std::vector<uint8_t> wave16(const std::vector<uint8_t>& pcm) {
        test::Bytes b;
        b.tag("RIFF").u32le(static_cast<uint32_t>(36 + pcm.size())).tag("WAVE");
        b.tag("fmt ").u32le(16).u16le(1).u16le(1).u32le(8000).u32le(16000).u16le(2).u16le(16);
        b.tag("data").u32le(static_cast<uint32_t>(pcm.size())).raw(pcm);
        return b.data;
    }
    // Writes the bank into the folder, over the one from the case before, and imports it from
    // there, because a reference is resolved against the folder the bank lies in. The referenced
    // sample is always wavesample 0.
    int import(WaveStore& store, const std::string& source, const std::string& folder = "") {
        Sample s;
        s.source = source;
        s.data = {};
        s.length = 999;  // the WAVE file's own length counts
        const std::string where = folder.empty() ? dir.path() : folder;
        // An embedded sample beside it: a bank whose every sample is unread is refused.
        PatchFile f = oneSample(s);
        Sample embedded;
        embedded.number = 1;
        embedded.name = "embedded";
        f.samples.push_back(sampleRecord(embedded));
        test::writeFile(where + "/bank.wfb", build(f));
        return store.Imp(where + "/bank.wfb");
    }
};

TEST_F(WavePatchReferences, FoundBesideByNameByWindowsPathAndByPath) {
    const std::vector<uint8_t> pcm = {1, 0, 2, 0, 3, 0};
    test::writeFile(dir.file("piano.wav"), wave16(pcm));
    std::filesystem::create_directory(dir.file("elsewhere"));
    // One frame against the piano's three, so the length alone tells which of the two files was
    // opened.
    test::writeFile(dir.file("elsewhere/organ.wav"), wave16({9, 0}));
    struct Case {
        std::string source;
        std::string found;
    };
    // A drive and its folders are dropped when the name is looked for beside the bank, and
    // PIANO.WAV finds piano.wav whatever the case. A path is followed only when no file of that
    // name lies beside the bank.
    const std::vector<Case> cases = {
        {"piano.wav", dir.file("piano.wav")},
        {"C:\\SOUNDS\\PIANO.WAV", dir.file("piano.wav")},
        {"D:PIANO.WAV", dir.file("piano.wav")},
        {"/no/such/folder/piano.wav", dir.file("piano.wav")},  // the name beside comes first
        {dir.file("elsewhere/organ.wav"), dir.file("elsewhere/organ.wav")},
        {"elsewhere/organ.wav", dir.file("elsewhere/organ.wav")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WaveStore store;
        ASSERT_EQ(import(store, c.source), 1) << lastErrorText;
        Wavesample* w = store.wave(kWaveKind | 0);
        ASSERT_TRUE(w);
        EXPECT_EQ(std::filesystem::path(w->sourcePath()), std::filesystem::path(c.found));
        // The data stays in the WAVE file: the wavesample's source path names that file, and its
        // offset is the 44 bytes of headers that wave16 writes.
        EXPECT_EQ(w->dataOffset, 44u);
        const uint32_t frames = c.found == dir.file("piano.wav") ? 3u : 1u;
        EXPECT_EQ(w->length, frames);
        EXPECT_EQ(test::decodeAll(store, *w).pcm.size(), frames * 2);
    }
}

// A reference is looked for in the bank's own folder tree only. Whatever is refused (a
// path out of the tree, a link out of it, a device, a folder, a name that is none, a file
// that is not there) gives one message, so that a bank cannot tell which paths exist; the
// wavesample stays without frames, and its file is reported as lost by an export.
TEST_F(WavePatchReferences, OnlyRegularFilesInTheBanksFolderTreeAreRead) {
    namespace fs = std::filesystem;
    // The bank gets a folder of its own below the temporary one, so that there is a place outside
    // its tree for files it must not reach.
    const std::string bankDir = dir.file("banks");
    fs::create_directories(bankDir + "/sub/deeper");
    fs::create_directory(bankDir + "/folder.wav");
    // A well-formed WAVE file, so when a case refuses it the reason can only be where it lies, not
    // what it holds.
    test::writeFile(dir.file("secret.wav"), wave16({7, 0, 7, 0}));
    test::writeFile(bankDir + "/sub/deeper/inside.wav", wave16({5, 0}));
    // One link leads to a file outside the tree and the other to the folder above it. Both names
    // lie inside the bank's folder, so checking the written path alone would let them through.
    fs::create_symlink(dir.file("secret.wav"), bankDir + "/linked.wav");
    fs::create_symlink(dir.path(), bankDir + "/up");
    test::writeFile(bankDir + "/text.wav", {'n', 'o', 't', ' ', 'r', 'i', 'f', 'f'});
    struct Case {
        std::string source;
        std::string found;  // "" when refused
    };
    // Folder names must match in case: SUB finds nothing where sub does. The long name still fits
    // the record's 260-byte source field, at 11 + 240 + 4 = 255 characters.
    const std::vector<Case> cases = {
        {"../secret.wav", ""},
        {dir.file("secret.wav"), ""},
        {"sub/../../secret.wav", ""},
        {"C:\\..\\secret.wav", ""},
        {"linked.wav", ""},
        {"up/secret.wav", ""},
        {"folder.wav", ""},
        {"/dev/zero", ""},
        {"/dev/null", ""},
        {"C:\\..", ""},
        {"..", ""},
        {"sub/", ""},
        {"nowhere.wav", ""},
        {"C:\\WINDOWS\\" + std::string(240, 'x') + ".WAV", ""},
        // The written path's last components below the bank's folder, whatever came before.
        {"C:\\SOUNDS\\SUB\\deeper\\inside.wav", ""},
        {"C:\\SOUNDS\\sub\\deeper\\inside.wav", bankDir + "/sub/deeper/inside.wav"},
        {"/elsewhere/sub/deeper/inside.wav", bankDir + "/sub/deeper/inside.wav"},
        {"deeper/inside.wav", ""},  // not below the folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The host belongs to the fixture and lives through all cases, so messages of the case
        // before would otherwise be counted again.
        host.messages.clear();
        WaveStore store;
        ASSERT_EQ(import(store, c.source, bankDir), 1) << lastErrorText;
        Wavesample* w = store.wave(kWaveKind | 0);
        ASSERT_TRUE(w);
        if (c.found.empty()) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, kNotFound);
            EXPECT_EQ(host.messages[0].title, "Attention!");
            EXPECT_EQ(w->length, 0u);
            // The source is kept exactly as the record wrote it, under the wavesample's key, and
            // the embedded sample beside it must not be listed.
            EXPECT_EQ(store.unreadSampleFiles, (std::map<ItemKey, std::string>{{kWaveKind | 0, c.source}}));
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(fs::path(w->sourcePath()), fs::path(c.found));
            EXPECT_EQ(w->length, 1u);
            EXPECT_TRUE(store.unreadSampleFiles.empty());
        }
    }
    // A file in the tree that is no WAVE file fails the import with the WAVE walk's message.
    WaveStore store;
    // The file is found and opened, so this is not the warning for a missing reference: the WAVE
    // reader's error ends the whole import.
    EXPECT_EQ(import(store, "text.wav", bankDir), 0);
    EXPECT_STREQ(lastErrorWhere, "wav_Read");
    EXPECT_STREQ(lastErrorText, "Not a RIFF file!");
}

// Damaged and malicious files: each ends in a clear result, never a crash or a hang, and what
// is read stays inside the file.
TEST(WavePatchHostile, DamagedFilesEndInAResult) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Counts only where waves is not zero. With no wavesample left the check below expects 0,
        // whatever stands here, as for an alias of itself.
        int result;
        size_t waves;
    };
    // With two patches the sample records begin at 230 + 2 * 150 = 530. A cut at 730 falls 200
    // bytes into the first record, inside its 396 bytes of headers; a cut at 930 leaves those
    // headers and 4 of the 8 data bytes.
    const std::vector<uint8_t> whole = build(drumKit());
    PatchFile counts = drumKit();
    // The largest value the 16-bit header fields can hold. The reader has to stop at the end of
    // the file and still deliver the two wavesamples that are there.
    counts.sampleCount = 65535;
    counts.patchCount = 65535;
    PatchFile away = drumKit();
    away.samplePosition = 0x7FFFFFF0;
    Sample huge;
    huge.length = 0xFFFFFFF0;  // more frames than the record holds
    PatchFile longer = oneSample(huge);
    Sample skipAll;
    // One less than the largest value, because 0xFFFFFFFF tells the fixture to write the data's
    // real size.
    skipAll.byteCount = 0xFFFFFFFF - 1;  // the next record would lie past the end
    PatchFile skipping = oneSample(skipAll);
    skipping.samples.push_back(sampleRecord(Sample{}));
    PatchFile selfAlias;
    selfAlias.samples.push_back(aliasRecord({3, 3, 0, 0, 0, 0, 0, 0x08}));
    selfAlias.patches.push_back({0, 3, "self", 0x7F});
    PatchFile cycle;  // 1 names 2 before 2 exists, 2 names 1 after 1 was dropped
    cycle.samples.push_back(aliasRecord({1, 2}));
    cycle.samples.push_back(aliasRecord({2, 1}));
    cycle.patches.push_back({0, 1, "cycle", 0x7F});
    // Neither table names a real sample, so no wavesample comes out and following the entries must
    // not go round for ever.
    PatchFile selfTable;  // a multisample whose keys name itself and another multisample
    selfTable.samples.push_back(multisampleRecord(0, std::vector<int16_t>(128, 0)));
    selfTable.samples.push_back(multisampleRecord(1, std::vector<int16_t>(128, 0)));
    selfTable.patches.push_back({0, 0, "self", 0x7F});
    selfTable.patches.push_back({1, 1, "other", 0x7F});
    // The sample, the multisample and the alias each get a negative number, and the alias also
    // points at one. None of them may become a wavesample.
    Sample negative;
    negative.number = -1;
    PatchFile negativeNumber = oneSample(negative);
    negativeNumber.samples.push_back(multisampleRecord(-2, {}));
    negativeNumber.samples.push_back(aliasRecord({-3, -1}));
    Sample missing;
    missing.source = "C:\\GONE\\MISSING.WAV";
    missing.data = {};
    const std::vector<Case> cases = {
        {"header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 100), 0, 0},
        {"cut in the first record", std::vector<uint8_t>(whole.begin(), whole.begin() + 230 + 300 + 200), 1,
         0},
        {"cut in the first sample's data", std::vector<uint8_t>(whole.begin(), whole.begin() + 530 + 400), 1,
         1},
        {"counts past the file", build(counts), 1, 2},
        {"sample records past the end", build(away), 1, 0},
        {"a length beyond the record", build(longer), 1, 1},
        {"a byte count beyond the file", build(skipping), 1, 1},
        {"an alias of itself", build(selfAlias), 1, 0},
        {"aliases naming each other", build(cycle), 1, 0},
        {"multisamples naming multisamples", build(selfTable), 1, 0},
        {"negative record numbers", build(negativeNumber), 1, 0},
        // Its one sample unread, the bank holds nothing.
        {"a missing referenced file", build(oneSample(missing)), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        test::Imported im;
        importBytes(im, c.bytes, "in.wfb");
        // A read that ends with no wavesample is refused: the bank holds nothing.
        EXPECT_EQ(im.result, c.waves ? c.result : 0) << lastErrorText;
        // Stays 0 when the import failed, since the loop passes over the items of a failed read.
        // Rows that expect a refusal therefore list 0 waves.
        size_t waves = 0;
        for (const auto& [key, record] : im.store.items()) {
            const ItemKey k = static_cast<ItemKey>(key);
            EXPECT_NE(k & kKindMask, kScratchKind);
            Wavesample* w = im.store.wave(k);
            // A failed import leaves what it made so far, not completed.
            if (!w || !im.result) continue;
            ++waves;
            EXPECT_NE(k, kWaveKind | kNoItem);
            // Every frame lies inside the file (a cut file's length is cut with it).
            EXPECT_LE(uint64_t{w->dataOffset} + uint64_t{w->length} * w->bytesPerSample, c.bytes.size());
            // Decoding walks the frames for real, so a wavesample whose fields look right but
            // cannot be read still fails.
            EXPECT_EQ(test::decodeAll(im.store, *w).result, 1);
        }
        EXPECT_EQ(waves, c.waves);
    }
}

TEST(WavePatchHostile, AnEmbeddedSampleKeepsToItsRecord) {
    Sample first;
    // Trusting this length would run the first sample on into the second record, whose headers and
    // 0x55 bytes would then decode as sound. The record's 8 data bytes set the limit instead: 4
    // frames.
    first.length = 1000;  // the record holds 4 frames
    PatchFile f = oneSample(first);
    Sample second;
    second.number = 1;
    second.data = {0x55, 0x55};
    second.length = 1;
    f.samples.push_back(sampleRecord(second));
    Read r(f);
    ASSERT_EQ(r.im.result, 1) << lastErrorText;
    EXPECT_EQ(r.wave(0)->length, 4u);
    EXPECT_EQ(r.pcm(0), (std::vector<uint8_t>{0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00}));
    // The second record must still be found at its proper place, so the first one's false length
    // may not affect the step to the next record.
    EXPECT_EQ(r.pcm(1), (std::vector<uint8_t>{0x55, 0x55}));
}

}  // namespace
}  // namespace kavu
