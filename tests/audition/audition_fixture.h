// Auditioning's tests: the loopback MIDI backend installed for a test, the companion
// programs recorded instead of started, a wait that only counts, a recording status
// bar, environment variables set for a test, and small stores to upload.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audition/play.h"
#include "export/wave_fixture.h"
#include "platform/midi_loopback.h"
#include "support/test_support.h"

namespace kavu::test {

// Installs a backend for the life of the object.
class MidiScope {
public:
    explicit MidiScope(MidiBackend& backend) : previous_(setMidiBackend(&backend)) {}
    ~MidiScope() { setMidiBackend(previous_); }

private:
    MidiBackend* previous_;
};

// Sets (or with nullopt removes) environment variables, restoring them afterwards.
class EnvScope {
public:
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~EnvScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class RecordingAuditionView final : public AuditionView {
public:
    std::string status = "Inst: 1 waves, 1KB";
    std::vector<std::string> shown;  // every text set, in order
    int waits = 0;
    int waitsOpen = 0;

    std::string statusText() override { return status; }
    void setStatusText(const std::string& text) override {
        status = text;
        shown.push_back(text);
    }
    void beginWait() override {
        ++waits;
        ++waitsOpen;
    }
    void endWait() override { --waitsOpen; }
};

constexpr char kProgramDir[] = "/opt/kavu-test/bin";

// The ports of a Play whose companion programs are recorded and whose waits only count.
struct RecordedPorts {
    struct Started {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Started> started;
    std::vector<std::chrono::milliseconds> waits;
    RecordingAuditionView view;
    // Runs in place of the program when set (what a loader would do meanwhile).
    std::function<void(const Started&)> onStart;
    std::function<void()> onWait;

    AuditionPorts ports() {
        AuditionPorts p;
        p.startProgram = [this](const std::string& program, const std::vector<std::string>& args) {
            started.push_back({program, args});
            if (onStart) onStart(started.back());
            return true;
        };
        p.wait = [this](std::chrono::milliseconds time) {
            waits.push_back(time);
            if (onWait) onWait();
        };
        p.programDir = kProgramDir;
        p.view = &view;
        return p;
    }
};

// A loopback output with a synthesizer's ids.
inline LoopbackMidi::Output synthOutput(const char* name, uint16_t manufacturer, uint16_t product) {
    LoopbackMidi::Output output;
    output.caps = {name, manufacturer, product};
    return output;
}

// The three synthesizers at indexes 0 (UltraSound), 1 (WaveFront) and 2 (AWE32), and a
// MIDI keyboard as input 0.
inline void addAllSynths(LoopbackMidi& midi) {
    midi.outputs.push_back(synthOutput("GUS", 34, 17));
    midi.outputs.push_back(synthOutput("WaveFront", 21, 20));
    midi.outputs.push_back(synthOutput("AWE32", 2, 302));
    midi.inputs.push_back({"Keyboard"});
}

// A store holding one wavesample of frames frames (16 or 8 bits, mono or stereo)
// over a real data file, and an instrument with it as its one split.
struct UploadStore {
    WaveStore store;
    ItemKey wave = 0;
    ItemKey inst = 0;

    UploadStore(const TempDir& dir, uint32_t frames, int bits = 16, int channels = 1) {
        std::vector<uint8_t> pcm(size_t{frames} * (bits > 8 ? 2 : 1) * channels, 0x10);
        Wavesample& w = rawWave(store, dir, 1, pcm, bits, channels, true, "upload");
        w.rate = 22050;
        wave = kWaveKind | 1;
        inst = kInstKind | 1;
        Instrument& i = store.createInstrument(1, wave, "inst", 4);
        i.layer.splitCount = 0;
        i.layer.layerBytes = 0;
        addSplit(store, i, inst, wave, 0, 127);
        i.program = 0;
    }
};

}  // namespace kavu::test
