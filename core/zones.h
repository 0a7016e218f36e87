// Zones: what an instrument plays on a key and a velocity. An instrument is a list of
// zones; the 128-key map and the splits that older formats and views know are computed
// from it (instrumentView). Every value a zone sets itself is optional, so that a
// writer can tell a value the source did not give from 0.
//
// Units, for every reader and writer: levels in dB (0 = full, below 0 quieter), times
// in seconds, pitch in cents, pan in percent (-100 hard left, +100 hard right), filter
// cutoff in Hz, key scaling in cents of time per key (1200: the time doubles per key
// below key 60).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

using ItemKey = uint32_t;

// The amplitude envelope: delay, attack, hold, decay, sustain, release.
struct AmpEnvelope {
    std::optional<float> delay, attack, hold, decay;  // seconds
    std::optional<float> sustainDb;                   // level while held, dB below full (<= 0)
    std::optional<float> release;                     // seconds
    std::optional<float> keyToHold, keyToDecay;       // cents of time per key
    bool operator==(const AmpEnvelope&) const = default;
};

// The modulation envelope and where it goes.
struct ModEnvelope {
    std::optional<float> delay, attack, hold, decay;  // seconds
    std::optional<float> sustain;                     // percent of full (0..100)
    std::optional<float> release;                     // seconds
    std::optional<float> keyToHold, keyToDecay;       // cents of time per key
    std::optional<float> toPitch, toCutoff;           // cents at full
    bool operator==(const ModEnvelope&) const = default;
};

// A low-frequency oscillator and its amounts.
struct Lfo {
    std::optional<float> delay;              // seconds
    std::optional<float> frequency;          // Hz
    std::optional<float> toPitch, toCutoff;  // cents
    std::optional<float> toLevel;            // dB
    bool operator==(const Lfo&) const = default;
};

// The resonant low-pass filter.
struct LowPass {
    std::optional<float> cutoff;     // Hz
    std::optional<float> resonance;  // dB
    bool operator==(const LowPass&) const = default;
};

// The values a zone sets where they differ from its wavesample's own fields. Kept out
// of line: most zones set none, and a bank of many thousand zones stays small.
struct ZoneValues {
    std::optional<uint8_t> rootKey;
    std::optional<float> tuning;                 // cents, added to the wavesample's
    std::optional<float> scaleTuning;            // cents per key (100 = the keyboard's semitones)
    std::optional<float> level;                  // dB
    std::optional<float> pan;                    // percent
    std::optional<uint8_t> loopFlags;            // the wavesample's loop bits (kLoopOn, kLoopBidi, ...)
    std::optional<uint32_t> loopStart, loopEnd;  // frames of the wavesample; loopEnd inclusive
    std::optional<uint16_t> exclusiveClass;
    AmpEnvelope ampEnvelope;
    ModEnvelope modEnvelope;
    Lfo modLfo, vibLfo;
    LowPass filter;
    bool operator==(const ZoneValues&) const = default;
};

struct Zone {
    uint8_t lowKey = 0, highKey = 127;
    uint8_t lowVel = 0, highVel = 127;
    ItemKey wave = 0;  // the wavesample it plays (mono or stereo)

    Zone() = default;
    Zone(uint8_t low, uint8_t high, ItemKey waveKey) : lowKey(low), highKey(high), wave(waveKey) {}
    Zone(const Zone& other) : Zone() { *this = other; }
    Zone(Zone&&) noexcept = default;
    Zone& operator=(const Zone& other) {
        if (this == &other) return *this;
        lowKey = other.lowKey;
        highKey = other.highKey;
        lowVel = other.lowVel;
        highVel = other.highVel;
        wave = other.wave;
        values_ = other.values_ ? std::make_unique<ZoneValues>(*other.values_) : nullptr;
        return *this;
    }
    Zone& operator=(Zone&&) noexcept = default;
    ~Zone() = default;

    bool covers(int key, int velocity) const {
        return key >= lowKey && key <= highKey && velocity >= lowVel && velocity <= highVel;
    }
    // The values the zone sets, or null when it sets none.
    const ZoneValues* values() const { return values_.get(); }
    // The values, made (all unset) at the first call.
    ZoneValues& set() {
        if (!values_) values_ = std::make_unique<ZoneValues>();
        return *values_;
    }
    // Drops the out-of-line values again when none of them is set.
    void compact() {
        if (values_ && *values_ == ZoneValues{}) values_.reset();
    }
    bool sameAs(const Zone& other) const {
        if (lowKey != other.lowKey || highKey != other.highKey || lowVel != other.lowVel ||
            highVel != other.highVel || wave != other.wave)
            return false;
        const ZoneValues none{};
        return (values_ ? *values_ : none) == (other.values_ ? *other.values_ : none);
    }

private:
    std::unique_ptr<ZoneValues> values_;
};

// Which zone the key map shows for a key: among the zones covering it at any velocity,
// the one whose velocity range reaches highest, the first of equals. Readers order their
// zones so that this picks what the format's own single-zone players pick. -1 when no
// zone covers the key.
int viewZoneForKey(const std::vector<Zone>& zones, int key);

}  // namespace kavu
