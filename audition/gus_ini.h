// The configuration of the emulated UltraSound: ULTRASND.INI in the directory that
// ULTRADIR names, and the sections of that file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavu {

extern const char kUltraSndIni[];  // "ULTRASND.INI"

// The value of ULTRADIR when the user set it (honoured as it is). Otherwise the
// emulated UltraSound's own folder under the user's data directory, made with an
// ULTRASND.INI when missing. False when neither exists.
bool ultraDirectory(std::string* dir);

using IniEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of a section (names compared without regard to case); false when the
// file cannot be read or has no such section.
bool readIniSection(const std::string& path, const std::string& section, IniEntries* entries);
// Replaces the whole section (every entry of it) with entries, adding the section at
// the end when it is missing; the rest of the file stays as it was. The file is
// replaced at once, never left half-written; false when it cannot be written.
bool replaceIniSection(const std::string& path, const std::string& section, const IniEntries& entries);

}  // namespace kavu
