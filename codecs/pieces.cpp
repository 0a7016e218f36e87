// Bounded pieces of decoded PCM, and the read-convert-deliver loop of plain stored PCM.
#include "codecs/pieces.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

PieceWriter::PieceWriter(const DecodeRequest& request, uint32_t frameBytes, uint32_t workBytesPerFrame,
                         DecodedForm form)
    : request_(request),
      converter_(request.wave, form, request.sink.format()),
      frameBytes_(std::max(frameBytes, 1u)),
      // What the sink will read per frame: it trusts channels and its format.
      sinkFrameBytes_(uint32_t(request.wave.channels) *
                      sinkSampleBytes(request.sink.format(), request.wave)) {
    // A short sample needs no full-size piece. Converted pieces keep to the bound in
    // the wider of the two forms.
    const uint32_t boundedBytes =
        converter_.passesThrough() ? frameBytes_ : std::max({frameBytes_, sinkFrameBytes_, 1u});
    capacity_ = std::clamp(kPieceBytes / boundedBytes, 1u, std::max(request.wave.length, 1u));
    uint32_t perFrame = std::max(frameBytes_, workBytesPerFrame);
    if (converter_.passesThrough()) {
        // A sink told wider samples than the decoder makes must still read inside the
        // buffer, so the buffer covers its view too (the excess is zeroed at flush).
        perFrame = std::max(perFrame, sinkFrameBytes_);
    } else {
        converted_.assign(size_t(capacity_) * sinkFrameBytes_, 0);
    }
    buffer_.assign(size_t(capacity_) * perFrame, 0);
}

void PieceWriter::commit(uint32_t frames) {
    used_ += std::min(frames, room());
    if (used_ == capacity_) flush();
}

void PieceWriter::appendSamples16(const int16_t* samples, uint32_t frames) {
    uint32_t perFrame = frameBytes_ / 2;
    while (frames > 0) {
        uint32_t n = std::min(frames, room());
        uint8_t* out = space();
        size_t count = size_t(n) * perFrame;
        // The samples' own bytes already are the piece's on a little-endian machine.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, samples, count * 2);
        } else {
            for (size_t i = 0; i < count; ++i) put16le(out + 2 * i, uint16_t(samples[i]));
        }
        samples += count;
        frames -= n;
        commit(n);
    }
}

void PieceWriter::appendZeros(uint64_t frames) {
    while (frames > 0) {
        uint32_t n = uint32_t(std::min<uint64_t>(frames, room()));
        std::memset(space(), 0, size_t(n) * frameBytes_);
        frames -= n;
        commit(n);
    }
}

void PieceWriter::finish() {
    if (used_ > 0 || calls_ == 0) flush();
}

void PieceWriter::flush() {
    uint8_t* piece = buffer_.data();
    if (converter_.passesThrough()) {
        if (sinkFrameBytes_ > frameBytes_)
            std::memset(buffer_.data() + size_t(used_) * frameBytes_, 0,
                        size_t(used_) * (sinkFrameBytes_ - frameBytes_));
    } else {
        // The samples the decoder made, as far as the sink's frames take them; a record
        // that claims more channels than its decoder makes gets zeros for the rest.
        const size_t made = size_t(used_) * frameBytes_ / converter_.fromBytes();
        const size_t wanted = size_t(used_) * sinkFrameBytes_ / converter_.toBytes();
        const size_t count = std::min(made, wanted);
        converter_.convert(buffer_.data(), converted_.data(), count);
        std::memset(converted_.data() + count * converter_.toBytes(), 0,
                    (wanted - count) * converter_.toBytes());
        piece = converted_.data();
    }
    request_.sink.take(request_.wave, piece, used_);
    ++calls_;
    delivered_ += used_;
    used_ = 0;
}

bool openSource(File& file, const Wavesample& wave, const char* decoderName) {
    if (!file.openRead(wave.sourcePath()))
        return setFileError(decoderName, "Couldn't open input file", wave.sourcePath(), file.error()) != 0;
    return true;
}

int decodeStoredPcm(const DecodeRequest& request, const StoredPcm& pcm) {
    const Wavesample& wave = request.wave;
    File file;
    if (!openSource(file, wave, pcm.decoderName)) return 0;

    const uint32_t channels = std::max<uint32_t>(wave.channels, 1);
    const uint32_t work = std::max(pcm.storedBytes, pcm.decodedBytes);
    PieceWriter out(request, channels * pcm.decodedBytes, channels * work, pcm.form);

    // Stored samples really present; a partial last sample counts, its missing bytes
    // read as zero.
    uint64_t fileSize = file.size();
    // A source cut since the import would decode to silence where its data was.
    if (wave.source && wave.source->known && fileSize < wave.source->size)
        return setFileError(pcm.decoderName, "The source file changed after it was imported",
                            wave.sourcePath(), 0);
    uint64_t bytesInFile = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    uint64_t samplesInFile =
        std::min(pcm.storedSamples, (bytesInFile + pcm.storedBytes - 1) / pcm.storedBytes);

    uint64_t sample = 0;  // index of the next decoded sample in the whole stream
    for (uint64_t remaining = wave.length; remaining > 0;) {
        uint32_t frames = uint32_t(std::min<uint64_t>(remaining, out.room()));
        uint64_t count = uint64_t(frames) * channels;
        uint8_t* buffer = out.space();
        uint64_t present = sample < samplesInFile ? std::min(count, samplesInFile - sample) : 0;
        if (present > 0) {
            const uint64_t at = wave.dataOffset + sample * pcm.storedBytes;
            const size_t wanted = size_t(present * pcm.storedBytes);
            const size_t got = file.readAt(at, buffer, wanted);
            // Only the bytes past the end the file had when it was opened may be missing:
            // anything else means it was cut while it was read, or could not be read.
            if (got < std::min<uint64_t>(wanted, fileSize - std::min(fileSize, at)))
                return setFileError(pcm.decoderName,
                                    file.readFailed() ? "Couldn't read input file"
                                                      : "The source file changed after it was imported",
                                    wave.sourcePath(), file.error());
            pcm.convert(buffer, size_t(present), pcm.state);
        }
        std::memset(buffer + present * pcm.decodedBytes, 0, size_t((count - present) * pcm.decodedBytes));
        out.commit(frames);
        sample += count;
        remaining -= frames;
    }
    out.finish();
    return 1;
}

}  // namespace kavu
