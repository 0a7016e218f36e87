// The losses of an export: each item it writes against the carriage of its format.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tables/carriage.h"
#include "tables/tables.h"

namespace kavu {

namespace {

// The store's values for fields a file does not give.
constexpr uint32_t kDefaultRate = 22050;
constexpr uint8_t kDefaultRootKey = 60;
constexpr uint8_t kDefaultPan = 63;
// Level 127 counts as full: a format that holds no level loses nothing from it, and
// checkZoneLevels divides by it when it folds one level into another.
constexpr uint8_t kFullLevel = 127;
constexpr uint8_t kDefaultScaleKey = 60;
constexpr uint16_t kDefaultScaleFactor = 1024;

// Texts are cut at 159 characters, so callers append lists of open length outside this function.
// The values go through C varargs, so a std::string has to be passed as c_str().
std::string format(const char* pattern, auto... values) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, values...);
    return buf;
}

// Collects the losses of one item, one entry per field.
class ItemLosses {
public:
    ItemLosses(const Carriage& c, ItemKey key, const char* name, std::vector<Loss>& out)
        : carriage_(c), key_(key), name_(name), out_(out) {}

    // Scans the whole shared list for an entry with the same item and field and extends it. A
    // reversed sample with a bidirectional loop can thus give one loop type entry reading "reverse
    // playback dropped, bidirectional loop becomes a forward loop". Calling it twice with the same
    // text repeats that text.
    void add(LossField field, const std::string& text) {
        for (Loss& l : out_)
            if (l.key == key_ && l.field == field) {
                l.text += ", " + text;
                return;
            }
        out_.push_back({key_, name_, field, text, carriage_.formatName});
    }

private:
    const Carriage& carriage_;
    ItemKey key_;
    std::string name_;
    // The caller's list, shared by the collectors of all items in one export. Both it and the
    // carriage are held by reference and must outlive this object.
    std::vector<Loss>& out_;
};

// kLoopEnabled is tested as a mask: one of its bits is enough to count as a loop. checkLoopType
// looks at whether all of them are set.
bool loopOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }

// The width branches exclude each other, so a sample gets at most one width text. 24-bit integer
// samples with maxBits 16 give "24-bit samples made 16-bit".
void checkData(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    // The writers round and dither what they make narrower (keptFormat).
    if (w.isFloat && !c.holdsFloat)
        l.add(LossField::Width, format("%d-bit float samples made %d-bit", w.bits, c.maxBits));
    else if (w.isFloat && w.bits > 32)
        l.add(LossField::Width, format("%d-bit float samples made 32-bit float", w.bits));
    else if (!w.isFloat && w.bits > c.maxBits)
        l.add(LossField::Width, format("%d-bit samples made %d-bit", w.bits, c.maxBits));
    if (w.channels > c.maxChannels) l.add(LossField::Channels, "stereo mixed to mono");
    if (w.length > c.maxLength)
        l.add(LossField::Length,
              format("length %u frames beyond the %u the format holds", w.length, c.maxLength));
}

void checkRate(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    // A maxRate of 0 marks a format that stores no rate. A sample at the default 22050 Hz then
    // loses nothing, while one at 44100 Hz is reported.
    if (c.maxRate == 0) {
        if (w.rate != kDefaultRate) l.add(LossField::Rate, format("rate %u Hz not stored", w.rate));
    } else if (w.rate > c.maxRate) {
        l.add(LossField::Rate, format("rate %u Hz above the %u Hz the format holds", w.rate, c.maxRate));
    } else if (c.rateBack && c.rateBack(w) != w.rate) {
        // rateBack gives the rate as it would read back after the format's own rounding. It is
        // asked only for rates within maxRate.
        l.add(LossField::Rate, format("rate %u Hz becomes %u Hz", w.rate, c.rateBack(w)));
    }
}

void checkLoopType(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    // Reverse playback is tested before the return below because it is reported for samples
    // without a loop too.
    if ((w.loopFlags & kLoopReverse) && !(c.loopTypes & kCarriesReverse))
        l.add(LossField::LoopType, "reverse playback dropped");
    if (!loopOn(w)) return;
    if ((w.loopFlags & kLoopBidi) && !(c.loopTypes & kCarriesBidi))
        l.add(LossField::LoopType, "bidirectional loop becomes a forward loop");
    // Reached with at least one loop bit set, so this finds the loops with only part of the mask:
    // kLoopOn set means a loop without sustain, otherwise a sustain-only loop.
    if ((w.loopFlags & kLoopEnabled) != kLoopEnabled && !(c.loopTypes & kCarriesSustainModes))
        l.add(LossField::LoopType, (w.loopFlags & kLoopOn) ? "loop without sustain becomes a sustain loop"
                                                           : "sustain-only loop becomes a sustain loop");
}

void checkLoop(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    // The type is checked even when the format holds no loop, so such a sample can get both a loop
    // type and a loop entry.
    checkLoopType(c, w, l);
    if (!loopOn(w)) return;
    if (!c.loop) {
        l.add(LossField::Loop, format("loop %u-%u dropped", w.loopStart, w.loopEnd));
        return;
    }
    // Zeros stand for a format without fractionsBack, which keeps whole frames. A start fraction
    // of 128 then reads "128/256 and 0/256 become 0/256 and 0/256".
    uint8_t start = 0, end = 0;
    if (c.fractionsBack) c.fractionsBack(w, &start, &end);
    if (start != w.loopStartFrac || end != w.loopEndFrac)
        l.add(LossField::LoopFractions,
              format("loop point fractions %u/256 and %u/256 become %u/256 and %u/256", w.loopStartFrac,
                     w.loopEndFrac, start, end));
}

// Compares the envelope as it would read back with the original, byte for byte, so the smallest
// rounding counts as a change. The two arrays start uninitialised and are compared only after
// envelopeBack has returned true. Their sizes must match the wavesample's own arrays.
void checkEnvelope(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    if (!w.hasEnvelope) return;
    uint8_t levels[8];
    uint32_t times[7];
    if (!c.envelopeBack || !c.envelopeBack(w, levels, times)) {
        l.add(LossField::Envelope, "envelope dropped");
    } else if (std::memcmp(levels, w.envelopeLevels, sizeof levels) != 0 ||
               std::memcmp(times, w.envelopeTimes, sizeof times) != 0) {
        l.add(LossField::Envelope, "envelope levels or times change");
    }
}

void checkRelease(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    if (!c.sampledRelease) {
        if (w.loopFlags & kLoopRelease) l.add(LossField::SampledRelease, "sampled release dropped");
        if (w.loopFlags & kLoopClamped) l.add(LossField::SampledRelease, "clamped release dropped");
    }
    checkEnvelope(c, w, l);
    if ((w.scaleKey != kDefaultScaleKey || w.scaleFactor != kDefaultScaleFactor) && !c.pitchScaling)
        l.add(LossField::PitchScaling, "pitch scaling dropped");
}

// One number for a root key and fine tune, in 1/128 semitones, so that different pairs of the same
// pitch compare equal: key 61 with -128 and key 60 with 0 both give 7680.
int pitchOf(uint8_t rootKey, int8_t fineTune) { return rootKey * 128 + fineTune; }

// The pair a reader would get back. A format without a root key yields key 60 and no fine tune;
// one without a tuningBack function returns the pair unchanged.
Tuning tuningBack(const Carriage& c, const Wavesample& w) {
    if (!c.rootKey) return {kDefaultRootKey, 0};
    return c.tuningBack ? c.tuningBack(w) : Tuning{w.rootKey, w.fineTune};
}

// Root key and fine tune travel together in several formats: the root key is lost when
// a sample without fine tune would not keep its pitch.
void checkTuning(const Carriage& c, const Wavesample& w, ItemLosses& l) {
    // A copy with the fine tune cleared shows what happens to the root key by itself. Without this
    // step, a lost fine tune could be taken for a lost root key.
    Wavesample whole = w;
    whole.fineTune = 0;
    const Tuning rootBack = tuningBack(c, whole);
    if (pitchOf(rootBack.rootKey, rootBack.fineTune) != pitchOf(w.rootKey, 0)) {
        l.add(LossField::RootKey, c.rootKey ? format("root key %u becomes %u", w.rootKey, rootBack.rootKey)
                                            : format("root key %u not stored", w.rootKey));
        // Once the root key is lost the fine tune is not judged, so one tuning problem does not
        // show up under two fields.
        return;
    }
    if (w.fineTune == 0) return;
    // The second trip uses the real fine tune. If key 60 with +50 comes back as key 61 with -80,
    // the pitch is 7728 against 7680 for the bare root key, so the text reads "+50/128 semitone
    // becomes +48".
    const Tuning back = tuningBack(c, w);
    if (pitchOf(back.rootKey, back.fineTune) == pitchOf(w.rootKey, w.fineTune)) return;
    if (c.fineTuneInRate)
        l.add(LossField::FineTune, format("fine tune %+d/128 semitone folded into the rate", w.fineTune));
    else if (back.fineTune == 0 && back.rootKey == w.rootKey)
        l.add(LossField::FineTune, format("fine tune %+d/128 semitone not stored", w.fineTune));
    else
        l.add(LossField::FineTune, format("fine tune %+d/128 semitone becomes %+d", w.fineTune,
                                          pitchOf(back.rootKey, back.fineTune) - pitchOf(w.rootKey, 0)));
}

// The names the store makes up for items a file leaves unnamed ("3 : unnamed wave") are
// not the item's own: a format without names loses nothing of them.
bool madeUpName(const char* name) {
    const char* p = name;
    while (*p >= '0' && *p <= '9') ++p;
    // At least one digit is needed and the rest must match exactly, so "3 : unnamed wave" is made
    // up, while " : unnamed wave" and "3 : unnamed wave 2" count as real names.
    return p != name && (std::strcmp(p, " : unnamed wave") == 0 || std::strcmp(p, " : unnamed inst") == 0);
}

// A limit of 0 means the format has no names. Lengths are counted in bytes, and the text quotes
// the part of the name that fits.
void checkName(const char* name, uint8_t limit, ItemLosses& l) {
    const size_t length = std::strlen(name);
    if (length == 0 || madeUpName(name)) return;
    if (limit == 0)
        l.add(LossField::Name, "name not stored");
    else if (length > limit)
        l.add(LossField::Name, format("name cut to %u characters ('%.*s')", limit, int{limit}, name));
}

// heldAlone tells whether the format has a place for this level on its own. Without such a place,
// or without volumeBack, everything but full level is reported as dropped: volume 100 is, 127 is
// not.
void checkLevel(const Carriage& c, uint8_t volume, bool heldAlone, ItemLosses& l) {
    if (!heldAlone || !c.volumeBack) {
        if (volume != kFullLevel) l.add(LossField::Volume, format("volume %u dropped", volume));
    } else if (c.volumeBack(volume) != volume) {
        l.add(LossField::Volume, format("volume %u becomes %u", volume, c.volumeBack(volume)));
    }
}

// A wavesample exported alone, or as the sample of an instrument (whose level and key
// ranges the format holds instead of its own).
void checkWave(const Carriage& c, ItemKey key, const Wavesample& w, bool alone, std::vector<Loss>& out) {
    ItemLosses l(c, key, w.name, out);
    checkData(c, w, l);
    checkRate(c, w, l);
    checkLoop(c, w, l);
    checkRelease(c, w, l);
    checkTuning(c, w, l);
    checkName(w.name, c.waveNameLength, l);
    // Under an instrument, a level held per zone is checked with the instrument's.
    const bool zoneLevel = c.volume == VolumeCarriage::Zone;
    // A wavesample exported alone can use the level slot of a zone or of an instrument. Under an
    // instrument that slot is taken by the instrument's level, so the wavesample's own volume is
    // treated as having no place.
    const bool levelAlone = alone && (zoneLevel || c.volume == VolumeCarriage::Instrument);
    if (alone || !zoneLevel) checkLevel(c, w.volume, levelAlone, l);
    // Without panBack the format holds no pan, and only the default 63 survives. With it, the
    // value that would come back is compared.
    if (c.panBack ? c.panBack(w.pan) != w.pan : w.pan != kDefaultPan)
        l.add(LossField::Pan, c.panBack ? format("pan %u becomes %u", w.pan, c.panBack(w.pan))
                                        : format("pan %u dropped", w.pan));
    // Keys 0-127 are the full range and restrict nothing. The test below applies to lone
    // wavesamples, since the splits give the ranges under an instrument.
    const bool ownRange = w.lowKey != 0 || w.highKey != 127;
    if (alone && ownRange && !c.keyRange)
        l.add(LossField::KeyRange, format("key range %u-%u dropped", w.lowKey, w.highKey));
}

// A format that holds one level per zone holds the instrument's only folded into the level
// of each of its wavesamples (an instrument without splits keeps none).
void checkZoneLevels(const Carriage& c, WaveStore& store, const Instrument& inst, ItemLosses& l) {
    const int layer = inst.layer.layerVolume;
    // The clamp keeps the split index within 0-127 and turns a negative count into no splits.
    const int splits = std::clamp(inst.layer.splitCount, 0, 128);
    // With no splits there is no wavesample level to fold into, so the instrument's level is lost
    // unless it is full.
    if (splits == 0 || !c.volumeBack) checkLevel(c, inst.layer.layerVolume, false, l);
    if (!c.volumeBack) return;
    for (int i = 0; i < splits; ++i) {
        const Wavesample* w = store.wave(inst.layer.splits[i].waveKey);
        if (!w) continue;
        // The level a zone gets is the product scaled by full level and rounded down: volume 100
        // under layer 64 gives 6400 / 127 = 50. The cap at 255 keeps larger products from wrapping
        // in the byte.
        const auto played = static_cast<uint8_t>(std::min(w->volume * layer / kFullLevel, 255));
        const uint8_t back = c.volumeBack(played);
        if (back != played) {
            l.add(LossField::Volume, format("level %u of '%s' becomes %u", played, w->name, back));
            // The first split whose level changes stands for the instrument; later splits add no
            // further text.
            return;
        }
    }
}

// "keys 60-72 vel 0-63", "key 60 vel 0-127"
std::string zoneRange(int lowKey, int highKey, int lowVel, int highVel) {
    return lowKey == highKey ? format("key %d vel %d-%d", lowKey, lowVel, highVel)
                             : format("keys %d-%d vel %d-%d", lowKey, highKey, lowVel, highVel);
}

std::string zoneRange(const Zone& z) { return zoneRange(z.lowKey, z.highKey, z.lowVel, z.highVel); }

std::string zonesCounted(size_t n) { return n == 1 ? "1 zone" : format("%zu zones", n); }

// The ranges of the zones one loss line names: a bank of many layers lists the first few.
class ZoneRanges {
public:
    // The count goes on after the stored ranges are full, so list() can tell how many it leaves
    // out: 11 ranges give eight and ", and 3 more".
    void add(const std::string& range) {
        if (ranges_.size() < kListed) ranges_.push_back(range);
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    size_t count() const { return count_; }
    std::string list() const {
        std::string text;
        for (const std::string& r : ranges_) text += (text.empty() ? "" : ", ") + r;
        if (count_ > ranges_.size()) text += format(", and %zu more", count_ - ranges_.size());
        return text;
    }

private:
    static constexpr size_t kListed = 8;
    std::vector<std::string> ranges_;
    size_t count_ = 0;
};

using ShownZones = std::array<int, 128>;

// The zone the key map shows on each key (-1: none): what a writer of the key map writes.
ShownZones shownZones(const std::vector<Zone>& zones) {
    // The entries are indices into this very vector of zones, so it must not be reordered or
    // resized while the result is in use.
    ShownZones shown{};
    for (int key = 0; key < 128; ++key) shown[static_cast<size_t>(key)] = viewZoneForKey(zones, key);
    return shown;
}

// Calls part(from, to) for each run of the zone's keys on which the key map shows it (or,
// with shownHere false, shows another zone or none).
template <typename Part>
void zoneRuns(const ShownZones& shown, const Zone& z, int index, bool shownHere, Part part) {
    // Keys above 127 have no entry in the shown array, so the zone is cut there.
    const int high = std::min<int>(z.highKey, 127);
    int from = -1;
    // Runs one step past the last key so that a run reaching the end is still closed. The bound is
    // tested before the array is read, so key 128 is never looked up. For a zone on 60-72 shown on
    // 60-64 and 70-72, part gets (60, 64) and (70, 72), and with shownHere false it gets (65, 69).
    for (int key = z.lowKey; key <= high + 1; ++key) {
        const bool inRun = key <= high && (shown[static_cast<size_t>(key)] == index) == shownHere;
        if (inRun && from < 0) from = key;
        if (!inRun && from >= 0) {
            part(from, key - 1);
            from = -1;
        }
    }
}

// A writer of the key map writes one zone per key: the layers beneath it are not written,
// and the zone it writes plays at every velocity.
void checkKeyMapZones(const std::vector<Zone>& zones, const ShownZones& shown, ItemLosses& l) {
    ZoneRanges hidden, velocities;
    // Counts zones, while the hidden list counts runs: a zone covered at both ends adds two ranges
    // but is one zone.
    size_t hiddenZones = 0;
    for (size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        const int index = static_cast<int>(i);
        bool anyHidden = false;
        zoneRuns(shown, z, index, false, [&](int from, int to) {
            hidden.add(zoneRange(from, to, z.lowVel, z.highVel));
            anyHidden = true;
        });
        if (anyHidden) ++hiddenZones;
        // A zone that already plays at every velocity loses nothing when its range is widened to
        // 0-127.
        if (z.lowVel == 0 && z.highVel == 127) continue;
        zoneRuns(shown, z, index, true,
                 [&](int from, int to) { velocities.add(zoneRange(from, to, z.lowVel, z.highVel)); });
    }
    // With two layers on keys 60-72, velocities 0-63 shown and 64-127 beneath, the hidden text
    // names "keys 60-72 vel 64-127" and the velocity text "keys 60-72 vel 0-63". Both land in one
    // zones entry.
    if (!hidden.empty())
        l.add(LossField::Zones,
              format("%s not written (%s the key map does not show: ", zonesCounted(hiddenZones).c_str(),
                     hiddenZones == 1 ? "a layer" : "layers") +
                  hidden.list() + ")");
    if (!velocities.empty())
        l.add(LossField::Zones, "velocity ranges become 0-127 (" + velocities.list() + ")");
}

// A loop value the zone leaves unset falls back to the wavesample's, so only set values that
// differ count.
bool loopDiffers(const ZoneValues& v, const Wavesample& w) {
    return (v.loopFlags && *v.loopFlags != w.loopFlags) || (v.loopStart && *v.loopStart != w.loopStart) ||
           (v.loopEnd && *v.loopEnd != w.loopEnd);
}

// The wavesample's own pitch scaling in cents per key (a scale factor of 1024 plays the
// keyboard's semitones).
float waveScaleTuning(const Wavesample& w) { return 100.0F * static_cast<float>(w.scaleFactor) / 1024.0F; }

// A value of a zone, and when setting it changes what the zone plays: a root key or loop
// the wavesample has itself, no tuning, the wavesample's own pitch scaling or exclusive
// class 0 change nothing.
struct ZoneValueKind {
    // The bit a carriage has set in zoneValues when its format writes this kind of value.
    uint16_t bit;
    LossField field;
    const char* what;
    // Called with the zone's own wavesample. It is a plain function pointer, so the lambdas in the
    // table cannot capture anything.
    bool (*changes)(const ZoneValues& v, const Wavesample& w);
};

// The table's order is the order in which losses are added. Level and pan count as soon as they
// are set, whatever their value, while envelopes, LFOs and the filter count when they differ from
// a default-constructed one. Kinds that share a field, such as the two envelopes, end up joined in
// one entry.
constexpr ZoneValueKind kZoneValueKinds[] = {
    {kZoneRootKey, LossField::RootKey, "root key",
     [](const ZoneValues& v, const Wavesample& w) { return v.rootKey && *v.rootKey != w.rootKey; }},
    {kZoneTuning, LossField::FineTune, "tuning",
     [](const ZoneValues& v, const Wavesample&) { return v.tuning && *v.tuning != 0; }},
    {kZoneScaleTuning, LossField::PitchScaling, "scale tuning",
     [](const ZoneValues& v, const Wavesample& w) {
         // An exact float comparison: a scale factor of 1024 gives 100 cents per key and 512 gives
         // 50, and the division by a power of two adds no rounding.
         return v.scaleTuning && *v.scaleTuning != waveScaleTuning(w);
     }},
    {kZoneLevel, LossField::Volume, "level",
     [](const ZoneValues& v, const Wavesample&) { return v.level.has_value(); }},
    {kZonePan, LossField::Pan, "pan",
     [](const ZoneValues& v, const Wavesample&) { return v.pan.has_value(); }},
    {kZoneLoop, LossField::Loop, "loop", loopDiffers},
    {kZoneExclusiveClass, LossField::ExclusiveClass, "exclusive class",
     [](const ZoneValues& v, const Wavesample&) { return v.exclusiveClass && *v.exclusiveClass != 0; }},
    {kZoneAmpEnvelope, LossField::Envelope, "amplitude envelope",
     [](const ZoneValues& v, const Wavesample&) { return v.ampEnvelope != AmpEnvelope{}; }},
    {kZoneModEnvelope, LossField::Envelope, "modulation envelope",
     [](const ZoneValues& v, const Wavesample&) { return v.modEnvelope != ModEnvelope{}; }},
    {kZoneModLfo, LossField::Lfo, "modulation LFO",
     [](const ZoneValues& v, const Wavesample&) { return v.modLfo != Lfo{}; }},
    {kZoneVibLfo, LossField::Lfo, "vibrato LFO",
     [](const ZoneValues& v, const Wavesample&) { return v.vibLfo != Lfo{}; }},
    {kZoneFilter, LossField::Filter, "low-pass filter",
     [](const ZoneValues& v, const Wavesample&) { return v.filter != LowPass{}; }},
};

// The values the written zones set that the format does not write, one line per kind.
void checkZoneValues(const Carriage& c, WaveStore& store, const std::vector<Zone>& zones,
                     const std::vector<bool>& written, ItemLosses& l) {
    for (const ZoneValueKind& kind : kZoneValueKinds) {
        if (c.zoneValues & kind.bit) continue;
        ZoneRanges lost;
        for (size_t i = 0; i < zones.size(); ++i) {
            const ZoneValues* v = zones[i].values();
            // A zone stores a bare wave number; the kind bits turn it into a key the store can
            // look up.
            const Wavesample* w = store.wave(zones[i].wave | kWaveKind);
            // Zones that are not written are skipped because checkKeyMapZones has already reported
            // them. Zones without values or whose wavesample is not found are passed over.
            if (written[i] && v && w && kind.changes(*v, *w)) lost.add(zoneRange(zones[i]));
        }
        if (lost.empty()) continue;
        l.add(kind.field, format("%s of %s dropped (", kind.what, zonesCounted(lost.count()).c_str()) +
                              lost.list() + ")");
    }
}

void checkZones(const Carriage& c, WaveStore& store, const Instrument& inst, ItemLosses& l) {
    const std::vector<Zone>& zones = inst.zones;
    // Runs parallel to the zones. It starts all true when the format writes every zone; for a key
    // map it starts false, and each zone shown on at least one key is then marked.
    std::vector<bool> written(zones.size(), c.zones == ZoneCarriage::All);
    if (c.zones == ZoneCarriage::KeyMap) {
        const ShownZones shown = shownZones(zones);
        for (int z : shown)
            if (z >= 0) written[static_cast<size_t>(z)] = true;
        checkKeyMapZones(zones, shown, l);
    }
    checkZoneValues(c, store, zones, written, l);
}

void checkInstrument(const Carriage& c, WaveStore& store, ItemKey key, const Instrument& inst,
                     std::vector<Loss>& out) {
    ItemLosses l(c, key, inst.name, out);
    checkName(inst.name, c.instrumentNameLength, l);
    // Formats with a level per zone need the folded levels checked, the counterpart of the volume
    // check that checkWave leaves out for wavesamples under an instrument.
    if (c.volume == VolumeCarriage::Zone)
        checkZoneLevels(c, store, inst, l);
    else
        checkLevel(c, inst.layer.layerVolume, c.volume != VolumeCarriage::None, l);
    const int splits = std::clamp(inst.layer.splitCount, 0, 128);
    for (int i = 0; i < splits; ++i)
        if (inst.layer.splits[i].highKey > c.highestKey) {
            // One split reaching above the highest key is enough; the text names the limit and not
            // the split, so the loop ends here.
            l.add(LossField::KeyRange, format("keys above %u dropped", c.highestKey));
            break;
        }
    if (c.zones != ZoneCarriage::None) checkZones(c, store, inst, l);
}

// The items an export writes: wavesamples (alone, or under an instrument) and instruments.
struct ExportItems {
    std::vector<ItemKey> aloneWaves;
    std::vector<ItemKey> instrumentWaves;
    std::vector<ItemKey> instruments;
    std::vector<ItemKey> leftOut;  // wavesamples a bank of instruments does not hold
};

void addInstrument(WaveStore& store, ItemKey key, ExportItems& items) {
    // A key without an instrument adds nothing, so the later lookups of the listed instruments can
    // be dereferenced.
    const Instrument* inst = store.instrument(key);
    if (!inst) return;
    items.instruments.push_back(key);
    const int splits = std::clamp(inst->layer.splitCount, 0, 128);
    for (int i = 0; i < splits; ++i) {
        const ItemKey wave = inst->layer.splits[i].waveKey;
        auto& list = items.instrumentWaves;
        // Splits often share a wavesample. Listing it once matters because a second check would
        // append the same loss texts again to its entries. Keys the store does not know are left
        // out.
        if (store.wave(wave) && std::find(list.begin(), list.end(), wave) == list.end()) list.push_back(wave);
    }
}

// A bank writes every instrument with splits (every instrument when it keeps its lone
// wavesamples too, as presets of their own).
ExportItems bankItems(WaveStore& store, const Carriage& c) {
    ExportItems items;
    // Decides both where wavesamples without an owner go, to the export or to the left-out list,
    // and whether instruments without splits are written.
    const bool unownedAlone = c.bankKeepsLoneWaves;
    for (const auto& [k, record] : store.items()) {
        const auto key = static_cast<ItemKey>(k);
        if (const auto* inst = std::get_if<Instrument>(&record)) {
            if (unownedAlone || inst->layer.splitCount > 0) addInstrument(store, key, items);
        } else if (const auto* w = std::get_if<Wavesample>(&record); w && w->owner == kNoItem) {
            (unownedAlone ? items.aloneWaves : items.leftOut).push_back(key);
        }
    }
    return items;
}

// The wavesamples written without their frames, since the import did not read the file
// that held them.
void addUnreadSampleFiles(WaveStore& store, const Carriage& c, const ExportItems& items,
                          std::vector<Loss>& out) {
    for (const auto& [k, file] : store.unreadSampleFiles) {
        const auto& alone = items.aloneWaves;
        const auto& played = items.instrumentWaves;
        if (std::find(alone.begin(), alone.end(), k) == alone.end() &&
            std::find(played.begin(), played.end(), k) == played.end())
            continue;
        // The lookup needs no test, since both lists take only keys whose wavesample was found.
        // Wavesamples left out of the export do not get this entry.
        out.push_back({k, store.wave(k)->name, LossField::SampleFile,
                       "sample file '" + file + "' not read: no frames", c.formatName});
    }
}

}  // namespace

// Sorts what the key stands for into items, then checks them in a fixed order: lone wavesamples,
// those under instruments, instruments, left-out wavesamples, unread sample files. A key that
// matches no item, or a format that converts nothing, gives an empty list.
std::vector<Loss> carriageLosses(WaveStore& store, const Carriage& c, ItemKey key) {
    std::vector<Loss> out;
    if (c.convertsNothing) return out;
    ExportItems items;
    if (isWaveKey(key) && store.wave(key))
        items.aloneWaves.push_back(key);
    else if (isInstKey(key))
        addInstrument(store, key, items);
    else if (isBankKey(key))
        items = bankItems(store, c);
    for (ItemKey k : items.aloneWaves) checkWave(c, k, *store.wave(k), true, out);
    // A wavesample without an owner can still be played by an instrument of the bank. It has then
    // been checked as a lone one and is not checked again.
    for (ItemKey k : items.instrumentWaves)
        if (std::find(items.aloneWaves.begin(), items.aloneWaves.end(), k) == items.aloneWaves.end())
            checkWave(c, k, *store.wave(k), false, out);
    for (ItemKey k : items.instruments) checkInstrument(c, store, k, *store.instrument(k), out);
    for (ItemKey k : items.leftOut)
        out.push_back({k, store.wave(k)->name, LossField::NotWritten,
                       "not written: it belongs to no instrument", c.formatName});
    addUnreadSampleFiles(store, c, items, out);
    return out;
}

std::vector<Loss> exportLosses(WaveStore& store, int row, ItemKey key) {
    // The row is tested against its range before it is used to look up a format. An empty result
    // can mean that nothing is lost, or that the row cannot export this key at all.
    if (row < 0 || row >= exportRowCount() || !exportRowAvailable(row)) return {};
    const ExportFormat& f = exportFormat(row);
    if (!(f.kindMask & (key & kKindMask))) return {};
    if (!store.fetch(key)) return {};
    // With no carriage there is nothing to compare, so a single undeclared entry is returned. It
    // gives the extension as the format, because formatName comes from the carriage.
    if (!f.carries) {
        const char* name = recordName(*store.fetch(key));
        return {{key, name, LossField::Undeclared, "what the format keeps is not declared", f.ext}};
    }
    return carriageLosses(store, *f.carries, key);
}

std::string lossLine(const Loss& loss) {
    return "'" + loss.itemName + "': " + loss.text + " (" + loss.format + ")";
}

const char* lossFieldName(LossField field) {
    // Indexed by the enum's value, so the names must stand in the order of LossField. The
    // assertion below checks the number of names against Undeclared as the last value, not their
    // order.
    static constexpr const char* kNames[] = {
        "width",     "channels",        "rate",          "length",      "loop",       "loop fractions",
        "loop type", "release",         "root key",      "fine tune",   "key range",  "volume",
        "pan",       "envelope",        "pitch scaling", "name",        "zones",      "filter",
        "LFO",       "exclusive class", "not written",   "sample file", "undeclared",
    };
    static_assert(std::size(kNames) == static_cast<size_t>(LossField::Undeclared) + 1);
    return kNames[static_cast<size_t>(field)];
}

}  // namespace kavu
