// The desktop's answers about file types: the MIME type the shared MIME database
// gives an extension, the default application of a type (mimeapps.list, then the
// desktop database's cache), and the user's own defaults in
// $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include <string>
#include <vector>

namespace kavu {

// The type of files named "*.ext" in the MIME database (the globs2 files of
// $XDG_DATA_HOME/mime and each $XDG_DATA_DIRS/mime; the highest weight wins, the
// user's folder first on a tie), or "" when no type claims the extension.
std::string mimeTypeForExtension(const std::string& ext);

// The desktop id of the application that opens type by default: the first installed
// application named for it under [Default Applications] of the mimeapps.list files
// (user's, then system configuration, then data folders), else the first installed
// one the desktop database lists for it; "" when there is none.
std::string defaultApplicationFor(const std::string& type);

// True when an application with this desktop id is installed in a data folder.
bool desktopFileInstalled(const std::string& desktopId);

// Makes desktopId the user's default for type, ahead of what the user's mimeapps.list
// named before (those come back when it is removed again).
bool setUserDefaultApplication(const std::string& type, const std::string& desktopId);
// Takes desktopId out of the user's defaults for type; an entry, section or file left
// empty goes with it.
bool removeUserDefaultApplication(const std::string& type, const std::string& desktopId);
// The types for which the user's mimeapps.list names desktopId first.
std::vector<std::string> userDefaultTypesOf(const std::string& desktopId);

}  // namespace kavu
