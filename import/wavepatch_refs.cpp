#include "import/wavepatch_refs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/formats.h"
#include "core/wavestore.h"

namespace kavu {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameLength = 255;
// A folder of more entries is not searched further for a name that differs in case.
constexpr size_t kMaxEntriesSearched = 100000;

std::string fileNameOf(const std::string& reference) {
    // C:\WAVES\Kick.wav and C:Kick.wav both give Kick.wav; a reference ending in a separator gives
    // an empty name, which usableName refuses.
    const size_t cut = reference.find_last_of("\\/:");
    return cut == std::string::npos ? reference : reference.substr(cut + 1);
}

bool usableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameLength;
}

// The components of a written path below its root: a drive letter and empty and "."
// components dropped; false when one is ".." (no suffix may climb out).
bool pathComponents(const std::string& reference, std::vector<std::string>* parts) {
    size_t start = 0;
    const bool drive =
        reference.size() >= 2 && reference[1] == ':' &&
        ((reference[0] >= 'A' && reference[0] <= 'Z') || (reference[0] >= 'a' && reference[0] <= 'z'));
    if (drive) start = 2;
    while (start <= reference.size()) {
        size_t end = reference.find_first_of("\\/", start);
        if (end == std::string::npos) end = reference.size();
        const std::string part = reference.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts->push_back(part);
        start = end + 1;
    }
    return true;
}

// The path when it names a regular file (links followed) that really lies in the tree
// below root (a canonical folder); "" otherwise. The path is kept as it was written.
std::string fileInTree(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec)) return {};
    const auto [inRoot, inReal] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return inRoot == root.end() ? path.string() : std::string();
}

std::string findBeside(const fs::path& root, const fs::path& folder, const std::string& name) {
    if (std::string exact = fileInTree(root, folder / name); !exact.empty()) return exact;
    std::error_code ec;
    size_t searched = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && searched < kMaxEntriesSearched;
         it.increment(ec), ++searched) {
        if (!equalsNoCase(it->path().filename().string(), name)) continue;
        if (std::string found = fileInTree(root, it->path()); !found.empty()) return found;
    }
    return {};
}

}  // namespace

std::string resolveReference(const std::string& wavePatchPath, const std::string& reference) {
    fs::path folder = fs::path(wavePatchPath).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    const std::string name = fileNameOf(reference);
    if (ec || !usableName(name)) return {};
    if (std::string beside = findBeside(root, folder, name); !beside.empty()) return beside;
    // Then the written path's last two components below the folder, its last three, and so on.
    std::vector<std::string> parts;
    if (!pathComponents(reference, &parts) || parts.empty() || parts.back() != name) return {};
    fs::path below = name;
    for (size_t i = parts.size() - 1; i-- > 0;) {
        below = fs::path(parts[i]) / below;
        if (std::string found = fileInTree(root, folder / below); !found.empty()) return found;
    }
    return {};
}

}  // namespace kavu
