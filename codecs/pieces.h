// Delivery of decoded PCM to the request's sink in bounded pieces of whole frames,
// and the shared loop of the decoders whose stored samples map one to one onto PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/sample_convert.h"
#include "core/wavestore.h"

namespace kavu {

class File;

// Collects decoded frames and hands them to the request's sink whenever a piece of
// about kPieceBytes is full, converted to the format the sink declares. Pieces are
// consecutive and together hold exactly the frames committed, so a sink that appends
// sees the same bytes as one big buffer.
class PieceWriter {
public:
    // frameBytes: one decoded frame, in form. workBytesPerFrame: room per frame that a
    // decoder may use at space() to convert in place (a stored form wider than the PCM).
    PieceWriter(const DecodeRequest& request, uint32_t frameBytes, uint32_t workBytesPerFrame = 0,
                DecodedForm form = DecodedForm::Own);

    // Frames that still fit into the current piece (at least 1).
    uint32_t room() const { return capacity_ - used_; }
    // Where the next frame goes; room() × workBytesPerFrame bytes are usable.
    uint8_t* space() { return buffer_.data() + size_t(used_) * frameBytes_; }
    // The next frames were written at space(); a full piece goes to the sink.
    void commit(uint32_t frames);

    // Copies frames of 16-bit samples (frameBytes / 2 per frame), little-endian.
    void appendSamples16(const int16_t* samples, uint32_t frames);
    // Silent frames (all bytes zero), for data the source does not hold.
    void appendZeros(uint64_t frames);

    // Hands over the last piece. A wavesample of no frames still reaches the sink
    // once, with 0 frames.
    void finish();
    // Hands over the frames committed so far, if any: a decoder that stops at damaged
    // data still delivers what came before it.
    void deliverCommitted() {
        if (used_ > 0) flush();
    }

    uint64_t framesDelivered() const { return delivered_; }

private:
    void flush();

    DecodeRequest request_;
    SampleConverter converter_;
    uint32_t frameBytes_;
    uint32_t sinkFrameBytes_;
    uint32_t capacity_;
    uint32_t used_ = 0;
    uint64_t delivered_ = 0;
    int calls_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> converted_;  // the piece in the sink's format, unless it passes through
};

// Stored samples that each become one decoded sample of the same position.
struct StoredPcm {
    const char* decoderName;  // for lastErrorWhere
    uint32_t storedBytes;     // bytes of one stored sample
    uint32_t decodedBytes;    // bytes of one decoded sample (1 or 2; 4 or 8 for the wider forms)
    uint64_t storedSamples;   // samples the stored stream holds (normally length × channels)
    // Converts count stored samples at buffer, in place, into decoded samples from
    // the start of the buffer. state carries values from one piece to the next.
    void (*convert)(uint8_t* buffer, size_t count, void* state);
    void* state;
    DecodedForm form = DecodedForm::Own;
};

// Opens the wavesample's source, reads its stored samples piece by piece, converts
// them and delivers length frames. Samples the file does not hold decode to zero.
int decodeStoredPcm(const DecodeRequest& request, const StoredPcm& pcm);

// Opens wave.sourcePath for reading; on failure records "Couldn't open input file"
// under decoderName and returns false.
bool openSource(File& file, const Wavesample& wave, const char* decoderName);

}  // namespace kavu
