// The chunk walk's rules: nesting, a chunk past its parent, empty chunks, odd padding,
// the depth limit, byte order, and headers read through the walk's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chunks.h"
#include "platform/file.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using test::Bytes;

// Builds small chunk files in memory, writes them to a temporary directory and walks them, then
// compares the visited chunks, in order, with an expected string. The walker hands each chunk to a
// visitor, which passes it to a handler that appends to the Trace. A list is recorded before it is
// entered, so its entry stands before those of its children. The handlers' results travel back
// through enterList to the walk's own result. The last test replaces AnyChunk with a handler table
// given to walkChunks.
struct Trace {
    std::string text;
    // Id at which record returns 0; null lets the walk run to its end.
    const char* failOn = nullptr;
};

// Each visited chunk as "id/listType@depth:clamped/declared[first body bytes]".
int record(Trace& t, ChunkWalker&, Chunk& chunk) {
    if (!t.text.empty()) t.text += ' ';
    t.text += std::string(reinterpret_cast<const char*>(chunk.id), 4);
    // A zero first byte means the chunk lies in no list, so top-level entries have no "/type"
    // part.
    if (chunk.listType[0]) t.text += "/" + std::string(reinterpret_cast<const char*>(chunk.listType), 4);
    t.text += "@" + std::to_string(chunk.depth) + ":" + std::to_string(chunk.body.size()) + "/" +
              std::to_string(chunk.declaredSize);
    // Only bodies of 1 to 4 bytes are quoted, which keeps lists and large bodies down to their
    // sizes.
    if (chunk.body.size() && chunk.body.size() <= 4) t.text += "[" + chunk.body.text(4) + "]";
    // The chunk is already in the text when the failure is returned, so a failing chunk is the
    // last entry of its trace.
    return !(t.failOn && chunk.is(t.failOn));
}

// The result is enterList's, so a failure among the children goes on to the level above.
int recordAndEnter(Trace& t, ChunkWalker& walker, Chunk& chunk) {
    record(t, walker, chunk);
    return walker.enterList(chunk);
}

int recordAny(Trace& t, ChunkWalker& walker, Chunk& chunk) { return record(t, walker, chunk); }

struct AnyChunk final : ChunkVisitor {
    // Held by reference: the caller reads the Trace after the visitor is gone.
    Trace& trace;
    explicit AnyChunk(Trace& t) : trace(t) {}
    int visit(ChunkWalker& walker, Chunk& chunk) override {
        return chunk.is("LIST") ? recordAndEnter(trace, walker, chunk) : recordAny(trace, walker, chunk);
    }
};

// The size field counts the body without its pad byte: "abc" gives 8 + 3 + 1 = 12 bytes with a
// size of 3. With pad false the next chunk starts right after an odd body.
Bytes le(const char* id, const Bytes& body, bool pad = true) {
    Bytes b;
    b.tag(id).u32le(static_cast<uint32_t>(body.size())).raw(body.data);
    if (pad && (body.size() & 1)) b.u8(0);
    return b;
}

// The four type bytes belong to the list's body and count in its size: INFO with a 2-byte and an
// empty chunk is 4 + 10 + 8 = 22.
Bytes listOf(const char* type, const std::vector<Bytes>& chunks) {
    Bytes body;
    body.tag(type);
    for (const Bytes& c : chunks) body.raw(c.data);
    return le("LIST", body);
}

Bytes join(const std::vector<Bytes>& parts) {
    Bytes b;
    for (const Bytes& p : parts) b.raw(p.data);
    return b;
}

class ChunkWalk : public ::testing::Test {
protected:
    test::TempDir dir;

    // Each call overwrites c.bin and opens it anew, so the cases of one test can share the
    // directory. The trace belongs to the caller and is only appended to, so each walk needs a
    // fresh one.
    int walk(const Bytes& bytes, const ChunkRules& rules, Trace& trace) {
        test::writeFile(dir.file("c.bin"), bytes.data);
        File f;
        EXPECT_TRUE(f.openRead(dir.file("c.bin")));
        AnyChunk visitor(trace);
        ChunkWalker walker(rules, visitor);
        return walker.walk(FileReader(f));
    }
};

// Little-endian sizes, pad bytes after odd bodies, and lists entered down to a depth limit of 4.
constexpr ChunkRules kRiffRules{ByteOrder::Little, true, 4};

TEST_F(ChunkWalk, RulesOfTheWalk) {
    // The list's body is 4 + 8 + 2 = 14 bytes, so "long" declares 100 but has 2. "next" must be
    // found at the list's end, not 100 bytes on.
    Bytes pastParent = join({listOf("abcd", {Bytes().tag("long").u32le(100).text("xy", 2)}), le("next", {})});
    // A list whose body is too short for its type is not entered.
    Bytes shortList = join({Bytes().tag("LIST").u32le(2).u8('a').u8('b'), le("next", {})});
    Bytes unpadded = join({le("odd1", Bytes().text("abc", 3), false), le("next", {})});
    // "two " has 5 of the 8 bytes a header needs, so it must not be visited.
    Bytes cutHeader = join({le("one ", Bytes().u8('1')), Bytes().tag("two ").u8(0)});
    // Each level adds a header and a type, 12 bytes, around the one inside: the list bodies are
    // 12, 24, 36 and 48 bytes from the inside out. The lvl4 list itself sits at depth 3, so a
    // limit of 3 shows it without entering it.
    Bytes deep = listOf("lvl1", {listOf("lvl2", {listOf("lvl3", {listOf("lvl4", {le("deep", {})})})})});
    Bytes bigEndian;
    bigEndian.tag("BODY").u32be(2).u8('a').u8('b').tag("NEXT").u32be(0);

    struct Case {
        const char* what;
        Bytes bytes;
        ChunkRules rules;
        std::string trace;
    };
    // The "huge" case declares the largest 32-bit size: adding its 8 header bytes in 32 bits would
    // wrap to 7, an end before the body starts.
    const Case cases[] = {
        {"nested lists carry their type and depth",
         join({listOf("INFO", {le("name", Bytes().text("ab", 2)), le("ver ", {})}),
               le("data", Bytes().u8('z'))}),
         kRiffRules, "LIST@0:22/22 name/INFO@1:2/2[ab] ver /INFO@1:0/0 data@0:1/1[z]"},
        {"a chunk past its parent is clamped and is the parent's last", pastParent, kRiffRules,
         "LIST@0:14/14 long/abcd@1:2/100[xy] next@0:0/0"},
        {"a chunk past the file is the walk's last", join({Bytes().tag("huge").u32le(0xFFFFFFFFu).u8('a')}),
         kRiffRules, "huge@0:1/4294967295[a]"},
        {"empty chunks advance by their header",
         join({le("e1  ", {}), le("e2  ", {}), le("e3  ", {}), le("last", Bytes().u8('x'))}), kRiffRules,
         "e1  @0:0/0 e2  @0:0/0 e3  @0:0/0 last@0:1/1[x]"},
        {"odd bodies are followed by a pad byte",
         join({le("odd1", Bytes().text("abc", 3)), le("next", Bytes().text("de", 2))}), kRiffRules,
         "odd1@0:3/3[abc] next@0:2/2[de]"},
        {"without padding the next header follows the odd body", unpadded,
         ChunkRules{ByteOrder::Little, false, 4}, "odd1@0:3/3[abc] next@0:0/0"},
        {"a header cut off ends the walk", cutHeader, kRiffRules, "one @0:1/1[1]"},
        {"a list too short for its type is a chunk like any", shortList, kRiffRules,
         "LIST@0:2/2[ab] next@0:0/0"},
        {"lists at the depth limit are skipped", deep, ChunkRules{ByteOrder::Little, true, 3},
         "LIST@0:48/48 LIST/lvl1@1:36/36 LIST/lvl2@2:24/24 LIST/lvl3@3:12/12"},
        {"below the limit they are entered", deep, ChunkRules{ByteOrder::Little, true, 4},
         "LIST@0:48/48 LIST/lvl1@1:36/36 LIST/lvl2@2:24/24 LIST/lvl3@3:12/12 deep/lvl4@4:0/0"},
        {"big-endian sizes", bigEndian, ChunkRules{ByteOrder::Big, true, 0}, "BODY@0:2/2[ab] NEXT@0:0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        // The result is 1 for the clamped and cut-off files too: a bad size shortens the walk or a
        // body but is no failure.
        EXPECT_EQ(walk(c.bytes, c.rules, trace), 1);
        EXPECT_EQ(trace.text, c.trace);
    }
}

TEST_F(ChunkWalk, AFailingHandlerStopsTheWholeWalk) {
    Trace trace;
    trace.failOn = "stop";
    // "more" would follow in the same list and "late" after it; neither may show up, so the
    // failure has to leave the list as well as stop it.
    Bytes bytes = join({listOf("abcd", {le("stop", {}), le("more", {})}), le("late", {})});
    EXPECT_EQ(walk(bytes, kRiffRules, trace), 0);
    EXPECT_EQ(trace.text, "LIST@0:20/20 stop/abcd@1:0/0");
}

// Headers before, across and after the edges of the walk's buffer, inside and after a list.
TEST_F(ChunkWalk, HeadersAcrossTheBufferEdgesAreReadWhole) {
    // An odd body of 16371 bytes and its pad put the next header across byte 16384.
    Bytes big = le("big ", Bytes().zeros(16371));
    // "big " takes 8 + 16371 + 1 = 16380 bytes, so the header of "edge" covers bytes 16380 to
    // 16387.
    Bytes bytes = join({big, le("edge", Bytes().u8('e'))});
    // The list's chunks start at byte 16402, so one 8-byte header covers 32762 to 32769 and lies
    // across 32768, this time inside a list. The list's size is 4 + 5000 * 8 + 10 = 40014.
    std::vector<Bytes> empties(5000, le("zero", {}));
    empties.push_back(le("end ", Bytes().u8('n')));
    bytes.raw(listOf("many", empties).data);
    bytes.raw(le("tail", Bytes().u8('t')).data);
    Trace trace;
    ASSERT_EQ(walk(bytes, kRiffRules, trace), 1);
    std::string expected = "big @0:16371/16371 edge@0:1/1[e] LIST@0:40014/40014";
    for (int i = 0; i < 5000; ++i) expected += " zero/many@1:0/0";
    expected += " end /many@1:1/1[n] tail@0:1/1[t]";
    EXPECT_EQ(trace.text, expected);
}

// The table visitor: each id goes to its handler, other ids are passed over.
TEST_F(ChunkWalk, HandlersAreFoundByIdInTheirTable) {
    // The inner "keep" is reached because the LIST handler enters the list; "skip" has no row and
    // leaves no entry at either level.
    static const ChunkHandler<Trace> kTable[] = {{"LIST", recordAndEnter}, {"keep", recordAny}};
    Bytes bytes = join({le("skip", {}), listOf("type", {le("keep", {}), le("skip", {})}), le("keep", {})});
    test::writeFile(dir.file("t.bin"), bytes.data);
    File f;
    ASSERT_TRUE(f.openRead(dir.file("t.bin")));
    Trace trace;
    EXPECT_EQ(walkChunks<Trace>(kRiffRules, FileReader(f), trace, kTable), 1);
    EXPECT_EQ(trace.text, "LIST@0:20/20 keep/type@1:0/0 keep@0:0/0");
}

}  // namespace
}  // namespace kavu
