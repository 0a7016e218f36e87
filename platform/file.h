// Files by handle: the one place where the core touches the operating system's file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavu {

// An open file. Reads past the end are short, never errors; a failed write
// sets a sticky flag that writers check once at the end of an export.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file for reading (others may read it too).
    bool openRead(const std::string& path);
    // Creates (or truncates) a file for writing.
    bool create(const std::string& path);

    bool isOpen() const { return fp_ != nullptr; }
    void close();

    // A file opened for reading is sized once, when it is opened; one being written
    // is asked each time (its buffered bytes are flushed first).
    uint64_t size() const;
    uint64_t tell() const { return pos_; }
    bool seek(uint64_t offset);

    // Reads up to n bytes at the current position; returns the count read.
    size_t read(void* dst, size_t n);
    // Reads at an absolute offset; the bytes beyond what the file holds are
    // zero-filled. Returns the count really read.
    size_t readAt(uint64_t offset, void* dst, size_t n);

    // Writes n bytes; returns false (and sets writeFailed) when not all were written.
    bool write(const void* src, size_t n);
    bool writeFailed() const { return writeFailed_; }
    bool readFailed() const { return readFailed_; }
    bool flush();

    const std::string& path() const { return path_; }

private:
    std::FILE* fp_ = nullptr;
    uint64_t pos_ = 0;
    bool posExact_ = true;  // pos_ is where the stream really is
    bool writeFailed_ = false;
    bool readFailed_ = false;
    bool writing_ = false;
    uint64_t readSize_ = 0;  // the size learned at openRead
    std::string path_;
};

// Path and process services.
bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// Renames; falls back to copy and delete across file systems.
bool moveFile(const std::string& destination, const std::string& source);
bool copyFile(const std::string& destination, const std::string& source);
uint64_t freeDiskBytes(const std::string& path);
uint64_t freeMemoryBytes();
std::string tempDirectory();
// Starts program with the given arguments (argv[0] is program), without a shell
// and without waiting. Returns false when the process could not be started. The
// child is reaped when it ends; no signal disposition of the process changes.
bool spawnProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace kavu
