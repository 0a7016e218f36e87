// Output names in a folder that nothing stands at, made unique with a number.
#pragma once

#include <functional>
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

    // What makes a file or folder at a path: 0 when made, else the system's reason.
    using Make = std::function<int(const std::string& path)>;
    // Makes one at next(base), and at the next name while another program (a second run
    // into the same folder) took the name meanwhile (EEXIST); the path made, or "" when
    // make failed for another reason.
    std::string makeNext(const std::string& base, const Make& make);

private:
    bool isFree(const std::string& name) const;
    std::string take(const std::string& name);
    std::string withExtension(const std::string& stem) const;

    std::string dir_, ext_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> numbers_;
};

}  // namespace kavu
