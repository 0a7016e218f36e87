#include "core/chunks.h"

#include <algorithm>

#include "core/bytes.h"

namespace kavu {

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kListTypeBytes = 4;
// Large enough that a run of empty chunks is read in few calls, small enough that
// refilling it for the header after each large chunk costs little.
constexpr size_t kWindowBytes = 16384;

}  // namespace

int ChunkWalker::walk(const FileReader& range) {
    whole_ = range;
    window_.clear();
    const uint8_t noList[kListTypeBytes] = {};
    return walkRange(range, noList, 0);
}

int ChunkWalker::enterList(const Chunk& list) {
    if (list.depth >= rules_.maxDepth || list.body.size() < kListTypeBytes) return 1;
    uint8_t type[kListTypeBytes];
    FileReader body = list.body;
    body.seek(body.begin());
    body.read(type, sizeof type);
    return walkRange(body.sub(body.begin() + kListTypeBytes, body.size()), type, list.depth + 1);
}

bool ChunkWalker::header(const FileReader& range, uint64_t pos, uint8_t* out) {
    if (range.end() - pos < kHeaderBytes) return false;
    const bool inWindow = pos >= windowBegin_ && pos - windowBegin_ + kHeaderBytes <= window_.size();
    if (!inWindow) {
        // Filled from the whole walk's range, not this list's, so that the parent's next
        // headers after the list are in it too; range's own end is checked above.
        FileReader fill = whole_->sub(pos, kWindowBytes);
        window_.resize(static_cast<size_t>(fill.size()));
        window_.resize(fill.read(window_.data(), window_.size()));
        windowBegin_ = pos;
        if (window_.size() < kHeaderBytes) return false;
    }
    std::memcpy(out, window_.data() + (pos - windowBegin_), kHeaderBytes);
    return true;
}

int ChunkWalker::walkRange(const FileReader& range, const uint8_t* listType, int depth) {
    for (uint64_t pos = range.begin(); pos < range.end();) {
        uint8_t h[kHeaderBytes];
        if (!header(range, pos, h)) break;
        const uint32_t size = rules_.order == ByteOrder::Little ? u32le(h + 4) : u32be(h + 4);
        const uint64_t bodyBegin = pos + kHeaderBytes;
        Chunk chunk{{h[0], h[1], h[2], h[3]},
                    {listType[0], listType[1], listType[2], listType[3]},
                    size,
                    depth,
                    range.sub(bodyBegin, size)};
        if (!visitor_.visit(*this, chunk)) return 0;
        const uint64_t padded = chunk.declaredSize + (rules_.padOdd ? (chunk.declaredSize & 1) : 0);
        if (padded > range.end() - bodyBegin) break;  // ran past its parent: the last chunk
        pos = bodyBegin + padded;
    }
    return 1;
}

}  // namespace kavu
