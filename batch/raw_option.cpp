/*
 * Parses the --raw text into optional settings and lays them over the layout a wavesample already
 * has. Whether a setting was given is kept apart from its value, so an explicit 0 still overrides.
 * answerRawDataPage joins the two steps by applying the merged layout to the wavesample.
 */
#include "batch/raw_option.h"

#include <cstdlib>
#include <sstream>

namespace kavu {

namespace {

// Takes decimal, 0x hex and leading-zero octal up to 0xFFFFFFFF. On failure *out is left alone.
bool parseNumber(const std::string& s, std::optional<uint32_t>* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parseFlag(const std::string& s, std::optional<bool>* out) {
    // The comma operator stores the flag and then returns true for the parse itself, so "no" below
    // is also a successful parse.
    if (s == "1" || s == "yes" || s == "true") return *out = true, true;
    if (s == "0" || s == "no" || s == "false") return *out = false, true;
    return false;
}

bool parseEncoding(const std::string& s, std::optional<RawEncoding>* out) {
    if (s == "8")
        *out = RawEncoding::Pcm8;
    else if (s == "16")
        *out = RawEncoding::Pcm16;
    else if (s == "mulaw" || s == "mu-law")
        *out = RawEncoding::MuLaw;
    else if (s == "alaw" || s == "a-law")
        *out = RawEncoding::ALaw;
    else
        return false;
    return true;
}

}  // namespace

RawLayout RawSpec::over(RawLayout layout) const {
    if (encoding) layout.encoding = *encoding;
    // Tests for presence, not truth: signed=0 reaches the layout as false.
    if (isSigned) layout.isSigned = *isSigned;
    if (stereo) layout.stereo = *stereo;
    if (byteSwap) layout.byteSwap = *byteSwap;
    if (rate) layout.rate = *rate;
    if (offset) layout.dataOffset = *offset;
    // Without a size the data runs from the offset to the end of the file.
    layout.dataSize = size ? *size : kRawToEnd;
    return layout;
}

// Empty text gives a spec with no settings, which still counts as given. A repeated key takes its
// last value, and any error discards the whole spec. The error pointer may be null.
std::optional<RawSpec> parseRawSpec(const std::string& text, std::string* error) {
    RawSpec spec;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        // A key without "=" counts as 1, so "stereo" equals "stereo=1"; a bare "enc" fails, since
        // 1 is no encoding.
        std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        bool ok;
        if (key == "enc")
            ok = parseEncoding(value, &spec.encoding);
        else if (key == "signed")
            ok = parseFlag(value, &spec.isSigned);
        else if (key == "stereo")
            ok = parseFlag(value, &spec.stereo);
        else if (key == "swap")
            ok = parseFlag(value, &spec.byteSwap);
        else if (key == "rate")
            ok = parseNumber(value, &spec.rate) && *spec.rate > 0;
        else if (key == "offset")
            ok = parseNumber(value, &spec.offset);
        else if (key == "size")
            ok = parseNumber(value, &spec.size);
        else {
            if (error) *error = "unknown setting '" + key + '\'';
            return std::nullopt;
        }
        if (!ok) {
            if (error) (*error = "bad value '").append(value).append("' for ").append(key);
            return std::nullopt;
        }
    }
    return spec;
}

bool answerRawDataPage(const std::optional<RawSpec>& raw, WaveStore& store, uint32_t waveKey) {
    Wavesample* w = store.wave(waveKey);
    // Also false when the key names no wavesample.
    if (!raw || !w) return false;
    applyRawLayout(store, *w, raw->over(rawLayoutOf(*w)));
    return true;
}

}  // namespace kavu
