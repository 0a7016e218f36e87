// Files by handle: the one place where the core touches the operating system's file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavu {

// Which file a path may name. Any: a symbolic link is followed, and a device or pipe is
// taken as it stands. OwnRegular, for the program's own state (the settings, the
// emulated synthesizers' folder), where a planted link or FIFO must neither redirect nor
// stall it: only a regular file standing at the path itself; a symbolic link there is
// refused (ELOOP), and so is anything else that is no regular file (EINVAL), without
// waiting for a FIFO's writer.
enum class FileRule { Any, OwnRegular };

// An open file. Reads past the end are short, never errors; a failed write
// sets a sticky flag that writers check once at the end of an export.
//
// Reading goes through the C library's buffered stream. Writing keeps small writes in
// a buffer of its own (kWriteBuffer bytes at most) and sends a large one with whatever
// is buffered in one system call: a piece of sample data after a header is one write.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file for reading (others may read it too). A folder is refused,
    // and the open never waits (for a FIFO's writer, say).
    bool openRead(const std::string& path, FileRule rule = FileRule::Any);
    // Creates (or truncates) a file for writing.
    bool create(const std::string& path);
    // Creates a new file for writing; fails when anything (a symbolic link included)
    // already stands at path. mode gives the permission bits before the umask.
    bool createExclusive(const std::string& path, unsigned mode);
    // Opens an existing file for writing without truncating or creating it (a device).
    bool openForWriting(const std::string& path);
    // Sets the open file's permission bits exactly (no umask).
    bool setPermissions(unsigned mode);

    // Small writes are gathered up to this many bytes.
    static constexpr size_t kWriteBuffer = size_t(64) << 10;

    bool isOpen() const { return fp_ != nullptr || fd_ >= 0; }
    // False when the file was being written and the close (its last flush) failed.
    bool close();

    // A file opened for reading is sized once, when it is opened; one being written
    // is asked each time (its buffered bytes count too).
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
    // Whether a read asked for bytes past the end of the file since the last clear: a
    // reader that did met a file cut shorter than its own fields say.
    bool readPastEnd() const { return readPastEnd_; }
    void markReadPastEnd() { readPastEnd_ = true; }
    void clearReadPastEnd() { readPastEnd_ = false; }
    bool flush();
    // Flushes and asks the system to put the bytes on the disk.
    bool sync();
    // The system's reason (an errno value) for the first failure, 0 when none.
    int error() const { return error_; }

    // The path the file goes by: an OutputFile's target, not its temporary name, so that
    // writers that place files beside it (or name it) see where it will be.
    const std::string& path() const { return path_; }

private:
    std::FILE* fp_ = nullptr;  // reading
    int fd_ = -1;              // writing
    uint64_t pos_ = 0;
    bool posExact_ = true;  // pos_ is where the stream really is
    bool writeFailed_ = false;
    bool readFailed_ = false;
    bool readPastEnd_ = false;
    int error_ = 0;
    uint64_t readSize_ = 0;  // the size learned at openRead
    // Bytes written but not yet sent; they belong at pos_ - pending_.size().
    std::vector<uint8_t> pending_;
    std::string path_;

    bool adopt(int fd, const std::string& path);
    friend class OutputFile;
    void noteError();
    // Sends the pending bytes, then `n` bytes at `src` (none when n is 0), in one call
    // where the system takes them all.
    bool send(const void* src, size_t n);
};

// Output that never destroys a file. The bytes go to a temporary file created
// exclusively (never through a symbolic link) in the target's folder; commit() flushes,
// syncs and closes it, checking each, and only then renames it over the target. On any
// other end (a failure, discard(), destruction, SIGINT, SIGTERM or SIGHUP) the temporary
// file is removed and whatever stood at the target stays as it was. A target that is a symbolic
// link is the file it points to; one that exists and is no regular file (a device such
// as /dev/null) is written in place, since it cannot be replaced. Under
// FileRule::OwnRegular both are refused instead.
//
// An existing regular file is replaced only when the user may write it (EACCES
// otherwise, as cp refuses it), and the new file takes its owner and group where the
// user may give them.
class OutputFile {
public:
    // The new file's permission bits: kKeepMode keeps those of a file being replaced,
    // and gives a new one 0666 (both before the umask).
    static constexpr unsigned kKeepMode = ~0u;

    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // replace false: fail (EEXIST) when anything, a symbolic link included, stands at
    // target, both now and at commit.
    bool open(const std::string& target, unsigned mode = kKeepMode, bool replace = true,
              FileRule rule = FileRule::Any);
    // A new file that replaces nothing need not reach the disk before commit() names it:
    // a caller that writes many (a batch) syncs their file system once at its end
    // instead. Has no effect on an output that may replace a file.
    void deferSync(bool defer) { deferSync_ = defer; }
    File& file() { return file_; }
    // True when every write, the flush, the close and the rename succeeded.
    bool commit();
    void discard();
    // The system's reason for the failure of open() or commit() (an errno value).
    int error() const { return error_; }
    // The temporary file being written ("" when writing in place or not open).
    const std::string& temporaryPath() const { return temporary_; }

private:
    File file_;
    std::string target_;
    std::string temporary_;
    int slot_ = -1;  // where the signal handler finds temporary_
    bool deferSync_ = false;
    int error_ = 0;
    bool replace_ = true;
};

// Installs the handlers that remove the temporary files on SIGINT, SIGTERM and SIGHUP now
// instead of at the first OutputFile (they then do what was installed before them).
// A program that handles SIGINT itself installs its handler after calling this, and
// passes the signal on to the one it replaced when it wants the temporaries gone.
void installTemporaryCleanup();

// Removes the temporary files that OutputFiles of processes now gone left in folder
// (killed with SIGKILL, say, or by a crash): recognised by their names, which tell the
// writer's pid and where it ran, and only regular files of this user. Those of writers
// still running, or of another machine or pid namespace, stay.
void removeStaleTemporaries(const std::string& folder);

// Flushes the file systems that hold the given folders to disk (syncfs, one call per
// file system); false with errno set when one failed.
bool syncFileSystemsOf(const std::vector<std::string>& folders);

// Replaces path with content through an OutputFile. mode gives the new file's
// permission bits (before the umask); rule says what may stand at path.
bool replaceFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644,
                           FileRule rule = FileRule::Any);

// Path and process services.
bool fileExists(const std::string& path);
// Size and modification time (nanoseconds since the epoch) of the file at path;
// false, with errno set, when there is none.
bool fileState(const std::string& path, uint64_t* size, int64_t* modified);
bool removeFile(const std::string& path);
// Renames; falls back to copy and delete across file systems.
bool moveFile(const std::string& destination, const std::string& source);
// The source is read under FileRule::Any; rule says what may stand at destination.
bool copyFile(const std::string& destination, const std::string& source, FileRule rule = FileRule::Any);
uint64_t freeDiskBytes(const std::string& path);
uint64_t freeMemoryBytes();
std::string tempDirectory();
// Starts program with the given arguments (argv[0] is program), without a shell
// and without waiting. Returns false when the process could not be started. The
// child is reaped when it ends; no signal disposition of the process changes.
bool spawnProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace kavu
