// What each export format carries of a wavesample and an instrument, as data beside its row
// of the export table, and the losses an export of an item would cause.
//
// A field a format does not hold at all reads back as the store's default for it: an item
// whose value is that default loses nothing. A field a format holds only in coarser steps
// (a rate as a period, a volume in 7 bits) is a loss only when the value the format's reader
// takes back differs from the item's: the read-back functions give that value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

// The fields a loss is reported for, each at most once per item.
enum class LossField : uint8_t {
    Width,
    Channels,
    Rate,
    Length,
    Loop,
    LoopFractions,
    LoopType,
    SampledRelease,
    RootKey,
    FineTune,
    KeyRange,
    Volume,
    Pan,
    Envelope,
    PitchScaling,
    Name,
    Zones,           // zones of an instrument the format does not write
    Filter,          // a zone's low-pass filter
    Lfo,             // a zone's modulation or vibrato LFO
    ExclusiveClass,  // a zone's exclusive class
    NotWritten,      // an item the export leaves out
    SampleFile,      // a wavesample's sample file that the import did not read
    Undeclared,      // a format whose carriage is not declared
};

// A wavesample's tuning as a format reads it back.
struct Tuning {
    uint8_t rootKey;
    int8_t fineTune;
};

// How a format holds the level of a wavesample.
enum class VolumeCarriage : uint8_t {
    None,            // no level at all
    Instrument,      // the instrument's level; a single wavesample's own level takes its place
    InstrumentOnly,  // the instrument's level; a single wavesample is written at full level
    Zone,            // each zone's level: a wavesample's own under its instrument's, as one
};

// How many of an instrument's zones a format writes on a key.
enum class ZoneCarriage : uint8_t {
    None,    // no instruments: a single wavesample
    KeyMap,  // one per key: the key map and its splits (the zone instrumentView shows)
    All,     // every zone: layers, velocity splits, left and right pairs
};

// The values of a zone (ZoneValues) that a format writes, as bits of Carriage::zoneValues.
constexpr uint16_t kZoneRootKey = 0x0001;
constexpr uint16_t kZoneTuning = 0x0002;
constexpr uint16_t kZoneScaleTuning = 0x0004;
constexpr uint16_t kZoneLevel = 0x0008;
constexpr uint16_t kZonePan = 0x0010;
constexpr uint16_t kZoneLoop = 0x0020;  // loop flags and points
constexpr uint16_t kZoneExclusiveClass = 0x0040;
constexpr uint16_t kZoneAmpEnvelope = 0x0080;
constexpr uint16_t kZoneModEnvelope = 0x0100;
constexpr uint16_t kZoneModLfo = 0x0200;
constexpr uint16_t kZoneVibLfo = 0x0400;
constexpr uint16_t kZoneFilter = 0x0800;

// Loop flags beyond on/off that a format can hold.
constexpr uint8_t kCarriesBidi = kLoopBidi;
constexpr uint8_t kCarriesReverse = kLoopReverse;
// The loop flag pair 0x24 in other combinations than both or neither (the patch modes).
constexpr uint8_t kCarriesSustainModes = 0x01;

// A format's record: every field left out holds nothing of its kind.
struct Carriage {
    const char* formatName = "";   // in messages: "stereo mixed to mono (GUS patch)"
    bool convertsNothing = false;  // the row describes or plays the item: nothing to lose
    uint8_t maxBits = 16;          // the widest integer samples held (wider data are made this wide)
    bool holdsFloat = false;       // 32-bit float samples held (else floats become maxBits integers)
    uint8_t maxChannels = 1;
    uint32_t maxRate = 0;             // the highest rate the rate field holds; 0: no rate stored
    uint32_t maxLength = 0xFFFFFFFF;  // frames
    bool loop = false;
    uint8_t loopTypes = 0;  // kCarriesBidi, kCarriesReverse, kCarriesSustainModes
    bool sampledRelease = false;
    bool pitchScaling = false;
    uint8_t waveNameLength = 0;  // 0: no wavesample name
    uint8_t instrumentNameLength = 0;
    uint8_t highestKey = 127;  // keys of a split above it are not held
    bool keyRange = false;     // a wavesample's own key range when exported alone
    VolumeCarriage volume = VolumeCarriage::None;
    bool bankKeepsLoneWaves = false;  // a bank export writes the wavesamples no instrument owns
    bool rootKey = false;
    ZoneCarriage zones = ZoneCarriage::None;
    // kZone* bits of the values of its zones the writer writes (of the shown zones, for a
    // writer of the key map). 0 for every writer that takes its values from the wavesample.
    uint16_t zoneValues = 0;
    bool fineTuneInRate = false;  // the fine tune is folded into the rate
    // The values the format's reader takes back of the fields it holds in coarser steps;
    // null: held exactly (tuning: root key and fine tune as they are, when rootKey is set),
    // or, for the loop fractions, not held.
    uint32_t (*rateBack)(const Wavesample& w) = nullptr;
    Tuning (*tuningBack)(const Wavesample& w) = nullptr;
    void (*fractionsBack)(const Wavesample& w, uint8_t* startFrac, uint8_t* endFrac) = nullptr;
    uint8_t (*volumeBack)(uint8_t volume) = nullptr;
    uint8_t (*panBack)(uint8_t pan) = nullptr;  // null: no pan
    // The envelope's eight levels and seven times as read back; false (or null) when the
    // format does not hold this wavesample's envelope.
    bool (*envelopeBack)(const Wavesample& w, uint8_t* levels, uint32_t* times) = nullptr;
};

// One field of one item that an export drops or changes.
struct Loss {
    ItemKey key;
    std::string itemName;
    LossField field;
    std::string text;    // "stereo mixed to mono"
    std::string format;  // the carriage's formatName
};

// The carriage records of the writer rows.
extern const Carriage kDescriptionCarriage;  // txt, the player
extern const Carriage kWavCarriage;
extern const Carriage kAuCarriage;
extern const Carriage kAiffCarriage;
extern const Carriage kIffCarriage;
extern const Carriage kPatCarriage;
extern const Carriage kRawCarriage;
extern const Carriage kSbkCarriage;
extern const Carriage kSdsCarriage;
extern const Carriage kWfsCarriage;
extern const Carriage kSf2Carriage;
extern const Carriage kSfzCarriage;

// The losses of exporting key through the export row (each item and field once). An
// unknown row or item gives none: the export itself refuses those.
std::vector<Loss> exportLosses(WaveStore& store, int row, ItemKey key);
// The losses of exporting one item with a carriage (exportLosses for a row's record).
std::vector<Loss> carriageLosses(WaveStore& store, const Carriage& carriage, ItemKey key);

// "'Bass 1': stereo mixed to mono (GUS patch)"
std::string lossLine(const Loss& loss);
// The field's name in reports: "channels", "loop type".
const char* lossFieldName(LossField field);

}  // namespace kavu
