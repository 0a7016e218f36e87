/*
 * Finds the type of a file extension and the application that opens a type, and edits the user's
 * own defaults. Look-ups go through the shared MIME and desktop files, the user's folders before
 * the system's, and pass over applications that are not installed. Changes go only to the
 * mimeapps.list in the user's configuration folder: it is read whole into UserDefaults, edited as
 * lines and written back, so its other groups and comments are kept. Nothing is remembered between
 * calls, so each one works from the files as they are then.
 */
#include "platform/mime_defaults.h"

#include <cstdio>
#include <cstdlib>

#include "platform/xdg_paths.h"

namespace kavu {

namespace {

// Desktop database files are small; anything larger is not read.
constexpr size_t kMaxListFile = 4u << 20;
const char kDefaultsGroup[] = "[Default Applications]";

// Changes only A to Z, whatever the locale, and leaves the bytes of UTF-8 text alone.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// A separator at the end adds no empty part, but one in the middle does: "a;b;" gives a and b,
// while "a;;b" gives a, an empty part and b. Callers have to skip the empty ones.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The lines of a file; false when it exists but cannot be read whole.
bool readLinesChecked(const std::string& path, std::vector<std::string>* lines) {
    std::string text;
    lines->clear();
    // A missing file counts as success with no lines, which lets the first default be written
    // where there was no file.
    if (!readSmallFile(path, kMaxListFile, &text)) return !pathExists(path);
    *lines = splitOn(text, '\n');
    for (std::string& line : *lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// For look-ups a file that cannot be read is the same as an empty one.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    readLinesChecked(path, &lines);
    return lines;
}

// The value of key in group of a desktop-style file, "" when absent.
std::string groupValue(const std::string& path, const char* group, const std::string& key) {
    bool inGroup = false;
    for (const std::string& line : readLines(path)) {
        // Any header line ends the group before it. Within the group the first matching key wins,
        // and '=' has to follow the key directly: for "text/html" it is expected at index 9.
        if (!line.empty() && line[0] == '[') {
            inGroup = line == group;
        } else if (inGroup && line.size() > key.size() && line[key.size()] == '=' &&
                   lowerAscii(line.substr(0, key.size())) == lowerAscii(key)) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// The first installed application of a ";"-separated list.
std::string firstInstalled(const std::string& list) {
    // The order of the list is the order of preference. The id is a copy because trailing spaces
    // are trimmed before the check.
    for (std::string id : splitOn(list, ';')) {
        while (!id.empty() && id.back() == ' ') id.pop_back();
        if (!id.empty() && desktopFileInstalled(id)) return id;
    }
    return "";
}

// The user's own folder comes first, so its entries win wherever the first match is taken.
std::vector<std::string> dataFolders() {
    std::vector<std::string> dirs;
    std::string home = xdgDataHome();
    if (!home.empty()) dirs.push_back(home);
    for (const std::string& d : xdgDataDirs()) dirs.push_back(d);
    return dirs;
}

// The mimeapps.list files in the order the desktop reads them, each folder's
// desktop-specific files before its common one.
std::vector<std::string> mimeappsFiles() {
    std::vector<std::string> folders;
    std::string config = xdgConfigHome();
    if (!config.empty()) folders.push_back(config);
    for (const std::string& d : xdgConfigDirs()) folders.push_back(d);
    for (const std::string& d : dataFolders()) folders.push_back(d + "/applications");
    std::vector<std::string> desktops;
    // The variable can hold several names: "ubuntu:GNOME" puts ubuntu-mimeapps.list and
    // gnome-mimeapps.list, in this order, before each folder's mimeapps.list.
    if (const char* current = std::getenv("XDG_CURRENT_DESKTOP")) desktops = splitOn(current, ':');
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops)
            if (!desktop.empty()) files.push_back(folder + "/" + lowerAscii(desktop) + "-mimeapps.list");
        files.push_back(folder + "/mimeapps.list");
    }
    return files;
}

// Empty when there is no configuration folder; readUserDefaults then fails, so no change is
// attempted.
std::string userMimeappsFile() {
    std::string config = xdgConfigHome();
    return config.empty() ? "" : config + "/mimeapps.list";
}

// The length is compared first, so that the index of the '=' lies inside the line.
bool isTypeLine(const std::string& line, const std::string& type) {
    return line.size() > type.size() && line[type.size()] == '=' &&
           lowerAscii(line.substr(0, type.size())) == lowerAscii(type);
}

// The lines of the user's file and where its defaults group starts (npos: none).
struct UserDefaults {
    std::vector<std::string> lines;
    // While this is npos, groupEnd has no meaning. Both are positions in lines and have to be
    // adjusted when lines are added or removed.
    size_t group = std::string::npos;
    size_t groupEnd = 0;  // one past the group's last line

    // Gives the first entry of the type; a later duplicate is neither found nor changed.
    size_t entryOf(const std::string& type) const {
        if (group == std::string::npos) return std::string::npos;
        for (size_t i = group + 1; i < groupEnd; ++i)
            if (isTypeLine(lines[i], type)) return i;
        return std::string::npos;
    }
};

// False when the user's file exists but cannot be read: it is then left alone.
bool readUserDefaults(UserDefaults* out) {
    UserDefaults& d = *out;
    if (userMimeappsFile().empty() || !readLinesChecked(userMimeappsFile(), &d.lines)) return false;
    while (!d.lines.empty() && d.lines.back().empty()) d.lines.pop_back();
    for (size_t i = 0; i < d.lines.size(); ++i) {
        if (d.lines[i] == kDefaultsGroup) {
            d.group = i;
            d.groupEnd = i + 1;
            // Blank lines before the next header belong to the group: for a header, one entry, a
            // blank line and another header, group is 0 and groupEnd is 3.
            while (d.groupEnd < d.lines.size() &&
                   (d.lines[d.groupEnd].empty() || d.lines[d.groupEnd][0] != '['))
                ++d.groupEnd;
            break;
        }
    }
    return true;
}

bool writeUserDefaults(const UserDefaults& d) {
    std::string path = userMimeappsFile();
    bool empty = true;
    for (const std::string& line : d.lines)
        if (!line.empty()) empty = false;
    // With no text left the file is removed instead of being written empty. That also succeeds if
    // there was no file to remove.
    if (empty) return std::remove(path.c_str()) == 0 || !isRegularFile(path);
    // The configuration folder may not exist yet, so it is made before the file is put there.
    return makeFolders(xdgConfigHome()) && replaceFileAtomically(path, joinLines(d.lines));
}

}  // namespace

std::string mimeTypeForExtension(const std::string& ext) {
    std::string pattern = "*." + lowerAscii(ext);
    std::string best;
    // Below every valid weight, so a pattern of weight 0 can still win. Only a greater weight
    // replaces the best, so on a tie the earlier folder keeps it.
    long bestWeight = -1;
    for (const std::string& dir : dataFolders()) {
        for (const std::string& line : readLines(dir + "/mime/globs2")) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> f = splitOn(line, ':');
            // A line reads weight, type, pattern and optional flags, as in "50:text/html:*.html";
            // with fewer than three fields there is no pattern.
            if (f.size() < 3) continue;
            // The flag cs asks for exact case: "50:text/x-c++src:*.C:cs" matches the extension C
            // but not c.
            bool caseSensitive = f.size() >= 4 && f[3].find("cs") != std::string::npos;
            bool match = caseSensitive ? f[2] == "*." + ext : lowerAscii(f[2]) == pattern;
            long weight = std::strtol(f[0].c_str(), nullptr, 10);
            if (match && weight > bestWeight) {
                best = f[1];
                bestWeight = weight;
            }
        }
    }
    return best;
}

bool desktopFileInstalled(const std::string& desktopId) {
    // An id is a plain file name. One with a slash or a leading dot could point outside the
    // applications folders or at a hidden file.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos || desktopId[0] == '.') return false;
    for (const std::string& dir : dataFolders()) {
        std::string apps = dir + "/applications/";
        if (isRegularFile(apps + desktopId)) return true;
        // "vendor-app.desktop" may live as vendor/app.desktop.
        size_t dash = desktopId.find('-');
        // Only the first dash is tried as the folder: "kde-org-app.desktop" is looked for as
        // kde/org-app.desktop.
        if (dash != std::string::npos &&
            isRegularFile(apps + desktopId.substr(0, dash) + "/" + desktopId.substr(dash + 1)))
            return true;
    }
    return false;
}

std::string defaultApplicationFor(const std::string& type) {
    // The first file that names an installed application decides; one whose applications are all
    // gone is passed over.
    for (const std::string& file : mimeappsFiles()) {
        std::string id = firstInstalled(groupValue(file, kDefaultsGroup, type));
        if (!id.empty()) return id;
    }
    // Reached only when no default is usable. The cache lists applications that declare the type,
    // and the first installed one is taken.
    for (const std::string& dir : dataFolders()) {
        std::string id =
            firstInstalled(groupValue(dir + "/applications/mimeinfo.cache", "[MIME Cache]", type));
        if (!id.empty()) return id;
    }
    return "";
}

bool setUserDefaultApplication(const std::string& type, const std::string& desktopId) {
    UserDefaults d;
    if (!readUserDefaults(&d)) return false;
    // The chosen application goes to the front and the others follow in their old order: choosing
    // b in "a;b;c;" gives "b;a;c;".
    std::string list = desktopId + ";";
    size_t entry = d.entryOf(type);
    if (entry != std::string::npos) {
        // entryOf has made sure that '=' stands at type.size(), so the list begins one character
        // later.
        for (const std::string& id : splitOn(d.lines[entry].substr(type.size() + 1), ';'))
            if (!id.empty() && id != desktopId) list += id + ";";
        d.lines[entry] = type + "=" + list;
    } else if (d.group != std::string::npos) {
        // Inserting at groupEnd puts the entry before the next header or at the end of the file,
        // so it still belongs to this group.
        d.lines.insert(d.lines.begin() + static_cast<long>(d.groupEnd), type + "=" + list);
    } else {
        // A blank line sets the new group off from the text before it; an empty file needs none.
        if (!d.lines.empty()) d.lines.push_back("");
        d.lines.push_back(kDefaultsGroup);
        d.lines.push_back(type + "=" + list);
    }
    return writeUserDefaults(d);
}

bool removeUserDefaultApplication(const std::string& type, const std::string& desktopId) {
    UserDefaults d;
    if (!readUserDefaults(&d)) return false;
    size_t entry = d.entryOf(type);
    // With no entry there is nothing to remove, so this succeeds without rewriting the file.
    if (entry == std::string::npos) return true;
    std::string list;
    for (const std::string& id : splitOn(d.lines[entry].substr(type.size() + 1), ';'))
        if (!id.empty() && id != desktopId) list += id + ";";
    // Other applications remain, so the entry stays with them: removing a from "a;b;" leaves "b;".
    if (!list.empty()) {
        d.lines[entry] = type + "=" + list;
        return writeUserDefaults(d);
    }
    d.lines.erase(d.lines.begin() + static_cast<long>(entry));
    // Keeps groupEnd in step with the erased line, so the loop and the erase below stay within the
    // group.
    --d.groupEnd;
    bool groupEmpty = true;
    for (size_t i = d.group + 1; i < d.groupEnd; ++i)
        if (!d.lines[i].empty()) groupEmpty = false;
    // The header goes once only blank lines are left under it; a comment or another entry keeps
    // the group.
    if (groupEmpty)
        d.lines.erase(d.lines.begin() + static_cast<long>(d.group),
                      d.lines.begin() + static_cast<long>(d.groupEnd));
    return writeUserDefaults(d);
}

std::vector<std::string> userDefaultTypesOf(const std::string& desktopId) {
    UserDefaults d;
    std::vector<std::string> types;
    if (!readUserDefaults(&d) || d.group == std::string::npos) return types;
    for (size_t i = d.group + 1; i < d.groupEnd; ++i) {
        size_t eq = d.lines[i].find('=');
        // Blank lines and others without '=' name no type.
        if (eq == std::string::npos) continue;
        std::vector<std::string> ids = splitOn(d.lines[i].substr(eq + 1), ';');
        // Only the first application of an entry counts as its default here; the rest are
        // fallbacks. The type is returned as the file spells it.
        if (!ids.empty() && ids[0] == desktopId) types.push_back(d.lines[i].substr(0, eq));
    }
    return types;
}

}  // namespace kavu
