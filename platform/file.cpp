#include "platform/file.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace kavu {

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fp_ = other.fp_;
        pos_ = other.pos_;
        posExact_ = other.posExact_;
        writeFailed_ = other.writeFailed_;
        readFailed_ = other.readFailed_;
        writing_ = other.writing_;
        readSize_ = other.readSize_;
        path_ = std::move(other.path_);
        other.fp_ = nullptr;
    }
    return *this;
}

bool File::openRead(const std::string& path) {
    close();
    struct stat st {};
    // Directories open fine with fopen on Linux but are not files to read.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    fp_ = std::fopen(path.c_str(), "rb");
    if (!fp_) return false;
    // Readers ask for the size at every chunk and record they clamp: one fstat here
    // serves them all.
    readSize_ = ::fstat(::fileno(fp_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    path_ = path;
    pos_ = 0;
    posExact_ = true;
    writing_ = false;
    writeFailed_ = readFailed_ = false;
    return true;
}

bool File::create(const std::string& path) {
    close();
    fp_ = std::fopen(path.c_str(), "wb");
    if (!fp_) return false;
    path_ = path;
    pos_ = 0;
    posExact_ = true;
    writing_ = true;
    writeFailed_ = readFailed_ = false;
    return true;
}

void File::close() {
    if (fp_) {
        if (std::fclose(fp_) != 0 && writing_) writeFailed_ = true;
        fp_ = nullptr;
    }
}

uint64_t File::size() const {
    if (!fp_) return 0;
    if (!writing_) return readSize_;
    struct stat st {};
    // Buffered bytes are not yet in st_size.
    std::fflush(fp_);
    if (::fstat(::fileno(fp_), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool File::seek(uint64_t offset) {
    if (!fp_) return false;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    // Readers mostly go on where they stopped: a seek to the position the stream is
    // known to be at costs no system call.
    if (offset == pos_ && posExact_) return true;
    if (fseeko(fp_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        posExact_ = false;
        return false;
    }
    pos_ = offset;
    posExact_ = true;
    return true;
}

size_t File::read(void* dst, size_t n) {
    if (!fp_ || n == 0) return 0;
    size_t got = std::fread(dst, 1, n, fp_);
    if (got < n && std::ferror(fp_)) {
        readFailed_ = true;
        posExact_ = false;  // where a failed read left the stream is not known
        std::clearerr(fp_);
    }
    pos_ += got;
    return got;
}

size_t File::readAt(uint64_t offset, void* dst, size_t n) {
    size_t got = 0;
    if (seek(offset)) got = read(dst, n);
    if (got < n) std::memset(static_cast<uint8_t*>(dst) + got, 0, n - got);
    return got;
}

bool File::write(const void* src, size_t n) {
    if (!fp_) {
        writeFailed_ = true;
        return false;
    }
    if (n == 0) return true;
    size_t put = std::fwrite(src, 1, n, fp_);
    pos_ += put;
    if (put != n) {
        writeFailed_ = true;
        posExact_ = false;
        return false;
    }
    return true;
}

bool File::flush() {
    if (!fp_) return false;
    if (std::fflush(fp_) != 0) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool copyFile(const std::string& destination, const std::string& source) {
    File in;
    if (!in.openRead(source)) return false;
    File out;
    if (!out.create(destination)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        size_t got = in.read(buffer.data(), buffer.size());
        if (got == 0) break;
        if (!out.write(buffer.data(), got)) return false;
    }
    out.close();
    return !in.readFailed() && !out.writeFailed();
}

bool moveFile(const std::string& destination, const std::string& source) {
    if (destination != source) ::unlink(destination.c_str());
    if (std::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    if (!copyFile(destination, source)) return false;
    return removeFile(source);
}

uint64_t freeDiskBytes(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

uint64_t freeMemoryBytes() {
    // Available physical memory plus free swap, as /proc/meminfo reports them.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    std::string unit;
    uint64_t available = 0, swapFree = 0;
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") available = value * 1024;
        if (key == "SwapFree:") swapFree = value * 1024;
    }
    return available + swapFree;
}

std::string tempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return dir;
    return "/tmp";
}

namespace {

// Waits for one child on a thread of its own, so that it leaves no zombie behind
// without the process's SIGCHLD disposition being touched: other code (a GUI toolkit
// running its own processes, say) may rely on it.
void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the child stays a zombie until the program ends.
    }
}

}  // namespace

bool spawnProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = program.find('/') != std::string::npos
                 ? posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                 : posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return false;
    reapInBackground(pid);
    return true;
}

}  // namespace kavu
