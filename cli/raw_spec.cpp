/*
 * Turns comma-separated settings into a RawSpec, then lays that spec over a wavesample. Parsing
 * starts from the struct's defaults, overwrites one field per item and stops at the first bad one,
 * so the caller gets a whole spec or none. Applying sets the sample format first, because the
 * frame count worked out last depends on it.
 */
#include "cli/raw_spec.h"

#include <cstdlib>
#include <sstream>

#include "codecs/decoders.h"

namespace kavu {

namespace {

// Base 0 accepts decimal, 0x hex and, after a leading 0, octal: 010 is 8. Trailing text or a value
// over 32 bits fails.
bool parseNumber(const std::string& s, uint32_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parseFlag(const std::string& s, bool* out) {
    if (s == "1" || s == "yes" || s == "true") return *out = true, true;
    if (s == "0" || s == "no" || s == "false") return *out = false, true;
    return false;
}

}  // namespace

std::optional<RawSpec> parseRawSpec(const std::string& text, std::string* error) {
    RawSpec spec;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        // A key without = counts as 1, so a bare stereo turns the flag on, while a bare enc fails.
        std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        bool ok = true;
        uint32_t n = 0;
        if (key == "enc") {
            if (value == "8") spec.encoding = RawSpec::Encoding::Pcm8;
            else if (value == "16") spec.encoding = RawSpec::Encoding::Pcm16;
            else if (value == "mulaw" || value == "mu-law") spec.encoding = RawSpec::Encoding::MuLaw;
            else if (value == "alaw" || value == "a-law") spec.encoding = RawSpec::Encoding::ALaw;
            else ok = false;
        } else if (key == "signed") {
            ok = parseFlag(value, &spec.isSigned);
        } else if (key == "stereo") {
            ok = parseFlag(value, &spec.stereo);
        } else if (key == "swap") {
            ok = parseFlag(value, &spec.byteSwap);
        } else if (key == "rate") {
            ok = parseNumber(value, &spec.rate) && spec.rate > 0;
        } else if (key == "offset") {
            ok = parseNumber(value, &spec.offset);
        } else if (key == "size") {
            ok = parseNumber(value, &n);
            spec.size = n;
        } else {
            if (error) *error = "unknown setting '" + key + "'";
            return std::nullopt;
        }
        if (!ok) {
            if (error) *error = "bad value '" + value + "' for " + key;
            return std::nullopt;
        }
    }
    return spec;
}

void applyRawSpec(WaveStore& store, Wavesample& w, const RawSpec& spec) {
    using E = RawSpec::Encoding;
    switch (spec.encoding) {
        case E::Pcm8:
            w.decode = &std_Copy;
            w.bits = 8;
            w.bytesPerSample = 1;
            w.isSigned = spec.isSigned;
            break;
        case E::Pcm16:
            w.decode = spec.byteSwap ? &mms_Copy : &std_Copy;
            w.bits = 16;
            w.bytesPerSample = 2;
            w.isSigned = spec.isSigned;
            break;
        case E::MuLaw:
        case E::ALaw:
            w.decode = spec.encoding == E::MuLaw ? &mulaw_Copy : &alaw_Copy;
            w.bits = 8;
            // The stored code has 8 bits, but it decodes to 16-bit PCM.
            w.bytesPerSample = 2;
            w.isSigned = 1;
            break;
    }
    w.channels = spec.stereo ? 2 : 1;
    w.rate = spec.rate;
    uint32_t fileSize = store.fileSize;
    // Clamped so that the subtraction below can't wrap; an offset past the end leaves no data.
    w.dataOffset = spec.offset > fileSize ? fileSize : spec.offset;
    uint32_t available = fileSize - w.dataOffset;
    // An explicit size of 0 gives an empty wavesample, unlike no size.
    uint32_t size = spec.size && *spec.size < available ? *spec.size : available;
    // Whole frames only: 1000 bytes of 16-bit stereo give 8000 / 32 = 250. In 32 bits, size * 8
    // would overflow from 512 MiB.
    w.length = static_cast<uint32_t>(uint64_t(size) * 8 / (uint64_t(w.bits) * w.channels));
}

}  // namespace kavu
