// Where the WAVE file that a WavePatch sample record names lies. The path comes from the
// file being read and may have been written on another system, or made up.
#pragma once

#include <string>

namespace kavu {

// The file name of reference (the part after its last '\', '/' or ':') beside the WavePatch
// file, exactly or else ignoring case; then, for a path of this system's form (no drive letter,
// no backslash), the path itself, relative to the WavePatch file's folder. Only a regular file
// is ever found, never a directory, device or pipe; "" when none is, or the name is unusable.
std::string resolveReference(const std::string& wavePatchPath, const std::string& reference);

}  // namespace kavu
