// The player through ALSA: the default device of a temporary HOME is the file plugin
// over the null device, so what the device played can be read back byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/errors.h"
#include "playback/player.h"
#include "playback_fixture.h"

namespace kavu {
namespace {

using test::le16;
using test::pcm16;
using test::rawWave;

// ALSA reads its configuration once per process: HOME is set before the first call.
class AlsaFileHome : public ::testing::Environment {
public:
    // The file plugin hands the frames on to the null device and writes them raw to played.raw,
    // with no header to skip. The configuration must be complete on disk before HOME points at it.
    void SetUp() override {
        home_ = std::make_unique<test::TempDir>();
        played_ = home_->file("played.raw");
        std::ofstream rc(home_->file(".asoundrc"));
        rc << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << played_
           << "\"\n  format \"raw\"\n}\n";
        rc.close();
        setenv("HOME", home_->path().c_str(), 1);
    }
    static const std::string& played() { return played_; }

private:
    // The directory lives as long as the environment, since every test of the fixture plays into
    // it.
    std::unique_ptr<test::TempDir> home_;
    static std::string played_;
};
std::string AlsaFileHome::played_;
// Registering during static initialisation puts SetUp ahead of the first test. GoogleTest owns the
// object from here on, so it must not be deleted.
const auto* const kAlsaHome = ::testing::AddGlobalTestEnvironment(new AlsaFileHome);

class AlsaPlayer : public ::testing::Test {
protected:
    // All tests share one output file. Removing it first means that played() returns only what the
    // current test sent, and device 0 undoes any other choice made before.
    AlsaPlayer() : view(host) {
        std::remove(AlsaFileHome::played().c_str());
        setPlayerDevice(0);
    }
    std::vector<uint8_t> played() const { return test::readFile(AlsaFileHome::played()); }

    test::RecordingHost host;
    test::TempDir dir;
    WaveStore store;
    test::RecordingView view;
};

TEST_F(AlsaPlayer, DefaultDeviceComesFirstAndReportsEveryFormat) {
    std::vector<std::string> names = waveOutDeviceNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "default");
    WaveOutCaps caps;
    ASSERT_EQ(alsaWaveOut().capabilities(0, &caps), kWaveOutOk);
    EXPECT_EQ(caps.name, "default");
    EXPECT_EQ(caps.formats, 0xFFFu);
    EXPECT_GE(caps.channels, 2u);
    // Device numbers run from 0 to size - 1, so the size itself is the first one to be refused.
    EXPECT_NE(alsaWaveOut().capabilities(unsigned(names.size()), &caps), kWaveOutOk);
}

TEST_F(AlsaPlayer, SixteenBitStereoWritesExactlyTheConvertedFrames) {
    std::vector<int> samples;
    // The unsigned product wraps and its upper 16 bits are kept: 0 gives 0 and 1 gives 40503.
    // Neighbouring samples differ widely, so a swapped, lost or repeated frame shows. The 30000
    // samples make 15000 stereo frames.
    for (int i = 0; i < 30000; ++i) samples.push_back((i * 2654435761u) >> 16 & 0xFFFF);
    Wavesample& w = rawWave(store, dir, 1, pcm16(samples), 16, 2, true, "stereo");
    w.rate = 44100;
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(view.names(), std::vector<std::string>{"stereo"});
    EXPECT_EQ(played(), pcm16(samples));
}

// ALSA's default device takes every format; a device that has only 8-bit mono is a
// scripted device whose opens play through ALSA.
TEST_F(AlsaPlayer, EightBitMonoDeviceGetsTheMixedReducedBytes) {
    ScriptedWaveOut mono8;
    mono8.devices.push_back(test::scriptedDevice(test::kMono8Only, 1, {11025, 22050, 44100}));
    mono8.playsThrough = &alsaWaveOut();
    test::BackendScope scope(mono8);
    // Six stereo frames, chosen for the mixing: a pair that cancels, both limits, where a sum in
    // 16 bits would overflow, and odd sums such as -1 and 601, where rounding matters.
    const std::vector<int> samples{1000, -1000, 32767, 32767, -32768, -32768, -1, 0, 300, 301, -255, -256};
    Wavesample& w = rawWave(store, dir, 1, pcm16(samples), 16, 2, true, "stereo");
    w.rate = 32000;
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(played(), test::mixedHighBytes(samples));
    // The first attempt did not give a usable stream, and the second settles on the device's own
    // format. Of its rates 22050 is nearest to 32000, 9950 away against 12100 for 44100. The bytes
    // above still hold every frame, because only the playing rate changes.
    ASSERT_EQ(mono8.openAttempts.size(), 2u);
    EXPECT_EQ(mono8.openAttempts[1].rate, 22050u);
    EXPECT_EQ(mono8.openAttempts[1].bits, 8);
}

TEST_F(AlsaPlayer, AgainPlaysTheBufferOnceMore) {
    Wavesample& w = rawWave(store, dir, 1, {1, 2, 3, 4, 5}, 8, 1, false, "eight");
    w.rate = 11025;
    // The script takes the place of the user at the player. Waiting before restart() matters,
    // since a restart in mid-buffer would cut the first pass short and the ten bytes would not
    // come out.
    view.script = [](PlayerSession& session) {
        session.start();
        test::RecordingView::waitUntilPlayed(session);
        session.restart();
        test::RecordingView::waitUntilPlayed(session);
        session.stop();
        return 1;
    };
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    EXPECT_EQ(played(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

TEST_F(AlsaPlayer, DeviceRefusalHasATextOfItsOwn) {
    WaveFormat zeroRate;
    zeroRate.rate = 0;
    std::unique_ptr<WaveOutStream> stream;
    int code = alsaWaveOut().open(0, zeroRate, &stream);
    EXPECT_NE(code, kWaveOutOk);
    EXPECT_FALSE(stream);
    EXPECT_EQ(alsaWaveOut().errorText(code), "The wave output device does not accept this wave format");
    // System errors travel as negative errno values and get the system's text, unlike the refused
    // format above.
    EXPECT_EQ(alsaWaveOut().errorText(-EBUSY), "Device or resource busy");
}

TEST_F(AlsaPlayer, RateZeroIsPlayedAtAFallbackRate) {
    // The default device reports 11, 22 and 44 kHz, so a wave of rate 0 plays at 11025.
    Wavesample& w = rawWave(store, dir, 1, pcm16({5, 6}), 16, 1, true, "norate");
    w.rate = 0;
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(view.shown.size(), 1u);
    // Two samples at rate 0 have no length in seconds, so a question mark stands in for the
    // division by zero.
    EXPECT_EQ(view.shown[0].sizeText, "2 samples, ? s");
    EXPECT_EQ(played(), pcm16({5, 6}));
}

// Counts the frames it renders, each frame's samples the running frame number.
class CountingSource final : public WaveOutSource {
public:
    void render(int16_t* frames, size_t count) override {
        for (size_t i = 0; i < count; ++i, ++rendered)
            frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(rendered);
    }
    // Atomic because the stream may render on its own thread while the test polls the count.
    std::atomic<size_t> rendered{0};
};

TEST_F(AlsaPlayer, RealtimeStreamFeedsTheDeviceFromItsSource) {
    CountingSource source;
    std::unique_ptr<WaveOutRealtime> stream;
    const RealtimeFormat format{48000, 2, 128, 3};
    ASSERT_EQ(alsaWaveOut().openRealtime(0, format, source, &stream), kWaveOutOk);
    // The buffer the device granted stays short: under 20 ms at 48 kHz.
    EXPECT_GE(stream->latencyFrames(), 128u);
    EXPECT_LT(stream->latencyFrames(), 960u);
    // The wait ends after 500 rounds of 2 ms, about a second, so a stream that never renders fails
    // the size check below and does not hang the test.
    for (int i = 0; i < 500 && source.rendered < 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The stream must be gone before the file is read, so that nothing is still being written. It
    // is also declared after the source, and so never outlives it.
    stream.reset();
    std::vector<uint8_t> bytes = played();
    // A frame is two 16-bit samples, 4 bytes, so this guarantees the 1024 frames that the loop
    // reads.
    ASSERT_GE(bytes.size(), 4u * 1024);
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Frame n starts at byte 4n and its left sample is n, so frame 10 is read at byte 40. Starting
    // at 0 also proves that no silence precedes the source's first frame.
    for (size_t frame = 0; frame < 1024; ++frame) ASSERT_EQ(le16(bytes, 4 * frame), frame) << frame;
    RealtimeFormat onePeriod = format;  // no room to write while one plays
    onePeriod.periods = 1;
    EXPECT_NE(alsaWaveOut().openRealtime(0, onePeriod, source, &stream), kWaveOutOk);
    EXPECT_NE(alsaWaveOut().openRealtime(99, format, source, &stream), kWaveOutOk);
}

}  // namespace
}  // namespace kavu
