// Output names in a folder that nothing stands at, made unique with a number.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kavu {

// A name counts as taken when this object gave it out or anything stands at it in the
// folder (a symbolic link, dangling or not, too). Each base name's number goes on from
// where it stopped, so every name costs one look at the folder however many share a base.
class UniqueNames {
public:
    // ext empty: names without an extension (folders).
    UniqueNames(std::string dir, std::string ext);

    // dir/base.ext, or dir/base (N).ext for the first N from 2 that is free.
    std::string next(const std::string& base);

private:
    bool isFree(const std::string& name) const;
    std::string take(const std::string& name);
    std::string withExtension(const std::string& stem) const;

    std::string dir_, ext_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> numbers_;
};

}  // namespace kavu
