// SoundFont 2 bank export: the sample headers and zone generators of a small export, preset
// numbers, and round trips SF2 -> SF2 and SF1 -> SF2 -> SF1 of banks of several instruments.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"
#include "tables/tables.h"
#include "tests/export/bank_chunks.h"
#include "tests/export/wave_fixture.h"
#include "tests/import/import_fixture.h"
#include "tests/import/soundfont_fixture.h"

namespace kavu {
namespace {

using test::findChunk;
using test::le16;
using test::le32;
using test::SfBank;
using test::SfZone;
using test::Span;

uint16_t keys(int low, int high) { return static_cast<uint16_t>(low | (high << 8)); }

TEST(Sf2Write, SampleHeaderHoldsRateRootKeyCorrectionAndTheEndAfterTheLoop) {
    test::TempDir dir;
    WaveStore store;
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(1000), 16, 1, true, "tone");
    w.rate = 22050;
    w.rootKey = 57;
    w.fineTune = 32;  // a quarter semitone sharp: corrected by -25 cents
    w.loopStart = 100;
    w.loopEnd = 899;
    w.loopFlags = kLoopEnabled;
    w.pan = 127;
    w.volume = 64;
    ASSERT_EQ(store.Exp(dir.file("out.sf2"), kWaveKind | 1), 1) << lastErrorText;
    const std::vector<uint8_t> f = test::readFile(dir.file("out.sf2"));
    EXPECT_EQ(le16(f, findChunk(f, "INFO", "ifil").at), 2u);
    const Span shdr = findChunk(f, "pdta", "shdr");
    ASSERT_EQ(shdr.size, 2u * 46);  // the sample and the terminal record
    const size_t h = shdr.at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[h])), "tone");
    EXPECT_EQ(le32(f, h + 20), 0u);
    EXPECT_EQ(le32(f, h + 24), 1000u);
    EXPECT_EQ(le32(f, h + 28), 100u);
    EXPECT_EQ(le32(f, h + 32), 900u);
    EXPECT_EQ(le32(f, h + 36), 22050u);
    EXPECT_EQ(f[h + 40], 57);
    EXPECT_EQ(static_cast<int8_t>(f[h + 41]), -25);
    EXPECT_EQ(le16(f, h + 44), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[h + 46])), "EOS");
    // 1000 points and the 46 zero points that must follow every sample.
    EXPECT_EQ(findChunk(f, "sdta", "smpl").size, 2u * 1046);
    EXPECT_EQ(findChunk(f, "pdta", "pmod").size, 10u);
    const Span igen = findChunk(f, "pdta", "igen");
    const std::map<uint32_t, uint32_t> expected = {{43, keys(0, 127)}, {17, 500}, {48, 60}, {54, 1},
                                                   {58, 57},           {53, 0}};
    std::map<uint32_t, uint32_t> gens;
    for (size_t at = igen.at; at + 4 <= igen.at + igen.size - 4; at += 4) gens[le16(f, at)] = le16(f, at + 2);
    EXPECT_EQ(gens, expected);
    EXPECT_EQ(le16(f, igen.at), 43u);                  // the key range first
    EXPECT_EQ(le16(f, igen.at + igen.size - 8), 53u);  // the sample last, before the terminal
}

TEST(Sf2Write, RefusesFoldersAndNamesPresetsOfOneProgramInBanksApart) {
    test::TempDir dir;
    WaveStore store;
    store.createBank("b", 1);
    test::rawWave(store, dir, 1, test::ramp16(50), 16, 1, true, "a");
    for (uint32_t id : {1u, 2u}) {
        Instrument& inst = store.createInstrument(id, kNoItem, "piano", 5);
        inst.program = 3;
        test::addSplit(store, inst, kInstKind | id, kWaveKind | 1, 0, 127);
    }
    EXPECT_EQ(store.Exp(dir.file("f.sf2"), kFolderKey), 0);
    EXPECT_STREQ(lastErrorText, "Export type not supported by .SF2");
    ASSERT_EQ(store.Exp(dir.file("out.sf2"), kBankKey), 1) << lastErrorText;
    const std::vector<uint8_t> f = test::readFile(dir.file("out.sf2"));
    const Span phdr = findChunk(f, "pdta", "phdr");
    ASSERT_EQ(phdr.size, 3u * 38);
    EXPECT_EQ(le16(f, phdr.at + 20), 3u);
    EXPECT_EQ(le16(f, phdr.at + 22), 0u);
    EXPECT_EQ(le16(f, phdr.at + 38 + 20), 3u);
    EXPECT_EQ(le16(f, phdr.at + 38 + 22), 1u);
    // One wavesample that two instruments play is one sample.
    EXPECT_EQ(findChunk(f, "pdta", "shdr").size, 2u * 46);
}

// What a key of an instrument plays, as far as the store holds it.
struct KeyVoice {
    std::string wave;
    uint32_t rate, length, loopStart, loopEnd;
    bool loop;
    int rootKey, fineTune, pan, volume;
    std::vector<uint8_t> pcm;
    bool operator==(const KeyVoice&) const = default;
};

void PrintTo(const KeyVoice& v, std::ostream* os) {
    *os << "{" << v.wave << " " << v.rate << " Hz, " << v.length << " frames, loop " << v.loop << " "
        << v.loopStart << ".." << v.loopEnd << ", root " << v.rootKey << " fine " << v.fineTune << " pan "
        << v.pan << " volume " << v.volume << ", " << v.pcm.size() << " bytes}";
}

// Instrument name -> what each of its keys plays.
// Loop points count only while the loop is on; pan and volume only where the format holds
// them (the first generation's writer writes neither).
std::map<std::string, std::vector<KeyVoice>> voices(WaveStore& store, bool levels = true) {
    std::map<std::string, std::vector<KeyVoice>> out;
    for (const auto& [key, record] : store.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (!inst) continue;
        std::vector<KeyVoice>& v = out[inst->name];
        for (int k = 0; k < 128; ++k) {
            Wavesample* w = store.wave(inst->layer.keyMap[k]);
            if (!w) {
                v.push_back({});
                continue;
            }
            const bool loop = (w->loopFlags & kLoopEnabled) != 0;
            v.push_back({w->name, w->rate, w->length, loop ? w->loopStart : 0, loop ? w->loopEnd : 0, loop,
                         w->rootKey, w->fineTune, levels ? w->pan : 0, levels ? w->volume : 0,
                         test::decodeAll(store, *w).pcm});
        }
    }
    return out;
}

// The same instruments play the same on every key; the first difference of each is shown.
void expectSameVoices(const std::map<std::string, std::vector<KeyVoice>>& got,
                      const std::map<std::string, std::vector<KeyVoice>>& want, const char* where) {
    std::vector<std::string> gotNames, wantNames;
    for (const auto& [name, v] : got) gotNames.push_back(name);
    for (const auto& [name, v] : want) wantNames.push_back(name);
    EXPECT_EQ(gotNames, wantNames) << where;
    for (const auto& [name, keys] : want) {
        auto it = got.find(name);
        if (it == got.end()) continue;
        for (size_t k = 0; k < keys.size(); ++k)
            if (!(it->second[k] == keys[k])) {
                EXPECT_EQ(it->second[k], keys[k]) << where << ": " << name << " key " << k;
                break;
            }
    }
}

std::vector<int16_t> ramp(size_t n, int step) {
    std::vector<int16_t> p;
    for (size_t i = 0; i < n; ++i) p.push_back(static_cast<int16_t>((i * step) % 30000 - 15000));
    return p;
}

// Three instruments over four samples: a keyboard split, a drum-like map of one key each, and
// a looped pad, with tunings, pans and levels.
SfBank threeInstrumentBank(int version) {
    SfBank b;
    b.version = version;
    b.name = "Trip";
    b.points = ramp(4 * 246, 53);
    b.samples = {{"bass", 0, 200, 20, 180, 22050, 40, -12},
                 {"lead", 246, 446, 250, 440, 32000, 64, 7},
                 {"kick", 492, 692, 492, 692, 44100, 36, 0},
                 {"pad", 738, 938, 760, 900, 11025, 60, 0}};
    b.instruments.push_back({"Split",
                             {SfZone{{{43, keys(0, 47)}, {54, 1}, {53, 0}}},
                              SfZone{{{43, keys(48, 127)}, {54, 1}, {17, uint16_t(-250)}, {53, 1}}}}});
    b.instruments.push_back(
        {"Kit", {SfZone{{{43, keys(36, 36)}, {53, 2}}}, SfZone{{{43, keys(38, 38)}, {53, 3}}}}});
    b.instruments.push_back({"Pad", {SfZone{{{48, 100}, {54, 1}, {53, 3}}}}});
    for (uint16_t i = 0; i < 3; ++i)
        b.presets.push_back({b.instruments[i].name, static_cast<uint16_t>(10 + i), {SfZone{{{41, i}}}}});
    return b;
}

void roundTrip(WaveStore& from, const std::string& path) {
    ASSERT_EQ(from.Exp(path, kBankKey), 1) << lastErrorWhere << ": " << lastErrorText;
}

TEST(Sf2RoundTrip, SoundFont2BankComesBackKeyForKey) {
    test::Imported first;
    SfBank drums = threeInstrumentBank(2);
    drums.presets[1].bank = 128;  // the kit keeps its drum bank
    drums.presets[1].number = drums.presets[0].number;
    test::importBytes(first, test::buildBank(drums), "in.sf2");
    ASSERT_EQ(first.result, 1) << lastErrorText;
    roundTrip(first.store, first.dir.file("out.sf2"));
    WaveStore second;
    ASSERT_EQ(second.Imp(first.dir.file("out.sf2")), 1) << lastErrorText;
    const auto before = voices(first.store);
    ASSERT_EQ(before.size(), 3u);
    expectSameVoices(voices(second), before, "SF2 -> SF2");
    EXPECT_EQ(before.at("Split")[20].rate, 22050u);
    EXPECT_EQ(before.at("Kit")[37].wave, "");
    for (const auto& [key, record] : second.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (inst && std::string(inst->name) == "Kit") {
            EXPECT_EQ(inst->bankNumber, 128);
        }
    }
    for (const auto& [key, record] : second.items()) {
        if (const Instrument* inst = std::get_if<Instrument>(&record)) {
            EXPECT_EQ(inst->program, first.store.instrument(static_cast<ItemKey>(key))->program)
                << inst->name;
        }
    }
}

TEST(Sf2RoundTrip, SoundFont1BankGoesThroughSoundFont2AndBack) {
    test::Imported first;
    test::importBytes(first, test::buildBank(threeInstrumentBank(1)), "in.sbk");
    ASSERT_EQ(first.result, 1) << lastErrorText;
    roundTrip(first.store, first.dir.file("mid.sf2"));
    WaveStore middle;
    ASSERT_EQ(middle.Imp(first.dir.file("mid.sf2")), 1) << lastErrorText;
    EXPECT_EQ(middle.sourceFormat, importRowOf("sf2"));
    roundTrip(middle, first.dir.file("out.sbk"));
    WaveStore last;
    ASSERT_EQ(last.Imp(first.dir.file("out.sbk")), 1) << lastErrorText;
    // Every stage plays the same samples on the same keys: the first generation's reader
    // keeps an instrument of several zones apart from its preset, and so do both writers.
    const auto before = voices(first.store);
    expectSameVoices(voices(middle), before, "SF1 -> SF2");
    expectSameVoices(voices(last, false), voices(first.store, false), "SF1 -> SF2 -> SF1");
    EXPECT_GE(before.size(), 1u);
}

}  // namespace
}  // namespace kavu
