/*
 * Finds the per-user and system-wide base folders from environment variables and offers small
 * file-system helpers beside them. The folder getters share two routines, one for a single folder
 * with a fallback under HOME and one for colon-separated lists; neither checks that a folder
 * exists. Nothing is cached, and failure shows only as an empty string or false.
 */
#include "platform/xdg_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kavu {

namespace {

// Relative paths in these variables are invalid and must be ignored.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return "";
    return value;
}

std::string homeSubfolder(const char* xdgName, const char* fallback) {
    // A relative value counts as unset: XDG_CONFIG_HOME=conf with HOME=/home/u gives
    // /home/u/.config.
    std::string dir = absoluteEnv(xdgName);
    if (!dir.empty()) return dir;
    std::string home = absoluteEnv("HOME");
    if (home.empty()) return "";
    return home + "/" + fallback;
}

std::vector<std::string> folderList(const char* name, const std::vector<std::string>& fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    std::vector<std::string> dirs;
    std::string list = value;
    size_t start = 0;
    // "/a::b:/c" yields /a and /c, as empty and relative entries are dropped. Clamping end to the
    // size lets start pass it after the last entry, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        start = end + 1;
    }
    return dirs.empty() ? fallback : dirs;
}

}  // namespace

std::string xdgConfigHome() { return homeSubfolder("XDG_CONFIG_HOME", ".config"); }
std::string xdgDataHome() { return homeSubfolder("XDG_DATA_HOME", ".local/share"); }
std::vector<std::string> xdgConfigDirs() { return folderList("XDG_CONFIG_DIRS", {"/etc/xdg"}); }
std::vector<std::string> xdgDataDirs() {
    return folderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present here while isFolder and
    // isRegularFile deny it.
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Starting at 1 skips the root slash, whose parent would be empty. "/a/b" makes "/a" here and
    // "/a/b" after the loop.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // mkdir also gives EEXIST when a plain file holds the name, so success needs this check.
    return isFolder(path);
}

bool readSmallFile(const std::string& path, size_t maxBytes, std::string* content, FileRule rule) {
    // O_NONBLOCK: a FIFO's open would wait for a writer; the fstat below refuses it.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (rule == FileRule::OwnRegular ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
    std::string text;
    char buffer[8192];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // The file may grow while it is read: the bound still holds.
        if (text.size() > maxBytes) ok = false;
    }
    ::close(fd);
    // On failure the caller's string keeps its old value, even after a partial read.
    if (ok) *content = std::move(text);
    return ok;
}

std::string runningProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink adds no terminating null, so the length must come from n.
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace kavu
