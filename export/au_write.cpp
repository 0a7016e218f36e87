// Sun audio export: the minimal 24-byte ".snd" header and big-endian linear PCM.
#include <cstring>

#include "codecs/encode.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

int au_Write(WaveStore& store, File* file, ItemKey key) {
    const char* where = "au_Write";
    Wavesample* w = wavesampleToExport(store, file, key, where, "Export type not supported by .AU");
    if (!w) return 0;

    constexpr uint32_t kLinear8 = 2, kLinear16 = 3;
    uint8_t header[24];
    std::memcpy(header, ".snd", 4);
    put32be(header + 4, sizeof header);  // data follow the header: no annotation
    put32be(header + 8, uint32_t(w->bytesPerSample) * w->length * w->channels);
    put32be(header + 12, w->bytesPerSample > 1 ? kLinear16 : kLinear8);
    put32be(header + 16, w->rate);
    put32be(header + 20, w->channels);
    file->write(header, sizeof header);
    return writeSampleData(store, *file, *w, putSignedBigAll, where);
}

}  // namespace kavu
