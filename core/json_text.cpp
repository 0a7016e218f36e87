#include "core/json_text.h"

#include <cstdio>

namespace kavu {

namespace {

void escapeByte(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    out += buf;
}

// The length of the well-formed UTF-8 sequence at p (of at most left bytes), or 0.
size_t utf8SequenceAt(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (n == 0 || n > left) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (c == 0xE0 && p[1] < 0xA0) return 0;
    if (c == 0xED && p[1] >= 0xA0) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] >= 0x90) return 0;
    return n;
}

// The name for reading: UTF-8 sequences kept, every other byte U+FFFD.
std::string readableName(const std::string& s) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (size_t n = utf8SequenceAt(bytes + i, s.size() - i)) {
            out.append(s, i, n);
            i += n - 1;
        } else {
            out += kReplacement;
        }
    }
    return out;
}

// Every byte outside printable ASCII, and the backslash, as \xHH.
std::string byteEscapes(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string quote(const std::string& s, bool keepUtf8) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (size_t n = keepUtf8 && c >= 0x80 ? utf8SequenceAt(bytes + i, s.size() - i) : 0) {
            out.append(s, i, n);
            i += n - 1;
        } else {
            escapeByte(out, c);
        }
    }
    return out + "\"";
}

}  // namespace

// Names are bytes from old files: anything outside printable ASCII is escaped as
// the Latin-1 code point it would be, so the output is always valid JSON.
std::string jsonQuoted(const char* s) { return quote(s, false); }

std::string jsonQuotedText(const std::string& s) { return quote(s, true); }

bool isUtf8(const std::string& s) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size(); ++i) {
        if (bytes[i] < 0x80) continue;
        const size_t n = utf8SequenceAt(bytes + i, s.size() - i);
        if (n == 0) return false;
        i += n - 1;
    }
    return true;
}

std::string jsonNameFields(const std::string& key, const std::string& name) {
    const std::string field = "\"" + key + "\":";
    if (isUtf8(name)) return field + jsonQuotedText(name);
    return field + jsonQuotedText(readableName(name)) + ",\"" + key +
           "_bytes\":" + jsonQuotedText(byteEscapes(name));
}

std::string jsonNameArrayFields(const std::string& key, const std::vector<std::string>& names) {
    std::string readable = "[", exact = "[";
    bool allUtf8 = true;
    for (size_t i = 0; i < names.size(); ++i) {
        const char* comma = i ? "," : "";
        readable += comma + jsonQuotedText(readableName(names[i]));
        exact += comma + jsonQuotedText(byteEscapes(names[i]));
        allUtf8 = allUtf8 && isUtf8(names[i]);
    }
    std::string out = "\"" + key + "\":" + readable + "]";
    return allUtf8 ? out : out + ",\"" + key + "_bytes\":" + exact + "]";
}

}  // namespace kavu
