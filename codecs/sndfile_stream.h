// libsndfile over the project's File, for the compressed formats it decodes (FLAC, Ogg
// Vorbis, Opus, MP3): libsndfile reads through File::readAt, so a read past the end
// behaves as in every other reader, and the decoder works in pieces of frames.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

typedef struct sf_private_tag SNDFILE;  // NOLINT(modernize-use-using): libsndfile's own declaration

namespace kavu {

class File;

// Which of libsndfile's formats a stream holds.
enum class SndfileKind : uint8_t { Other, Flac, Vorbis, Opus, Mp3 };

// What libsndfile reports of a stream. frames is its own count (from a header, or
// estimated): a hostile file may declare more than it holds.
struct SndfileInfo {
    SndfileKind kind = SndfileKind::Other;
    uint64_t frames = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint8_t bits = 0;  // 8, 16 or 24 for FLAC; 0 for the lossy codecs (decoded as floats)
};

class SndfileStream {
public:
    SndfileStream() = default;
    ~SndfileStream();
    SndfileStream(const SndfileStream&) = delete;
    SndfileStream& operator=(const SndfileStream&) = delete;

    // Opens the stream over file (kept open by the caller); false with error() when
    // libsndfile takes it for none of its formats.
    bool open(File& file);
    const SndfileInfo& info() const { return info_; }
    const char* error() const;

    // Moves to a frame; false when the stream holds no such frame.
    bool seek(uint64_t frame);
    // Up to frames interleaved frames at the stream's position; returns those decoded
    // (0 at the end or at damaged data).
    uint32_t readShorts(int16_t* out, uint32_t frames);
    uint32_t readInts(int32_t* out, uint32_t frames);
    uint32_t readFloats(float* out, uint32_t frames);

private:
    SNDFILE* sf_ = nullptr;
    File* file_ = nullptr;
    uint64_t pos_ = 0;
    SndfileInfo info_;

    friend struct SndfileIo;
};

}  // namespace kavu
