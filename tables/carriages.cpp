// The carriage record of every writer: what its format holds of an item, and how the
// fields it holds in coarser steps read back through its reader.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "core/bytes.h"
#include "formats/guspatch.h"
#include "formats/sample_period.h"
#include "formats/soundfont.h"
#include "formats/wavepatch.h"
#include "tables/carriage.h"

namespace kavu {

namespace {

constexpr uint32_t kAnyRate = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kAnyLength = std::numeric_limits<uint32_t>::max();
// The byte rate of a RIFF format header is rate x block alignment in 32 bits.
constexpr uint32_t kRiffRates = 0x7FFFFFFF;
constexpr uint32_t kRateField16 = 0xFFFF;
constexpr uint32_t kPosition20Bits = 0xFFFFF;

// The sampler chunk's unity note and pitch fraction: the fraction only raises the note, so
// a sample tuned flat names the key below.
Tuning wavTuning(const Wavesample& w) {
    const bool flat = w.fineTune < 0 && w.rootKey > 0;
    const int fraction = flat ? 128 + w.fineTune : std::max(0, int{w.fineTune});
    return {static_cast<uint8_t>(flat ? w.rootKey - 1 : w.rootKey), static_cast<int8_t>(fraction)};
}

// The sampler loop's fraction is the loop length's; the start reads back whole.
void wavFractions(const Wavesample& w, uint8_t* start, uint8_t* end) {
    *start = 0;
    *end = w.loopEndFrac >= w.loopStartFrac ? static_cast<uint8_t>(w.loopEndFrac - w.loopStartFrac) : 0;
}

// Detune in whole cents, truncated both ways.
Tuning aiffTuning(const Wavesample& w) {
    const int cents = w.fineTune * 100 / 128;  // -100..99 fits the signed byte
    return {w.rootKey, static_cast<int8_t>(std::clamp(cents * 128 / 100, -128, 127))};
}

// The voice header's volume in 16.16 fixed point, 1.0 for 127.
uint8_t iffVolume(uint8_t volume) {
    const uint32_t fixed = uint32_t{volume} * 65536 / 127;
    return static_cast<uint8_t>(std::min<uint64_t>((uint64_t{fixed} * 127) >> 16, 127));
}

// The root frequency in thousandths of a hertz holds key and fine tune together.
Tuning patTuning(const Wavesample& w) {
    const auto frequency = static_cast<uint32_t>(keyFrequency(w.rootKey, w.fineTune));
    const uint8_t key = frequencyKey(frequency);
    return {key, frequencyFineTune(frequency, key)};
}

// Sixteenths of a frame; the reader takes the middle of each sixteenth.
void patFractions(const Wavesample& w, uint8_t* start, uint8_t* end) {
    *start = static_cast<uint8_t>((w.loopStartFrac & 0xF0) + 8);
    *end = static_cast<uint8_t>((w.loopEndFrac & 0xF0) + 8);
}

// Six ramp stages of a rate byte and a target level each, only with a loop; the reader
// inserts a zero-time segment after the second stage, at the level of the third.
bool patEnvelope(const Wavesample& w, uint8_t* levels, uint32_t* times) {
    if (!(w.loopFlags & kLoopEnabled)) return false;
    const uint8_t* lv = w.envelopeLevels;
    const uint32_t* t = w.envelopeTimes;
    const int from[6] = {0, lv[1], lv[3], lv[4], lv[5], lv[6]};
    const int to[6] = {lv[1], lv[3], lv[4], lv[5], lv[6], lv[7]};
    const uint32_t stageTime[6] = {t[0], t[1] + t[2], t[3], t[4], t[5], t[6]};
    uint32_t back[6];
    for (int i = 0; i < 6; ++i) {
        const int rate = envelopeRate(static_cast<int32_t>(stageTime[i]), from[i], to[i]);
        back[i] = static_cast<uint32_t>(envelopeTime(rate, from[i], to[i], gf1::kPatchVoices));
    }
    const uint8_t levelsBack[8] = {0, lv[1], lv[3], lv[3], lv[4], lv[5], lv[6], lv[7]};
    const uint32_t timesBack[7] = {back[0], back[1], 0, back[2], back[3], back[4], back[5]};
    std::copy(std::begin(levelsBack), std::end(levelsBack), levels);
    std::copy(std::begin(timesBack), std::end(timesBack), times);
    return true;
}

// A balance of 0 to 15; the reader takes the middle of each step.
uint8_t patPan(uint8_t pan) { return static_cast<uint8_t>((pan >> 3) * 8 + 4); }

uint8_t exactLevel(uint8_t volume) { return volume; }

// The pitch generator holds rate and fine tune together in cents.
uint32_t sbkRate(const Wavesample& w) { return sf::rateOfPitch(sf::samplePitch(w.rate, w.fineTune)); }

Tuning sbkTuning(const Wavesample& w) { return {w.rootKey, 0}; }

// The dump header's sample period in nanoseconds, held to its 21 bits (a rate of 0 gets
// the longest period).
uint32_t sdsRate(const Wavesample& w) {
    const uint32_t period = w.rate ? std::min(samplePeriodOf(w.rate), kMidi7x3Max) : kMidi7x3Max;
    return rateOfSamplePeriod(period);
}

void wfsFractions(const Wavesample& w, uint8_t* start, uint8_t* end) {
    *start = static_cast<uint8_t>(w.loopStartFrac & 0xF0);
    *end = static_cast<uint8_t>(w.loopEndFrac & 0xF0);
}

// The frequency bias holds the root key against the rate; no fine tune.
Tuning wfsTuning(const Wavesample& w) {
    return {wfs::rootKeyOfBias(wfs::frequencyBias(w.rate, w.rootKey), w.rate), 0};
}

// The patch amplitude is 7 bits.
uint8_t wfsVolume(uint8_t volume) { return volume & 0x7F; }

// A version 2 bank's sample header holds the rate in 32 bits; a rate of 0 is written as the
// reference rate.
uint32_t sf2Rate(const Wavesample& w) { return w.rate ? w.rate : static_cast<uint32_t>(sf::kReferenceRate); }

// The root key with the fine tune as whole cents of correction (SFZ: pitch_keycenter and
// tune), both to the store's steps again.
Tuning centsTuning(const Wavesample& w) {
    Tuning back{};
    sf::tuningOfCents(std::min<int>(w.rootKey, 127), sf::correctionCents(w.fineTune), back.rootKey,
                      back.fineTune);
    return back;
}

// Attenuation in whole centibels.
uint8_t sf2Volume(uint8_t volume) { return static_cast<uint8_t>(sf::storeVolume(sf::attenuationOf(volume))); }

uint8_t sf2Pan(uint8_t pan) { return static_cast<uint8_t>(sf::storePan(sf::generatorPan(pan))); }

// SFZ's volume as its text gives it, in decibels with two decimals.
uint8_t sfzVolume(uint8_t volume) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", sf::levelDecibels(volume, 127));
    const double level = 127.0 * std::pow(10.0, std::strtod(text, nullptr) / 20.0);
    return static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
}

uint8_t sfzPan(uint8_t pan) { return static_cast<uint8_t>(sf::storePan(sf::sfzPan(pan) * 5)); }

}  // namespace

// The description lists the key map's splits (the player plays the same); neither converts
// anything, so nothing of it is reported.
const Carriage kDescriptionCarriage{
    .formatName = "description", .convertsNothing = true, .zones = ZoneCarriage::KeyMap};

const Carriage kWavCarriage{
    .formatName = "WAV",
    .maxBits = 32,
    .holdsFloat = true,
    .maxChannels = 2,
    .maxRate = kRiffRates,
    .maxLength = kAnyLength,
    .loop = true,
    .loopTypes = kCarriesBidi,
    .waveNameLength = kNameSize - 1,
    .highestKey = 127,
    .volume = VolumeCarriage::None,
    .rootKey = true,
    .tuningBack = wavTuning,
    .fractionsBack = wavFractions,
};

const Carriage kAuCarriage{
    .formatName = "AU",
    .maxBits = 16,
    .maxChannels = 2,
    .maxRate = kAnyRate,
    .maxLength = kAnyLength,
    .highestKey = 127,
};

const Carriage kAiffCarriage{
    .formatName = "AIFF",
    .maxBits = 32,
    .maxChannels = 2,
    .maxRate = kAnyRate,
    .maxLength = kAnyLength,
    .loop = true,
    .loopTypes = kCarriesBidi,
    .waveNameLength = kNameSize - 1,
    .highestKey = 127,
    .rootKey = true,
    .tuningBack = aiffTuning,
};

const Carriage kIffCarriage{
    .formatName = "IFF 8SVX",
    .maxBits = 16,
    .maxChannels = 2,
    .maxRate = kRateField16,
    .maxLength = kAnyLength,
    .loop = true,
    .waveNameLength = kNameSize - 1,
    .highestKey = 127,
    .volume = VolumeCarriage::Instrument,
    .volumeBack = iffVolume,
};

const Carriage kPatCarriage{
    .formatName = "GUS patch",
    .maxBits = 16,
    .maxChannels = 1,
    .maxRate = kRateField16,
    .maxLength = kAnyLength,
    .loop = true,
    .loopTypes = kCarriesBidi | kCarriesReverse | kCarriesSustainModes,
    .sampledRelease = true,
    .pitchScaling = true,
    .waveNameLength = 7,
    .instrumentNameLength = 16,
    .highestKey = 119,
    .volume = VolumeCarriage::Instrument,
    .rootKey = true,
    .zones = ZoneCarriage::KeyMap,
    .tuningBack = patTuning,
    .fractionsBack = patFractions,
    .volumeBack = exactLevel,
    .panBack = patPan,
    .envelopeBack = patEnvelope,
};

const Carriage kRawCarriage{
    .formatName = "raw data",
    .maxBits = 16,
    .maxChannels = 2,
    .maxLength = kAnyLength,
    .highestKey = 127,
};

const Carriage kSbkCarriage{
    .formatName = "SoundFont bank",
    .maxBits = 16,
    .maxChannels = 1,
    .maxRate = kAnyRate,
    .maxLength = kAnyLength,
    .loop = true,
    .waveNameLength = sf::kRecordNameSize,
    .instrumentNameLength = sf::kRecordNameSize,
    .highestKey = 127,
    .volume = VolumeCarriage::InstrumentOnly,
    .bankKeepsLoneWaves = true,
    .rootKey = true,
    .zones = ZoneCarriage::KeyMap,
    .fineTuneInRate = true,
    .rateBack = sbkRate,
    .tuningBack = sbkTuning,
    .volumeBack = exactLevel,
};

const Carriage kSdsCarriage{
    .formatName = "sample dump",
    .maxBits = 16,
    .maxChannels = 1,
    .maxRate = kAnyRate,
    .maxLength = kMidi7x3Max,
    .loop = true,
    .loopTypes = kCarriesBidi,
    .highestKey = 127,
    .rateBack = sdsRate,
};

const Carriage kWfsCarriage{
    .formatName = "WavePatch file",
    .maxBits = 16,
    .maxChannels = 1,
    .maxRate = kAnyRate,
    .maxLength = kPosition20Bits,
    .loop = true,
    .loopTypes = kCarriesBidi | kCarriesReverse,
    .waveNameLength = wfs::kNameFieldSize,
    .instrumentNameLength = wfs::kNameFieldSize,
    .highestKey = 127,
    .volume = VolumeCarriage::Instrument,
    .rootKey = true,
    .zones = ZoneCarriage::KeyMap,
    .tuningBack = wfsTuning,
    .fractionsBack = wfsFractions,
    .volumeBack = wfsVolume,
};

// One preset per instrument and per lone wavesample, one zone per split of the key map: the
// level, pan, root key and loop mode in the zone, rate, loop points and pitch correction in
// the sample header; sample data as 16-bit mono (24-bit with sm24 for wider sources).
const Carriage kSf2Carriage{
    .formatName = "SoundFont 2 bank",
    .maxBits = 24,
    .maxChannels = 1,
    .maxRate = kAnyRate,
    .maxLength = kAnyLength,
    .loop = true,
    .waveNameLength = sf::kRecordNameSize - 1,
    .instrumentNameLength = sf::kRecordNameSize - 1,
    .highestKey = 127,
    .volume = VolumeCarriage::Zone,
    .bankKeepsLoneWaves = true,
    .rootKey = true,
    .zones = ZoneCarriage::KeyMap,
    .rateBack = sf2Rate,
    .tuningBack = centsTuning,
    .volumeBack = sf2Volume,
    .panBack = sf2Pan,
};

// The regions of the text, one per split of the key map (keys, root key and tune, forward
// loop in whole frames, pan, level) over WAV files that hold the data, its rate and the wavesample's name;
// the instrument's name stands in the comment over its group.
const Carriage kSfzCarriage{
    .formatName = "SFZ",
    .maxBits = 32,
    .holdsFloat = true,
    .maxChannels = 2,
    .maxRate = kRiffRates,
    .maxLength = kAnyLength,
    .loop = true,
    .waveNameLength = kNameSize - 1,
    .instrumentNameLength = kNameSize - 1,
    .highestKey = 127,
    .volume = VolumeCarriage::Zone,
    .bankKeepsLoneWaves = true,
    .rootKey = true,
    .zones = ZoneCarriage::KeyMap,
    .tuningBack = centsTuning,
    .volumeBack = sfzVolume,
    .panBack = sfzPan,
};

}  // namespace kavu
