/*
 * Locates the UltraSound's INI file, creating a starter one if needed, and reads or rewrites
 * single sections of it as plain text lines. Reading and replacing share the same helpers, so they
 * agree on where a section starts (a line in square brackets) and ends (the next such line, or the
 * end of the file). Nothing is cached: each call reads the file anew.
 */
#include "audition/gus_ini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "core/formats.h"
#include "platform/xdg_paths.h"

namespace kavu {

const char kUltraSndIni[] = "ULTRASND.INI";

namespace {

constexpr size_t kIniMaxBytes = size_t{1024} * 1024;

// '\r' counts as blank because getline leaves it on the lines of a CRLF file, where "[Name]\r"
// would otherwise not end in ']'.
std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The section a line opens, or false when it opens none.
bool sectionOf(const std::string& line, std::string* name) {
    std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = trimmed(t.substr(1, t.size() - 2));
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

bool ultraDirectory(std::string* dir) {
    const char* set = std::getenv("ULTRADIR");
    if (set) {
        *dir = set;
        return true;
    }
    std::string data = xdgDataHome();
    if (data.empty()) return false;
    std::string own = data + "/kavu/ultrasnd";
    if (!makeFolders(own)) return false;
    std::string ini = own + "/" + kUltraSndIni;
    // Only a missing file is seeded, so existing sections survive. gus_DevOpen refuses to open
    // without this file.
    if (!pathExists(ini) && !replaceFileAtomically(ini, "[Melodic Bank 0]\n")) return false;
    *dir = own;
    return true;
}

bool readIniSection(const std::string& path, const std::string& section, IniEntries* entries) {
    std::string text;
    if (!readSmallFile(path, kIniMaxBytes, &text)) return false;
    entries->clear();
    bool inSection = false, found = false;
    for (const std::string& line : linesOf(text)) {
        std::string name;
        if (sectionOf(line, &name)) {
            inSection = equalsNoCase(name, section);
            // Kept apart from inSection so that a section without entries still counts as found.
            // Sections repeating the name add their entries in file order.
            found = found || inSection;
            continue;
        }
        size_t eq = line.find('=');
        std::string key = trimmed(line.substr(0, eq));
        if (!inSection || eq == std::string::npos || key.empty() || key[0] == ';') continue;
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
        entries->emplace_back(key, trimmed(line.substr(eq + 1)));
    }
    return found;
}

bool replaceIniSection(const std::string& path, const std::string& section, const IniEntries& entries) {
    std::string text;
    if (!readSmallFile(path, kIniMaxBytes, &text)) return false;
    // A file the user has made read-only stays as it is.
    if (access(path.c_str(), W_OK) != 0) return false;
    std::string block = "[" + section + "]\n";
    // With no entries only the header line is written, which is what gus_DevClose leaves behind.
    for (const auto& [key, value] : entries) block.append(key).append("=").append(value).append("\n");
    std::string result;
    bool inSection = false, written = false;
    for (const std::string& line : linesOf(text)) {
        std::string name;
        if (sectionOf(line, &name)) {
            inSection = equalsNoCase(name, section);
            // The block takes the place of the first matching section; later ones of the same name
            // are dropped, along with their lines.
            if (inSection && !written) {
                result += block;
                written = true;
            }
            if (inSection) continue;
        }
        if (!inSection) result += line + "\n";
    }
    if (!written) result += block;
    struct stat st {};
    // The replacement is given the old file's permission bits, or 0644 when they cannot be read.
    unsigned mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    return replaceFileAtomically(path, result, mode);
}

}  // namespace kavu
