// The shell's one auditioning object and the calls of the window and the options sheet.
#include <memory>

#include "audition/emulated_synths.h"
#include "audition/play.h"
#include "shell/audition_seam.h"
#include "shell/settings.h"

namespace kavu {

namespace {

// Forwards to the window's view, which comes and goes after the object is made.
class ForwardingView final : public AuditionView {
public:
    AuditionView* target = nullptr;
    std::string statusText() override { return target ? target->statusText() : std::string(); }
    void setStatusText(const std::string& text) override {
        if (target) target->setStatusText(text);
    }
    void beginWait() override {
        if (target) target->beginWait();
    }
    void endWait() override {
        if (target) target->endWait();
    }
};

ForwardingView forwarder;
std::unique_ptr<Play> instance;

Play& play() {
    if (!instance) {
        AuditionPorts ports = defaultAuditionPorts();
        ports.view = &forwarder;
        instance = std::make_unique<Play>(std::move(ports));
    }
    return *instance;
}

}  // namespace

void auditionStart() {
    setMidiBackend(&emulatedSynths());
    play();
}

void auditionEnd() { instance.reset(); }

int auditionOpen(WaveStore& store, int32_t inDevice, int32_t outDevice) {
    Play& p = play();
    p.mtEnable = programSettings().mtEnable;
    // The emulated synthesizers sound on the player's wave output device.
    const uint32_t waveOut = programSettings().dacOutDev;
    emulatedSynths().setSoundDevice(waveOut == 0xFFFFFFFFu ? 0 : static_cast<int>(waveOut));
    return p.DevOpen(store, inDevice, outDevice);
}

int auditionLoad(WaveStore& store, ItemKey key) { return play().DevLoad(store, key); }

void auditionClose() { play().DevClose(); }

void setAuditionView(AuditionView* view) { forwarder.target = view; }

std::vector<std::pair<std::string, int>> auditionSynths() {
    std::vector<std::pair<std::string, int>> rows;
    std::string description;
    bool detected = false;
    for (int index = 0; play().enumDevice(index, &description, &detected); ++index)
        if (detected) rows.emplace_back(description, index);
    return rows;
}

std::vector<std::string> auditionMidiInputs() {
    play();  // the backend the object uses
    return midiBackend().inputNames();
}

}  // namespace kavu
