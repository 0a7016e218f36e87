// Scream Tracker 3 stereo samples (s3mStereo_Copy): the file holds all left samples,
// then all right ones, secondChannelOffset bytes after the left.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Puts n left and n right samples of Bytes bytes each into n stereo frames.
template <uint32_t Bytes>
void interleave(uint8_t* frames, const uint8_t* left, const uint8_t* right, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(frames + 2 * i * Bytes, left + i * Bytes, Bytes);
        std::memcpy(frames + (2 * i + 1) * Bytes, right + i * Bytes, Bytes);
    }
}

int s3mStereoRun(const DecodeRequest& request) {
    Wavesample& w = request.wave;
    File file;
    if (!openSource(file, w, s3mStereo_Copy.name)) return 0;
    uint32_t bytes = w.bits > 8 ? 2 : 1;
    PieceWriter out(request, 2 * bytes);
    std::vector<uint8_t> left, right;
    for (uint32_t done = 0; done < w.length;) {
        uint32_t n = std::min(w.length - done, out.room());
        left.resize(size_t(n) * bytes);
        right.resize(left.size());
        uint64_t at = w.dataOffset + uint64_t(done) * bytes;
        // Reads past the end of a cut file come back as silence.
        file.readAt(at, left.data(), left.size());
        file.readAt(at + w.layout.secondChannelOffset, right.data(), right.size());
        if (bytes == 2)
            interleave<2>(out.space(), left.data(), right.data(), n);
        else
            interleave<1>(out.space(), left.data(), right.data(), n);
        out.commit(n);
        done += n;
    }
    out.finish();
    return 1;
}

}  // namespace

const Decoder s3mStereo_Copy{"s3mStereo_Copy", s3mStereoRun,      nullptr,
                             Encoding::Pcm,    ByteOrder::Little, ChannelArrangement::Split};

}  // namespace kavu
