// Ensoniq EPS family: instrument files, the word-packed fields, layers and shared
// waves, and the disk images with their directory walks (no peer tool reads these
// formats, so the files are built from their layouts with known PCM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/eps_fixture.h"
#include "import/plain_fixture.h"
#include "import/readers.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::errorText;
using test::importBytes;
using test::readDirect;
using test::samples16;
using test::TempDir;
using test::ZoneRange;
using test::zoneRanges;
using test::zoneWaveOnKey;
namespace eps = test::eps;

// The wave ids the readers assign are base id x 65536 + layer index x 256 + wave number. A lone
// instrument file has base 1, so wave 2 of its layer 3 is 65536 + 768 + 2 = 66306.
constexpr ItemKey wave(uint32_t id) { return kWaveKind | id; }
// Instrument ids count the layers present, starting at the base id, and do not use the layer
// index: layers 0 and 3 of a file with base 1 become instruments 1 and 2.
constexpr ItemKey inst(uint32_t id) { return kInstKind | id; }

size_t countKind(const WaveStore& s, ItemKey kind) {
    size_t n = 0;
    for (const auto& [key, record] : s.items()) n += (static_cast<ItemKey>(key) & kKindMask) == kind;
    return n;
}

// The key must name an existing wave, because the lookup is dereferenced here. A failed decode is
// recorded with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
// value; the PCM is still returned for the caller's comparison.
std::vector<int16_t> decoded(WaveStore& s, ItemKey key) {
    test::Decoded d = test::decodeAll(s, *s.wave(key));
    EXPECT_EQ(d.result, 1) << errorText();
    return samples16(d.pcm);
}

TEST(EfeRead, SingleLayerInstrument) {
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    eps::Instrument in = eps::smallInstrument();
    in.waves[1].volume = 77;  // the last wave of the layer sets its volume
    // 0xFC is 252 unsigned and -4 as a signed byte, the value expected of fineTune below.
    in.waves[0].fineTune = 0xFC;
    ASSERT_EQ(importBytes(s, dir, "piano.efe", eps::efeFile(in)), 1) << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "efe");
    ASSERT_EQ(countKind(s, kInstKind), 1u);
    const Instrument* i = s.instrument(inst(1));
    ASSERT_TRUE(i);
    EXPECT_STREQ(i->name, "Piano");
    EXPECT_EQ(i->layer.layerVolume, 77);
    // Keys 21..64 play wave 0, 65..108 wave 1, the others nothing.
    ASSERT_EQ(i->layer.splitCount, 2);
    EXPECT_EQ(i->layer.splits[0].waveKey, wave(65536));
    EXPECT_EQ(i->layer.splits[0].lowKey, 21);
    EXPECT_EQ(i->layer.splits[0].highKey, 64);
    EXPECT_EQ(i->layer.splits[1].waveKey, wave(65537));
    EXPECT_EQ(i->layer.splits[1].highKey, 108);
    // keyMap is indexed by key number, so 20 and 109 are the neighbours just outside the 88 keys
    // 21..108 that a layer stores.
    EXPECT_EQ(i->layer.keyMap[20], kWaveKind | kNoItem);
    EXPECT_EQ(i->layer.keyMap[109], kWaveKind | kNoItem);

    const Wavesample* low = s.wave(wave(65536));
    ASSERT_TRUE(low);
    EXPECT_STREQ(low->name, "Low");
    EXPECT_STREQ(low->decode->name, "mms_Copy");
    EXPECT_EQ(low->bits, 16);
    EXPECT_EQ(low->isSigned, 1u);
    // The stored end is the address of the last sample, not one past it: 8 samples end at byte 14,
    // and 14 / 2 + 1 = 8 frames.
    EXPECT_EQ(low->length, 8u);
    EXPECT_EQ(low->loopFlags, kLoopEnabled);
    // Stored as 2 x 2 x 256 = 1024: without the fraction byte that is byte 4, or frame 2. The loop
    // end is inclusive in the same way, byte 14 giving frame 7.
    EXPECT_EQ(low->loopStart, 2u);
    EXPECT_EQ(low->loopEnd, 7u);
    EXPECT_EQ(low->rate, 44100u);
    EXPECT_EQ(low->fineTune, -4);
    EXPECT_EQ(decoded(s, wave(65536)), in.waves[0].pcm);
    EXPECT_EQ(s.wave(wave(65537))->rate, 26041u);  // rate code 24
    EXPECT_EQ(decoded(s, wave(65537)), in.waves[1].pcm);
    EXPECT_STREQ(s.bank()->name, "Ensoniq EPS family instrument");
    EXPECT_TRUE(host.messages.empty());
}

TEST(EfeRead, InsRowSharesTheReader) {
    TempDir dir;
    WaveStore s;
    // Both header tags are in the other letter case than in the efe test and must still be
    // accepted.
    ASSERT_EQ(importBytes(s, dir, "piano.ins", eps::efeFile(eps::smallInstrument(), "eps file:", "INST")), 1)
        << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "ins");
    EXPECT_TRUE(s.wave(wave(65537)));
}

TEST(EfeRead, EveryLayerHasItsOwnCopiesOfTheWaves) {
    eps::Instrument in = eps::smallInstrument();
    in.layers[3] = eps::allKeys(2);
    in.waves[2] = in.waves[0];
    in.waves[2].name = "Third";
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(efe_Read, s, dir, eps::efeFile(in)), 1) << errorText();
    // Layer 3 is the second layer present: Instrument 2.
    ASSERT_TRUE(s.instrument(inst(1)));
    ASSERT_TRUE(s.instrument(inst(2)));
    EXPECT_EQ(countKind(s, kInstKind), 2u);
    EXPECT_EQ(countKind(s, kWaveKind), 6u);
    for (uint32_t w = 0; w < 3; ++w) {
        EXPECT_TRUE(s.wave(wave(65536 + w)));
        EXPECT_TRUE(s.wave(wave(65536 + 3 * 256 + w)));
    }
    EXPECT_EQ(zoneWaveOnKey(*s.instrument(inst(2)), 21), 65536u + 3 * 256 + 2);
    EXPECT_EQ(zoneWaveOnKey(*s.instrument(inst(1)), 108), 65536u + 1);
}

// A layer's wave table as zones: one per run of keys, a wave that returns after another
// gets a zone again, and a run naming a wave the instrument lacks is dropped with it.
TEST(EfeRead, LayerKeyRunsBecomeZones) {
    eps::Instrument in = eps::smallInstrument();
    std::vector<uint16_t> keys = eps::allKeys(1);
    for (size_t k = 10; k < 20; ++k) keys[k] = 0;
    for (size_t k = 20; k < 30; ++k) keys[k] = 9;  // no wave 9
    in.layers[0] = keys;
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(efe_Read, s, dir, eps::efeFile(in)), 1) << errorText();
    const std::vector<ZoneRange> read = {{21, 30, 0, 127, wave(65537)},
                                         {31, 40, 0, 127, wave(65536)},
                                         {41, 50, 0, 127, wave(65545)},
                                         {51, 108, 0, 127, wave(65537)}};
    EXPECT_EQ(zoneRanges(*s.instrument(inst(1))), read);

    WaveStore t;
    ASSERT_EQ(importBytes(t, dir, "runs.efe", eps::efeFile(in)), 1) << errorText();
    const Instrument* i = t.instrument(inst(1));
    ASSERT_TRUE(i);
    EXPECT_EQ(zoneRanges(*i), (std::vector<ZoneRange>{read[0], read[1], read[3]}));
    EXPECT_EQ(i->layer.splitCount, 3);
    EXPECT_EQ(i->layer.keyMap[41], kWaveKind | kNoItem);
    EXPECT_EQ(i->layer.keyMap[51], wave(65537));
}

// The word-packed values: (w0 << 24) | (w1 << 16) | (w2 x 256 + w3), byte addresses
// x 256; loop points count from the sample start in 16-bit frames, the low byte the fraction.
TEST(EfeRead, WordPackedAddressesAndLoopArithmetic) {
    eps::Instrument in;
    in.layers[0] = eps::allKeys(0);
    eps::Wave w;
    w.pcm = std::vector<int16_t>(300, 7);
    w.start = 0x000100 * 256;                    // 256 bytes in
    w.end = 0x000201 * 256;                      // B = 513: length 513 / 2 + 1 = 257
    w.loopStart = (0x000100 + 20) * 256 + 0x40;  // 10 frames past the start, fraction 0x40
    w.loopEnd = (0x000100 + 101) * 256 + 0x80;   // (357 - 256) / 2 = 50
    in.waves[0] = w;
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(readDirect(efe_Read, s, dir, eps::efeFile(in)), 1) << errorText();
    const Wavesample* x = s.wave(wave(65536));
    ASSERT_TRUE(x);
    // The 512-byte file header, the 648-byte instrument block padded to 656, one 224-byte layer,
    // the 288-byte wave header and the 256 bytes of the start address: 1936 in all.
    EXPECT_EQ(x->dataOffset, 512u + 656 + 224 + 256 + 288);
    EXPECT_EQ(x->length, 257u);
    EXPECT_EQ(x->loopStart, 10u);
    // The fraction byte is passed on as stored; halving bytes to frames does not scale it.
    EXPECT_EQ(x->loopStartFrac, 0x40);
    EXPECT_EQ(x->loopEnd, 50u);
    EXPECT_EQ(x->loopEndFrac, 0x80);
}

// Codes 0 and 1 stand for fixed rates, while the other codes here divide 625000 and truncate:
// 625000 / 24 = 26041.67 gives 26041, and 625000 / 255 = 2450.98 gives 2450. Mode 5 lies past the
// looping modes and yields no flags. Modes and codes are paired only to save cases; neither
// affects the other.
TEST(EfeRead, LoopModesAndRateCodes) {
    const struct {
        uint16_t mode;
        uint8_t flags;
        uint8_t rateCode;
        uint32_t rate;
    } cases[] = {{0, 0, 0, 48000},     {1, 0x10, 1, 44100},  {2, 0x24, 2, 312500},
                 {3, 0x2C, 24, 26041}, {4, 0x64, 255, 2450}, {5, 0, 100, 6250}};
    TempDir dir;
    for (const auto& c : cases) {
        eps::Instrument in = eps::smallInstrument();
        in.waves[0].loopMode = c.mode;
        in.waves[0].rateCode = c.rateCode;
        // A new store for each case, because each file yields the same wave id 65536.
        WaveStore s;
        ASSERT_EQ(readDirect(efe_Read, s, dir, eps::efeFile(in)), 1) << errorText();
        EXPECT_EQ(s.wave(wave(65536))->loopFlags, c.flags) << c.mode;
        EXPECT_EQ(s.wave(wave(65536))->rate, c.rate) << int(c.rateCode);
    }
}

TEST(EfeRead, SharedWaves) {
    eps::Instrument in = eps::smallInstrument();
    // Wave 2 uses the data of layer 0's wave 0 from its 4th byte (frame 2) on.
    eps::Wave shared;
    shared.name = "Shared";
    // The layer is stored plus one, so that 0 can mean the wave has its own data; 1 therefore
    // names layer 0.
    shared.sharedLayerPlus1 = 1;
    shared.sharedWave = 0;
    shared.start = 4 * 256;
    shared.end = 8 * 256;  // B = 8: 5 frames
    // This wave has no PCM, so its block is just the 288-byte header and the frames expected below
    // have to come from wave 0.
    in.waves[2] = shared;
    // Wave 3 shares a wave that does not exist, wave 4 names itself.
    eps::Wave missing = shared;
    missing.sharedWave = 9;
    in.waves[3] = missing;
    eps::Wave self = shared;
    self.sharedWave = 4;
    in.waves[4] = self;
    TempDir dir;
    WaveStore s;
    // Waves 3 and 4 have no data to resolve to, yet the import succeeds: they are left out of the
    // store, and looking them up gives null.
    ASSERT_EQ(importBytes(s, dir, "shared.efe", eps::efeFile(in)), 1) << errorText();
    const Wavesample* w = s.wave(wave(65538));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->dataOffset, s.wave(wave(65536))->dataOffset + 4);
    EXPECT_EQ(decoded(s, wave(65538)), (std::vector<int16_t>{2000, 3000, -3000, -2000, -1000}));
    EXPECT_FALSE(s.wave(wave(65539)));
    EXPECT_FALSE(s.wave(wave(65540)));
}

TEST(EfeRead, Refusals) {
    eps::Instrument in = eps::smallInstrument();
    eps::Instrument layerPast = in;
    layerPast.layerPointerOverride[0] = 0xFF000;  // far past the file
    eps::Instrument wavePast = in;
    // The highest offset a block pointer can express: 255 x 4096 + 255 x 16 = 1048560.
    wavePast.wavePointerOverride[1] = 0xFFFF0;
    std::vector<uint8_t> cut = eps::efeFile(in);
    // Ends the file 600 bytes into the 648-byte instrument block, so the header passes its checks
    // and the first read of the body fails.
    cut.resize(512 + 600);
    // The header checks report as efe_Read, while errors in the instrument body carry the name of
    // ins_Read, which efe_Read hands the body to.
    const struct {
        std::vector<uint8_t> file;
        const char* text;
    } cases[] = {
        {eps::efeFile(in, "EPS Fil3:"), "efe_Read / Not an EFE file"},
        {eps::efeFile(in, "EPS File:", "Bank"), "efe_Read / Not an EFE instrument file"},
        {cut, "ins_Read / read err inst"},
        {eps::efeFile(layerPast), "ins_Read / read err layer"},
        {eps::efeFile(wavePast), "ins_Read / read err wave"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WaveStore s;
        EXPECT_EQ(readDirect(efe_Read, s, dir, c.file), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

// ---- Disk images

// Three instruments, the second in a subdirectory: depth-first order gives base ids
// 0, 10 and 20.
eps::Disk threeInstrumentDisk(eps::Disk disk) {
    disk.instrument(disk.rootAt(), 0, eps::smallInstrument("First"));
    // The subdirectory is placed after the first instrument's blocks. Type 2 marks its entry in
    // the root, and blockAt turns its block number into the byte offset that entries are written
    // at.
    uint32_t sub = disk.directory(2);
    disk.entry(disk.rootAt(), 1, 2, 2, sub);
    disk.instrument(disk.blockAt(sub), 0, eps::smallInstrument("Second"));
    disk.entry(disk.rootAt(), 2, 1, 0, 0);  // other entry types are passed over
    // This root entry follows the subdirectory, so it gets base 20 only if the walk finishes the
    // subdirectory first and the type 1 entry uses up no base id.
    disk.instrument(disk.rootAt(), 3, eps::smallInstrument("Third"));
    return disk;
}

// Call this only after a successful import, since the lookups are dereferenced directly. Base ids
// go up by 10 for each instrument, so the third one's wave 1 is 20 x 65536 + 1.
void expectThreeInstruments(WaveStore& s) {
    EXPECT_STREQ(s.instrument(inst(0))->name, "First");
    EXPECT_STREQ(s.instrument(inst(10))->name, "Second");
    EXPECT_STREQ(s.instrument(inst(20))->name, "Third");
    EXPECT_TRUE(s.wave(wave(20 * 65536 + 1)));
    EXPECT_EQ(s.instrument(inst(20))->layer.keyMap[108], kWaveKind | (20 * 65536 + 1));
    EXPECT_EQ(decoded(s, wave(20 * 65536 + 1)), (std::vector<int16_t>{-32768, 32767, 5, -5}));
    EXPECT_EQ(countKind(s, kWaveKind), 6u);
}

TEST(GkhRead, ThirdInstrumentHasBaseId20) {
    eps::Disk disk = threeInstrumentDisk(eps::gkhDisk());
    disk.label("LABEL77");
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "disk.gkh", eps::gkhFile(disk, eps::epsTags())), 1) << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "gkh");
    expectThreeInstruments(s);
    EXPECT_STREQ(s.bank()->name, "LABEL77");
    EXPECT_TRUE(host.messages.empty());
}

TEST(GkhRead, BankNames) {
    TempDir dir;
    eps::Disk disk = eps::gkhDisk();
    disk.label("LABEL");
    std::vector<uint8_t> text = {'M', 'y', ' ', 'd', 'i', 's', 'k'};
    eps::Disk named = disk;
    named.bytes.insert(named.bytes.end(), text.begin(), text.end());
    std::vector<eps::GkhTag> tags = eps::epsTags();
    // The tag gives the text's length, 7, and its file offset. The offset is the size of the disk
    // before the text was appended, and it stays right because gkhFile writes its header in place.
    tags.push_back({20, 7, uint32_t(disk.bytes.size())});
    eps::Disk unlabelled = eps::gkhDisk();
    // The name bytes are written but the flag before them is 0, so the label must be ignored and
    // the default name used.
    unlabelled.label("LABEL", 0);
    const struct {
        std::vector<uint8_t> file;
        const char* name;
    } cases[] = {
        {eps::gkhFile(named, tags), "My disk"},
        {eps::gkhFile(disk, eps::epsTags()), "LABEL"},
        {eps::gkhFile(unlabelled, eps::epsTags()), "Ensoniq EPS family disk image"},
    };
    // Together the cases fix the order of preference: the name tag, then the disk label, then the
    // format's own text.
    for (const auto& c : cases) {
        WaveStore s;
        ASSERT_EQ(readDirect(gkh_Read, s, dir, c.file), 1) << errorText();
        EXPECT_STREQ(s.bank()->name, c.name);
    }
}

TEST(GkhRead, DefaultImageStartIs58) {
    // The tags passed below have no type 11 entry, which otherwise gives the image start, so the
    // reader must fall back to 58 by itself.
    eps::Disk disk = threeInstrumentDisk(eps::gkhDisk(58));
    TempDir dir;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "disk.gkh", eps::gkhFile(disk, {{1, 1, 1}})), 1) << errorText();
    expectThreeInstruments(s);
}

TEST(GkhRead, Refusals) {
    eps::Disk disk = eps::gkhDisk();
    std::vector<uint8_t> notGkh = eps::gkhFile(disk, eps::epsTags());
    notGkh[3] = 'X';
    // In the type 1 tag the first value must be 1 for an EPS disk and the second 1 for
    // uncompressed data. The last case puts that tag second, so the check cannot rely on its
    // position.
    const struct {
        std::vector<uint8_t> file;
        const char* text;
    } cases[] = {
        {notGkh, "gkh_Read / Not a GKH file"},
        {eps::gkhFile(disk, eps::epsTags(), 'M'), "gkh_Read / Can only read Intel style GKH files"},
        {eps::gkhFile(disk, {{1, 2, 1}}), "gkh_Read / Not an EPS type GKH file"},
        {eps::gkhFile(disk, {{11, 0, 88}, {1, 1, 0}}), "gkh_Read / Not an uncompressed GKH file"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WaveStore s;
        EXPECT_EQ(readDirect(gkh_Read, s, dir, c.file), 0);
        EXPECT_EQ(errorText(), c.text);
    }
}

TEST(EuiRead, ThirdInstrumentHasBaseId20) {
    // Without a container the bytes are the file itself. Items start at block 10, which lies at 10
    // x 512 - 2674 = 2446, the first block wholly past the root directory's end at 2078.
    eps::Disk disk = threeInstrumentDisk(eps::euiDisk());
    disk.label("EUIDISK");
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "disk.eui", disk.bytes), 1) << errorText();
    EXPECT_STREQ(importFormat(s.sourceFormat).ext, "eui");
    expectThreeInstruments(s);
    EXPECT_STREQ(s.bank()->name, "EUIDISK");
    EXPECT_TRUE(host.messages.empty());
}

TEST(EuiRead, UnnamedDiskAndEmptyFile) {
    TempDir dir;
    WaveStore s;
    // A disk that holds no instrument gives nothing to convert.
    EXPECT_EQ(importBytes(s, dir, "empty.eui", {}), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no wavesample");
    EXPECT_EQ(s.count(), 0u);
}

// A disk's instrument that cannot be read is reported and passed over; the walk goes on
// and still counts it.
TEST(DiskWalk, UnreadableInstrumentsAreReportedAndSkipped) {
    eps::Disk disk = eps::euiDisk();
    disk.entry(disk.rootAt(), 0, 3, 2, 100000);  // past the file
    // The offset comes to -2162, so block positions need signed arithmetic.
    disk.entry(disk.rootAt(), 1, 3, 2, 1);       // before the file's start (1 x 512 - 2674)
    eps::Instrument broken = eps::smallInstrument("Broken");
    // The instrument block and its layer are intact, so this one gets as far as its waves before
    // failing.
    broken.wavePointerOverride[0] = 0xFFFF0;
    disk.instrument(disk.rootAt(), 2, broken);
    disk.instrument(disk.rootAt(), 3, eps::smallInstrument("Good"));
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "bad.eui", disk.bytes), 1) << errorText();
    // During a disk walk the errors go to the host as messages, one for each bad instrument, and
    // the import still returns 1.
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0].title, "ins_Read");
    EXPECT_EQ(host.messages[0].text, "read err inst");
    EXPECT_EQ(host.messages[1].text, "read err inst");
    EXPECT_EQ(host.messages[2].text, "read err wave");
    // Three failed instruments used up bases 0, 10 and 20, so an instrument's id depends on its
    // place on the disk and not on whether its predecessors could be read.
    EXPECT_STREQ(s.instrument(inst(30))->name, "Good");
}

// Directories that refer back to themselves or to the one above end the walk there;
// a subdirectory past the file or longer than it reads what the file holds.
TEST(DiskWalk, SelfReferencingDirectoriesEnd) {
    eps::Disk disk = eps::euiDisk();
    uint32_t sub = disk.directory(2);
    disk.entry(disk.rootAt(), 0, 2, 2, sub);
    disk.entry(disk.blockAt(sub), 0, 2, 2, sub);  // itself
    disk.instrument(disk.blockAt(sub), 1, eps::smallInstrument("Inner"));
    uint32_t loop = disk.directory(1);
    disk.entry(disk.blockAt(sub), 2, 2, 1, loop);
    disk.entry(disk.blockAt(loop), 0, 2, 2, sub);      // back to its parent
    // Block 7 lies at 7 x 512 - 2674 = 910, ahead of the root directory at 1054, so this range
    // takes in the root and the items placed after it.
    disk.entry(disk.blockAt(loop), 1, 2, 65535, 7);    // a huge directory around the others
    disk.entry(disk.blockAt(loop), 2, 2, 4, 4000000);  // past the file
    disk.entry(disk.rootAt(), 1, 3, 2, disk.place(eps::instrumentImage(eps::smallInstrument("Outer"))));
    disk.entry(disk.rootAt(), 2, 3, 2, disk.nextBlock - 1);  // the same instrument again
    TempDir dir;
    test::RecordingHost host;
    WaveStore s;
    ASSERT_EQ(importBytes(s, dir, "loop.eui", disk.bytes), 1) << errorText();
    EXPECT_STREQ(s.instrument(inst(0))->name, "Inner");
    // Base 10 shows that just one instrument was counted before this one: coming back to a
    // directory did not count Inner twice.
    EXPECT_STREQ(s.instrument(inst(10))->name, "Outer");
    EXPECT_EQ(countKind(s, kInstKind), 2u);
}

// A chain of subdirectories deeper than any disk holds ends at the depth bound.
TEST(DiskWalk, DeepChainsEndAtTheDepthBound) {
    eps::Disk disk = eps::euiDisk();
    uint64_t at = disk.rootAt();
    for (int depth = 0; depth < 200; ++depth) {
        uint32_t next = disk.directory(1);
        disk.entry(at, 0, 2, 1, next);
        at = disk.blockAt(next);
    }
    disk.instrument(at, 0, eps::smallInstrument("Deep"));
    TempDir dir;
    WaveStore s;
    // The only instrument lies below the bound: nothing is left to convert.
    EXPECT_EQ(importBytes(s, dir, "deep.eui", disk.bytes), 0);
    EXPECT_EQ(errorText(), "WaveStore::Imp / the file holds no wavesample");
}

}  // namespace
}  // namespace kavu
