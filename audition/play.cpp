/*
 * Runs one audition session at a time: a MIDI output chosen by table row, an optional input
 * feeding it, and the row's driver functions. Construction matches the outputs to the table once;
 * DevOpen then opens output, input and driver in that order, and DevClose closes the MIDI side
 * before calling the driver. A non-null state_.currentDevice marks the session as open. Input
 * messages are moved to channel 1 on their way out, while the drivers' own messages go out
 * unchanged.
 */
#include "audition/play.h"

#include <filesystem>
#include <thread>

#include "audition/emulated_synths.h"
#include "core/errors.h"
#include "platform/file.h"
#include "platform/private_dir.h"
#include "platform/xdg_paths.h"

namespace kavu {

const char kAweLoaderProgram[] = "baxolin";
const char kWfsLoaderProgram[] = "domiret";

namespace {

// Callers choose a synthesizer by row number, so the order matters to DevOpen and enumDevice. The
// extension also names the upload file: the final P of "WFP" makes wfs_DevLoad load it as program
// 0.
constexpr std::array<SynthDevice, kSynthRows> kSynthDevices{{
    {-1, "PAT", "Advanced Gravis UltraSound", gus_DevOpen, gus_DevClose, gus_DevLoad, gus_DevOkay,
     kGusIds.manufacturerId, kGusIds.productId},
    {-1, "WFP", "Turtle Beach Maui or Tropez", wfs_DevOpen, wfs_DevClose, wfs_DevLoad, wfs_DevOkay,
     kWaveFrontIds.manufacturerId, kWaveFrontIds.productId},
    {-1, "SBK", "Creative Labs Sound Blaster AWE32", awe_DevOpen, awe_DevClose, awe_DevLoad, awe_DevOkay,
     kAwe32Ids.manufacturerId, kAwe32Ids.productId},
}};

std::string ownFolder() {
    std::string program = runningProgramPath();
    return program.empty() ? std::string() : std::filesystem::path(program).parent_path().string();
}

}  // namespace

const std::array<SynthDevice, kSynthRows>& synthDeviceTable() { return kSynthDevices; }

uint32_t thruMessage(uint32_t message) {
    uint8_t status = midiStatus(message);
    if (status >= 0xF0 || status < 0x80) return message;
    // For example 0x93, note 60, velocity 0 becomes 0x80, note 60, velocity 64.
    if ((status & 0xF0) == 0x90 && midiData2(message) == 0)
        return midiShortMessage(0x80, midiData1(message), 0x40);
    // The status is the lowest byte, so clearing four bits moves the channel and leaves the data
    // alone: 0x95 becomes 0x90.
    return (message & ~uint32_t{0x0F});
}

AuditionPorts defaultAuditionPorts() {
    AuditionPorts ports;
    ports.startProgram = spawnProgram;
    ports.wait = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
    ports.programDir = ownFolder();
    return ports;
}

Play::Play(AuditionPorts ports) : ports_(std::move(ports)), devices_(kSynthDevices) {
    detect();
    // The upload files have fixed names: they live in a fresh folder only this user
    // can enter, never at a name others could foresee in a shared folder.
    std::string dir = createPrivateDirectory("kavu-");
    // On failure tempDir_ stays empty and construction still succeeds; DevOpen then refuses, since
    // a bare file name would land in the working directory.
    if (!dir.empty()) tempDir_ = dir + "/";
}

Play::~Play() {
    // Must come first: closing still deletes the upload file inside the folder.
    DevClose();
    if (!tempDir_.empty()) removePrivateDirectory(tempDir_);
}

void Play::detect() {
    MidiBackend& midi = midiBackend();
    // From the highest index down: of several matching devices the lowest stays.
    for (unsigned device = midi.outputCount(); device-- > 0;) {
        MidiOutCaps caps;
        if (midi.outputCaps(device, &caps) != kMidiOk) continue;
        for (SynthDevice& row : devices_)
            if (row.manufacturerId == caps.manufacturerId && row.productId == caps.productId)
                row.midiOutDevice = static_cast<int32_t>(device);
    }
}

void Play::closeMidi() {
    if (state_.midiIn) {
        // The input goes before the output because its handler writes to that output.
        state_.midiIn->stop();
        state_.midiIn.reset();
    }
    state_.midiOut.reset();
}

int Play::DevOpen(WaveStore&, int32_t inDevice, int32_t outRow) {
    if (!mtEnable) return 1;
    if (outRow < 0 || outRow >= kSynthRows) return setError("Play::DevOpen", "Invalid idOutDev");
    if (state_.currentDevice) DevClose();
    if (tempDir_.empty()) return setError("Play::DevOpen", "Couldn't create temporary directory");
    const SynthDevice& row = devices_[static_cast<size_t>(outRow)];
    state_.currentDevice = &row;
    // A row that was never detected opens the default output.
    if (midiBackend().openOutput(row.midiOutDevice, &state_.midiOut) != kMidiOk) {
        // Every failure path resets this pointer; otherwise a later DevClose would call the close
        // function of a driver that never opened.
        state_.currentDevice = nullptr;
        return setError("Play::DevOpen", "Couldn't open midi output device");
    }
    // Row 0 gives "KAVU.PAT". It is set before row.open, which receives the name.
    tempName_ = std::string("KAVU.") + row.ext;
    if (inDevice >= 0) {
        auto handler = [this](uint32_t message) { thru(message); };
        if (openMidiInput(static_cast<unsigned>(inDevice), handler, &state_.midiIn) != kMidiOk) {
            state_.midiOut.reset();
            state_.currentDevice = nullptr;
            return setError("Play::DevOpen", "Couldn't open midi input device");
        }
        state_.midiIn->start();
    }
    // The driver comes last because it may already send through the output, as gus_DevOpen does.
    if (!row.open(*this, tempDir_, tempName_)) {
        // Nothing stays open behind a device that did not open.
        closeMidi();
        state_.currentDevice = nullptr;
        return 0;
    }
    return 1;
}

int Play::DevClose() {
    if (!state_.currentDevice) return 1;
    // The output must be closed before the driver's close runs: awe_DevClose starts the loader,
    // which needs the card to itself.
    closeMidi();
    removeFile(tempDir_ + tempName_);
    int result = state_.currentDevice->close(*this);
    // Cleared only after the driver's close has been called through it.
    state_.currentDevice = nullptr;
    return result;
}

int Play::enumDevice(int index, std::string* description, bool* detected) {
    // Any other index is ignored and the cursor decides: asking for 2 right after 0 still gives
    // row 1.
    if (index == 0) deviceCursor_ = 0;
    if (deviceCursor_ >= kSynthRows) return 0;
    const SynthDevice& row = devices_[deviceCursor_++];
    *description = row.description;
    *detected = row.midiOutDevice != -1;
    return 1;
}

void Play::thru(uint32_t message) {
    // The AWE32's output is closed while its loader runs.
    if (state_.midiOut) state_.midiOut->shortMessage(thruMessage(message));
}

void Play::send(uint32_t message) {
    // No channel mapping here, so the 0xB1 message of gus_DevOpen keeps its channel.
    if (state_.midiOut) state_.midiOut->shortMessage(message);
}

void Play::setStatus(const std::string& text) {
    if (ports_.view) ports_.view->setStatusText(text);
}

// Does nothing, without an error, when the folder is unknown or no start function was given.
void Play::startCompanion(const char* program, const std::vector<std::string>& args) {
    // Not waited for and not checked: the loader reports its own troubles.
    // Only from the program's own folder, never found through PATH.
    if (ports_.programDir.empty() || !ports_.startProgram) return;
    ports_.startProgram(ports_.programDir + "/" + program, args);
}

// Depends on currentDevice still being set after the output was dropped. False may be temporary:
// the emulated AWE32 refuses while a loader holds it, so awe_DevLoad keeps trying.
bool Play::reopenOutput() {
    if (!state_.currentDevice) return false;
    return midiBackend().openOutput(state_.currentDevice->midiOutDevice, &state_.midiOut) == kMidiOk;
}

}  // namespace kavu
