// Directories that only this user can enter, for temporary files whose names are fixed.
#pragma once

#include <string>

namespace kavu {

// Creates a new directory "<prefix>XXXXXX" (a unique suffix) with mode 0700 in the
// user's runtime directory, else in the temporary directory. Empty on failure.
std::string createPrivateDirectory(const std::string& prefix);

// Removes a directory and whatever it still holds; false when something stayed.
bool removePrivateDirectory(const std::string& path);

}  // namespace kavu
