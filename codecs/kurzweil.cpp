// Kurzweil object file sample data (krz_Copy): big-endian 16-bit samples in the data
// area of a file. In a set of floppy files a sample may run on from the end of one
// file's data area into the next file's.
#include "codecs/kurzweil.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"

namespace kavu {

namespace {

bool openArea(const std::string& path, File& file, KrzArea* area) {
    if (path.empty() || !file.openRead(path)) return false;
    uint8_t header[kKrzHeaderSize] = {};
    file.readAt(0, header, sizeof header);
    area->start = std::min<uint64_t>(u32be(header + 4), file.size());
    area->bytes = file.size() - area->start;
    return true;
}

}  // namespace

std::string KrzFloppySet::path(size_t i) const {
    if (i == 0) return first_;
    if (first_.empty() || i >= kMaxFiles) return {};
    char last = first_.back();
    if (last < '0' || last > '9' || last + int(i) > '9') return {};
    std::string next = first_;
    next.back() = static_cast<char>(last + int(i));
    return next;
}

bool KrzFloppySet::area(size_t i, KrzArea* out) {
    while (areas_.size() <= i && !complete_) {
        File file;
        KrzArea a;
        if (!openArea(path(areas_.size()), file, &a)) {
            complete_ = true;
            break;
        }
        areas_.push_back(a);
    }
    if (i >= areas_.size()) return false;
    *out = areas_[i];
    return true;
}

bool KrzFloppySet::locate(uint64_t pos, size_t* file, uint64_t* within) {
    KrzArea a;
    for (size_t i = 0; area(i, &a); ++i) {
        if (pos < a.bytes) {
            *file = i;
            *within = pos;
            return true;
        }
        pos -= a.bytes;
    }
    return false;
}

uint64_t KrzFloppySet::bytesHeld(uint64_t pos) {
    size_t file = 0;
    uint64_t within = 0;
    if (!locate(pos, &file, &within)) return 0;
    KrzArea here, next;
    area(file, &here);
    uint64_t held = here.bytes - within;
    if (area(file + 1, &next)) held += next.bytes;
    return held;
}

namespace {

// The stored byte stream of one sample: the rest of one file's area, then the area of
// the file after it; what neither holds reads as zero.
struct KrzStream {
    File first, second;
    KrzArea firstArea, secondArea;
    uint64_t firstPos = 0;
    bool hasFirst = false, hasSecond = false;

    void read(uint64_t at, uint8_t* dst, size_t n) {
        std::memset(dst, 0, n);
        uint64_t inFirst = hasFirst && firstPos < firstArea.bytes ? firstArea.bytes - firstPos : 0;
        if (at < inFirst) {
            size_t k = size_t(std::min<uint64_t>(n, inFirst - at));
            first.readAt(firstArea.start + firstPos + at, dst, k);
            at += k;
            dst += k;
            n -= k;
        }
        if (n == 0 || !hasSecond) return;
        uint64_t secondAt = at - inFirst;
        if (secondAt >= secondArea.bytes) return;
        second.readAt(secondArea.start + secondAt, dst,
                      size_t(std::min<uint64_t>(n, secondArea.bytes - secondAt)));
    }
};

// Opens the files the sample's bytes lie in. A file the numbering names but that cannot
// be opened fails the decode before the sink hears anything.
bool openStream(const Wavesample& wave, KrzStream& s) {
    KrzFloppySet set(wave.sourcePath());
    KrzArea firstFile;
    if (!set.area(0, &firstFile)) return false;
    size_t file = 0;
    uint64_t within = 0;
    const uint64_t bytes = uint64_t(wave.length) * 2;
    // Past every file of the set: an unnumbered file holds nothing there (silence); a
    // numbered one needs a next file that is missing.
    if (!set.locate(wave.dataOffset, &file, &within)) return bytes == 0 || set.path(1).empty();
    if (!openArea(set.path(file), s.first, &s.firstArea)) return false;
    s.hasFirst = true;
    s.firstPos = within;
    if (within + bytes <= s.firstArea.bytes) return true;
    std::string next = set.path(file + 1);
    if (next.empty()) return true;
    s.hasSecond = openArea(next, s.second, &s.secondArea);
    return s.hasSecond;
}

int decodeKrz(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    KrzStream stream;
    if (!openStream(wave, stream)) return setError(krz_Copy.name, "Couldn't open input file");
    PieceWriter out(request, 2);
    for (uint64_t first = 0; first < wave.length;) {
        uint32_t n = uint32_t(std::min<uint64_t>(wave.length - first, out.room()));
        uint8_t* pcm = out.space();
        stream.read(first * 2, pcm, size_t(n) * 2);
        for (size_t i = 0; i < n; ++i) std::swap(pcm[2 * i], pcm[2 * i + 1]);
        out.commit(n);
        first += n;
    }
    out.finish();
    return 1;
}

}  // namespace

// The data may lie in other files than the source: the length is not cut by one size.
const Decoder krz_Copy{"krz_Copy", decodeKrz, nullptr, Encoding::Kurzweil, ByteOrder::Big};

}  // namespace kavu
