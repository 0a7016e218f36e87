#include "audition/synth_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "core/formats.h"
#include "platform/file.h"
#include "platform/xdg_paths.h"
#include "tables/tables.h"

namespace kavu {

namespace {

namespace fs = std::filesystem;

// A folder only this user may enter: made with mode 0700 when missing; one that
// exists must be a real folder (no link) of this user, and is closed to others.
bool privateFolder(const std::string& path) {
    if (!pathExists(path) && mkdir(path.c_str(), 0700) != 0) return false;
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test even when its
    // target belongs to this user.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // The mask 077 picks the group and other bits: mode 0755 leaves 055, so the folder is set to
    // 0700, while 0700 leaves 0 and needs no chmod. If the chmod fails, the folder is refused.
    return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// Gives the folder above both synthesizers' folders, or an empty string on failure. A variable
// that is set but empty counts as unset. The base folder is only made when missing in the fallback
// case; the runtime folder must already exist.
std::string synthRoot() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime && *runtime && isFolder(runtime)) {
        base = runtime;
    } else {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (cache && *cache)
            base = cache;
        else if (home && *home)
            base = std::string(home) + "/.cache";
        if (base.empty() || !makeFolders(base)) return {};
    }
    std::string root = base + "/kavu-synths";
    return privateFolder(root) ? root : std::string();
}

// The callers pad numbers to three digits so that a prefix fits one number only: "bank-001" does
// not match "bank-010.sbk", whereas an unpadded "bank-1" would match "bank-10.sbk".
std::string numbered(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char name[64];
    std::snprintf(name, sizeof name, format, a, b, c);
    return name;
}

enum class Check { Ok, BadPath, Refused, TooLarge };

// Whether path names a file that the import row of one of exts reads, and its store.
Check checkFile(const std::string& path, std::initializer_list<const char*> exts, uint64_t maxBytes,
                WaveStore* store) {
    // The cheap path tests come first, and the size is compared before the import, so an oversized
    // file is never read into a store. On Ok the store holds the imported file, which lets the
    // caller look for an instrument in it without reading it again.
    if (path.empty() || path.size() > kSynthMaxPath || !isRegularFile(path)) return Check::BadPath;
    File file;
    if (!file.openRead(path)) return Check::BadPath;
    if (file.size() > maxBytes) return Check::TooLarge;
    int row = detectFormat(path, file);
    file.close();
    bool known = false;
    for (const char* ext : exts) known = known || (row >= 0 && equalsNoCase(importFormat(row).ext, ext));
    // Only rows of the synthesizer's own formats are read: no other reader (and no
    // question about raw data) is reached from a loader's command line.
    if (!known || !store->Imp(path)) return Check::Refused;
    return Check::Ok;
}

// Copies a checked file into the state folder under name, replacing what was there
// (through a temporary file of its own: a link planted at any name is never written through).
bool copyIn(const std::string& dir, const std::string& name, const std::string& source) {
    return copyFile(dir + "/" + name, source, FileRule::OwnRegular);
}

// Removes by prefix, so one call can take several files: "bank-005" covers both bank-005.sbk and
// bank-005-inst-012-from-003.sbk. A folder that cannot be listed simply yields no entries.
void removeMatching(const std::string& dir, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) fs::remove(entry.path(), ec);
    }
}

// The instrument with MIDI program number program, else none.
ItemKey instrumentOfProgram(WaveStore& store, unsigned program) {
    for (const auto& [key, record] : store.items())
        if (const auto* inst = std::get_if<Instrument>(&record); inst && inst->program == program)
            return static_cast<ItemKey>(key);
    // Callers take key 0 to mean that no instrument was found.
    return 0;
}

bool firstInstrument(WaveStore& store, ItemKey* key) {
    for (const auto& [k, record] : store.items())
        if (std::holds_alternative<Instrument>(record)) {
            *key = static_cast<ItemKey>(k);
            return true;
        }
    return false;
}

}  // namespace

std::string synthStateDir(EmulatedSynth synth) {
    std::string root = synthRoot();
    if (root.empty()) return {};
    std::string dir = root + (synth == EmulatedSynth::Awe32 ? "/awe32" : "/wavefront");
    return privateFolder(dir) ? dir : std::string();
}

SynthDeviceLock::SynthDeviceLock(EmulatedSynth synth) {
    std::string dir = synthStateDir(synth);
    if (dir.empty()) return;
    fd_ = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    // A FIFO or device planted as the lock is no lock.
    const bool regular = fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (fd_ >= 0 && (!regular || flock(fd_, LOCK_EX | LOCK_NB) != 0)) {
        close(fd_);
        fd_ = -1;
    }
}

SynthDeviceLock::~SynthDeviceLock() {
    // Closing the descriptor releases the lock. The lock file stays, since the lock lies on the
    // open file and not in its existence.
    if (fd_ >= 0) close(fd_);
}

// Tries to take the lock and gives it back on return, so a free lock is held for a moment. flock
// treats a second open in the same process as another holder. A missing state folder also leaves
// the probe without the lock, so the second test keeps that from being reported as busy.
bool synthDeviceBusy(EmulatedSynth synth) {
    SynthDeviceLock probe(synth);
    return !probe.held() && !synthStateDir(synth).empty();
}

// Reads a stored file and picks the instrument of program (or the first one). The file is
// the synthesizer's own copy: a link or FIFO planted at its name is not read.
bool synthSelectProgram(const std::string& file, int program, SynthProgram* out) {
    File own;
    if (!own.openRead(file, FileRule::OwnRegular)) return false;
    own.close();
    auto store = std::make_unique<WaveStore>();
    if (!store->Imp(file)) return false;
    ItemKey key = 0;
    if (program >= 0)
        key = instrumentOfProgram(*store, static_cast<unsigned>(program));
    else if (!firstInstrument(*store, &key))
        key = 0;
    if (!key) return false;
    out->store = std::move(store);
    out->instrument = key;
    out->file = file;
    return true;
}

// --- AWE32 ---

int aweLoadUserBank(unsigned bank, const std::string& path) {
    if (bank < 1 || bank > kAweLastUserBank) return kAweErrUbankInvalid;
    WaveStore store;
    Check check = checkFile(path, {"sbk"}, kAweMemoryBytes, &store);
    if (check == Check::BadPath) return kAweErrPathnameInvalid;
    if (check == Check::TooLarge) return kAweErrDramInsufficient;
    if (check != Check::Ok) return kAweErrUserObjInvalid;
    std::string dir = synthStateDir(EmulatedSynth::Awe32);
    if (dir.empty()) return kAweErrResourceInsufficient;
    // A whole bank replaces what the user bank held.
    removeMatching(dir, numbered("bank-%03u", bank));
    return copyIn(dir, numbered("bank-%03u.sbk", bank), path) ? kAweOk : kAweErrResourceInsufficient;
}

int aweLoadUserInstrument(unsigned bank, unsigned srcInst, unsigned dstInst, const std::string& path) {
    if (bank < 1 || bank > kAweLastUserBank || srcInst > kAweLastInstrument || dstInst > kAweLastInstrument)
        return kAweErrUbankInvalid;
    WaveStore store;
    Check check = checkFile(path, {"sbk"}, kAweMemoryBytes, &store);
    if (check == Check::BadPath) return kAweErrPathnameInvalid;
    if (check == Check::TooLarge) return kAweErrDramInsufficient;
    // The instrument is looked for before anything is removed, so a bank file without srcInst
    // leaves the current one in place.
    if (check != Check::Ok || !instrumentOfProgram(store, srcInst)) return kAweErrUserObjInvalid;
    std::string dir = synthStateDir(EmulatedSynth::Awe32);
    if (dir.empty()) return kAweErrResourceInsufficient;
    // The old file may carry another source number and so another name, which copyIn would not
    // overwrite. Loading source 7 over source 3 as instrument 12 must first remove
    // bank-005-inst-012-from-003.sbk, or two files would claim the same instrument.
    removeMatching(dir, numbered("bank-%03u-inst-%03u-", bank, dstInst));
    std::string name = numbered("bank-%03u-inst-%03u-from-%03u.sbk", bank, dstInst, srcInst);
    return copyIn(dir, name, path) ? kAweOk : kAweErrResourceInsufficient;
}

int aweClearUserBank(unsigned bank) {
    if (bank < 1 || bank > kAweLastUserBank) return kAweErrUbankInvalid;
    std::string dir = synthStateDir(EmulatedSynth::Awe32);
    if (dir.empty()) return kAweErrResourceInsufficient;
    removeMatching(dir, numbered("bank-%03u", bank));
    return kAweOk;
}

bool aweUserProgram(unsigned bank, unsigned program, SynthProgram* out) {
    std::string dir = synthStateDir(EmulatedSynth::Awe32);
    if (dir.empty() || bank < 1 || bank > kAweLastUserBank || program > kAweLastInstrument) return false;
    // An instrument loaded on its own comes before the whole bank's.
    std::string prefix = numbered("bank-%03u-inst-%03u-from-", bank, program);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        unsigned src = 0;
        // The copied file is a whole bank that still numbers its instruments as the source did.
        // For bank-005-inst-012-from-003.sbk, a request for program 12 reads 3 from the name and
        // selects program 3 in the file.
        if (name.rfind(prefix, 0) == 0 && std::sscanf(name.c_str() + prefix.size(), "%3u", &src) == 1)
            return synthSelectProgram(entry.path().string(), static_cast<int>(src), out);
    }
    // If nothing was loaded whole into this bank, the file does not exist and synthSelectProgram
    // returns false.
    return synthSelectProgram(dir + numbered("/bank-%03u.sbk", bank), static_cast<int>(program), out);
}

}  // namespace kavu
