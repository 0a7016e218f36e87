// SoundFont 1 bank export: the whole file of a small export byte for byte, the working lists of
// instruments and banks, generator 55, sample conversion, failures, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"
#include "tests/export/bank_chunks.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

using test::findChunk;
using test::le16;
using test::le32;
using test::Span;

const std::string kCopyright = "Created by KAVU v2.0, free software for rescuing sample libraries";

std::vector<uint8_t> exportBank(WaveStore& store, const test::TempDir& dir, ItemKey key,
                                int* result = nullptr) {
    const std::string path = dir.file("out.sbk");
    const int r = store.Exp(path, key);
    if (result) *result = r;
    return test::readFile(path);
}

// Collects one 16-bit field from each record of a chunk: stride is the record size and offset the
// field's place in it. The bound at + 2 stops before a value that would cross the chunk's end.
// With stride 32 over igen, each step covers one split's eight 4-byte generators, so offset 2
// gives the first amount, 18 the fifth, 22 the sixth and 30 the eighth.
std::vector<uint32_t> u16s(const std::vector<uint8_t>& f, Span s, size_t stride, size_t offset) {
    std::vector<uint32_t> v;
    for (size_t at = s.at + offset; at + 2 <= s.at + s.size; at += stride) v.push_back(le16(f, at));
    return v;
}

// Appends an INFO text chunk. The caller's size covers the text, its closing zero and a second
// zero where that makes it even: "SFSTORE.DLL v1.0" has 16 characters, 17 with the zero, so 18.
void text(test::Bytes& b, const char* id, const std::string& s, size_t size) {
    b.tag(id).u32le(static_cast<uint32_t>(size)).text(s, size);
}

TEST(SoundFontWrite, AThousandFrameEightBitWaveByteForByte) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("Test bank", 9);
    std::vector<uint8_t> pcm(1000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);
    // 26 characters: the bank's 20-byte name fields keep "Eight bit wave name " with its trailing
    // space and no closing zero.
    Wavesample& w = test::rawWave(store, dir, 1, pcm, 8, 1, true, "Eight bit wave name longer");
    w.rate = 22050;
    w.loopStart = 100;
    w.loopEnd = 999;
    w.loopFlags = kLoopEnabled;
    w.rootKey = 57;
    int result = 0;
    const std::vector<uint8_t> f = exportBank(store, dir, kWaveKind | 1, &result);
    ASSERT_EQ(result, 1);

    test::Bytes e;
    e.tag("RIFF").u32le(226 + 2120 + 280 + 28).tag("sfbk");
    e.tag("LIST").u32le(226).tag("INFO");
    e.tag("ifil").u32le(4).u16le(1).u16le(0);
    text(e, "isng", "EMU8000", 8);
    text(e, "irom", "1MGM", 6);
    e.tag("iver").u32le(4).u16le(2).u16le(8);
    text(e, "INAM", "Test bank", 10);
    text(e, "IPRD", "SBAWE32", 8);
    text(e, "IENG", "Unknown", 8);
    text(e, "ISFT", "SFSTORE.DLL v1.0", 18);
    text(e, "ICRD", " 1  1 95", 10);
    text(e, "ICOP", kCopyright, 66);
    e.tag("LIST").u32le(2120).tag("sdta");
    e.tag("snam").u32le(20).text("Eight bit wave name ", 20);
    e.tag("smpl").u32le(2080);
    // A signed 8-bit sample becomes the high byte of a little-endian 16-bit point, so the zero
    // goes first. The 80 zero bytes after the data are 40 silent points.
    for (uint8_t s : pcm) e.u8(0).u8(s);
    e.zeros(80);
    e.tag("LIST").u32le(280).tag("pdta");
    // One preset record and the closing EOP record, 38 bytes each. The last 16-bit value before
    // the zeros is the index of the preset's first pbag entry; in EOP it is the total, 1.
    e.tag("phdr").u32le(76).text("Eight bit wave name ", 20).u16le(0).u16le(0).u16le(0).zeros(12);
    e.text("EOP", 20).u16le(0).u16le(0).u16le(1).zeros(12);
    e.tag("pbag").u32le(8).u16le(0).u16le(0).u16le(1).u16le(0);
    e.tag("pmod").u32le(6).zeros(6);
    e.tag("pgen").u32le(8).u16le(41).u16le(0).u16le(0).u16le(0);
    e.tag("inst").u32le(44).text("Eight bit wave name ", 20).u16le(0).text("EOI", 20).u16le(1);
    // ibag counts generators: the one instrument starts at 0 and the closing entry holds 8, the
    // number of generators in igen, which has no closing entry of its own.
    e.tag("ibag").u32le(8).u16le(0).u16le(0).u16le(8).u16le(0);
    e.tag("imod").u32le(6).zeros(6);
    e.tag("igen").u32le(32);
    // Pairs of generator number and amount. The amount of 43 packs the key range with the high key
    // in the upper byte, so 0 to 127 is 127 << 8; 58 carries the root key 57.
    e.u16le(43).u16le(127 << 8).u16le(29).u16le(127).u16le(37).u16le(127).u16le(58).u16le(57);
    e.u16le(55).u16le(7200).u16le(48).u16le(127).u16le(54).u16le(1).u16le(53).u16le(0);
    // The loop's last frame is 999: the bank stores the point after it, as it does the end.
    e.tag("shdr").u32le(16).u32le(0).u32le(1000).u32le(100).u32le(1000);
    ASSERT_EQ(f.size(), e.size());
    for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], e.data[i]) << "byte " << i;
}

TEST(SoundFontWrite, AThreeSplitInstrumentOverTwoWavesamples) {
    test::TempDir dir;
    WaveStore store;
    test::rawWave(store, dir, 1, test::ramp16(30), 16, 1, true, "A");
    test::rawWave(store, dir, 2, test::ramp16(20), 16, 1, true, "B");
    Instrument& inst = store.createInstrument(1, kNoItem, "Three", 5);
    inst.layer.layerVolume = 90;
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 40);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 41, 80);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 81, 127);
    const std::vector<uint8_t> f = exportBank(store, dir, kInstKind | 1);
    EXPECT_EQ(findChunk(f, "sdta", "snam").size, 60u);
    // A sample is written for each split, not for each wavesample, so A's 30 points appear twice,
    // and each copy is followed by its own 80 zero bytes.
    EXPECT_EQ(findChunk(f, "sdta", "smpl").size, (30u + 20 + 30) * 2 + 3 * 80);
    const Span phdr = findChunk(f, "pdta", "phdr");
    EXPECT_EQ(phdr.size, 2u * 38);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[phdr.at])), "Three");
    EXPECT_EQ(le16(f, phdr.at + 38 + 24), 3u);
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "pbag"), 4, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The preset's splits point to instruments 0, 1 and 2, so each split becomes a SoundFont
    // instrument of its own; the last 0 belongs to the closing generator.
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "pgen"), 4, 2), (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "ibag"), 4, 0), (std::vector<uint32_t>{0, 8, 16, 24}));
    const Span igen = findChunk(f, "pdta", "igen");
    ASSERT_EQ(igen.size, 3u * 32);
    // Key ranges per split; sample ids: A written twice has the index of its last place.
    EXPECT_EQ(u16s(f, igen, 32, 2), (std::vector<uint32_t>{40 << 8, 80 << 8 | 41, 127 << 8 | 81}));
    // The layer volume applies to the whole instrument, so it is repeated in each split's
    // generators.
    EXPECT_EQ(u16s(f, igen, 32, 22), (std::vector<uint32_t>{90, 90, 90}));
    EXPECT_EQ(u16s(f, igen, 32, 30), (std::vector<uint32_t>{2, 1, 2}));
    const Span shdr = findChunk(f, "pdta", "shdr");
    // Start points: 30 points and 40 zeros put the second sample at 70, and 20 + 40 more put the
    // third at 130. Only the low 16 bits are read, enough for these values.
    EXPECT_EQ(u16s(f, shdr, 16, 0), (std::vector<uint32_t>{0, 70, 130}));
}

TEST(SoundFontWrite, ABankListsUnownedWavesamplesBeforeTheInstruments) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("The bank", 8);
    test::rawWave(store, dir, 1, test::ramp16(10), 16, 1, true, "owned one");
    test::rawWave(store, dir, 2, test::ramp16(12), 16, 1, true, "owned two");
    // No split uses this one, so it gets a preset of its own, ahead of both instruments.
    test::rawWave(store, dir, 3, test::ramp16(14), 16, 1, true, "loose");
    Instrument& i1 = store.createInstrument(1, kNoItem, "first", 5);
    test::addSplit(store, i1, kInstKind | 1, kWaveKind | 1, 0, 127);
    Instrument& i2 = store.createInstrument(2, kNoItem, "second", 6);
    test::addSplit(store, i2, kInstKind | 2, kWaveKind | 2, 0, 127);
    const std::vector<uint8_t> f = exportBank(store, dir, kBankKey);
    const Span phdr = findChunk(f, "pdta", "phdr");
    ASSERT_EQ(phdr.size, 4u * 38);
    const char* names[] = {"loose", "first", "second", "EOP"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[phdr.at + 38 * i])), names[i]);
        EXPECT_EQ(le16(f, phdr.at + 38 * i + 20), i < 3 ? uint32_t(i) : 0u);
        // Each preset has one split, so record i starts at pbag entry i, and EOP holds the total,
        // 3.
        EXPECT_EQ(le16(f, phdr.at + 38 * i + 24), uint32_t(i));
    }
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "pgen"), 4, 2), (std::vector<uint32_t>{0, 1, 2, 0}));
    // Sample ids follow store order; each sample starts 40 points after the one before.
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "igen"), 32, 30), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(u16s(f, findChunk(f, "pdta", "shdr"), 16, 0), (std::vector<uint32_t>{0, 50, 102}));
    const Span inam = findChunk(f, "INFO", "INAM");
    EXPECT_EQ(inam.size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[inam.at])), "The bank");
}

// The expected value is 6000 + 1200 * log2(44100 / rate) less the fine tune, where 128 steps make
// 100 cents. For 48000 Hz that is 6000 - 146.7, so 5853. A fine tune of 64 takes off 50. A fine
// tune of -1 would add 0.78 of a cent, and the fraction is dropped: 7200 stays.
TEST(SoundFontWrite, GeneratorFiftyFiveCarriesRateAndFineTune) {
    const struct {
        uint32_t rate;
        int fineTune;
        uint32_t pitch;
    } cases[] = {{44100, 0, 6000},
                 {22050, 0, 7200},
                 {11025, 0, 8400},
                 {48000, 0, 5853},
                 // Tuned sharp, the value falls (it rises as the pitch falls).
                 {32000, 0, 6555},
                 {44100, 64, 5950},
                 {44100, -64, 6050},
                 {22050, -1, 7200}};
    for (const auto& c : cases) {
        test::TempDir dir;
        WaveStore store;
        Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(4), 16, 1, true, "p");
        w.rate = c.rate;
        w.fineTune = static_cast<int8_t>(c.fineTune);
        const std::vector<uint8_t> f = exportBank(store, dir, kWaveKind | 1);
        EXPECT_EQ(u16s(f, findChunk(f, "pdta", "igen"), 32, 18), std::vector<uint32_t>{c.pitch})
            << c.rate << " " << c.fineTune;
    }
}

TEST(SoundFontWrite, SamplesBecomeSixteenBitSignedMono) {
    // Stereo frames are averaged: 100 and -50 give 25, and -3 and 0 give -1, as -1.5 is cut toward
    // zero. Unsigned data moves down by half its range: 0xFF becomes 127, stored as 0x7F00. For
    // the unsigned stereo frame 0xFF, 0x00 the mean is 127 before that move, so the point is 127 -
    // 128 = -1, stored as -0x100.
    const struct {
        std::vector<uint8_t> pcm;
        int bits, channels;
        bool isSigned;
        std::vector<uint8_t> points;
    } cases[] = {
        {test::pcm16({100, -50, -3, 0}), 16, 2, true, test::pcm16({25, -1})},
        {{0x80, 0xFF, 0x00}, 8, 1, false, test::pcm16({0, 0x7F00, -0x8000})},
        {{0x01, 0xFF}, 8, 1, true, test::pcm16({0x100, -0x100})},
        {{0xFF, 0x00, 0x10, 0x20}, 8, 2, false, test::pcm16({-0x100, -0x6800})},
        {test::pcm16({0x0000, 0x7FFF}), 16, 1, false, test::pcm16({-0x8000, -1})},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        WaveStore store;
        test::rawWave(store, dir, 1, c.pcm, c.bits, c.channels, c.isSigned, "s");
        const std::vector<uint8_t> f = exportBank(store, dir, kWaveKind | 1);
        const Span smpl = findChunk(f, "sdta", "smpl");
        ASSERT_EQ(smpl.size, c.points.size() + 80);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + smpl.at, f.begin() + smpl.at + c.points.size()), c.points);
    }
}

TEST(SoundFontWrite, TheInfoNameIsTheBankItemsName) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("Bank of odd", 11);
    test::rawWave(store, dir, 1, test::ramp16(4), 16, 1, true, "wave");
    const std::vector<uint8_t> f = exportBank(store, dir, kWaveKind | 1);
    // The exported item is the wave, yet INAM must hold the bank's name. Its 11 characters and the
    // zero make 12, already even.
    const Span inam = findChunk(f, "INFO", "INAM");
    EXPECT_EQ(inam.size, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[inam.at])), "Bank of odd");
}

TEST(SoundFontWrite, RefusesFoldersAndMissingItems) {
    test::TempDir dir;
    WaveStore store;
    store.createFolder(0, "All Wavesamples");
    int result = 1;
    exportBank(store, dir, kFolderKey, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "sbk_Write");
    EXPECT_STREQ(lastErrorText, "Export type not supported by .SBK");
    result = 1;
    exportBank(store, dir, kInstKind | 3, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "sbk_Write");
}

TEST(SoundFontWrite, DecoderAndWriteFailuresFailTheExport) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(40000), 16, 1, true, "w");
    File full;
    // /dev/full opens like a file but refuses written data, so the failure comes from writing and
    // not from create. sbk_Write is called directly to hand it this open file.
    ASSERT_TRUE(full.create("/dev/full"));
    EXPECT_EQ(sbk_Write(store, &full, kWaveKind | 1), 0);
    EXPECT_STREQ(lastErrorWhere, "sbk_Write");
    EXPECT_STREQ(lastErrorText, "File Write Error");

    // Points the wave at a file that does not exist. The decoder's own error must survive: the
    // origin stays std_Copy and is not replaced by the writer's.
    w.source = store.keepSource(dir.file("gone.raw"));
    int result = 1;
    exportBank(store, dir, kWaveKind | 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(lastErrorWhere, "std_Copy");
}

// Compares an exported wave with the one read back. The name is cut to the 20 characters a bank
// holds, and the rate is passed in because it travels as whole cents and may return slightly
// changed. Wave a must be mono and signed: the only PCM change allowed for is the widening of
// 8-bit data.
void expectSameWave(WaveStore& sa, Wavesample& a, WaveStore& sb, Wavesample& b, uint32_t rate) {
    EXPECT_EQ(std::string(b.name), std::string(a.name).substr(0, 20));
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.rootKey, a.rootKey);
    EXPECT_EQ(b.rate, rate);
    EXPECT_EQ(b.loopStart, a.loopStart);
    // The bank stores the point after the loop's last frame, so equality here shows that the
    // reader takes the one off again.
    EXPECT_EQ(b.loopEnd, a.loopEnd);
    EXPECT_EQ(b.loopFlags & kLoopEnabled, a.loopFlags & kLoopEnabled);
    std::vector<uint8_t> want = test::decodeAll(sa, a).pcm;
    if (a.bytesPerSample == 1) {  // widened to s × 256
        std::vector<uint8_t> wide;
        for (uint8_t s : want) wide.insert(wide.end(), {0, s});
        want = wide;
    }
    EXPECT_EQ(test::decodeAll(sb, b).pcm, want);
}

TEST(SoundFontWrite, AWavesampleReadsBackWithItsFields) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("Round trip", 10);
    std::vector<uint8_t> pcm(500);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
    Wavesample& w = test::rawWave(store, dir, 1, pcm, 8, 1, true, "A wave of five hundred");
    w.rate = 48000;
    w.rootKey = 64;
    w.loopStart = 40;
    w.loopEnd = 450;
    w.loopFlags = kLoopEnabled;
    exportBank(store, dir, kWaveKind | 1);
    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file("out.sbk")), 1);
    EXPECT_STREQ(back.bank()->name, "Round trip");
    // Imported items count from 0, so the wave exported as 1 comes back as 0.
    Wavesample* b = back.wave(kWaveKind | 0);
    ASSERT_TRUE(b);
    // Generator 55 holds 5853 cents for 48000 Hz, which reads back as 48008 Hz.
    expectSameWave(store, w, back, *b, 48008);
    const Instrument* preset = back.instrument(kInstKind | 0x4000000);
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->name, "A wave of five hundr");
    for (int k = 0; k < 128; ++k) EXPECT_EQ(preset->layer.keyMap[k], kWaveKind | 0) << k;
}

TEST(SoundFontWrite, AMultiSplitInstrumentReadsBackWithItsKeyMap) {
    test::TempDir dir;
    WaveStore store;
    // Each rate is 44100 divided by a power of two, which gives whole cents (6000, 7200, 8400), so
    // it reads back exactly, unlike 48000 above.
    const uint32_t rates[3] = {44100, 22050, 11025};
    const int roots[3] = {36, 60, 84};
    for (uint32_t i = 0; i < 3; ++i) {
        Wavesample& w = test::rawWave(store, dir, i + 1, test::ramp16(100 + 50 * i), 16, 1, true,
                                      "split " + std::to_string(i));
        w.rate = rates[i];
        w.rootKey = static_cast<uint8_t>(roots[i]);
        w.loopStart = 10 * i;
        w.loopEnd = 90 + 10 * i;
        // The middle wave has its loop off, yet its loop points must still come back.
        w.loopFlags = i == 1 ? 0 : kLoopEnabled;
    }
    Instrument& inst = store.createInstrument(1, kNoItem, "Keyboard", 8);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 47);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 48, 71);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 3, 72, 127);
    exportBank(store, dir, kInstKind | 1);
    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file("out.sbk")), 1);
    const Instrument* preset = back.instrument(kInstKind | 0x4000000);
    ASSERT_TRUE(preset);
    EXPECT_STREQ(preset->name, "Keyboard");
    ASSERT_EQ(preset->layer.splitCount, 3);
    // Ids were 1 to 3 in the store and are 0 to 2 after the import, hence the - 1 in the
    // comparison.
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(preset->layer.keyMap[k] & kIdMask, (inst.layer.keyMap[k] & kIdMask) - 1) << k;
    for (uint32_t i = 0; i < 3; ++i) {
        Wavesample* b = back.wave(kWaveKind | i);
        ASSERT_TRUE(b);
        expectSameWave(store, *store.wave(kWaveKind | (i + 1)), back, *b, rates[i]);
    }
    // The folded SoundFont instruments are gone; only the preset remains.
    EXPECT_EQ(back.instrument(kInstKind | 0), nullptr);
}

TEST(SoundFontWrite, AWavesampleSharedBySplitsKeepsEveryRange) {
    test::TempDir dir;
    WaveStore store;
    test::rawWave(store, dir, 1, test::ramp16(30), 16, 1, true, "A");
    test::rawWave(store, dir, 2, test::ramp16(20), 16, 1, true, "B");
    Instrument& inst = store.createInstrument(1, kNoItem, "ABA", 3);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 0, 40);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 2, 41, 80);
    test::addSplit(store, inst, kInstKind | 1, kWaveKind | 1, 81, 127);
    exportBank(store, dir, kInstKind | 1);
    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file("out.sbk")), 1);
    const Instrument* preset = back.instrument(kInstKind | 0x4000000);
    ASSERT_TRUE(preset);
    // A was written at places 0 and 2 and both of its splits name place 2, so keys 0 and 127 lead
    // to the same imported wave; B, at place 1, takes the keys between.
    EXPECT_EQ(preset->layer.keyMap[0], kWaveKind | 2);
    EXPECT_EQ(preset->layer.keyMap[41], kWaveKind | 1);
    EXPECT_EQ(preset->layer.keyMap[127], kWaveKind | 2);
}

}  // namespace
}  // namespace kavu
