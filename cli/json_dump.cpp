/*
 * Writes a store as one JSON object: fields about the source file, then an array with an object
 * for each item. Object lays out one field per line and shows fields even when they hold nothing
 * of use, while Members builds the one-line objects of zones and leaves unset values out. itemJson
 * builds the text of one item from the type its record holds, and writeStoreJson sends that text
 * out before it asks for the next.
 */
#include "cli/json_dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/json_text.h"
#include "tables/tables.h"

namespace kavu {

namespace {

// Appends to the caller's string, which must outlive it, as must the indent text. The constructor
// writes the opening brace, but no destructor writes the closing one: the text is complete only
// after close.
class Object {
public:
    explicit Object(std::string& out, const char* indent) : out_(out), indent_(indent) { out_ += "{"; }
    // The value goes in as it stands, so it must already be valid JSON; plain text has to come
    // through str, which quotes it.
    void field(const char* name, const std::string& rawValue) {
        // The separator is written ahead of each field, so no comma is left after the last one.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_ += indent_;
        out_ += "  \"";
        out_ += name;
        out_ += "\": ";
        out_ += rawValue;
    }
    void num(const char* name, long long v) { field(name, std::to_string(v)); }
    void str(const char* name, const char* v) { field(name, jsonQuoted(v)); }
    void close() {
        out_ += "\n";
        out_ += indent_;
        out_ += "}";
    }

private:
    std::string& out_;
    const char* indent_;
    bool first_ = true;
};

template <typename Values>
std::string numberArray(const Values& values) {
    std::string s = "[";
    bool first = true;
    for (const auto& v : values) {
        if (!first) s += ", ";
        first = false;
        s += std::to_string(static_cast<long long>(v));
    }
    return s + "]";
}

void adpcmFields(Object& o, const AdpcmParams& a) {
    o.num("adpcmBlockBytes", a.blockBytes);
    o.num("adpcmFramesPerBlock", a.framesPerBlock);
    o.num("adpcmPairCount", a.pairCount);
    int16_t pairs[2 * kAdpcmMaxPairs];
    // Flattens the pairs in order: i = 5 takes coefficients[2][1]. All kAdpcmMaxPairs are written
    // whatever pairCount says, so the array has the same length in every dump.
    for (int i = 0; i < 2 * kAdpcmMaxPairs; ++i) pairs[i] = a.coefficients[i / 2][i % 2];
    o.field("adpcmCoefficients", numberArray(pairs));
    o.num("adpcmDataBytes", a.dataBytes);
}

// The number the dump has always shown as codecParam, from the description: the
// second channel's offset, the float byte order, the VOC coding, Digitrakker's packing.
uint32_t codecParamOf(const Wavesample& w) {
    const StoredLayout& l = w.layout;
    // Tested before the encoding: a split wavesample shows its offset even if it is, say, Float,
    // and the byte order is then not shown.
    if (l.arrangement == ChannelArrangement::Split) return l.secondChannelOffset;
    // A wavesample without a decode counts as Other and gives 0.
    switch (w.decode ? w.decode->encoding : Encoding::Other) {
        case Encoding::Float:
            return l.byteOrder == ByteOrder::Big ? 1 : 0;
        case Encoding::VocBlocks:
            return static_cast<uint32_t>(l.vocCoding);
        case Encoding::Digitrakker:
            return l.packing == Packing::DigitrakkerDeltas ? 1 : 0;
        default:
            return 0;
    }
}

void wavesampleFields(Object& o, const Wavesample& w) {
    o.str("name", w.name);
    o.str("sourcePath", w.sourcePath());
    // decode may be null; the field is then an empty string, not left out.
    o.str("decode", w.decode ? w.decode->name : "");
    o.num("dataOffset", w.dataOffset);
    o.num("bits", w.bits);
    o.num("isFloat", w.isFloat ? 1 : 0);
    o.num("bytesPerSample", w.bytesPerSample);
    o.num("channels", w.channels);
    o.num("length", w.length);
    o.num("rate", w.rate);
    o.num("isSigned", w.isSigned);
    o.num("loopStart", w.loopStart);
    o.num("loopEnd", w.loopEnd);
    o.num("loopStartFrac", w.loopStartFrac);
    o.num("loopEndFrac", w.loopEndFrac);
    o.num("loopFlags", w.loopFlags);
    o.num("rootKey", w.rootKey);
    o.num("lowKey", w.lowKey);
    o.num("highKey", w.highKey);
    o.num("fineTune", w.fineTune);
    o.num("pan", w.pan);
    o.num("volume", w.volume);
    o.num("scaleKey", w.scaleKey);
    o.num("scaleFactor", w.scaleFactor);
    o.num("hasEnvelope", w.hasEnvelope);
    o.field("envelopeTimes", numberArray(w.envelopeTimes));
    o.field("envelopeLevels", numberArray(w.envelopeLevels));
    o.num("owner", w.owner);
    o.num("codecParam", codecParamOf(w));
    adpcmFields(o, w.layout.adpcm);
    o.num("reserved", w.reserved);
}

// The members of one line, {"lowKey": 0, "highKey": 127}: only those given.
class Members {
public:
    void field(const char* name, const std::string& rawValue) {
        body_ += body_.empty() ? "\"" : ", \"";
        body_ += name;
        body_ += "\": ";
        body_ += rawValue;
    }
    // Takes the plain numbers, which are always written; an optional matches the template below
    // instead and is left out when unset.
    void num(const char* name, long long v) { field(name, std::to_string(v)); }
    template <typename T>
    void num(const char* name, const std::optional<T>& v) {
        if (v) num(name, static_cast<long long>(*v));
    }
    // The shortest text that reads back as the same float; null for what JSON has no number for.
    void real(const char* name, const std::optional<float>& v) {
        if (!v) return;
        // to_chars ignores the locale, so the decimal point is always a dot, and 0.1f gives "0.1"
        // and not the digits of its double. For an infinity or a NaN it writes a word JSON does
        // not allow, hence the null. A missing field therefore means unset, and null means set to
        // such a value.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, *v).ptr;
        field(name, std::isfinite(*v) ? std::string(text, end) : "null");
    }
    void object(const char* name, const Members& members) {
        // A group with nothing set disappears whole: a zone without filter values has no "filter"
        // field, not an empty one.
        if (!members.body_.empty()) field(name, members.text());
    }
    std::string text() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

// The stages both envelopes have; the sustain is a level in dB of one, percent of the other.
template <typename Envelope>
Members envelopeMembers(const Envelope& e, const char* sustainName, const std::optional<float>& sustain) {
    Members m;
    m.real("delay", e.delay);
    m.real("attack", e.attack);
    m.real("hold", e.hold);
    m.real("decay", e.decay);
    m.real(sustainName, sustain);
    m.real("release", e.release);
    m.real("keyToHold", e.keyToHold);
    m.real("keyToDecay", e.keyToDecay);
    return m;
}

Members modEnvelopeMembers(const ModEnvelope& e) {
    Members m = envelopeMembers(e, "sustain", e.sustain);
    m.real("toPitch", e.toPitch);
    m.real("toCutoff", e.toCutoff);
    return m;
}

Members lfoMembers(const Lfo& lfo) {
    Members m;
    m.real("delay", lfo.delay);
    m.real("frequency", lfo.frequency);
    m.real("toPitch", lfo.toPitch);
    m.real("toCutoff", lfo.toCutoff);
    m.real("toLevel", lfo.toLevel);
    return m;
}

// Adds to the caller's object, so the single values stand beside the zone's ranges, while the
// envelopes, LFOs and filter become objects inside it.
void zoneValueMembers(Members& m, const ZoneValues& v) {
    m.num("rootKey", v.rootKey);
    m.real("tuning", v.tuning);
    m.real("scaleTuning", v.scaleTuning);
    m.real("level", v.level);
    m.real("pan", v.pan);
    m.num("loopFlags", v.loopFlags);
    m.num("loopStart", v.loopStart);
    m.num("loopEnd", v.loopEnd);
    m.num("exclusiveClass", v.exclusiveClass);
    m.object("ampEnvelope", envelopeMembers(v.ampEnvelope, "sustainDb", v.ampEnvelope.sustainDb));
    m.object("modEnvelope", modEnvelopeMembers(v.modEnvelope));
    m.object("modLfo", lfoMembers(v.modLfo));
    m.object("vibLfo", lfoMembers(v.vibLfo));
    Members filter;
    filter.real("cutoff", v.filter.cutoff);
    filter.real("resonance", v.filter.resonance);
    m.object("filter", filter);
}

// One zone a line: its ranges and wavesample, then only the values it sets.
std::string zonesArray(const std::vector<Zone>& zones) {
    if (zones.empty()) return "[]";
    std::string text = "[";
    for (size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        Members m;
        m.num("lowKey", z.lowKey);
        m.num("highKey", z.highKey);
        m.num("lowVel", z.lowVel);
        m.num("highVel", z.highVel);
        m.num("wave", z.wave);
        // values gives null for a zone that has none; its line then ends after the wavesample.
        if (const ZoneValues* v = z.values()) zoneValueMembers(m, *v);
        // Eight spaces put each zone one step inside the "zones" field, which stands at six: the
        // item's indent of four and the two that Object adds. The closing bracket returns to six.
        text += i ? ",\n        " : "\n        ";
        text += m.text();
    }
    return text + "\n      ]";
}

void instrumentFields(Object& o, const Instrument& inst) {
    const Layer& l = inst.layer;
    o.str("name", inst.name);
    o.str("notice", inst.notice);
    o.num("program", inst.program);
    o.num("bank", inst.bankNumber);
    o.num("layerUsed", l.layerUsed);
    o.field("keyMap", numberArray(l.keyMap));
    o.num("layerVolume", l.layerVolume);
    o.num("splitCount", l.splitCount);
    std::string splits = "[";
    // Reads at most 128 splits, while the splitCount field above shows the stored count unchanged.
    for (int i = 0; i < l.splitCount && i < 128; ++i) {
        if (i) splits += ", ";
        splits += "{\"waveKey\": " + std::to_string(l.splits[i].waveKey) +
                  ", \"lowKey\": " + std::to_string(l.splits[i].lowKey) +
                  ", \"highKey\": " + std::to_string(l.splits[i].highKey) + "}";
    }
    o.field("splits", splits + "]");
    o.field("zones", zonesArray(inst.zones));
    o.num("layerBytes", l.layerBytes);
    o.num("waveCount", inst.waveCount);
    o.num("totalBytes", inst.totalBytes);
}

}  // namespace

namespace {

std::string itemJson(ItemKey key, const Record& record) {
    std::string text;
    Object o(text, "    ");
    o.num("key", key);
    o.str("kind", kindName(key));
    // The kind field comes from the key, but the record's own type decides which fields follow. A
    // record that is none of these three gets its name alone.
    if (auto* w = std::get_if<Wavesample>(&record)) {
        wavesampleFields(o, *w);
    } else if (auto* i = std::get_if<Instrument>(&record)) {
        instrumentFields(o, *i);
    } else if (auto* b = std::get_if<BankItem>(&record)) {
        o.str("name", b->name);
        o.str("sourcePath", b->sourcePath());
    } else {
        o.str("name", recordName(record));
    }
    o.close();
    return text;
}

}  // namespace

bool writeStoreJson(std::FILE* out, WaveStore& store, const std::string& path) {
    // The fields before the items, as one object whose closing brace comes last.
    std::string head;
    // close is not called on this one: the "items" field opens a bracket as its raw value, and the
    // last fputs below ends both the array and the object.
    Object top(head, "");
    // 2: instruments hold their bank, program and zones.
    top.num("schema", 2);
    top.str("file", path.c_str());
    top.num("fileSize", store.fileSize);
    top.num("sourceFormat", store.sourceFormat);
    std::string ext;
    getImportFormat(store.sourceFormat, &ext, nullptr);
    top.str("sourceExtension", ext.c_str());
    top.str("sourceDescription", importDescription(store.sourceFormat));
    top.field("items", "[");
    std::fputs(head.c_str(), out);
    // One item at a time: the text of the whole store is never held at once.
    bool first = true;
    for (const auto& [k, record] : store.items()) {
        std::fputs(first ? "\n    " : ",\n    ", out);
        first = false;
        std::fputs(itemJson(static_cast<ItemKey>(k), record).c_str(), out);
    }
    // If first is still true there were no items, and the bracket closes directly to give "items":
    // [].
    std::fputs(first ? "]\n}\n" : "\n  ]\n}\n", out);
    // The fputs results above are not looked at one by one: the stream's error flag keeps an
    // earlier failure, and the flush brings out one still waiting in the buffer, such as a full
    // disk.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace kavu
