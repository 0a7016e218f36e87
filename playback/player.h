// The audio player: the export writer of the 'DAC' row plays wavesamples through the
// wave output device chosen in the program options, one player dialog each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/wavestore.h"
#include "platform/wave_out.h"

namespace kavu {

extern const char kPlayerTitle[];  // "KAVU Audio Player"

// What the device said it can play, refreshed at every dac_Write.
struct PlayerCaps {
    bool dev16Bit = false;
    bool dev11k = false;
    bool dev22k = false;
    bool dev44k = false;
    bool devStereo = false;
};
PlayerCaps playerCapsFrom(const WaveOutCaps& caps);

// The wave format a wavesample plays in on a device with caps, at its own rate.
WaveFormat playFormat(const Wavesample& wave, const PlayerCaps& caps);
// The rate to try once more when the device refused the wavesample's own rate.
uint32_t fallbackRate(const PlayerCaps& caps, uint32_t rate);
// "%d samples, %d s" with the seconds rounded to nearest; "? s" for a rate of 0.
std::string playerSizeText(uint32_t length, uint32_t rate);
// The dialog's caption: the opened file's name before " - KAVU Audio Player".
std::string playerCaption(const std::string& openedFile);

// One wavesample on an open device, for as long as its player dialog is up.
class PlayerSession {
public:
    PlayerSession(WaveOutStream& stream, std::string caption, std::string waveName, std::string sizeText);

    const std::string& caption() const { return caption_; }
    const std::string& waveName() const { return waveName_; }
    const std::string& sizeText() const { return sizeText_; }

    // When the dialog has opened: plays the buffer, then reports a decoder failure.
    void start();
    // ">": stops and plays the buffer again from its start.
    void restart();
    // ">> Next >>": stops the device.
    void stop();
    // True while the device still plays the buffer.
    bool playing();

    // Set up by PlayWave before the dialog opens.
    void setPrepared(bool prepared) { prepared_ = prepared; }
    void setDecodeFailure(std::string where, std::string text);

private:
    void writeBuffer();

    WaveOutStream& stream_;
    std::string caption_;
    std::string waveName_;
    std::string sizeText_;
    bool prepared_ = false;
    bool decodeFailed_ = false;
    std::string failureWhere_;
    std::string failureText_;
};

// The player dialog: shows a session and returns the dialog's result (1 after
// ">> Next >>"). The widgets implement one, the terminal another.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    virtual int run(PlayerSession& session) = 0;
};

// The installed view; the terminal's on standard input and output unless one is installed.
PlayerView& playerView();
// Installs a view (nullptr restores the terminal's); returns the previous one.
PlayerView* setPlayerView(PlayerView* view);

// The wave output device index (the setting dacOutDev) that the player opens.
void setPlayerDevice(uint32_t device);
uint32_t playerDevice();
// The capability flags of the last dac_Write.
const PlayerCaps& playerCaps();

// The export writer of the 'DAC' row: file is not used. 0 only when the device's
// capabilities cannot be read.
int dac_Write(WaveStore& store, File* file, ItemKey key);
// Plays one wavesample with its dialog: 0 when the device refused the format (a
// sequence then stops), else the dialog's result; 1 when key names no wavesample.
int PlayWave(WaveStore& store, ItemKey key);

}  // namespace kavu
