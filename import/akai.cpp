// AKAI MPC3000 sample files (the second snd row): a 38-byte little-endian header and
// 16-bit signed data, always at 44100 Hz.
//
// Loop-end convention:
// | format      | loop end                                 | source                       |
// |-------------|------------------------------------------|------------------------------|
// | MPC3000 snd | none stored: the loop runs from the loop | the header has a loop point  |
// |             | point to the end (exclusive end offset)  | only; its end is the sample's|
#include <cstdint>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kAkaiHeaderSize = 38;
constexpr uint16_t kAkaiVersion = 0x0201;
constexpr uint32_t kAkaiRate = 44100;

bool isAkai(const uint8_t* head) { return u16le(head) == kAkaiVersion; }

// The header at the start of the file as Wavesample id (its data follows the header).
int akai_WaveRead(File& file, WaveStore& store, uint32_t id) {
    uint8_t h[kAkaiHeaderSize];
    FileReader(file).read(h, sizeof h);
    if (!isAkai(h)) return setError("akai_WaveRead", "Not an AKAI MPC3000 wave file");
    store.createBank(nullptr, 0);
    Wavesample& w = store.createWavesample(id, &std_Copy, reinterpret_cast<const char*>(h + 2), 16);
    const uint32_t start = u32le(h + 22), loopPoint = u32le(h + 26), end = u32le(h + 30);
    w.bits = 16;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.rate = kAkaiRate;
    w.dataOffset = clampToU32(uint64_t(start) * 2 + kAkaiHeaderSize);
    w.length = end - start;
    w.loopStart = loopPoint - start;
    // The loop runs to the end of the sample: its last frame is length - 1.
    if (w.loopStart < w.length) w.loopFlags = kLoopEnabled;
    w.loopEnd = w.length ? w.length - 1 : 0;
    return 1;
}

}  // namespace

int akai_Detect(const uint8_t* head) { return isAkai(head) ? 2 : 0; }

int akai_Read(WaveStore& store, File& file) { return akai_WaveRead(file, store, 0); }

}  // namespace kavu
