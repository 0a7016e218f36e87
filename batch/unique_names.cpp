/*
 * Hands out paths in one folder by checking each candidate against the names already given and
 * against the disk. A free name can still be taken before it is used, so makeNext joins the choice
 * to the making and retries when the maker reports EEXIST.
 */
#include "batch/unique_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace kavu {

UniqueNames::UniqueNames(std::string dir, std::string ext) : dir_(std::move(dir)), ext_(std::move(ext)) {}

std::string UniqueNames::next(const std::string& base) {
    std::string name = withExtension(base);
    if (isFree(name)) return take(name);
    // With "Kick" taken and "Kick (2)" free, this call returns the latter and leaves 3 stored,
    // since n refers into the map.
    int& n = numbers_.try_emplace(base, 2).first->second;
    for (;; ++n) {
        name = withExtension(base + " (" + std::to_string(n) + ")");
        if (isFree(name)) {
            ++n;
            return take(name);
        }
    }
}

std::string UniqueNames::makeNext(const std::string& base, const Make& make) {
    // Each name taken meanwhile is one another program made: bounded all the same.
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // next records the name even if make then fails, so each round tries another.
        std::string path = next(base);
        const int reason = make(path);
        if (reason == 0) return path;
        if (reason != EEXIST) return "";
    }
    return "";
}

std::string UniqueNames::withExtension(const std::string& stem) const {
    return ext_.empty() ? stem : stem + "." + ext_;
}

bool UniqueNames::isFree(const std::string& name) const {
    struct stat st {};
    return !taken_.count(name) && ::lstat((dir_ + "/" + name).c_str(), &st) != 0;
}

std::string UniqueNames::take(const std::string& name) {
    taken_.insert(name);
    return dir_ + "/" + name;
}

}  // namespace kavu
