/*
 * Gives a test a home and a small desktop database of its own. The constructor saves the
 * environment variables, creates the folders in one temporary directory and points the variables
 * there; the destructor restores them. Declared types and applications are gathered in memory, and
 * each addition writes both index files anew from the full lists. The environment belongs to the
 * whole process, so code under test must read it while the object lives.
 */
#include "support/temp_home.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavu::test {

namespace {

// Lists each variable that the constructor changes. One missing here would stay changed after the
// test.
const char* const kVariables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};

}  // namespace

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TempHome::TempHome() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // The leading "=" tells a variable that was set but empty, kept as "=", from one that was
        // not set, kept as "".
        savedEnv_[name] = value ? std::string("=") + value : "";
    }
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(system("mime"));
    std::filesystem::create_directories(system("applications"));
    std::filesystem::create_directories(systemConfig());
    setenv("HOME", home().c_str(), 1);
    // The defaults below HOME: tests see the same folders the program derives.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("XDG_DATA_DIRS", system().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", systemConfig().c_str(), 1);
    writeSystemIndexes();
}

TempHome::~TempHome() {
    for (const auto& [name, value] : savedEnv_) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str() + 1, 1);
    }
}

void TempHome::addSystemGlob(const std::string& type, const std::string& pattern, int weight) {
    // An entry reads weight:type:pattern, for instance 50:audio/x-wav:*.wav.
    globs_.push_back(std::to_string(weight) + ":" + type + ":" + pattern);
    writeSystemIndexes();
}

void TempHome::addSystemApp(const std::string& desktopId, const std::vector<std::string>& types) {
    std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + desktopId + "\nExec=/bin/true %f\nMimeType=";
    for (const std::string& t : types) {
        entry += t + ";";
        // Applications of one type keep the order in which they were added, and the cache lists
        // them in that order.
        appsByType_[t].push_back(desktopId);
    }
    writeText(system("applications/" + desktopId), entry + "\n");
    writeSystemIndexes();
}

void TempHome::writeSystemIndexes() {
    std::string globs = "# glob weights\n";
    for (const std::string& g : globs_) globs += g + "\n";
    writeText(system("mime/globs2"), globs);
    std::string cache = "[MIME Cache]\n";
    for (const auto& [type, ids] : appsByType_) {
        cache += type + "=";
        for (const std::string& id : ids) cache += id + ";";
        cache += "\n";
    }
    writeText(system("applications/mimeinfo.cache"), cache);
}

std::vector<std::string> TempHome::filesInHome() const {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // With an error code a folder that can't be read ends the walk instead of throwing.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_directory()) files.push_back(fs::relative(it->path(), home()).string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace kavu::test
