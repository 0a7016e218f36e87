// The emulated synthesizers sounding: an upload through each driver, then keys played
// on the MIDI input reach the sampler and come out of the wave output's real-time
// stream (scripted here: the test renders what the device's thread would).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "audition/emulated_synths.h"
#include "audition/play.h"
#include "audition/synth_storage.h"
#include "core/errors.h"
#include "platform/wave_out_scripted.h"
#include "tables/tables.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

class WaveScope {
public:
    explicit WaveScope(WaveOutBackend& backend) : previous_(setWaveOutBackend(&backend)) {}
    ~WaveScope() { setWaveOutBackend(previous_); }

private:
    WaveOutBackend* previous_;
};

int loudest(const std::vector<int16_t>& pcm) {
    int most = 0;
    for (int16_t v : pcm) most = std::max(most, std::abs(int{v}));
    return most;
}

class SynthSoundTest : public ::testing::Test {
protected:
    SynthSoundTest() {
        env.set("XDG_RUNTIME_DIR", runtime.path());
        env.set("ULTRADIR", std::nullopt);
        env.set("XDG_DATA_HOME", dataHome.path());
        inner.inputs.push_back({"Keyboard"});
        ScriptedWaveOut::Device speakers;
        speakers.name = "speakers";
        wave.devices.push_back(speakers);
        // What the loader programs would do meanwhile, done in place.
        recorded.onStart = [](const RecordedPorts::Started& started) {
            if (started.program.find(kAweLoaderProgram) != std::string::npos && started.args.size() == 2)
                aweLoadUserBank(127, started.args[1]);
            if (started.program.find(kWfsLoaderProgram) != std::string::npos && started.args.size() == 2)
                wfsLoadProgram(0, started.args[1]);
        };
    }
    // Plays key on MIDI channel 4 of the keyboard: the thru moves it to channel 1.
    void key(bool down) {
        ASSERT_TRUE(inner.inject(0, midiShortMessage(0x93, 60, down ? 100 : 0)));
        deliverMidiInput();
    }

    EnvScope env;
    TempDir runtime, dataHome, files;
    RecordingHost host;
    UploadStore upload{files, 48000};
    LoopbackMidi inner;
    EmulatedSynthBackend emulated{inner, 0};
    MidiScope midiScope{emulated};
    ScriptedWaveOut wave;
    WaveScope waveScope{wave};
    RecordedPorts recorded;
};

TEST_F(SynthSoundTest, KeysSoundThroughEachSynthesizer) {
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // The WaveFront takes program files, which a build without their writer cannot make.
        const int wfp = findExportFormat("x.wfp");
        if (row == 1 && (wfp < 0 || !exportRowAvailable(wfp))) continue;
        Play play(recorded.ports());
        play.mtEnable = 1;
        WaveStore none;
        ASSERT_EQ(play.DevOpen(none, 0, row), 1) << lastErrorText;
        ASSERT_NE(wave.realtimeSource, nullptr);
        EXPECT_EQ(wave.realtimeOpens.back().format.rate, 48000u);
        key(true);
        EXPECT_EQ(loudest(wave.pull(2000)), 0) << "nothing uploaded yet";
        key(false);
        ASSERT_EQ(play.DevLoad(upload.store, upload.inst), 1) << lastErrorWhere << ": " << lastErrorText;
        ASSERT_NE(wave.realtimeSource, nullptr);
        EXPECT_EQ(loudest(wave.pull(2000)), 0);
        key(true);
        EXPECT_GT(loudest(wave.pull(2000)), 200);
        key(false);
        wave.pull(48000);
        EXPECT_EQ(loudest(wave.pull(2000)), 0) << "released";
        EXPECT_EQ(play.DevClose(), 1);
        EXPECT_EQ(wave.realtimeSource, nullptr);
    }
}

TEST_F(SynthSoundTest, ASynthesizerWithoutSoundStillTakesUploads) {
    wave.devices[0].opensLeft = 0;  // the wave output refuses
    Play play(recorded.ports());
    play.mtEnable = 1;
    WaveStore none;
    ASSERT_EQ(play.DevOpen(none, 0, 0), 1);
    EXPECT_TRUE(wave.realtimeOpens.empty());
    ASSERT_EQ(play.DevLoad(upload.store, upload.inst), 1) << lastErrorText;
    EXPECT_NE(emulated.gus().selected(0), nullptr);
    key(true);
    key(false);
    EXPECT_EQ(play.DevClose(), 1);
}

TEST_F(SynthSoundTest, SilentUnlessGivenADevice) {
    EmulatedSynthBackend silent(inner);
    std::unique_ptr<MidiOut> out;
    ASSERT_EQ(silent.openOutput(0, &out), kMidiOk);
    EXPECT_TRUE(wave.realtimeOpens.empty());
}

}  // namespace
}  // namespace kavu::test
