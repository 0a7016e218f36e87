// The keyed chain list, memory routines and file helpers of the program's public
// utility interface (C_ chain list, M_ memory, F_ files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavu {

class File;

struct CHAIN_LINK {
    int32_t key;
    void* data;
    CHAIN_LINK* next;
};

CHAIN_LINK* C_ALLOC();
void C_STORE(CHAIN_LINK* head, int32_t key, void* data);
void* C_ASTORE(CHAIN_LINK* head, int32_t key, size_t size);
void* C_FETCH(CHAIN_LINK* head, int32_t key);
CHAIN_LINK* C_UNLINK(CHAIN_LINK* head, int32_t key);
CHAIN_LINK* C_NEXT(CHAIN_LINK* node);
int C_LENGTH(CHAIN_LINK* head);
void C_CLEAR(CHAIN_LINK* head);
void C_FREE(CHAIN_LINK* head);

void* M_ALLOC(size_t size);
void* M_REALLOC(void* block, size_t size);
int M_FREE(void* block);
uint64_t M_REPORTFREEMEMORY();
void M_SWAP(void* a, void* b, size_t count);
// The start of the next line; stops at a NUL so text without a line end is not read past.
const char* M_SKIPLN(const char* text);

int F_WRITELN(File& file, const char* text);
// Reads one line into buffer (at most size - 1 characters, NUL-terminated).
// Returns 1 when an LF ended the line, 0 at end of file or on a failed read.
int F_READLN(File& file, char* buffer, size_t size);
int F_LOAD(const char* fileName, void* buffer, uint64_t maxLength);
int F_COPY(File& destination, File& source, uint64_t count);
int F_MOVE(const char* destination, const char* source);
// Starts program with its arguments (an argument vector, never a shell); does not wait.
int F_SPAWNEXE(const char* program, const std::vector<std::string>& arguments);
const char* F_GETDOTPOS(const char* text);
uint64_t F_REPORTFREEDISK(const char* rootPath);

}  // namespace kavu
