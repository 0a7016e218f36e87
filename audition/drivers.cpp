// The upload drivers: the selected item is exported to the upload file in the
// synthesizer's format and handed to the synthesizer, through its patch cache (the
// UltraSound) or by starting its loader program (the WaveFront, the AWE32).
#include "audition/gus_ini.h"
#include "audition/play.h"
#include "core/errors.h"
#include "core/host.h"
#include "platform/xdg_paths.h"

namespace kavu {

namespace {

constexpr char kPatchTooLarge[] = "Patch to large";
constexpr char kGusBankSection[] = "Melodic Bank 999";
constexpr unsigned kGusTempBank = 999;
constexpr unsigned kGusProbePatch = 20;
constexpr uint16_t kGusLoadChannels = 0x00DF;  // channels 1 to 5, 7 and 8

constexpr uint64_t kGusMax16Bit = 0x40000;
constexpr uint64_t kGusMax = 0x100000;
constexpr uint64_t kWfsMax = 0x1840000;
constexpr uint64_t kAweMax = 0x1C00000;

constexpr int kAweReopenTries = 60;
constexpr auto kAweReopenWait = std::chrono::seconds(1);
constexpr unsigned kAweUserBank = 127;

// The size check shared by the drivers: within limit, else "Patch to large".
int withinLimit(uint64_t size, uint64_t limit, const char* caption) {
    if (size <= limit) return 1;
    host().showMessage(kPatchTooLarge, caption);
    return 0;
}

// Caches and uncaches the probe patch of the standard bank, as the driver's own
// start-up does.
void gusProbe(Play& play) {
    MidiOut* out = play.state().midiOut.get();
    if (!out) return;
    MidiPatchArray& patches = play.state().gusPatches;
    patches[kGusProbePatch] = 1;
    out->cachePatches(0, patches, MidiCacheMode::BestFit);
    out->cachePatches(0, patches, MidiCacheMode::Uncache);
}

}  // namespace

int Play::DevLoad(WaveStore& store, ItemKey key) {
    const SynthDevice* row = state_.currentDevice;
    if (!row) return 1;
    uint64_t size = 0;
    if (isWaveKey(key)) {
        Wavesample* wave = store.wave(key);
        if (!wave) return 1;
        size = uint64_t{wave->length} * wave->bytesPerSample;  // channels are not counted
    } else if (isInstKey(key)) {
        Instrument* inst = store.instrument(key);
        if (!inst) return 1;
        size = inst->layer.layerBytes;
    } else {
        return 1;
    }
    if (!row->okay(*this, store, key, size)) return 1;
    std::string saved;
    if (ports_.view) {
        ports_.view->beginWait();
        saved = ports_.view->statusText();
        ports_.view->setStatusText("Uploading to synth...");
    }
    int result = 0;
    if (store.Exp(tempDir_ + tempName_, key)) result = row->load(*this, tempDir_, tempName_);
    if (ports_.view) {
        ports_.view->setStatusText(saved);
        ports_.view->endWait();
    }
    return result;
}

// --- UltraSound ---

int gus_DevOpen(Play& play, const std::string& tempDir, const std::string& tempName) {
    std::string dir;
    if (!ultraDirectory(&dir)) return setError("gus_DevOpen", "ULTRADIR variable not set");
    if (dir.empty() || dir.back() != '/') dir += '/';
    std::string ini = dir + kUltraSndIni;
    if (!isRegularFile(ini)) return setError("gus_DevOpen", "Couldn't find ULTRASND.INI");
    // Patch 0 of the temporary bank is the upload file, named without its ".PAT".
    std::string patchName = tempName.size() > 4 ? tempName.substr(0, tempName.size() - 4) : std::string();
    IniEntries entries{{"BankName", "QZR-Software temporary bank"}, {"PatchDir", tempDir}, {"0", patchName}};
    if (!replaceIniSection(ini, kGusBankSection, entries))
        return setError("gus_DevOpen", "Couldn't modify ULTRSND.INI");
    play.state().gusIniPath = ini;
    gusProbe(play);
    play.send(midiShortMessage(0xB1, 0x07, 0x7F));
    return 1;
}

int gus_DevClose(Play& play) {
    replaceIniSection(play.state().gusIniPath, kGusBankSection, {});
    // The output is already closed by now: the probe reaches no device.
    gusProbe(play);
    return 1;
}

int gus_DevLoad(Play& play, const std::string&, const std::string&) {
    MidiPatchArray& patches = play.state().gusPatches;
    MidiOut* out = play.state().midiOut.get();
    if (out) out->cachePatches(kGusTempBank, patches, MidiCacheMode::Uncache);
    patches[0] = kGusLoadChannels;
    if (out) out->cachePatches(kGusTempBank, patches, MidiCacheMode::BestFit);
    if (!out || patches[0] == 0) return setError("gus_DevLoad", "Couldn't load patch to GUS");
    play.send(midiShortMessage(0xC0, 0x00));
    return 1;
}

int gus_DevOkay(Play&, WaveStore& store, ItemKey key, uint64_t size) {
    if (isWaveKey(key)) {
        Wavesample* wave = store.wave(key);
        uint64_t limit = wave && wave->bytesPerSample > 1 ? kGusMax16Bit : kGusMax;
        return withinLimit(size, limit, "gus_DevOkay");
    }
    if (isInstKey(key)) return withinLimit(size, kGusMax, "gus_DevOkay");
    return 0;
}

// --- WaveFront ---

int wfs_DevOpen(Play& play, const std::string&, const std::string&) {
    play.setStatus("Initializing WaveFront...");
    play.startCompanion(kWfsLoaderProgram, {"__INIT__"});
    play.setStatus("ready.");
    return 1;
}

int wfs_DevClose(Play& play) {
    play.setStatus("Resetting WaveFront...");
    play.startCompanion(kWfsLoaderProgram, {"__RESET__"});
    play.setStatus("ready.");
    return 1;
}

int wfs_DevLoad(Play& play, const std::string& tempDir, const std::string& tempName) {
    // A program file (name ending in "P") loads as program 0; a bank as a whole.
    std::vector<std::string> args;
    if (!tempName.empty() && tempName.back() == 'P') args.emplace_back("0");
    args.push_back(tempDir + tempName);
    play.startCompanion(kWfsLoaderProgram, args);
    play.send(midiShortMessage(0xC0, 0x00));
    return 1;
}

int wfs_DevOkay(Play&, WaveStore&, ItemKey, uint64_t size) {
    return withinLimit(size, kWfsMax, "wfs_DevOkay");
}

// --- AWE32 ---

int awe_DevOpen(Play&, const std::string&, const std::string&) { return 1; }

int awe_DevClose(Play& play) {
    play.startCompanion(kAweLoaderProgram, {std::to_string(kAweUserBank)});
    return 1;
}

int awe_DevLoad(Play& play, const std::string& tempDir, const std::string& tempName) {
    AuditionState& state = play.state();
    // The loader needs the card to itself.
    state.midiOut.reset();
    play.startCompanion(kAweLoaderProgram, {std::to_string(kAweUserBank), tempDir + tempName});
    bool open = false;
    for (int attempt = 0; attempt < kAweReopenTries && !open; ++attempt) {
        open = play.reopenOutput();
        if (!open && play.ports().wait) play.ports().wait(kAweReopenWait);
    }
    if (!open) {
        host().showMessage("midiOutOpen - Failed. Tried 60 times during 60 seconds. Giving up!",
                           "Attention!");
        // Auditioning ends here: the input has nowhere to go any more.
        if (state.midiIn) state.midiIn->stop();
        state.midiIn.reset();
        state.currentDevice = nullptr;
        return 1;
    }
    play.send(midiShortMessage(0xB0, 0x00, 0x7F));
    play.send(midiShortMessage(0xB0, 0x20, 0x00));
    play.send(midiShortMessage(0xC0, 0x00));
    return 1;
}

int awe_DevOkay(Play&, WaveStore&, ItemKey, uint64_t size) {
    return withinLimit(size, kAweMax, "awe_DevOkay");
}

}  // namespace kavu
