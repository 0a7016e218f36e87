// Where the WAVE file that a WavePatch sample record names lies. The path comes from the
// file being read and may have been written on another system, or made up.
#pragma once

#include <string>

namespace kavu {

// The file that reference names, looked for in the WavePatch file's own folder tree only:
// its file name (the part after its last '\', '/' or ':') beside the WavePatch file, exactly
// or else ignoring case; then the written path's last components below that folder (the
// last two, the last three, ...; never through ".."). Only a regular file that really lies
// in the tree is found (a link out of it is not), never a directory, device or pipe; "" when
// none is, or the name is unusable.
std::string resolveReference(const std::string& wavePatchPath, const std::string& reference);

}  // namespace kavu
