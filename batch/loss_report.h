// The loss report of kavu-convert's exports: "Attention!" lines, JSON, and --strict.
#pragma once

#include <string>
#include <vector>

#include "tables/carriage.h"

namespace kavu {

// One "Attention!: 'NAME': WHAT (FORMAT)" line per loss on stderr.
void printLossLines(const std::vector<Loss>& losses);

// The losses as a JSON array of objects (key, item, field, loss, format).
std::string lossesToJson(const std::vector<Loss>& losses);

// The text of a --strict refusal: how many frames the file misses, how many fields
// would be lost.
std::string strictRefusal(const std::vector<Loss>& losses, uint64_t framesMissing = 0);

}  // namespace kavu
