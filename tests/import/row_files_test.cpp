// The small files of every row that the fuzz seeds take from the test fixtures: each
// imports as its own row with at least one wavesample that decodes.
#include <gtest/gtest.h>

#include <string>

#include "import/row_files.h"
#include "tables/tables.h"

namespace kavu {
namespace {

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

}  // namespace
}  // namespace kavu
