// Loop points and rates between formats: libsndfile's own loops against KAVU's
// conversions, every writer with a reader keeping a loop through A -> B -> A, and the
// common rates through the formats that store a sample period.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/bytes.h"
#include "core/errors.h"
#include "export/wave_fixture.h"
#include "formats/sample_period.h"
#include "support/test_support.h"
#include "tables/tables.h"

#ifdef KAVU_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace kavu {
namespace {

constexpr ItemKey kWave1 = kWaveKind | 1;

// The first loop record of a WAV file's smpl chunk: start and end as stored, and the
// chunk's sample period.
struct SmplLoop {
    bool found = false;
    uint32_t start = 0, end = 0, period = 0;
};

SmplLoop smplLoopOf(const std::vector<uint8_t>& f) {
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t size = u32le(&f[at + 4]);
        if (std::memcmp(&f[at], "smpl", 4) == 0 && size >= 60 && at + 8 + 60 <= f.size())
            return {true, u32le(&f[at + 8 + 44]), u32le(&f[at + 8 + 48]), u32le(&f[at + 8 + 8])};
        at += 8 + size + (size & 1);
    }
    return {};
}

// A 16-bit mono wavesample of frames frames looping from loopStart to loopEnd (inclusive).
Wavesample& loopedWave(WaveStore& store, const test::TempDir& dir, uint32_t frames, uint32_t loopStart,
                       uint32_t loopEnd) {
    Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(frames), 16, 1, true, "looped");
    w.rate = 22050;
    w.loopStart = loopStart;
    w.loopEnd = loopEnd;
    w.loopFlags = kLoopEnabled;
    return w;
}

// Every writer whose format KAVU reads back and that stores a loop keeps its frames:
// the wavesample written to B and read back, then written to WAV and read back again.
TEST(LoopRoundTrip, EveryWriterWithAReaderKeepsTheLoopThroughAnotherFormat) {
    test::RecordingHost host;
    const struct {
        uint32_t frames, loopStart, loopEnd;
    } loops[] = {{100, 10, 89}, {100, 0, 99}, {300, 150, 151}};
    int formats = 0;
    for (const char* ext : {"wav", "aif", "iff", "sds", "sbk", "pat"}) {
        ++formats;
        for (const auto& l : loops) {
            const std::string where = std::string(ext) + " " + std::to_string(l.loopStart) + ".." +
                                      std::to_string(l.loopEnd) + " of " + std::to_string(l.frames);
            test::TempDir dir;
            WaveStore a;
            loopedWave(a, dir, l.frames, l.loopStart, l.loopEnd);
            const std::string b = dir.file(std::string("b.") + ext);
            ASSERT_EQ(a.Exp(b, kWave1), 1) << where << ": " << lastErrorText;
            WaveStore fromB;
            ASSERT_EQ(fromB.Imp(b), 1) << where << ": " << lastErrorText;
            Wavesample* w = nullptr;
            ItemKey key = kNoItem;
            for (auto& [k, record] : fromB.items())
                if (std::holds_alternative<Wavesample>(record)) key = static_cast<ItemKey>(k);
            if (key != kNoItem) w = fromB.wave(key);
            ASSERT_TRUE(w) << where;
            EXPECT_TRUE(w->loopFlags & kLoopEnabled) << where;
            EXPECT_EQ(w->loopStart, l.loopStart) << where;
            EXPECT_EQ(w->loopEnd, l.loopEnd) << where;
            const std::string back = dir.file("back.wav");
            ASSERT_EQ(fromB.Exp(back, key), 1) << where << ": " << lastErrorText;
            const SmplLoop s = smplLoopOf(test::readFile(back));
            ASSERT_TRUE(s.found) << where;
            EXPECT_EQ(s.start, l.loopStart) << where;
            EXPECT_EQ(s.end, l.loopEnd) << where;  // the smpl end is the last looped frame
        }
    }
    EXPECT_EQ(formats, 6);
}

// A GUS patch holds the fine tune in its root frequency.
TEST(LoopRoundTrip, PatchKeepsTheFineTune) {
    test::RecordingHost host;
    for (int fine : {25, -25, 63, -64, 0}) {
        test::TempDir dir;
        WaveStore a;
        Wavesample& w = loopedWave(a, dir, 100, 10, 89);
        w.rootKey = 69;
        w.fineTune = static_cast<int8_t>(fine);
        ASSERT_EQ(a.Exp(dir.file("t.pat"), kWave1), 1) << lastErrorText;
        WaveStore b;
        ASSERT_EQ(b.Imp(dir.file("t.pat")), 1) << lastErrorText;
        const Wavesample* r = b.wave(kWave1);
        ASSERT_TRUE(r);
        // Half a semitone either way may come back from the neighbouring key: the same pitch.
        EXPECT_EQ(r->rootKey * 128 + r->fineTune, 69 * 128 + fine) << fine;
        if (fine > -64) {
            EXPECT_EQ(r->rootKey, 69) << fine;
        }
    }
}

// 8000 to 96000 Hz through the sample dump's period, the WAV smpl period and the period of
// an SY-series wave.
TEST(RatesThroughPeriods, CommonRatesComeBackEqual) {
    test::RecordingHost host;
    for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 96000u}) {
        test::TempDir dir;
        WaveStore a;
        Wavesample& w = loopedWave(a, dir, 100, 10, 89);
        w.rate = rate;
        ASSERT_EQ(a.Exp(dir.file("t.sds"), kWave1), 1) << lastErrorText;
        WaveStore sds;
        ASSERT_EQ(sds.Imp(dir.file("t.sds")), 1) << lastErrorText;
        const Wavesample* r = sds.wave(kWaveKind | 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rate, rate) << "sds";

        ASSERT_EQ(a.Exp(dir.file("t.wav"), kWave1), 1) << lastErrorText;
        std::vector<uint8_t> wav = test::readFile(dir.file("t.wav"));
        // The smpl period written beside the format chunk's rate names the same rate.
        const SmplLoop smpl = smplLoopOf(wav);
        ASSERT_TRUE(smpl.found);
        EXPECT_EQ(rateOfSamplePeriod(smpl.period), rate) << "wav";

        std::vector<uint8_t> syw(1024 + 200, 0);
        syw[0] = 'S';
        syw[1] = 'Y';
        syw[44] = 16;
        const uint32_t period = samplePeriodOf(rate);
        syw[45] = uint8_t(period >> 14), syw[46] = uint8_t((period >> 7) & 0x7F),
        syw[47] = uint8_t(period & 0x7F);
        syw[48] = 100;
        test::writeFile(dir.file("t.syw"), syw);
        WaveStore sy;
        ASSERT_EQ(sy.Imp(dir.file("t.syw")), 1) << lastErrorText;
        EXPECT_EQ(sy.wave(kWave1)->rate, rate) << "syw";
    }
}

#ifdef KAVU_HAVE_SNDFILE

// Writes a 16-bit mono file of frames frames through libsndfile with one forward loop.
bool sndfileWithLoop(const std::string& path, int format, uint32_t frames, uint32_t start, uint32_t end) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    SF_INSTRUMENT inst{};
    inst.basenote = 60;
    inst.velocity_hi = inst.key_hi = 127;
    inst.loop_count = 1;
    inst.loops[0].mode = SF_LOOP_FORWARD;
    inst.loops[0].start = start;
    inst.loops[0].end = end;
    const bool set = sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE;
    std::vector<short> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<short>(i * 7);
    sf_write_short(f, pcm.data(), frames);
    sf_close(f);
    return set;
}

// An AIFF with loop markers as libsndfile writes them (from cue points named after the
// loop points), 16-bit mono.
bool sndfileAiffWithMarkers(const std::string& path, uint32_t frames, uint32_t begin, uint32_t end) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    static SF_CUES cues;
    cues = SF_CUES{};
    cues.cue_count = 2;
    cues.cue_points[0].indx = 1;
    cues.cue_points[0].position = cues.cue_points[0].sample_offset = begin;
    std::strcpy(cues.cue_points[0].name, "beg loop");
    cues.cue_points[1].indx = 2;
    cues.cue_points[1].position = cues.cue_points[1].sample_offset = end;
    std::strcpy(cues.cue_points[1].name, "end loop");
    const bool set = sf_command(f, SFC_SET_CUE, &cues, sizeof cues) == SF_TRUE;
    std::vector<short> pcm(frames);
    sf_write_short(f, pcm.data(), frames);
    sf_close(f);
    return set;
}

// libsndfile's loop of a file: its instrument's first loop.
bool sndfileLoop(const std::string& path, uint32_t& start, uint32_t& end) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    SF_INSTRUMENT inst{};
    const bool got = sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0;
    start = inst.loops[0].start;
    end = inst.loops[0].end;
    sf_close(f);
    return got;
}

// An AIFF whose loop markers libsndfile wrote (end marker 4000): KAVU's WAV stores the smpl
// loop that libsndfile's own WAV of that loop stores (end 3999).
TEST(LoopPeers, AiffFromLibsndfileToWavMatchesLibsndfilesWav) {
    test::RecordingHost host;
    test::TempDir dir;
    ASSERT_TRUE(sndfileAiffWithMarkers(dir.file("s.aiff"), 6000, 1000, 4000));
    ASSERT_TRUE(sndfileWithLoop(dir.file("s.wav"), SF_FORMAT_WAV, 6000, 1000, 4000));
    const SmplLoop peer = smplLoopOf(test::readFile(dir.file("s.wav")));
    ASSERT_TRUE(peer.found);
    EXPECT_EQ(peer.end, 3999u);

    WaveStore store;
    ASSERT_EQ(store.Imp(dir.file("s.aiff")), 1) << lastErrorText;
    const Wavesample* w = store.wave(kWave1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->loopStart, 1000u);
    EXPECT_EQ(w->loopEnd, 3999u);
    ASSERT_EQ(store.Exp(dir.file("k.wav"), kWave1), 1) << lastErrorText;
    const SmplLoop ours = smplLoopOf(test::readFile(dir.file("k.wav")));
    ASSERT_TRUE(ours.found);
    EXPECT_EQ(ours.start, peer.start);
    EXPECT_EQ(ours.end, peer.end);
}

// KAVU's WAV written to AIFF: libsndfile reads the AIFF with the loop it reads from the WAV.
TEST(LoopPeers, WavToAiffReadByLibsndfileKeepsTheSourceLoop) {
    test::RecordingHost host;
    test::TempDir dir;
    WaveStore a;
    loopedWave(a, dir, 5000, 1200, 3999);
    ASSERT_EQ(a.Exp(dir.file("k.wav"), kWave1), 1) << lastErrorText;
    WaveStore b;
    ASSERT_EQ(b.Imp(dir.file("k.wav")), 1) << lastErrorText;
    ASSERT_EQ(b.Exp(dir.file("k.aif"), kWave1), 1) << lastErrorText;
    uint32_t wavStart = 0, wavEnd = 0, aiffStart = 0, aiffEnd = 0;
    ASSERT_TRUE(sndfileLoop(dir.file("k.wav"), wavStart, wavEnd));
    ASSERT_TRUE(sndfileLoop(dir.file("k.aif"), aiffStart, aiffEnd));
    EXPECT_EQ(wavStart, 1200u);
    EXPECT_EQ(wavEnd, 4000u);
    EXPECT_EQ(aiffStart, wavStart);
    EXPECT_EQ(aiffEnd, wavEnd);
}

// sndfile-convert copies the smpl loop: the WAV it makes from KAVU's WAV holds KAVU's loop.
TEST(LoopPeers, SndfileConvertCopiesKavusSmplLoop) {
    if (!test::haveProgram("sndfile-convert")) GTEST_SKIP() << "sndfile-convert is not installed";
    test::RecordingHost host;
    test::TempDir dir;
    WaveStore a;
    loopedWave(a, dir, 3000, 100, 2999);
    ASSERT_EQ(a.Exp(dir.file("k.wav"), kWave1), 1) << lastErrorText;
    std::string out, err;
    ASSERT_EQ(test::runProgram({"sndfile-convert", dir.file("k.wav"), dir.file("c.wav")}, &out, &err), 0)
        << err;
    const SmplLoop peer = smplLoopOf(test::readFile(dir.file("c.wav")));
    ASSERT_TRUE(peer.found);
    EXPECT_EQ(peer.start, 100u);
    EXPECT_EQ(peer.end, 2999u);
}

#endif  // KAVU_HAVE_SNDFILE

}  // namespace
}  // namespace kavu
