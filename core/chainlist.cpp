/*
 * Keeps a singly linked list sorted by ascending unique key, and wraps the heap, file and process
 * calls offered beside it. The list owns its data: replacing, unlinking and clearing pass it to
 * M_FREE, so stored pointers must come from M_ALLOC or M_REALLOC, or be null. A list starts with
 * C_ALLOC and ends with C_FREE. Running out of memory for a node ends the program, while F_COPY
 * reports it as an error.
 */
#include "core/chainlist.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/host.h"
#include "platform/file.h"

namespace kavu {

CHAIN_LINK* C_ALLOC() {
    auto* head = static_cast<CHAIN_LINK*>(M_ALLOC(sizeof(CHAIN_LINK)));
    if (!head) fatalExit("Out of memory");
    // The head is a sentinel that holds no entry. Walks start at head->next, so its key is not
    // compared, and even the first entry has a predecessor to link from.
    head->key = -1;
    head->data = nullptr;
    head->next = nullptr;
    return head;
}

// Storing under an existing key frees the old data, so pointers fetched for that key earlier are
// dead afterwards.
void C_STORE(CHAIN_LINK* head, int32_t key, void* data) {
    CHAIN_LINK* trail = head;
    for (CHAIN_LINK* node = head->next; node; trail = node, node = node->next) {
        if (node->key == key) {
            M_FREE(node->data);
            node->data = data;
            return;
        }
        // The first larger key marks the place: storing 3 among 1 and 5 stops at 5 with trail on
        // 1.
        if (node->key > key) break;
    }
    auto* fresh = static_cast<CHAIN_LINK*>(M_ALLOC(sizeof(CHAIN_LINK)));
    if (!fresh) fatalExit("Out of memory");
    fresh->key = key;
    fresh->data = data;
    fresh->next = trail->next;
    trail->next = fresh;
}

void* C_ASTORE(CHAIN_LINK* head, int32_t key, size_t size) {
    void* data = M_ALLOC(size);
    if (!data) fatalExit("Out of memory");
    C_STORE(head, key, data);
    return data;
}

// Null means an absent key, but also a key stored with null data. A null head counts as an empty
// list.
void* C_FETCH(CHAIN_LINK* head, int32_t key) {
    for (CHAIN_LINK* node = head ? head->next : nullptr; node; node = node->next)
        if (node->key == key) return node->data;
    return nullptr;
}

// Returns the node before the removed one, so a loop that deletes entries can go on with C_NEXT;
// for the first entry that is the head itself. Null when the key is absent.
CHAIN_LINK* C_UNLINK(CHAIN_LINK* head, int32_t key) {
    CHAIN_LINK* trail = head;
    for (CHAIN_LINK* node = head->next; node; trail = node, node = node->next) {
        if (node->key == key) {
            trail->next = node->next;
            M_FREE(node->data);
            M_FREE(node);
            return trail;
        }
    }
    return nullptr;
}

CHAIN_LINK* C_NEXT(CHAIN_LINK* node) { return node ? node->next : nullptr; }

int C_LENGTH(CHAIN_LINK* head) {
    int n = 0;
    for (CHAIN_LINK* node = head->next; node; node = node->next) ++n;
    return n;
}

void C_CLEAR(CHAIN_LINK* head) {
    CHAIN_LINK* node = head->next;
    while (node) {
        // Read before the node is freed, since its link is gone afterwards.
        CHAIN_LINK* next = node->next;
        M_FREE(node->data);
        M_FREE(node);
        node = next;
    }
    head->next = nullptr;
}

void C_FREE(CHAIN_LINK* head) {
    C_CLEAR(head);
    M_FREE(head);
}

// Zero is raised to one byte, so a null result means failure and not an empty request.
void* M_ALLOC(size_t size) { return std::malloc(size ? size : 1); }
void* M_REALLOC(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
int M_FREE(void* block) {
    std::free(block);
    return 1;
}
uint64_t M_REPORTFREEMEMORY() { return freeMemoryBytes(); }

void M_SWAP(void* a, void* b, size_t count) {
    auto* x = static_cast<uint8_t*>(a);
    auto* y = static_cast<uint8_t*>(b);
    for (size_t i = 0; i < count; ++i) {
        uint8_t t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}

const char* M_SKIPLN(const char* text) {
    while (*text && *text != '\n' && *text != '\r') ++text;
    if (!*text) return text;
    ++text;
    if (*text == '\n' || *text == '\r') ++text;
    return text;
}

int F_WRITELN(File& file, const char* text) {
    file.write(text, std::strlen(text));
    file.write("\r\n", 2);
    return 1;
}

// A last line without an LF is still in buffer when 0 is returned, so callers should look at the
// text before stopping.
int F_READLN(File& file, char* buffer, size_t size) {
    size_t n = 0;
    for (;;) {
        char c;
        if (file.read(&c, 1) != 1) {
            if (size) buffer[n] = 0;
            return 0;
        }
        if (c == '\r') continue;
        if (c == '\n') break;
        // Characters beyond the buffer are read and dropped, so the next call starts on a new
        // line.
        if (n + 1 < size) buffer[n++] = c;
    }
    if (size) buffer[n] = 0;
    return 1;
}

int F_LOAD(const char* fileName, void* buffer, uint64_t maxLength) {
    File f;
    if (!f.openRead(fileName)) return setError("f_Load", "Couldn't open input file");
    uint64_t size = f.size();
    // Checked before reading, so a file too large leaves buffer untouched.
    if (size > maxLength) return setError("f_Load", "File length exceeds MaxLength");
    f.read(buffer, static_cast<size_t>(size));
    return 1;
}

int F_COPY(File& destination, File& source, uint64_t count) {
    constexpr size_t kBuffer = 129072;
    if (count == 0) return 1;
    void* buffer = M_ALLOC(kBuffer);
    if (!buffer) return setError("f_Copy", "Out of memory");
    while (count > 0) {
        size_t piece = count < kBuffer ? static_cast<size_t>(count) : kBuffer;
        size_t got = source.read(buffer, piece);
        // A source shorter than count ends the copy: there is nothing more to move.
        if (got == 0) break;
        destination.write(buffer, got);
        count -= got;
    }
    M_FREE(buffer);
    return 1;
}

int F_MOVE(const char* destination, const char* source) { return moveFile(destination, source) ? 1 : 0; }

int F_SPAWNEXE(const char* program, const std::vector<std::string>& arguments) {
    return spawnProgram(program, arguments) ? 1 : 0;
}

// Finds the first dot, or the terminating NUL when there is none, so the result can be read as a
// string either way.
const char* F_GETDOTPOS(const char* text) {
    while (*text && *text != '.') ++text;
    return text;
}

uint64_t F_REPORTFREEDISK(const char* rootPath) { return freeDiskBytes(rootPath); }

}  // namespace kavu
