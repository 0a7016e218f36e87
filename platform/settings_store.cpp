/*
 * Answers each query, set and delete straight from the root's file; no parsed copy survives
 * between calls. A SettingsKey holds just a root, a key path and an open flag, and its open must
 * succeed before query or set will work. A change loads the whole file through loadRoot and
 * parseSettingsText, alters the sections in memory, then writes everything back through
 * formatSettingsText and writeRoot. The name checks and the escaping on the writing side match the
 * line syntax of the parser, so a change to one side needs the same change on the other.
 */
#include "platform/settings_store.h"

#include <cstdio>
#include <cstring>

#include "platform/xdg_paths.h"

namespace kavu {

namespace {

// A settings file beyond this is no file this program wrote: it is not read.
constexpr size_t kMaxSettingsFile = 1u << 20;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Folds ASCII letters only, so "Tempo" equals "TEMPO" while bytes from 0x80 up must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// True when keyPath is path itself or a key below it.
bool isAtOrBelow(const std::string& keyPath, const std::string& path) {
    if (keyPath.size() < path.size() || !sameName(keyPath.substr(0, path.size()), path)) return false;
    // The character after the matched prefix must be a backslash: for the path "A\B", the key
    // "A\B\C" is below it but "A\BC" is not.
    return keyPath.size() == path.size() || keyPath[path.size()] == '\\';
}

// Refuses what could not be read back from a "[path]" line, such as a newline or a bracket. The
// cast matters where char is signed: without it, bytes from 0x80 up would be negative and count as
// control characters.
bool validKeyPath(const std::string& path) {
    if (path.empty()) return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == ']' || c == '[') return false;
    return true;
}

// A leading '[', ';' or '#' would turn the entry into a header or a comment when read back, and an
// '=' would cut the name short, because parseValueLine splits at the first one.
bool validValueName(const std::string& name) {
    if (name.empty() || name[0] == '[' || name[0] == ';' || name[0] == '#') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '=') return false;
    return name.front() != ' ' && name.back() != ' ';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

std::string escapeText(const uint8_t* data, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable in the file; a
                // byte such as 0x01 becomes \x01.
                if (data[i] < 0x20 || data[i] == 0x7F) {
                    out += "\\x";
                    out += kHex[data[i] >> 4];
                    out += kHex[data[i] & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The quoted text of a string value, with its NUL; false when it is malformed.
bool unescapeText(const std::string& text, std::vector<uint8_t>* data) {
    if (text.size() < 2 || text.front() != '"') return false;
    size_t i = 1;
    // An escaped quote is consumed inside the loop, so only a bare one ends it.
    for (; i < text.size() && text[i] != '"'; ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i >= text.size()) return false;
            char e = text[i];
            if (e == 'n')
                c = '\n';
            else if (e == 'r')
                c = '\r';
            else if (e == 't')
                c = '\t';
            else if (e == '\\' || e == '"')
                c = e;
            else if (e == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                     hexDigit(text[i + 2]) >= 0) {
                // \x41 gives 4 * 16 + 1 = 65, the letter A. The index then rests on the second
                // digit, and the loop's own step moves past it.
                c = static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
                i += 2;
            } else {
                return false;
            }
        }
        data->push_back(static_cast<uint8_t>(c));
    }
    if (i != text.size() - 1) return false;  // no closing quote, or text after it
    data->push_back(0);
    return true;
}

// Reads two-digit bytes separated by commas, so i advances by 3: "0a,ff" gives 10 and 255. Empty
// text is a valid value of no bytes, while a trailing comma fails because a further pair must
// follow it.
bool parseHexBytes(const std::string& text, std::vector<uint8_t>* data) {
    if (text.empty()) return true;
    for (size_t i = 0;; i += 3) {
        if (i + 2 > text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) return false;
        data->push_back(static_cast<uint8_t>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
        if (i + 2 == text.size()) return true;
        if (text[i + 2] != ',') return false;
    }
}

// Exactly eight digits fill 32 bits, so v cannot overflow. "0000012c" is 300 and is stored lowest
// byte first as 2c 01 00 00.
bool parseNumber(const std::string& text, std::vector<uint8_t>* data) {
    if (text.size() != 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (hexDigit(c) < 0) return false;
        v = v * 16 + static_cast<uint32_t>(hexDigit(c));
    }
    for (int i = 0; i < 4; ++i) data->push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
}

// On false, value may already hold a name, a type and some bytes, so the caller must discard it.
bool parseValueLine(const std::string& line, SettingsValue* value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    value->name = line.substr(0, eq);
    if (!validValueName(value->name)) return false;
    std::string rest = line.substr(eq + 1);
    if (rest.compare(0, 3, "sz:") == 0) {
        value->type = SettingsType::String;
        return unescapeText(rest.substr(3), &value->data);
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        value->type = SettingsType::Binary;
        return parseHexBytes(rest.substr(4), &value->data);
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        value->type = SettingsType::Number;
        return parseNumber(rest.substr(6), &value->data);
    }
    return false;
}

std::string formatValue(const SettingsValue& v) {
    std::string line = v.name + "=";
    if (v.type == SettingsType::String) {
        // The data ends with its NUL, which the quotes stand for.
        size_t size = v.data.empty() ? 0 : v.data.size() - 1;
        return line + "sz:" + escapeText(v.data.data(), size);
    }
    // A number whose data is not four bytes falls through to the hex form and would be read back
    // as Binary; set refuses such sizes beforehand.
    if (v.type == SettingsType::Number && v.data.size() == 4) {
        // The top byte is widened to unsigned before the shift, since a value of 0x80 or more
        // moved up by 24 bits does not fit a signed int.
        uint32_t n = v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "%08x", n);
        return line + "dword:" + text;
    }
    line += "hex:";
    for (size_t i = 0; i < v.data.size(); ++i) {
        if (i) line += ',';
        line += kHex[v.data[i] >> 4];
        line += kHex[v.data[i] & 15];
    }
    return line;
}

// The pointer leads into the section's vector and is valid only until values are added or removed;
// the same goes for findSection and its sections.
SettingsValue* findValue(SettingsSection& section, const std::string& name) {
    for (SettingsValue& v : section.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

SettingsSection* findSection(std::vector<SettingsSection>& sections, const std::string& keyPath) {
    for (SettingsSection& s : sections)
        if (sameName(s.keyPath, keyPath)) return &s;
    return nullptr;
}

// The root's sections; false when the file exists but cannot be read. Something other
// than a regular file at its name (a link, a FIFO) is not read: settings are the
// program's own, and a FIFO would keep the program from ever showing its window.
bool loadRoot(const std::string& path, std::vector<SettingsSection>* sections) {
    std::string text;
    if (!readSmallFile(path, kMaxSettingsFile, &text, FileRule::OwnRegular)) {
        // A missing file counts as an empty root. One that exists but could not be read must fail
        // instead, or the next set would replace it with a file holding only the new value.
        if (pathExists(path)) return false;
        text.clear();
    }
    *sections = parseSettingsText(text);
    return true;
}

// Replaces a root's file; a link or anything but a regular file at its name is refused.
bool writeRoot(const std::string& path, const std::string& text) {
    return replaceFileAtomically(path, text, 0600, FileRule::OwnRegular);
}

}  // namespace

std::vector<SettingsSection> parseSettingsText(const std::string& text) {
    std::vector<SettingsSection> sections;
    SettingsSection* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string path = line.size() >= 2 && line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            // Cleared before the path is checked, so that entries under a bad header do not land
            // in the section above it.
            current = nullptr;
            if (!validKeyPath(path)) continue;  // its values are skipped with it
            // A header that appears twice continues the first section, which keeps its original
            // spelling.
            current = findSection(sections, path);
            if (!current) current = &sections.emplace_back(SettingsSection{path, {}});
            continue;
        }
        SettingsValue value;
        if (!current || !parseValueLine(line, &value)) continue;
        if (SettingsValue* same = findValue(*current, value.name))
            *same = std::move(value);  // the last of two wins, as a rewrite keeps one
        else
            current->values.push_back(std::move(value));
    }
    return sections;
}

std::string formatSettingsText(const std::vector<SettingsSection>& sections) {
    std::string text;
    for (const SettingsSection& s : sections) {
        // A section without values leaves no header, so a result of "" means that no value is left
        // at all.
        if (s.values.empty()) continue;
        if (!text.empty()) text += '\n';
        text += "[" + s.keyPath + "]\n";
        for (const SettingsValue& v : s.values) text += formatValue(v) + "\n";
    }
    return text;
}

std::string settingsFolder() {
    std::string config = xdgConfigHome();
    return config.empty() ? "" : config + "/QZR-Software";
}

std::string settingsFile(SettingsRoot root) {
    std::string folder = settingsFolder();
    if (folder.empty()) return "";
    return folder + (root == SettingsRoot::Machine ? "/machine.ini" : "/user.ini");
}

bool SettingsKey::open(SettingsRoot root, const std::string& keyPath) {
    // A failed open leaves the key closed, even if it was open on another path before.
    open_ = false;
    std::string file = settingsFile(root);
    if (file.empty() || !validKeyPath(keyPath) || !makeFolders(settingsFolder())) return false;
    std::vector<SettingsSection> sections;
    // Loaded only to prove that the file is readable; the sections are dropped and nothing is
    // written here.
    if (!loadRoot(file, &sections)) return false;
    root_ = root;
    path_ = keyPath;
    open_ = true;
    return true;
}

bool SettingsKey::query(const std::string& name, void* dst, size_t size) const {
    std::vector<SettingsSection> sections;
    if (!open_ || !loadRoot(settingsFile(root_), &sections)) return false;
    SettingsSection* section = findSection(sections, path_);
    const SettingsValue* value = section ? findValue(*section, name) : nullptr;
    // The type is not checked or reported, nor is the size copied: a 4-byte value read into 16
    // bytes fills the first four and leaves the rest alone.
    if (!value || value->data.size() > size) return false;
    if (!value->data.empty()) std::memcpy(dst, value->data.data(), value->data.size());
    return true;
}

bool SettingsKey::set(const std::string& name, SettingsType type, const void* data, size_t size) {
    std::vector<SettingsSection> sections;
    std::string file = settingsFile(root_);
    if (!open_ || !validValueName(name) || (type == SettingsType::Number && size != 4)) return false;
    if (!loadRoot(file, &sections)) return false;
    SettingsValue value{name, type, {}};
    const auto* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
    // formatValue drops the last byte of a string as its NUL, so without this "abc" passed with
    // size 3 would be saved as "ab".
    if (type == SettingsType::String && (value.data.empty() || value.data.back() != 0))
        value.data.push_back(0);

    SettingsSection* section = findSection(sections, path_);
    if (!section) section = &sections.emplace_back(SettingsSection{path_, {}});
    // Replaces the whole value, so its type and the spelling of its name change along with the
    // data.
    if (SettingsValue* old = findValue(*section, name))
        *old = std::move(value);
    else
        section->values.push_back(std::move(value));
    return writeRoot(file, formatSettingsText(sections));
}

bool deleteSettingsKey(SettingsRoot root, const std::string& keyPath) {
    std::string file = settingsFile(root);
    if (file.empty() || !validKeyPath(keyPath)) return false;
    std::vector<SettingsSection> sections;
    if (!loadRoot(file, &sections)) return false;
    size_t before = sections.size();
    std::erase_if(sections, [&](const SettingsSection& s) { return isAtOrBelow(s.keyPath, keyPath); });
    // Nothing matched, so the key is already gone: success without touching the file, which also
    // covers a root whose file does not exist.
    if (sections.size() == before) return true;
    std::string text = formatSettingsText(sections);
    if (text.empty()) return std::remove(file.c_str()) == 0;
    return writeRoot(file, text);
}

}  // namespace kavu
