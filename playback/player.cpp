// The audio player: capability flags, the wave format and its fallback rate, the play
// buffer that the player's sink fills, and the walk over a bank or an instrument.
#include "playback/player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/encode.h"
#include "core/errors.h"
#include "core/host.h"
#include "playback/terminal_player.h"

namespace kavu {

const char kPlayerTitle[] = "KAVU Audio Player";

namespace {

const char kAttention[] = "Attention!";

PlayerView* installedView = nullptr;
uint32_t deviceIndex = 0;
PlayerCaps currentCaps;

// The play buffer and where the sink appends next. The device plays 8 or 16 bits: the
// sink takes the wavesample in its own form up to 16 bits (wider sound made 16-bit).
struct PlayBuffer : SampleSink {
    PlayBuffer() : SampleSink(SampleFormat::Pcm16) {}

    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override {
        const SampleForm form{
            .isSigned = wantSigned, .bigEndian = false, .mono = mixToMono, .keep16 = keep16};
        uint32_t bytes = convertSamples(wave, frames, count, form);
        // A decoder never hands over more than the length, but the buffer holds no more.
        size_t n = std::min<size_t>(bytes, capacity - used);
        std::memcpy(data + used, frames, n);
        used += n;
    }

    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    bool wantSigned = false;
    bool mixToMono = false;
    bool keep16 = false;
};

void attention(const std::string& text) { host().showMessage(text, kAttention); }

// Opens the device for the wavesample, once more at the fallback rate when it refuses.
int openForWave(const Wavesample& wave, WaveFormat* format, std::unique_ptr<WaveOutStream>* stream) {
    WaveOutBackend& backend = waveOutBackend();
    *format = playFormat(wave, currentCaps);
    if (backend.open(deviceIndex, *format, stream) == kWaveOutOk) return kWaveOutOk;
    format->rate = fallbackRate(currentCaps, wave.rate);
    format->avgBytesPerSec = format->blockAlign * format->rate;
    return backend.open(deviceIndex, *format, stream);
}

// The decoder fills the buffer through the player's sink; false when it failed.
bool decodeInto(Wavesample& wave, PlayBuffer& play, std::string* where, std::string* text) {
    clearError();
    if (decodeWave({wave, play})) return true;
    *where = lastErrorWhere[0] ? lastErrorWhere : (wave.decode ? wave.decode->name : "PlayWave");
    *text = lastErrorText[0] ? lastErrorText : "The sample data could not be decoded";
    return false;
}

int playSequence(WaveStore& store, const std::vector<ItemKey>& keys) {
    for (ItemKey key : keys)
        if (!PlayWave(store, key)) break;
    return 1;
}

}  // namespace

PlayerCaps playerCapsFrom(const WaveOutCaps& caps) {
    PlayerCaps flags;
    flags.dev16Bit = (caps.formats & (kFormat11kMono16 | kFormat22kMono16 | kFormat44kMono16)) != 0;
    flags.dev11k = (caps.formats & kFormat11kMono8) != 0;
    flags.dev22k = (caps.formats & kFormat22kMono8) != 0;
    flags.dev44k = (caps.formats & kFormat44kMono8) != 0;
    flags.devStereo = caps.channels > 1;
    return flags;
}

WaveFormat playFormat(const Wavesample& wave, const PlayerCaps& caps) {
    const bool play16 = wave.bytesPerSample > 1 && caps.dev16Bit;
    const bool playStereo = wave.channels > 1 && caps.devStereo;
    WaveFormat format;
    format.formatTag = 1;
    format.channels = playStereo ? 2 : 1;
    format.rate = wave.rate;
    format.blockAlign = uint16_t((play16 ? 2 : 1) * (playStereo ? 2 : 1));
    format.avgBytesPerSec = format.blockAlign * wave.rate;
    format.bits = play16 ? 16 : 8;
    return format;
}

uint32_t fallbackRate(const PlayerCaps& caps, uint32_t rate) {
    // Each step overrides the one before: the highest standard rate that suits wins.
    uint32_t chosen = rate;
    if (caps.dev11k) chosen = 11025;
    if (caps.dev22k && rate > 16575) chosen = 22050;
    if (caps.dev44k && rate > 33150) chosen = 44100;
    return chosen;
}

std::string playerSizeText(uint32_t length, uint32_t rate) {
    std::string samples = std::to_string(length) + " samples, ";
    // A rate of 0 gives no duration; the length alone still tells the size.
    if (rate == 0) return samples + "? s";
    uint64_t seconds = (uint64_t(length) + rate / 2) / rate;
    return samples + std::to_string(seconds) + " s";
}

std::string playerCaption(const std::string& openedFile) {
    size_t slash = openedFile.rfind('/');
    std::string name = slash == std::string::npos ? openedFile : openedFile.substr(slash + 1);
    if (name.empty()) return kPlayerTitle;
    return name + " - " + kPlayerTitle;
}

PlayerSession::PlayerSession(WaveOutStream& stream, std::string caption, std::string waveName,
                             std::string sizeText)
    : stream_(stream),
      caption_(std::move(caption)),
      waveName_(std::move(waveName)),
      sizeText_(std::move(sizeText)) {}

void PlayerSession::setDecodeFailure(std::string where, std::string text) {
    decodeFailed_ = true;
    failureWhere_ = std::move(where);
    failureText_ = std::move(text);
}

void PlayerSession::writeBuffer() {
    // An unprepared buffer was reported already; the dialog stays up without sound.
    if (!prepared_) return;
    int code = stream_.write();
    if (code != kWaveOutOk) attention(waveOutBackend().errorText(code));
}

void PlayerSession::start() {
    writeBuffer();
    // What the decoder delivered plays while its failure is shown.
    if (decodeFailed_) host().showMessage(failureText_, failureWhere_);
}

void PlayerSession::restart() {
    stream_.reset();
    writeBuffer();
}

void PlayerSession::stop() { stream_.reset(); }

bool PlayerSession::playing() { return prepared_ && stream_.playing(); }

PlayerView& playerView() { return installedView ? *installedView : terminalPlayerView(); }

PlayerView* setPlayerView(PlayerView* view) {
    PlayerView* previous = installedView;
    installedView = view;
    return previous;
}

void setPlayerDevice(uint32_t device) { deviceIndex = device; }
uint32_t playerDevice() { return deviceIndex; }
const PlayerCaps& playerCaps() { return currentCaps; }

int PlayWave(WaveStore& store, ItemKey key) {
    Wavesample* wave = store.wave(key);
    if (!wave) {
        attention("PlayWave: Missing wave");
        return 1;
    }
    WaveFormat format;
    std::unique_ptr<WaveOutStream> stream;
    int code = openForWave(*wave, &format, &stream);
    if (code != kWaveOutOk) {
        attention(waveOutBackend().errorText(code));
        return 0;
    }

    PlayBuffer play;
    play.capacity = size_t(format.blockAlign) * wave->length;
    // Left uninitialised: only what the decoder delivers is touched and played.
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[std::max<size_t>(play.capacity, 1)]);
    if (!storage) {
        attention("PlayWave: Not enough memory for the wave");
        return 1;
    }
    play.data = storage.get();
    play.wantSigned = play.keep16 = format.bits == 16;
    play.mixToMono = !currentCaps.devStereo;

    PlayerSession session(*stream, playerCaption(store.lastFile), wave->name,
                          playerSizeText(wave->length, wave->rate));
    std::string where, text;
    if (!decodeInto(*wave, play, &where, &text)) session.setDecodeFailure(where, text);

    // The header spans what the decoder delivered: a failed decode plays its part.
    code = stream->prepare(play.data, play.used);
    session.setPrepared(code == kWaveOutOk);
    if (code != kWaveOutOk) attention(waveOutBackend().errorText(code));

    int result = playerView().run(session);
    stream->reset();
    stream->unprepare();
    stream.reset();
    return result;
}

int dac_Write(WaveStore& store, File*, ItemKey key) {
    WaveOutCaps caps;
    currentCaps = PlayerCaps{};
    if (waveOutBackend().capabilities(deviceIndex, &caps) != kWaveOutOk)
        return setError("dac_Write", "Invalid WaveOut device");
    currentCaps = playerCapsFrom(caps);

    std::vector<ItemKey> keys;
    if (isWaveKey(key)) {
        keys.push_back(key);
    } else if (isBankKey(key)) {
        for (const auto& [k, record] : store.items())
            if (isWaveKey(ItemKey(k))) keys.push_back(ItemKey(k));
    } else if (isInstKey(key)) {
        const Instrument* inst = store.instrument(key);
        if (!inst) return 1;
        // A wavesample used by several splits plays once per split.
        int splits = std::clamp(inst->layer.splitCount, 0, 128);
        for (int i = 0; i < splits; ++i) keys.push_back(inst->layer.splits[i].waveKey);
    }
    // A folder plays nothing.
    return playSequence(store, keys);
}

}  // namespace kavu
