#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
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
        fd_ = other.fd_;
        pos_ = other.pos_;
        posExact_ = other.posExact_;
        writeFailed_ = other.writeFailed_;
        readFailed_ = other.readFailed_;
        error_ = other.error_;
        readSize_ = other.readSize_;
        pending_ = std::move(other.pending_);
        path_ = std::move(other.path_);
        other.fp_ = nullptr;
        other.fd_ = -1;
        other.pending_.clear();
    }
    return *this;
}

bool File::openRead(const std::string& path, FileRule rule) {
    close();
    error_ = 0;
    // Without O_NONBLOCK the open of a FIFO waits for a writer, which may never come.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (rule == FileRule::OwnRegular ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    int refusal = ::fstat(fd, &st) != 0 ? errno : 0;
    // Directories open fine on Linux but are not files to read.
    if (!refusal && S_ISDIR(st.st_mode)) refusal = EISDIR;
    if (!refusal && rule == FileRule::OwnRegular && !S_ISREG(st.st_mode)) refusal = EINVAL;
    // Once open, a device or pipe is read as it always was: its reads wait for data.
    if (!refusal && !S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = errno;
    if (!refusal && !(fp_ = ::fdopen(fd, "rb"))) refusal = errno;
    if (refusal) {
        ::close(fd);
        error_ = refusal;
        return false;
    }
    // Readers ask for the size at every chunk and record they clamp: one fstat here
    // serves them all.
    readSize_ = static_cast<uint64_t>(st.st_size);
    path_ = path;
    pos_ = 0;
    posExact_ = true;
    writeFailed_ = readFailed_ = false;
    return true;
}

bool File::adopt(int fd, const std::string& path) {
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_ = fd;
    path_ = path;
    pos_ = 0;
    posExact_ = true;
    writeFailed_ = readFailed_ = false;
    return true;
}

bool File::create(const std::string& path) {
    close();
    error_ = 0;
    return adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), path);
}

bool File::createExclusive(const std::string& path, unsigned mode) {
    close();
    error_ = 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
    return adopt(fd, path);
}

bool File::openForWriting(const std::string& path) {
    close();
    error_ = 0;
    return adopt(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), path);
}

bool File::setPermissions(unsigned mode) {
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0;
}

void File::noteError() {
    if (!error_) error_ = errno;
}

bool File::close() {
    if (fp_) {
        std::fclose(fp_);
        fp_ = nullptr;
        return true;
    }
    if (fd_ < 0) return true;
    bool ok = send(nullptr, 0);
    if (::close(fd_) != 0) ok = false;
    if (!ok) {
        writeFailed_ = true;
        noteError();
    }
    fd_ = -1;
    pending_.clear();
    return ok;
}

uint64_t File::size() const {
    if (fp_) return readSize_;
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    // Pending bytes are not yet in st_size.
    return std::max(static_cast<uint64_t>(st.st_size), pending_.empty() ? 0 : pos_);
}

bool File::seek(uint64_t offset) {
    if (!isOpen()) return false;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    // Readers mostly go on where they stopped: a seek to the position the stream is
    // known to be at costs no system call.
    if (offset == pos_ && posExact_) return true;
    bool moved = false;
    if (fp_) {
        moved = fseeko(fp_, static_cast<off_t>(offset), SEEK_SET) == 0;
    } else {
        // Pending bytes go where they were written.
        moved = send(nullptr, 0) && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
    }
    if (!moved) {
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
        noteError();
        posExact_ = false;  // where a failed read left the stream is not known
        std::clearerr(fp_);
    }
    pos_ += got;
    return got;
}

size_t File::readAt(uint64_t offset, void* dst, size_t n) {
    size_t got = 0;
    if (seek(offset)) got = read(dst, n);
    if (got < n) {
        std::memset(static_cast<uint8_t*>(dst) + got, 0, n - got);
        readPastEnd_ = true;
    }
    return got;
}

bool File::send(const void* src, size_t n) {
    std::array<iovec, 2> parts{{{pending_.data(), pending_.size()}, {const_cast<void*>(src), n}}};
    size_t first = pending_.empty() ? 1 : 0;
    const size_t end = n == 0 ? 1 : 2;
    while (first < end) {
        const ssize_t put = ::writev(fd_, &parts[first], int(end - first));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            noteError();
            if (!error_) error_ = EIO;
            posExact_ = false;
            pending_.clear();
            return false;
        }
        // A short write leaves the rest to go.
        auto done = static_cast<size_t>(put);
        while (first < end && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (first < end) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    pending_.clear();
    return true;
}

bool File::write(const void* src, size_t n) {
    if (fd_ < 0) {
        writeFailed_ = true;
        error_ = EBADF;
        return false;
    }
    if (n == 0) return true;
    if (pending_.size() + n <= kWriteBuffer) {
        if (pending_.capacity() < kWriteBuffer) pending_.reserve(kWriteBuffer);
        const auto* bytes = static_cast<const uint8_t*>(src);
        pending_.insert(pending_.end(), bytes, bytes + n);
        pos_ += n;
        return true;
    }
    if (!send(src, n)) {
        writeFailed_ = true;
        return false;
    }
    pos_ += n;
    return true;
}

bool File::flush() {
    if (fd_ < 0) return fp_ != nullptr;
    if (!send(nullptr, 0)) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool File::sync() {
    if (!flush()) return false;
    if (fd_ < 0) return true;
    // Devices and pipes cannot be synced; that is no failure of the write.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        noteError();
        writeFailed_ = true;
        return false;
    }
    return true;
}

namespace {

// The temporary files being written, for the signal handler: it may only read these
// slots and unlink, so they are plain pointers to buffers that stay valid while set.
// Enough for every worker of a batch (at most 256) with a nested output or three each.
constexpr size_t kTemporarySlots = 1024;
std::array<std::atomic<char*>, kTemporarySlots> temporaries{};
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, kCleanupSignals.size()> previousActions{};

// While a handler removes the temporary files, no thread registers, creates, renames or
// gives back one: a file created after the handler's walk passed its slot (a slot given
// back and taken again meanwhile, say) would be left behind, and a buffer freed under
// the walk could name any file. The threads inside such a change count themselves, the
// handler waits for them (its own thread's change, which it interrupted, excepted).
std::atomic<bool> removingTemporaries{false};
std::atomic<int> temporaryChanges{0};
thread_local int temporaryChangesHere = 0;

class TemporaryChange {
public:
    TemporaryChange() {
        for (;;) {
            // Counted everywhere before here: a handler that interrupts between the two
            // counts sees one change too many and only waits longer.
            temporaryChanges.fetch_add(1);
            ++temporaryChangesHere;
            if (!removingTemporaries.load()) return;
            --temporaryChangesHere;
            temporaryChanges.fetch_sub(1);
            // The program is ending; when the handler lets it go on instead, so does this.
            while (removingTemporaries.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TemporaryChange() {
        --temporaryChangesHere;
        temporaryChanges.fetch_sub(1);
    }
    TemporaryChange(const TemporaryChange&) = delete;
    TemporaryChange& operator=(const TemporaryChange&) = delete;
};

void removeTemporaries() {
    removingTemporaries.store(true);
    // A change takes microseconds; the bound is for a thread stopped inside one.
    constexpr int kWaitSteps = 2000;
    for (int step = 0; step < kWaitSteps && temporaryChanges.load() > temporaryChangesHere; ++step) {
        const struct timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    for (auto& slot : temporaries)
        if (char* path = slot.load()) ::unlink(path);
}

void removeTemporariesAndResignal(int number) {
    removeTemporaries();
    // Then whatever the program had before: by default, the end the signal means.
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (kCleanupSignals[i] != number) continue;
        const struct sigaction& before = previousActions[i];
        if (before.sa_handler == SIG_DFL) {
            ::signal(number, SIG_DFL);
            ::raise(number);  // delivered as this handler returns: the threads stay held
            return;
        }
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_IGN) before.sa_handler(number);
    }
    removingTemporaries.store(false);  // the program goes on
}

// Installed at the first temporary file; a signal the program ignores stays ignored.
void installCleanupHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
            ::sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
            if (previousActions[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = removeTemporariesAndResignal;
            sigemptyset(&action.sa_mask);
            ::sigaction(kCleanupSignals[i], &action, nullptr);
        }
    });
}

}  // namespace

void installTemporaryCleanup() { installCleanupHandlers(); }

namespace {

// Registers path for removal on a signal; the slot it took, or -1 when every slot is
// taken. A slot is given back by the one who took it only. Both inside a
// TemporaryChange.
int registerTemporary(const std::string& path) {
    installCleanupHandlers();
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    for (size_t i = 0; i < temporaries.size(); ++i) {
        char* expected = nullptr;
        if (temporaries[i].compare_exchange_strong(expected, copy)) return static_cast<int>(i);
    }
    delete[] copy;
    return -1;
}

// Held while a slot's buffer is freed, and by whoever reads another thread's slots.
std::mutex temporariesFreed;

void unregisterTemporary(int& slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> held(temporariesFreed);
    delete[] temporaries[static_cast<size_t>(slot)].exchange(nullptr);
    slot = -1;
}

// Whether this process writes a temporary file of that name (in any folder).
bool isOwnTemporary(const std::string& name) {
    std::lock_guard<std::mutex> held(temporariesFreed);
    for (auto& slot : temporaries) {
        const char* path = slot.load();
        if (!path) continue;
        const char* base = std::strrchr(path, '/');
        if (name == (base ? base + 1 : path)) return true;
    }
    return false;
}

// Where a temporary file's writer runs: its host name and its pid namespace. A pid
// means something only there, and a folder on a network share, or shared with a
// container, holds the files of writers elsewhere.
uint32_t writerPlace() {
    static const uint32_t place = [] {
        std::string where;
        struct utsname names {};
        if (::uname(&names) == 0) where = names.nodename;
        struct stat ns {};
        if (::stat("/proc/self/ns/pid", &ns) == 0) where += ":" + std::to_string(ns.st_ino);
        uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : where) hash = (hash ^ c) * 16777619u;
        return hash;
    }();
    return place;
}

constexpr char kTemporaryMark[] = ".kavu-";

// A name beside target that nothing else uses: hidden, short enough for the file
// system however long the target's name is, and telling who writes it (the writer's
// place and pid), so that a later run can tell a file left by a killed writer from one
// being written.
std::string temporaryNameFor(const std::string& target, uint64_t salt) {
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    constexpr size_t kBaseKept = 200;
    if (base.size() > kBaseKept) base.resize(kBaseKept);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s%08x-%d-%012llx", kTemporaryMark, writerPlace(),
                  static_cast<int>(::getpid()), static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return folder + "." + base + suffix;
}

// Whether text holds only digits of the base (10 or 16), from 1 to most of them.
bool allDigits(const std::string& text, int base, size_t most) {
    if (text.empty() || text.size() > most) return false;
    return std::all_of(text.begin(), text.end(), [base](char c) {
        return (c >= '0' && c <= '9') || (base == 16 && c >= 'a' && c <= 'f');
    });
}

// The writer's pid when name is that of a temporary file written here; 0 when it is
// none (an older name without a pid, too).
pid_t temporaryWriter(const std::string& name) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0) return 0;
    const std::string tail = name.substr(mark + sizeof kTemporaryMark - 1);
    const size_t dash1 = tail.find('-'), dash2 = tail.rfind('-');
    if (dash1 != 8 || dash2 == dash1 || tail.size() - dash2 - 1 != 12) return 0;
    const std::string place = tail.substr(0, 8), pid = tail.substr(9, dash2 - 9);
    if (!allDigits(place, 16, 8) || !allDigits(pid, 10, 9) || !allDigits(tail.substr(dash2 + 1), 16, 12))
        return 0;
    if (std::stoul(place, nullptr, 16) != writerPlace()) return 0;
    return static_cast<pid_t>(std::stol(pid));
}

// Whether the process that wrote a temporary file is gone. One of another user may
// not be asked (it is taken to be there); this process's own pid can be an earlier
// process's too (the first pid of a container), so its own files are looked up.
bool writerGone(pid_t pid, const std::string& name) {
    if (pid == ::getpid()) return !isOwnTemporary(name);
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The file a target names: a symbolic link is followed to the file it points to (a
// dangling one stays itself and is replaced).
std::string resolveTarget(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return target;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// Renames temporary to target; without replace, atomically only when nothing stands
// at target (a link and an unlink where the file system has no such rename).
bool moveIntoPlace(const std::string& temporary, const std::string& target, bool replace) {
    if (replace) return std::rename(temporary.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporary.c_str(), target.c_str()) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
}

// Why the file at target (st: its stat, lstat under OwnRegular) may not be replaced;
// 0 when it may. Under OwnRegular only a regular file may.
int replacementRefusal(const std::string& target, const struct stat& st, FileRule rule) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (rule == FileRule::OwnRegular && S_ISLNK(st.st_mode)) return ELOOP;
    if (rule == FileRule::OwnRegular && !S_ISREG(st.st_mode)) return EINVAL;
    // A file the user may not write is not replaced behind their back, as cp refuses it
    // (root may write any).
    if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// The replaced file's owner and group for the new one, where the user may give them: the
// owner only root may, a group they belong to any user. Done before the mode is set, since
// a change of owner can clear mode bits.
void takeOwnership(int fd, const struct stat& replaced) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid));
}

}  // namespace

bool OutputFile::open(const std::string& target, unsigned mode, bool replace, FileRule rule) {
    discard();
    error_ = 0;
    replace_ = replace;
    struct stat st {};
    if (!replace && ::lstat(target.c_str(), &st) == 0) {
        error_ = EEXIST;
        return false;
    }
    target_ = replace && rule == FileRule::Any ? resolveTarget(target) : target;
    const bool exists =
        (rule == FileRule::OwnRegular ? ::lstat(target_.c_str(), &st) : ::stat(target_.c_str(), &st)) == 0;
    if (exists && (error_ = replacementRefusal(target_, st, rule)) != 0) return false;
    if (exists && !S_ISREG(st.st_mode)) {
        if (file_.openForWriting(target_)) return true;
        error_ = file_.error();
        return false;
    }
    const bool keepBits = mode == kKeepMode;
    if (keepBits) mode = exists ? (st.st_mode & 07777) : 0666;
    // One generator per thread: outputs are opened on several threads at once.
    thread_local std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryNameFor(target_, random());
        TemporaryChange change;
        slot_ = registerTemporary(name);
        if (slot_ < 0) {
            error_ = EMFILE;
            return false;
        }
        if (file_.createExclusive(name, mode)) {
            temporary_ = name;
            file_.path_ = target_;
            if (exists) takeOwnership(file_.fd_, st);
            // The umask applies to a new file; a replaced file keeps its bits exactly.
            if (exists && keepBits) file_.setPermissions(mode);
            return true;
        }
        unregisterTemporary(slot_);
        if (file_.error() != EEXIST) {
            error_ = file_.error();
            return false;
        }
    }
    error_ = EEXIST;
    return false;
}

bool OutputFile::commit() {
    if (!file_.isOpen()) return false;
    // Synced before it takes the target's name, so that a crash can never leave a
    // replaced file empty; a new file may leave that to syncFileSystemsOf.
    const bool syncNow = !(deferSync_ && !replace_);
    bool ok = (!syncNow || file_.sync()) && !file_.writeFailed();
    ok = file_.close() && ok;
    if (!ok) error_ = file_.error();
    if (ok && !temporary_.empty()) {
        TemporaryChange change;
        if (moveIntoPlace(temporary_, target_, replace_)) {
            unregisterTemporary(slot_);
            temporary_.clear();
        } else {
            error_ = errno;
            ok = false;
        }
    }
    if (!ok) discard();
    return ok;
}

void OutputFile::discard() {
    file_.close();
    if (temporary_.empty()) return;
    TemporaryChange change;
    ::unlink(temporary_.c_str());
    unregisterTemporary(slot_);
    temporary_.clear();
}

void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = temporaryWriter(name);
        if (!writer || !writerGone(writer, name)) continue;
        // Only a file this user could have written; never what a link points to.
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

bool syncFileSystemsOf(const std::vector<std::string>& folders) {
    std::set<dev_t> synced;
    for (const std::string& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || synced.count(st.st_dev)) continue;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::syncfs(fd) == 0;
        const int reason = errno;
        ::close(fd);
        if (!ok) {
            errno = reason;
            return false;
        }
        synced.insert(st.st_dev);
    }
    return true;
}

bool replaceFileAtomically(const std::string& path, const std::string& content, unsigned mode,
                           FileRule rule) {
    OutputFile out;
    if (!out.open(path, mode, true, rule)) return false;
    out.file().write(content.data(), content.size());
    return out.commit();
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool fileState(const std::string& path, uint64_t* size, int64_t* modified) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    *modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool copyFile(const std::string& destination, const std::string& source, FileRule rule) {
    File in;
    if (!in.openRead(source)) return false;
    OutputFile out;
    if (!out.open(destination, OutputFile::kKeepMode, true, rule)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        size_t got = in.read(buffer.data(), buffer.size());
        if (got == 0) break;
        if (!out.file().write(buffer.data(), got)) return false;
    }
    return !in.readFailed() && out.commit();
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
