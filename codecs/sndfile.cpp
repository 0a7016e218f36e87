// FLAC, Ogg Vorbis, Opus and MP3 data (sndfile_Copy), decoded through libsndfile in
// pieces: FLAC at its own width (8 and 16 bits as they are, 24 bits as wide integers),
// the lossy codecs as floats, which is what their decoders make.
#include <algorithm>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "codecs/sndfile_stream.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

DecodedForm formOf(const Wavesample& w) {
    if (w.isFloat) return DecodedForm::Float32;
    return w.bits > 16 ? DecodedForm::Int32 : DecodedForm::Own;
}

// 8-bit FLAC (a wavesample of one byte a sample) comes from libsndfile as shorts whose upper byte is the
// sample: the piece keeps that byte, as an 8-bit sink takes it.
void keepUpperBytes(uint8_t* piece, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, piece + 2 * i, 2);
        piece[i] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
}

// Decodes up to frames frames at space; returns those libsndfile delivered.
uint32_t decodeInto(SndfileStream& stream, const Wavesample& w, uint8_t* space, uint32_t frames) {
    const DecodedForm form = formOf(w);
    switch (form) {
        case DecodedForm::Float32:
            return stream.readFloats(reinterpret_cast<float*>(space), frames);
        case DecodedForm::Int32:
            return stream.readInts(reinterpret_cast<int32_t*>(space), frames);
        default:
            break;
    }
    const uint32_t got = stream.readShorts(reinterpret_cast<int16_t*>(space), frames);
    if (decodedSampleBytes(form, w) == 1) keepUpperBytes(space, size_t{got} * w.channels);
    return got;
}

int sndfileRun(const DecodeRequest& request) {
    const Wavesample& w = request.wave;
    File file;
    if (!openSource(file, w, sndfile_Copy.name)) return 0;
    // A source cut since the import would decode to silence where its data was.
    if (w.source && w.source->known && file.size() < w.source->size)
        return setFileError(sndfile_Copy.name, "The source file changed after it was imported",
                            w.sourcePath(), 0);
    SndfileStream stream;
    if (!stream.open(file) || stream.info().channels != w.channels)
        return setFileError(sndfile_Copy.name, "The source file changed after it was imported",
                            w.sourcePath(), 0);
    const DecodedForm form = formOf(w);
    const uint32_t sampleBytes = decodedSampleBytes(form, w);
    // Room for shorts of 8-bit data before they are cut to their upper bytes.
    PieceWriter out(request, w.channels * sampleBytes, w.channels * std::max(sampleBytes, 2u), form);
    uint32_t done = 0;
    while (done < w.length) {
        const uint32_t n = std::min(w.length - done, out.room());
        const uint32_t got = decodeInto(stream, w, out.space(), n);
        if (file.readFailed())
            return setFileError(sndfile_Copy.name, "Couldn't read input file", w.sourcePath(), file.error());
        if (got == 0) break;
        out.commit(got);
        done += got;
    }
    // A stream that ends before the frames its import counted decodes to silence there.
    out.appendZeros(w.length - done);
    out.finish();
    return 1;
}

}  // namespace

const Decoder sndfile_Copy{"sndfile_Copy", sndfileRun, nullptr, Encoding::Sndfile};

}  // namespace kavu
