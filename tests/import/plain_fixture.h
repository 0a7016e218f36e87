// Shared by the single-sample reader tests: import bytes from a temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/wavestore.h"
#include "platform/file.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu::test {

// Writes bytes to dir/name and imports them; returns Imp's result.
inline int importBytes(WaveStore& store, const TempDir& dir, const std::string& name,
                       const std::vector<uint8_t>& bytes) {
    writeFile(dir.file(name), bytes);
    return store.Imp(dir.file(name));
}

// Calls one reader on the bytes, as the dispatch would after choosing its row: a
// file that its own detector refuses goes to the generic reader under Imp.
inline int readDirect(ReadFn reader, WaveStore& store, const TempDir& dir,
                      const std::vector<uint8_t>& bytes) {
    store.clear();
    writeFile(dir.file("direct.bin"), bytes);
    File file;
    if (!file.openRead(dir.file("direct.bin"))) return -1;
    store.fileSize = static_cast<uint32_t>(file.size());
    setSourceFormat(store, 0);
    for (int row = 0; row < importRowCount(); ++row)
        if (importFormat(row).read == reader) {
            setSourceFormat(store, row);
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

// A Yamaha SY-series sample: the 1024-byte header, then dataBytes of zeros.
inline Bytes sywFile(uint8_t key, uint8_t loopMode, uint8_t attenuation, uint8_t bits,
                     std::vector<uint8_t> period, std::vector<uint8_t> length, std::vector<uint8_t> loopStart,
                     std::vector<uint8_t> loopEnd, size_t dataBytes) {
    Bytes b;
    b.text("SY", 18).u8(key).zeros(5).u8(loopMode).zeros(9).u8(attenuation).zeros(9).u8(bits);
    b.raw(period).raw(length).raw(loopStart).raw(loopEnd);
    b.zeros(1024 - b.size()).zeros(dataBytes);
    return b;
}

// A compacted sample dump: header and comment, then dataBytes of zeros.
inline Bytes sdxFile(const std::string& name, uint8_t version, const std::string& comment, uint16_t number,
                     uint8_t bits, uint32_t rate, uint32_t length, uint8_t loopType, size_t dataBytes) {
    Bytes b;
    b.tag("SDX:").text(name, name.size()).u8(0x1A).u8(version).text(comment, comment.size()).u8(0);
    if (comment.empty()) b.u8(0xAA);
    b.u8(0).u16le(number).u8(bits).u32le(rate).u32le(length).u32le(3).u32le(7).u8(loopType).u8(0);
    return b.zeros(dataBytes);
}

}  // namespace kavu::test
