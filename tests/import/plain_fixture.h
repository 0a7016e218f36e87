// Shared by the single-sample reader tests: import bytes from a temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/formats.h"
#include "core/wavestore.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kavu::test {

// Writes bytes to dir/name and imports them; returns Imp's result.
inline int importBytes(WaveStore& store, const TempDir& dir, const std::string& name,
                       const std::vector<uint8_t>& bytes) {
    writeFile(dir.file(name), bytes);
    return store.Imp(dir.file(name));
}

// Calls one reader on the bytes, as the dispatch would after choosing its row: a
// file that its own detector refuses goes to the generic reader under Imp.
inline int readDirect(ReadFn reader, WaveStore& store, const TempDir& dir, const std::vector<uint8_t>& bytes) {
    store.clear();
    writeFile(dir.file("direct.bin"), bytes);
    File file;
    if (!file.openRead(dir.file("direct.bin"))) return -1;
    store.fileSize = static_cast<uint32_t>(file.size());
    store.sourceFormat = 0;
    for (int row = 0; row < kImportRows; ++row)
        if (importFormat(row).read == reader) {
            store.sourceFormat = row;
            break;
        }
    return reader(store, file);
}

// One thread-local array per function: GCC 12 with AddressSanitizer and UBSan
// computes a null address for the second of two in one function.
[[gnu::noinline]] inline std::string errorWhere() { return lastErrorWhere; }
[[gnu::noinline]] inline std::string errorMessage() { return lastErrorText; }
inline std::string errorText() { return errorWhere() + " / " + errorMessage(); }

// Little-endian 16-bit samples of a decoded buffer.
inline std::vector<int16_t> samples16(const std::vector<uint8_t>& pcm) {
    std::vector<int16_t> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    return out;
}

}  // namespace kavu::test
