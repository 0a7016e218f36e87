// The chunk walk of RIFF- and IFF-style files: a 4-byte id, a 32-bit body size in the
// file's byte order, the body. Every reader of such a file walks with this one, under
// these rules:
//  - Chunks are visited in file order; each step moves forward by at least the 8-byte
//    header, so a size-0 chunk advances by its header alone and every walk ends.
//  - A chunk whose size runs past its parent (the list holding it, or the range the walk
//    was given) is taken up to the parent's end and is the last chunk of that parent. Its
//    handler sees the clamped body and, apart, the size as declared.
//  - A header cut off by the parent's end ends the walk of that parent.
//  - With padOdd, an odd-sized body is followed by one pad byte.
//  - A list is entered only while its depth is below maxDepth; deeper lists are skipped,
//    so lists inside lists cannot exhaust the stack.
// Headers are read through a buffer of the walk, so a file of millions of empty chunks
// costs one read per buffer, not one per chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/reader.h"

namespace kavu {

struct ChunkRules {
    ByteOrder order;
    bool padOdd;
    int maxDepth;
};

struct Chunk {
    uint8_t id[4];
    uint8_t listType[4];    // the type of the list holding it; zeros at the top of the walk
    uint32_t declaredSize;  // as stored, which may run past the parent or the file
    int depth;              // 0 for the chunks of the range the walk was given
    FileReader body;        // clamped to the parent

    bool is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
    bool inList(const char* type) const { return std::memcmp(listType, type, 4) == 0; }
};

class ChunkWalker;

// What a walk does with each chunk. Returning 0 stops the whole walk, which then fails.
class ChunkVisitor {
public:
    virtual int visit(ChunkWalker& walker, Chunk& chunk) = 0;

protected:
    ~ChunkVisitor() = default;
};

class ChunkWalker {
public:
    ChunkWalker(const ChunkRules& rules, ChunkVisitor& visitor) : rules_(rules), visitor_(visitor) {}

    // Walks the chunks of range at depth 0. Returns 0 when a handler failed.
    int walk(const FileReader& range);
    // Walks the chunks of a list's body after its 4-byte type, one level deeper; a list
    // at the depth limit or without room for its type is skipped (returns 1).
    int enterList(const Chunk& list);

private:
    int walkRange(const FileReader& range, const uint8_t* listType, int depth);
    // The 8 header bytes at pos, or false when range ends before them.
    bool header(const FileReader& range, uint64_t pos, uint8_t* out);

    ChunkRules rules_;
    ChunkVisitor& visitor_;
    std::optional<FileReader> whole_;
    std::vector<uint8_t> window_;
    uint64_t windowBegin_ = 0;
};

// A visitor that finds each chunk's handler by its id in a table; chunks of other ids
// are passed over.
template <typename State>
struct ChunkHandler {
    const char* id;
    int (*handle)(State& state, ChunkWalker& walker, Chunk& chunk);
};

template <typename State>
class ChunkTable final : public ChunkVisitor {
public:
    ChunkTable(State& state, std::span<const ChunkHandler<State>> handlers)
        : state_(state), handlers_(handlers) {}

    int visit(ChunkWalker& walker, Chunk& chunk) override {
        for (const ChunkHandler<State>& h : handlers_)
            if (chunk.is(h.id)) return h.handle(state_, walker, chunk);
        return 1;
    }

private:
    State& state_;
    std::span<const ChunkHandler<State>> handlers_;
};

// Walks range with the handlers of table over state.
template <typename State>
int walkChunks(const ChunkRules& rules, const FileReader& range, State& state,
               std::span<const ChunkHandler<State>> table) {
    ChunkTable<State> visitor(state, table);
    ChunkWalker walker(rules, visitor);
    return walker.walk(range);
}

}  // namespace kavu
