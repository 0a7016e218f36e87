// RIFF WAVE layouts found in real files (game data, sound editors' output) that a reader
// can take more than one way: each file is built from its layout and read by KAVU as sox
// and libsndfile read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "import/readers.h"
#include "support/riff_bytes.h"
#include "support/test_support.h"

#ifdef KAVU_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace kavu {
namespace {

using test::Bytes;
using test::chunk;
using test::data;
using test::fmt;
using test::riff;
using test::smpl;

constexpr ItemKey kWave1 = kWaveKind | 1;

std::string lastError() { return std::string(lastErrorWhere) + ": " + lastErrorText; }

// sox's word on a file: soxi's value for option ("-r", "-c", "-s"), or "" when sox refuses it.
std::string soxInfo(const std::string& option, const std::string& path) {
    std::string out;
    if (test::runProgram({"soxi", option, path}, &out) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<int16_t> toSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// What sox decodes: 16-bit signed, interleaved.
std::vector<int16_t> soxPcm(const test::TempDir& dir, const std::string& path) {
    const std::string raw = dir.file("sox.raw");
    EXPECT_EQ(test::runProgram({"sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", raw}), 0);
    return toSamples(test::readFile(raw));
}

// KAVU's PCM as 16-bit signed: 8-bit unsigned samples move to the top byte.
std::vector<int16_t> kavuPcm(WaveStore& store) {
    Wavesample& w = *store.wave(kWave1);
    test::Decoded d = test::decodeUndithered16(store, w);
    EXPECT_EQ(d.result, 1) << lastError();
    if (w.bytesPerSample == 2) return toSamples(d.pcm);
    std::vector<int16_t> s;
    for (uint8_t b : d.pcm) s.push_back(static_cast<int16_t>(((w.isSigned ? b : b ^ 0x80) & 0xFF) << 8));
    return s;
}

bool haveSox() { return test::haveProgram("sox") && test::haveProgram("soxi"); }

#ifdef KAVU_HAVE_SNDFILE
// What libsndfile reads from a file: its format and its first loop.
struct SndfileView {
    bool opened = false;
    int rate = 0, channels = 0;
    sf_count_t frames = 0;
    bool looped = false;
    uint32_t loopStart = 0, loopEnd = 0;  // as libsndfile gives it: one past the last frame
};

SndfileView sndfileView(const std::string& path) {
    SndfileView v;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return v;
    v.opened = true;
    v.rate = info.samplerate;
    v.channels = info.channels;
    v.frames = info.frames;
    SF_INSTRUMENT inst{};
    if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0) {
        v.looped = inst.loops[0].mode != SF_LOOP_NONE;
        v.loopStart = inst.loops[0].start;
        v.loopEnd = inst.loops[0].end;
    }
    sf_close(f);
    return v;
}
#endif

// The sampler chunk's period disagrees with the format chunk's rate in game files (fmt
// 22,050 Hz beside a period of 22,676 ns, 44,100 Hz's): the format's rate stands.
TEST(WavLayouts, FormatRateStandsWhateverTheSamplerPeriod) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    struct Case {
        uint32_t fmtRate, period;
    };
    const Case cases[] = {{22050, 22676}, {44100, 22675}, {8000, 20833}, {11025, 0}};
    test::TempDir dir;
    test::RecordingHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fmtRate << " Hz, period " << c.period);
        const std::string path = dir.file("period.wav");
        test::writeFile(path, riff({fmt(1, 1, c.fmtRate, 16), data(400), smpl(c.period, 60, 0, 0)}).data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        EXPECT_EQ(std::to_string(store.wave(kWave1)->rate), soxInfo("-r", path));
#ifdef KAVU_HAVE_SNDFILE
        EXPECT_EQ(int(store.wave(kWave1)->rate), sndfileView(path).rate);
#endif
    }
}

// A second file appended to the first at byte 512 (cut short), and forms that hold a
// format or data chunk twice: sox reads the first form's own, first chunks, and so does
// KAVU, to the sample.
TEST(WavLayouts, TheFormsFirstFormatAndDataAsSoxReadsThem) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    Bytes appended = riff({fmt(1, 1, 22050, 16), data(400), chunk("JUNK", Bytes().zeros(60))});
    ASSERT_EQ(appended.size(), 512u);
    const Bytes second = riff({fmt(1, 2, 8000, 8), data(4000)});
    appended.raw(std::vector<uint8_t>(second.data.begin(), second.data.begin() + 100));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a second file appended", appended},
        {"two format chunks", riff({fmt(1, 1, 22050, 16), fmt(1, 2, 11025, 8), data(400)})},
        {"two data chunks", riff({fmt(1, 2, 22050, 16), data(200), data(400)})},
    };
    test::TempDir dir;
    test::RecordingHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("layout.wav");
        test::writeFile(path, c.file.data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(std::to_string(w.rate), soxInfo("-r", path));
        EXPECT_EQ(std::to_string(w.channels), soxInfo("-c", path));
        EXPECT_EQ(std::to_string(w.length), soxInfo("-s", path));
        EXPECT_EQ(kavuPcm(store), soxPcm(dir, path));
    }
}

}  // namespace
}  // namespace kavu
