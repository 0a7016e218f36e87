// The folders of the freedesktop base directory layout, taken from the environment
// at each call (tests point HOME and the XDG variables at temporary folders).
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"  // replaceFileAtomically and FileRule, which the settings use

namespace kavu {

// $XDG_CONFIG_HOME, else $HOME/.config; "" when neither is usable.
std::string xdgConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share; "" when neither is usable.
std::string xdgDataHome();
// $XDG_CONFIG_DIRS, else /etc/xdg.
std::vector<std::string> xdgConfigDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::string> xdgDataDirs();

// Creates path and every missing parent folder; true when it is a folder afterwards.
bool makeFolders(const std::string& path);
bool isFolder(const std::string& path);
// True when something (of any kind) is at path.
bool pathExists(const std::string& path);
bool isRegularFile(const std::string& path);

// The whole content of a regular file of at most maxBytes; false when it is missing,
// unreadable, no regular file or larger (or, under FileRule::OwnRegular, a link). The
// open never waits for a FIFO.
bool readSmallFile(const std::string& path, size_t maxBytes, std::string* content,
                   FileRule rule = FileRule::Any);

// The absolute path of the running program's executable, or "" when unknown.
std::string runningProgramPath();

}  // namespace kavu
