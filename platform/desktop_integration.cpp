/*
 * Registers a document type with the user's desktop by writing a desktop entry and a MIME package
 * under the XDG data folder, and takes them away again. Both files carry a marker line with the
 * type's name, and that line decides ownership: an existing file is replaced or deleted only if it
 * holds the marker. The text builders escape values for the format they go into, and the Exec line
 * is escaped twice. Installing leaves the desktop databases as they are until
 * refreshDesktopDatabases is called; removeDocumentType calls it itself.
 */
#include "platform/desktop_integration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/xdg_paths.h"

extern char** environ;

namespace kavu {

namespace {

const char kMarkerKey[] = "X-Document-Type";
constexpr size_t kMaxInstalledFile = 1u << 20;

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the count: 0xC3 >> 5 is 6, so one byte follows. 9
        // marks a byte that cannot start a sequence, such as 0x80.
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (extra == 9 || i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// A string value of a desktop entry: the escapes of its value type.
std::string entryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string xmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string joinTypes(const std::vector<std::string>& types) {
    std::string list;
    for (const std::string& t : types) list += t + ";";
    return list;
}

std::string markerLine(const std::string& name) { return std::string(kMarkerKey) + "=" + name; }
std::string packageMarker(const std::string& name) {
    return std::string("<!-- ") + kMarkerKey + ": " + xmlText(name) + " -->";
}

// A file that cannot be read counts as one without the line. The match must span a whole line, so
// the marker of a type named abc is not found in X-Document-Type=abcd; a CR before the line break
// is allowed.
bool fileHoldsLine(const std::string& path, const std::string& line) {
    std::string text;
    if (!readSmallFile(path, kMaxInstalledFile, &text)) return false;
    size_t at = 0;
    while ((at = text.find(line, at)) != std::string::npos) {
        bool starts = at == 0 || text[at - 1] == '\n';
        size_t end = at + line.size();
        if (starts && (end == text.size() || text[end] == '\n' || text[end] == '\r')) return true;
        at = end;
    }
    return false;
}

bool removeIfMarked(const std::string& path, const std::string& line) {
    if (!fileHoldsLine(path, line)) return true;  // not ours, or not there
    return std::remove(path.c_str()) == 0;
}

// The generated files of a folder go when nothing they were generated from is left.
void removeOrphanedCaches(const std::string& dataHome) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path apps = fs::path(dataHome) / "applications";
    bool anyEntry = false;
    for (const auto& e : fs::directory_iterator(apps, ec))
        if (e.path().extension() == ".desktop") anyEntry = true;
    // Entries of other programs count too: the cache goes only when no .desktop file is left and
    // the folder could be opened.
    if (!ec && !anyEntry) fs::remove(apps / "mimeinfo.cache", ec);

    fs::path mime = fs::path(dataHome) / "mime";
    fs::path packages = mime / "packages";
    // An installed package, whoever owns it, keeps the database: only a packages folder that
    // exists and is empty lets the clearing go on.
    if (!fs::is_directory(packages, ec) || !fs::is_empty(packages, ec) || ec) return;
    // Everything beside packages/ is the database built from them.
    for (const auto& e : fs::directory_iterator(mime, ec))
        if (e.path().filename() != "packages") fs::remove_all(e.path(), ec);
    fs::remove(packages, ec);
    fs::remove(mime, ec);
}

// Runs a tool found on PATH with its output discarded, and waits for it.
void runTool(const std::vector<std::string>& args) {
    // The pointers lead into args, which lives until the function returns; posix_spawnp wants a
    // null pointer at the end.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;  // not installed
    int status = 0;
    // ECHILD: children are reaped by the kernel in this process; the tool has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Quotes the path for the Exec line when it holds a reserved character, with a backslash before
// the four characters that stay special inside the quotes: /opt/a$b becomes "/opt/a\$b".
std::string desktopExecArgument(const std::string& path) {
    static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string arg = path;
    if (path.find_first_of(kReserved) != std::string::npos) {
        arg = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += "\"";
    }
    std::string out;
    // A single % would start a field code such as %f, so 50% is written as 50%%.
    for (char c : arg) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

std::string desktopEntryText(const DocumentType& doc) {
    if (doc.program.empty() || doc.program[0] != '/' || !validUtf8(doc.program)) return "";
    // The second layer doubles the backslashes of the first, as a reader undoes the value escapes
    // before the quoting: \$ is stored as \\$.
    std::string exec = entryValue(desktopExecArgument(doc.program));
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + entryValue(doc.appName) + "\n";
    text += "Comment=" + entryValue(doc.description) + "\n";
    text += "Icon=" + entryValue(doc.appIcon) + "\n";
    text += "Exec=" + exec + " %f\n";
    text += "Terminal=false\nCategories=AudioVideo;Audio;\n";
    text += "MimeType=" + joinTypes(doc.openTypes) + "\n";
    text += "Actions=Play;\n";
    // Keys belong to the group above them, so the marker is written before the action's group
    // begins.
    text += markerLine(doc.name) + "\n";
    text += "\n[Desktop Action Play]\nName=Play\n";
    text += "Exec=" + exec + " " + entryValue(doc.playSwitch) + " %f\n";
    return text;
}

std::string mimePackageText(const DocumentType& doc) {
    // The marker has a line to itself because fileHoldsLine compares whole lines, and comes second
    // because the XML declaration must be first.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + packageMarker(doc.name) + "\n";
    text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const DocumentType::OwnType& own : doc.ownTypes) {
        text += "  <mime-type type=\"" + xmlText(own.type) + "\">\n";
        text += "    <comment>" + xmlText(doc.description) + "</comment>\n";
        text += "    <icon name=\"" + xmlText(doc.documentIcon) + "\"/>\n";
        text += "    <generic-icon name=\"audio-x-generic\"/>\n";
        text += "    <glob pattern=\"*." + xmlText(own.extension) + "\"/>\n";
        text += "  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

std::string desktopEntryPath(const std::string& desktopId) {
    std::string home = xdgDataHome();
    return home.empty() ? "" : home + "/applications/" + desktopId;
}

std::string mimePackagePath(const std::string& desktopId) {
    std::string home = xdgDataHome();
    // app.desktop gives app.xml; without the suffix rfind returns npos and the whole id is kept.
    std::string stem = desktopId.substr(0, desktopId.rfind(".desktop"));
    return home.empty() ? "" : home + "/mime/packages/" + stem + ".xml";
}

bool installDocumentType(const DocumentType& doc) {
    std::string entry = desktopEntryText(doc);
    std::string entryPath = desktopEntryPath(doc.desktopId);
    std::string packagePath = mimePackagePath(doc.desktopId);
    if (entry.empty() || entryPath.empty()) return false;
    std::string home = xdgDataHome();
    if (!makeFolders(home + "/applications") || !makeFolders(home + "/mime/packages")) return false;
    // A file of the same name that this program did not install is not replaced.
    if (pathExists(packagePath) && !fileHoldsLine(packagePath, packageMarker(doc.name))) return false;
    if (pathExists(entryPath) && !fileHoldsLine(entryPath, markerLine(doc.name))) return false;
    // The entry is written only once the package is in place. A first installation whose package
    // fails is therefore not reported by documentTypeInstalled, which looks at the entry alone.
    return replaceFileAtomically(packagePath, mimePackageText(doc)) &&
           replaceFileAtomically(entryPath, entry);
}

bool removeDocumentType(const std::string& name, const std::string& desktopId) {
    std::string entryPath = desktopEntryPath(desktopId);
    std::string packagePath = mimePackagePath(desktopId);
    if (entryPath.empty()) return false;
    bool ok = removeIfMarked(entryPath, markerLine(name));
    // The call stands left of && so that the package is removed even when the entry could not be.
    ok = removeIfMarked(packagePath, packageMarker(name)) && ok;
    refreshDesktopDatabases();
    // Runs after the refresh, because the tools started there write the generated files that this
    // deletes.
    removeOrphanedCaches(xdgDataHome());
    return ok;
}

bool documentTypeInstalled(const std::string& name, const std::string& desktopId) {
    std::string entryPath = desktopEntryPath(desktopId);
    return !entryPath.empty() && fileHoldsLine(entryPath, markerLine(name));
}

void refreshDesktopDatabases() {
    std::string home = xdgDataHome();
    if (home.empty()) return;
    if (isFolder(home + "/mime/packages")) runTool({"update-mime-database", home + "/mime"});
    if (isFolder(home + "/applications")) runTool({"update-desktop-database", home + "/applications"});
}

}  // namespace kavu
