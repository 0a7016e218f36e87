// The streams libsndfile decodes, against hostile headers: a FLAC stream's declared frame
// count is cut to what it really decodes, more than two channels are refused as every
// reader refuses them, and cut files import what they hold or fail with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/plain_fixture.h"
#include "import/sndfile_files.h"

namespace kavu {
namespace {

using test::errorText;
using test::importBytes;
using test::TempDir;

constexpr ItemKey kWave1 = 0x80000001u;
constexpr int kFrames = 600;

std::vector<uint8_t> flac16() {
    return test::sndfileFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, kFrames);
}

// The STREAMINFO total-samples field: 36 bits from the low half of byte 21.
std::vector<uint8_t> withDeclaredFrames(std::vector<uint8_t> flac, uint64_t frames) {
    flac[21] = static_cast<uint8_t>((flac[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<uint8_t>(frames >> (24 - 8 * i));
    return flac;
}

TEST(SndfileRead, DeclaredFrameCountsAreCutToWhatDecodes) {
    TempDir dir;
    const std::vector<uint8_t> honest = flac16();
    ASSERT_GT(honest.size(), 26u);
    WaveStore reference;
    ASSERT_EQ(importBytes(reference, dir, "honest.flac", honest), 1) << errorText();
    ASSERT_EQ(reference.wave(kWave1)->length, uint32_t{kFrames});
    const test::Decoded expected = test::decodeAll(reference, *reference.wave(kWave1));
    ASSERT_EQ(expected.frames, uint32_t{kFrames});
    for (const uint64_t declared : {uint64_t{0}, uint64_t{kFrames} * 1000, uint64_t{0xFFFFFFFFF}}) {
        SCOPED_TRACE(declared);
        WaveStore store;
        ASSERT_EQ(importBytes(store, dir, "lying.flac", withDeclaredFrames(honest, declared)), 1)
            << errorText();
        Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.length, uint32_t{kFrames});
        EXPECT_EQ(test::decodeAll(store, w).pcm, expected.pcm);
    }
}

// A file cut after its import is reported, not decoded to silence where its data was.
TEST(SndfileRead, ASourceCutAfterTheImportFailsItsDecode) {
    TempDir dir;
    const std::vector<uint8_t> flac = flac16();
    WaveStore store;
    ASSERT_EQ(importBytes(store, dir, "cut.flac", flac), 1) << errorText();
    test::writeFile(dir.file("cut.flac"), std::vector<uint8_t>(flac.begin(), flac.begin() + flac.size() / 2));
    EXPECT_EQ(test::decodeAll(store, *store.wave(kWave1)).result, 0);
    EXPECT_EQ(errorText().rfind("sndfile_Copy / The source file changed after it was imported", 0), 0u)
        << errorText();
}

TEST(SndfileRead, MoreThanTwoChannelsAreRefused) {
    TempDir dir;
    const std::vector<uint8_t> three = test::sndfileFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3, 22050, 100);
    ASSERT_FALSE(three.empty());
    WaveStore store;
    EXPECT_EQ(importBytes(store, dir, "three.flac", three), 0);
    EXPECT_NE(errorText().find("More than 2 audio channels not supported"), std::string::npos) << errorText();
}

// Cut anywhere, each stream imports no more than it holds, and decodes what it imports.
TEST(SndfileRead, CutStreamsImportWhatTheyHoldOrFail) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut.flac", flac16()},
        {"cut.ogg", test::sndfileFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050, kFrames)},
        {"cut.opus", test::sndfileFile(SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, 960)},
        {"cut.mp3", test::sndfileFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050, 1152)},
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.bytes.size(), 64u) << c.name;
        for (const size_t keep : {size_t{4}, size_t{40}, c.bytes.size() / 2, c.bytes.size() - 1}) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(keep));
            WaveStore store;
            const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(keep));
            if (!importBytes(store, dir, c.name, cut)) {
                EXPECT_FALSE(errorText().empty());
                continue;
            }
            Wavesample* w = store.wave(kWave1);
            ASSERT_TRUE(w);
            const test::Decoded d = test::decodeAll(store, *w);
            EXPECT_EQ(d.result, 1) << errorText();
            EXPECT_EQ(d.frames, w->length);
        }
    }
}

}  // namespace
}  // namespace kavu
