// The import and export tables as JSON (kavu-convert --formats --json), for tools
// such as the shell completion: one row per line.
#pragma once

#include <string>

namespace kavu {

// {"reads": [{"extension", "description"}...], "writes": [{"extension",
// "description", "kinds": [...]}...]}: the rows this build has a reader for, and the
// rows it writes files with, with the item kinds each writer takes.
std::string formatsToJson();

}  // namespace kavu
