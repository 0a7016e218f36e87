// A temporary home and desktop for the tests of settings and file associations:
// HOME and the XDG folders point into a fresh directory for the fixture's life, with
// a small "system" data folder whose MIME types and applications a test declares.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kavu::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::string home() const { return dir_.path() + "/home"; }
    std::string config(const std::string& name = "") const { return home() + "/.config/" + name; }
    std::string data(const std::string& name = "") const { return home() + "/.local/share/" + name; }
    std::string system(const std::string& name = "") const { return dir_.path() + "/system/" + name; }
    std::string systemConfig(const std::string& name = "") const { return dir_.path() + "/etc/" + name; }

    // A type of the system's MIME database for files named pattern ("*.wav").
    void addSystemGlob(const std::string& type, const std::string& pattern, int weight = 50);
    // An installed application that opens the types (listed in the desktop database's cache).
    void addSystemApp(const std::string& desktopId, const std::vector<std::string>& types);

    // Every file below home(), relative to it, sorted.
    std::vector<std::string> filesInHome() const;

private:
    void writeSystemIndexes();

    TempDir dir_;
    std::map<std::string, std::string> savedEnv_;
    std::vector<std::string> globs_;
    std::map<std::string, std::vector<std::string>> appsByType_;
};

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

}  // namespace kavu::test
