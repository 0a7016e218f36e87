// Auditioning: the known synthesizers among the MIDI outputs, the Play object that
// opens one of them with a MIDI input and passes the input through to it on channel 1,
// and the upload of the selected item into it (the drivers, audition/drivers.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/wavestore.h"
#include "platform/midi.h"

namespace kavu {

class Play;

// One row of the synthesizer table: everything but midiOutDevice is fixed.
struct SynthDevice {
    int32_t midiOutDevice;  // -1 until detected
    char ext[4];
    char description[48];
    int (*open)(Play& play, const std::string& tempDir, const std::string& tempName);
    int (*close)(Play& play);
    int (*load)(Play& play, const std::string& tempDir, const std::string& tempName);
    int (*okay)(Play& play, WaveStore& store, ItemKey key, uint64_t size);
    uint16_t manufacturerId;
    uint16_t productId;
};

constexpr int kSynthRows = 3;
// The table as built (every midiOutDevice -1); a Play keeps its own detected copy.
const std::array<SynthDevice, kSynthRows>& synthDeviceTable();

// The channel-1 mapping of the thru handler: system messages unchanged, channel
// messages moved to channel 1, a note-on of velocity 0 made a note-off of velocity 64.
uint32_t thruMessage(uint32_t message);

// The status bar and the wait cursor of the window that runs auditioning.
class AuditionView {
public:
    virtual ~AuditionView() = default;
    virtual std::string statusText() = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void beginWait() = 0;
    virtual void endWait() = 0;
};

struct AuditionPorts {
    // Starts a companion program (its path, and the arguments after argv[0]) without
    // waiting for it; false when it could not be started. spawnProgram by default.
    std::function<bool(const std::string& program, const std::vector<std::string>& args)> startProgram;
    // Waits between the AWE32's tries to open its output again; a sleep by default.
    std::function<void(std::chrono::milliseconds)> wait;
    // Where the companion programs are: the running program's own folder by default.
    std::string programDir;
    // The window's status bar and cursor; nothing is shown without one.
    AuditionView* view = nullptr;
};
AuditionPorts defaultAuditionPorts();

// File names of the companion programs in programDir.
extern const char kAweLoaderProgram[];  // "baxolin"
extern const char kWfsLoaderProgram[];  // "domiret"

// The state the drivers share with Play.
struct AuditionState {
    const SynthDevice* currentDevice = nullptr;
    std::unique_ptr<MidiOut> midiOut;
    std::unique_ptr<MidiIn> midiIn;
    std::string gusIniPath;       // kept from gus_DevOpen for gus_DevClose
    MidiPatchArray gusPatches{};  // masks of the patch-cache calls, kept between calls
};

class Play {
public:
    // Detects the synthesizers among the outputs of the installed MIDI backend and makes
    // the private folder of the upload files.
    explicit Play(AuditionPorts ports = defaultAuditionPorts());
    // Closes what is open and removes the upload folder.
    ~Play();
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    // The setting mtEnable: with it off DevOpen opens nothing and succeeds.
    uint32_t mtEnable = 0;

    int DevOpen(WaveStore& store, int32_t inDevice, int32_t outRow);
    int DevClose();
    int DevLoad(WaveStore& store, ItemKey key);
    // The options page's enumeration: index 0 restarts at the first row; each call
    // gives the next row's description and whether it was detected; 0 after the last.
    int enumDevice(int index, std::string* description, bool* detected);

    // The thru handler: one message of the MIDI input.
    void thru(uint32_t message);

    const std::array<SynthDevice, kSynthRows>& devices() const { return devices_; }
    // The folder of the upload files, ending in "/", and the open device's file name.
    const std::string& tempDir() const { return tempDir_; }
    const std::string& tempName() const { return tempName_; }

    // For the drivers.
    AuditionState& state() { return state_; }
    const AuditionPorts& ports() const { return ports_; }
    void send(uint32_t message);
    void setStatus(const std::string& text);
    // Starts a companion program of programDir with args.
    void startCompanion(const char* program, const std::vector<std::string>& args);
    // Opens the current row's output again, as the AWE32 driver does after its loader.
    bool reopenOutput();

private:
    void detect();
    void closeMidi();

    AuditionPorts ports_;
    std::array<SynthDevice, kSynthRows> devices_;
    std::string tempDir_;
    std::string tempName_;
    uint32_t deviceCursor_ = 0;
    AuditionState state_;
};

// The drivers, one set per row of the table.
int gus_DevOpen(Play& play, const std::string& tempDir, const std::string& tempName);
int gus_DevClose(Play& play);
int gus_DevLoad(Play& play, const std::string& tempDir, const std::string& tempName);
int gus_DevOkay(Play& play, WaveStore& store, ItemKey key, uint64_t size);
int wfs_DevOpen(Play& play, const std::string& tempDir, const std::string& tempName);
int wfs_DevClose(Play& play);
int wfs_DevLoad(Play& play, const std::string& tempDir, const std::string& tempName);
int wfs_DevOkay(Play& play, WaveStore& store, ItemKey key, uint64_t size);
int awe_DevOpen(Play& play, const std::string& tempDir, const std::string& tempName);
int awe_DevClose(Play& play);
int awe_DevLoad(Play& play, const std::string& tempDir, const std::string& tempName);
int awe_DevOkay(Play& play, WaveStore& store, ItemKey key, uint64_t size);

}  // namespace kavu
