#include "platform/private_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file.h"

namespace kavu {

namespace {

std::string parentDirectory() {
    // The runtime directory is the user's own; the temporary one is shared, which is
    // harmless here: mkdtemp makes a fresh name with mode 0700 and fails rather than
    // reuse anything that exists.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && std::filesystem::is_directory(runtime, ec)) return runtime;
    return tempDirectory();
}

}  // namespace

std::string createPrivateDirectory(const std::string& prefix) {
    std::string pattern = parentDirectory() + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    return name.data();
}

bool removePrivateDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec && !std::filesystem::exists(path, ec);
}

}  // namespace kavu
