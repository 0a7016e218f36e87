/*
 * Turns the sample reference stored in a WavePatch file into the path of an existing regular file,
 * or an empty string if none is found. The reference's bare name is looked for first in the
 * WavePatch file's own folder, in exact case and then in any case. Only after that is the
 * reference tried as written, and not at all if it has a drive letter or backslash.
 */
#include "import/wavepatch_refs.h"

#include <filesystem>
#include <system_error>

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

bool isWindowsPath(const std::string& reference) {
    const bool drive =
        reference.size() >= 2 && reference[1] == ':' &&
        ((reference[0] >= 'A' && reference[0] <= 'Z') || (reference[0] >= 'a' && reference[0] <= 'z'));
    return drive || reference.find('\\') != std::string::npos;
}

bool usableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameLength;
}

// Follows links: a link to a device is no regular file. The path is kept whole.
std::string regularFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    return path.string();
}

std::string findBeside(const fs::path& folder, const std::string& name) {
    if (std::string exact = regularFile(folder / name); !exact.empty()) return exact;
    std::error_code ec;
    size_t searched = 0;
    // A folder that cannot be listed sets ec, which ends the search as not found instead of
    // throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && searched < kMaxEntriesSearched;
         it.increment(ec), ++searched) {
        if (!equalsNoCase(it->path().filename().string(), name)) continue;
        if (std::string found = regularFile(it->path()); !found.empty()) return found;
    }
    return {};
}

}  // namespace

std::string resolveReference(const std::string& wavePatchPath, const std::string& reference) {
    fs::path folder = fs::path(wavePatchPath).parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = fileNameOf(reference);
    if (!usableName(name)) return {};
    if (std::string beside = findBeside(folder, name); !beside.empty()) return beside;
    if (isWindowsPath(reference)) return {};
    const fs::path written(reference);
    // A relative reference starts from the WavePatch file's folder, not the current directory.
    return regularFile(written.is_absolute() ? written : folder / written);
}

}  // namespace kavu
