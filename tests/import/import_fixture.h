// A file written into a temporary directory and imported through WaveStore::Imp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/wavestore.h"
#include "tests/support/test_support.h"

namespace kavu::test {

struct Imported {
    TempDir dir;
    WaveStore store;
    int result = 0;
};

inline void importBytes(Imported& im, const std::vector<uint8_t>& bytes, const std::string& name) {
    writeFile(im.dir.file(name), bytes);
    im.result = im.store.Imp(im.dir.file(name));
}

}  // namespace kavu::test
