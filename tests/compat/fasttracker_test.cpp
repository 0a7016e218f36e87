// XM import against libxmp: for every sample libxmp extracts, KAVU has a wavesample
// with the same length, loop, width and PCM up to the loop end.
//
// Mapping: libxmp numbers the samples of all instruments in one list (mod->xxs), and
// instrument i's j-th sample is xxs[xxi[i].sub[j].sid]; KAVU's wavesample for it has
// id (i << 8) | j. Samples of fewer than two frames have no wavesample in KAVU.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "core/errors.h"
#include "core/wavestore.h"
#include "import/fasttracker_files.h"
#include "support/test_support.h"

#ifdef KAVU_HAVE_LIBXMP
#include <xmp.h>

#include "compat/xmp_samples.h"
#endif

namespace kavu::test {
namespace {

#ifdef KAVU_HAVE_LIBXMP

void expectSameSample(const SampleSummary& peer, const SampleSummary& ours, const std::string& what) {
    EXPECT_EQ(ours.length, peer.length) << what;
    EXPECT_EQ(ours.is16, peer.is16) << what;
    EXPECT_EQ(ours.loop, peer.loop) << what;
    EXPECT_EQ(ours.bidi, peer.bidi) << what;
    if (peer.loop && ours.loop) {
        EXPECT_EQ(ours.loopStart, peer.loopStart) << what;
        EXPECT_EQ(ours.loopEnd, peer.loopEnd) << what;
    }
    ASSERT_EQ(ours.pcm.size(), peer.pcm.size()) << what;
    for (size_t f = 0; f < peer.pcm.size(); ++f)
        ASSERT_EQ(ours.pcm[f], peer.pcm[f]) << what << ", first difference at frame " << f;
}

// A file libxmp refuses: KAVU fails with its error texts set, or keeps only
// wavesamples whose data lies inside the file.
void expectCleanResult(WaveStore& store, int imported, const std::string& path) {
    if (!imported) {
        EXPECT_STRNE(lastErrorText, "") << path;
        return;
    }
    const uint64_t size = std::filesystem::file_size(path);
    for (const auto& [key, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        EXPECT_LE(uint64_t(w->dataOffset) + uint64_t(w->length) * w->bytesPerSample, size) << path;
    }
}

// Returns the number of samples compared.
size_t expectSamplesMatchLibxmp(const std::string& path) {
    RecordingHost host;
    WaveStore store;
    const int imported = store.Imp(path);
    std::vector<SampleSummary> peer;
    if (!xmpSamples(path, peer)) {
        expectCleanResult(store, imported, path);
        return 0;
    }
    EXPECT_EQ(imported, 1) << path << ": " << lastErrorText;
    std::map<uint32_t, SampleSummary> ours;
    for (SampleSummary& s : kavuSamples(store)) ours[s.id] = std::move(s);

    size_t compared = 0;
    for (const SampleSummary& p : peer) {
        if (p.instrument < 0) continue;  // no instrument plays it (libxmp keeps spare slots)
        const uint32_t id = (uint32_t(p.instrument) << 8) | uint32_t(p.subIndex);
        const std::string what = path + " sample " + std::to_string(p.id) + " (instrument " +
                                 std::to_string(p.instrument) + ", sample " + std::to_string(p.subIndex) +
                                 ")";
        auto it = ours.find(id);
        if (p.length < 2) {
            EXPECT_EQ(it, ours.end()) << what << ": KAVU keeps no sample under two frames";
            continue;
        }
        if (it == ours.end()) {
            ADD_FAILURE() << what << ": no wavesample " << id;
            continue;
        }
        expectSameSample(p, it->second, what);
        ours.erase(it);
        ++compared;
    }
    for (const auto& [id, s] : ours)
        ADD_FAILURE() << path << ": wavesample " << id << " that libxmp does not have";
    return compared;
}

std::vector<int> sine(int frames, double amplitude, double period) {
    std::vector<int> v;
    for (int i = 0; i < frames; ++i)
        v.push_back(static_cast<int>(std::lround(amplitude * std::sin(i * 6.283185307 / period))));
    return v;
}

// A module that exercises what the reader turns into wavesamples: 8- and 16-bit
// delta data, forward and ping-pong loops, an empty sample, an instrument without
// samples and several samples per instrument.
FtModule peerModule() {
    FtModule m;
    m.name = "peer check";
    m.patterns = {FtPattern{9, 64, std::vector<uint8_t>(64 * 4, 0x80)}};
    FtInstrument a;
    a.name = "loops";
    FtSample forward8;
    forward8.data = deltaEncode8(sine(300, 120, 37));
    forward8.type = 1;
    forward8.loopStart = 50;
    forward8.loopLength = 100;
    FtSample pingPong16;
    pingPong16.data = deltaEncode16(sine(250, 30000, 23));
    pingPong16.type = 0x12;
    pingPong16.loopStart = 40;    // bytes: frame 20
    pingPong16.loopLength = 200;  // to frame 120
    pingPong16.relativeNote = -5;
    FtSample empty;
    for (int n = 30; n < 60; ++n) a.notes[n] = 1;
    a.samples = {forward8, pingPong16, empty};
    FtInstrument none;
    none.name = "silent";
    none.size = 29;
    FtInstrument b;
    b.name = "plain";
    FtSample plain16;
    plain16.data = deltaEncode16(sine(777, 20000, 91));
    plain16.type = 0x10;
    FtSample plain8;
    plain8.data = deltaEncode8(sine(64, 100, 8));
    plain8.type = 1;  // loop over the whole sample
    plain8.loopLength = 64;
    b.samples = {plain16, plain8};
    m.instruments = {a, none, b};
    return m;
}

#endif  // KAVU_HAVE_LIBXMP

TEST(FastTrackerPeer, CorpusModulesMatchLibxmp) {
#ifndef KAVU_HAVE_LIBXMP
    GTEST_SKIP() << "libxmp not found";
#else
    const std::filesystem::path dir = std::filesystem::path(KAVU_CORPUS_DIR) / "xm";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    size_t files = 0, compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xm") continue;
        ++files;
        compared += expectSamplesMatchLibxmp(entry.path().string());
    }
    if (files == 0) GTEST_SKIP() << "no XM files in " << dir;
    EXPECT_GT(compared, 0u);
#endif
}

TEST(FastTrackerPeer, TestBuiltModulesMatchLibxmp) {
#ifndef KAVU_HAVE_LIBXMP
    GTEST_SKIP() << "libxmp not found";
#else
    struct Case {
        const char* what;
        void (*change)(FtModule&);
    } cases[] = {
        {"version 1.04", [](FtModule&) {}},
        {"Amiga frequency table", [](FtModule& m) { m.flags = 0; }},
        {"short song header", [](FtModule& m) { m.songHeaderSize = 21; }},
        {"version 1.02", makeVersion102},
    };
    TempDir dir;
    for (const Case& c : cases) {
        FtModule m = peerModule();
        c.change(m);
        const std::string path = dir.file("peer.xm");
        writeFile(path, buildXm(m));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expectSamplesMatchLibxmp(path), 4u);
    }
#endif
}

}  // namespace
}  // namespace kavu::test
