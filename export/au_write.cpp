// Sun audio export: the minimal 24-byte ".snd" header and big-endian linear PCM.
#include "codecs/encode.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

int au_Write(WaveStore& store, File* file, ItemKey key) {
    const char* where = "au_Write";
    Wavesample* w = wavesampleToExport(store, file, key, where, "Export type not supported by .AU");
    if (!w) return 0;

    constexpr uint32_t kLinear8 = 2, kLinear16 = 3;
    constexpr uint32_t kHeaderSize = 24;
    HeaderBuilder header(ByteOrder::Big);
    header.tag(".snd").u32(kHeaderSize);  // data follow the header: no annotation
    // Data beyond what 32 bits count get the format's "size unknown": read to the end.
    const uint64_t dataBytes = uint64_t(w->bytesPerSample) * w->length * w->channels;
    header.u32(dataBytes > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes));
    header.u32(w->bytesPerSample > 1 ? kLinear16 : kLinear8).u32(w->rate).u32(w->channels);
    header.writeTo(*file);
    SampleWriter sink = putSignedBigAll(file);
    return writeSampleData(*file, *w, sink, where);
}

}  // namespace kavu
