// The small files of every row that the fuzz seeds take from the test fixtures: each
// imports as its own row with at least one wavesample that decodes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "import/row_files.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using namespace test;

TEST(RowFiles, EachImportsAsItsOwnRowWithSamples) {
    test::TempDir dir;
    test::RecordingHost host;
    int n = 0;
    for (const auto& f : test::rowFilesBeyondTheWriters()) {
        SCOPED_TRACE(f.ext);
        std::string path = dir.file("seed" + std::to_string(n++) + "." + f.ext);
        test::writeFile(path, f.bytes.data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << test::errorText();
        // The AKAI file is the later of the two snd rows.
        const int row = importRowOf(f.ext);
        EXPECT_EQ(store.sourceFormat, std::string(f.ext) == "snd" ? row + 1 : row);
        int waves = 0;
        for (const auto& [key, record] : store.items()) {
            Wavesample* w =
                isWaveKey(static_cast<ItemKey>(key)) ? store.wave(static_cast<ItemKey>(key)) : nullptr;
            if (!w) continue;
            ++waves;
            EXPECT_GT(w->length, 0u);
            size_t bytes = size_t(w->length) * w->channels * (w->bytesPerSample == 2 ? 2 : 1);
            EXPECT_EQ(test::decodeAll(store, *w).pcm.size(), bytes);
        }
        EXPECT_GT(waves, 0);
    }
    EXPECT_TRUE(host.messages.empty());
}

// The readers of note-to-sample tables: one table shape (ten keys of wave A, ten of B,
// A to the table's end) gives the same three zones in each, at the format's first key.
struct NoteTableCase {
    const char* ext;
    std::vector<uint8_t> bytes;
    ItemKey instrument;
    int firstKey, lastKey;
    ItemKey a, b;
};

std::vector<NoteTableCase> noteTableCases() {
    std::vector<NoteTableCase> cases;

    std::array<uint8_t, 96> notes = notesAll(0);
    for (int n = 10; n < 20; ++n) notes[n] = 1;
    FtSample ft;
    ft.data = deltaEncode8({1, 2, 3, 4});
    cases.push_back(
        {"xi", buildXi("xi", notes, {ft, ft}), kInstKind | 0, 12, 107, kWaveKind | 0, kWaveKind | 1});

    eps::Instrument efe = eps::smallInstrument();
    std::vector<uint16_t> layer = eps::allKeys(0);
    for (size_t k = 10; k < 20; ++k) layer[k] = 1;
    efe.layers[0] = layer;
    cases.push_back({"efe", eps::efeFile(efe), kInstKind | 1, 21, 108, kWaveKind | 65536, kWaveKind | 65537});

    std::vector<int16_t> table(128, 5);
    for (size_t k = 10; k < 20; ++k) table[k] = 6;
    wavepatch::PatchFile wfb;
    wfb.samples.push_back(wavepatch::multisampleRecord(0, table));
    for (int16_t n : {5, 6}) {
        wavepatch::Sample sample;
        sample.number = n;
        wfb.samples.push_back(wavepatch::sampleRecord(sample));
    }
    wfb.patches.push_back({0, 0, "multi", 0x7F});
    cases.push_back({"wfb", wavepatch::build(wfb), kInstKind | 0, 0, 127, kWaveKind | 5, kWaveKind | 6});

    // Two-byte entries hold the sample's number plus one; keys 0 to 11 play wave 0, which
    // this file lacks.
    std::vector<uint8_t> entries;
    for (int k = 0; k < 116; ++k) {
        entries.push_back(0x0A);
        entries.push_back(k >= 10 && k < 20 ? 2 : 1);
    }
    samplers::KrzSampleHeader h;
    h.end = 3;
    const std::vector<uint8_t> krz = samplers::krzFile({samplers::krzSampleObject(0x0A, "wave", {h, h}),
                                                        samplers::krzKeyMapObject(3, "map", 2, entries, 115)},
                                                       {1, 2, 3, 4});
    cases.push_back({"krz", krz, kInstKind | 3, 12, 127, kWaveKind | 0x0A00, kWaveKind | 0x0A01});
    return cases;
}

TEST(RowFiles, NoteTableReadersGiveOneZonePerRun) {
    test::TempDir dir;
    test::RecordingHost host;
    for (const NoteTableCase& c : noteTableCases()) {
        SCOPED_TRACE(c.ext);
        const std::string path = dir.file(std::string("table.") + c.ext);
        test::writeFile(path, c.bytes);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << test::errorText();
        const Instrument* inst = store.instrument(c.instrument);
        ASSERT_TRUE(inst);
        const int f = c.firstKey;
        const std::vector<test::ZoneRange> zones = {
            {f, f + 9, 0, 127, c.a}, {f + 10, f + 19, 0, 127, c.b}, {f + 20, c.lastKey, 0, 127, c.a}};
        EXPECT_EQ(test::zoneRanges(*inst), zones);
        for (const Zone& z : inst->zones) EXPECT_EQ(z.values(), nullptr);
        // The view: the key map and three splits over the same runs.
        ASSERT_EQ(inst->layer.splitCount, 3);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(inst->layer.splits[s].lowKey, zones[s].lowKey);
            EXPECT_EQ(inst->layer.splits[s].highKey, zones[s].highKey);
            EXPECT_EQ(inst->layer.splits[s].waveKey, zones[s].wave);
        }
        if (f > 0) {
            EXPECT_EQ(inst->layer.keyMap[f - 1], kWaveKind | kNoItem);
        }
    }
}

}  // namespace
}  // namespace kavu
