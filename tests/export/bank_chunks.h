// Finds the chunks of a written SoundFont bank, for the bank writer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/export/wave_fixture.h"

namespace kavu::test {

// Where a chunk's data lies: the first chunk of that id inside the list of that type.
struct Span {
    size_t at = 0;
    uint32_t size = 0;
};

inline Span findChunk(const std::vector<uint8_t>& f, const std::string& listType, const std::string& id) {
    for (size_t pos = 12; pos + 12 <= f.size();) {
        const uint32_t size = le32(f, pos + 4);
        if (std::string(f.begin() + pos + 8, f.begin() + pos + 12) == listType) {
            for (size_t c = pos + 12; c + 8 <= pos + 8 + size;) {
                const uint32_t cs = le32(f, c + 4);
                if (std::string(f.begin() + c, f.begin() + c + 4) == id) return {c + 8, cs};
                c += 8 + cs;
            }
        }
        pos += 8 + size;
    }
    ADD_FAILURE() << "no " << listType << "/" << id;
    return {};
}

}  // namespace kavu::test
