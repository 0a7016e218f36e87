// Planning a batch: which files to convert and the name of each output.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "batch/batch.h"
#include "batch/unique_names.h"
#include "core/formats.h"
#include "core/wavestore.h"
#include "tables/tables.h"

namespace kavu {

namespace fs = std::filesystem;

bool isPlainExtension(const std::string& ext) {
    if (ext.empty() || ext.size() > 7) return false;
    // The cast matters: isalnum is undefined for the negative values a plain char can hold.
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string plainExtensionOf(const std::string& format) {
    // Drops one dot only: "..wav" becomes ".wav", which isPlainExtension then refuses.
    return !format.empty() && format[0] == '.' ? format.substr(1) : format;
}

std::string writtenExtensions() {
    std::string list;
    for (int row = 0; row < exportRowCount(); ++row) {
        if (!exportRowAvailable(row) || exportFormat(row).noFile) continue;
        if (!list.empty()) list += ", ";
        list += exportFormat(row).ext;
        std::string aliases = exportAliasesOf(row);
        if (!aliases.empty()) list += " (" + aliases + ")";
    }
    return list;
}

std::optional<BatchFailure> checkBatchFormat(const std::string& given, BatchMode mode, int* row) {
    std::string ext = plainExtensionOf(given);
    if (!isPlainExtension(ext))
        return BatchFailure{"kavu-convert", "",
                            "--format takes a plain extension (letters and digits), not '" + given + "'"};
    *row = findExportFormat("x." + ext);
    // The negative test must stay first, because the other two use the row as an index. Callers
    // may rely on *row only when nothing is returned: a refusal can leave it unset, negative or at
    // a row that was turned down.
    if (*row < 0 || !exportRowAvailable(*row) || exportFormat(*row).noFile)
        return BatchFailure{"kavu-convert", "",
                            "'." + ext + "' is not a format KAVU writes; it writes: " + writtenExtensions()};
    if (mode == BatchMode::EveryWavesample && !(exportFormat(*row).kindMask & kWaveKind))
        return BatchFailure{"kavu-convert", "", "'." + ext + "' is not a format for wavesamples"};
    return std::nullopt;
}

namespace {

// Folders deeper than this below an input are not entered (a guard against loops of
// bind mounts and the like, which links cannot make since they are not followed).
constexpr int kMaxDepth = 64;

struct Found {
    std::string input;
    std::string relativeFolder;  // below the input folder it was found in; "" for a named file
    bool foundInFolder = false;
};

class Planner {
public:
    // The output folder is resolved so that addEntry can compare it with canonical paths. If that
    // fails outDir_ may be empty, and addEntry then skips the comparison. Both arguments are held
    // by reference and must outlive the planner.
    Planner(const BatchRequest& request, BatchPlan& plan) : request_(request), plan_(plan) {
        std::error_code ec;
        outDir_ = fs::weakly_canonical(request.outDir, ec);
    }

    void addInput(const std::string& input);
    void nameOutputs();

private:
    void walk(const fs::path& root, const fs::path& folder, const std::string& relative, int depth);
    void addEntry(const fs::path& root, const fs::directory_entry& entry, const std::string& relative,
                  int depth);
    void addFile(const std::string& path, const std::string& relative, bool inFolder);
    void notRun(const std::string& input, BatchStatus status, const std::string& text, int reason = 0) {
        BatchResult r;
        r.input = input;
        r.status = status;
        r.failure = BatchFailure{"kavu-convert", input, text, reason};
        plan_.notRun.push_back(std::move(r));
    }

    const BatchRequest& request_;
    BatchPlan& plan_;
    fs::path outDir_;
    // Files gathered from all inputs, in the order met; nameOutputs gives out names in this same
    // order.
    std::vector<Found> found_;
    std::unordered_set<std::string> seen_;  // canonical paths already planned
};

// Works on the text of the paths alone, so both must be canonical already. Against root /a/b, the
// path /a/b/c gives "c" and is inside, while /a/x gives "../x" and is not.
bool isInside(const fs::path& path, const fs::path& root) {
    fs::path rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

// The hidden temporary files outputs are written through (".NAME.kavu-XXXXXXXXXXXX").
bool isTemporaryOutput(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && name.find(".kavu-") != std::string::npos;
}

void Planner::addInput(const std::string& input) {
    struct stat st {};
    // stat follows links, so a link named directly as an input counts as what it points to, unlike
    // a link met during a walk.
    if (::stat(input.c_str(), &st) != 0)
        return notRun(input, BatchStatus::Failed, "Couldn't open file", errno);
    if (S_ISDIR(st.st_mode)) {
        if (!request_.recursive)
            return notRun(input, BatchStatus::Failed, "is a folder; give -r to convert the files in it");
        std::error_code ec;
        // The canonical root serves only to judge where links lead. The walk itself uses the path
        // as given, so that jobs and messages keep the user's spelling.
        fs::path root = fs::canonical(input, ec);
        if (ec) return notRun(input, BatchStatus::Failed, "Couldn't open folder", ec.value());
        return walk(root, fs::path(input), "", 0);
    }
    if (!S_ISREG(st.st_mode)) return notRun(input, BatchStatus::Failed, "is not a regular file");
    addFile(input, "", false);
}

void Planner::walk(const fs::path& root, const fs::path& folder, const std::string& relative, int depth) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The whole listing is read before any entry is handled, so a folder's handle is closed before
    // the walk goes deeper. An error on opening or partway through ends the loop, and the folder
    // is then reported with none of its entries planned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) return notRun(folder.string(), BatchStatus::Failed, "Couldn't read folder", ec.value());
    // Directory order is up to the file system. Sorting by name settles which of song.mod and
    // song.xm is first to ask for song.wav and which has to take a number.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& entry : entries) addEntry(root, entry, relative, depth);
}

void Planner::addEntry(const fs::path& root, const fs::directory_entry& entry, const std::string& relative,
                       int depth) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    if (isTemporaryOutput(name)) return;
    std::error_code ec;
    // Must come before the folder test: is_directory looks through links, so a linked folder would
    // otherwise be entered.
    if (entry.is_symlink(ec)) {
        // A link is taken only to a file inside the folder given: never out of it, never a folder.
        fs::path target = fs::canonical(entry.path(), ec);
        if (ec) return notRun(path, BatchStatus::Skipped, "a symbolic link to nothing");
        if (!isInside(target, root))
            return notRun(path, BatchStatus::Skipped, "a symbolic link out of the folder");
        if (!fs::is_regular_file(target, ec))
            return notRun(path, BatchStatus::Skipped, "a symbolic link, not followed");
        // The link's own path is passed on, so the output is named after the link. addFile
        // resolves it, so a link and its target do not both become jobs.
        return addFile(path, relative, true);
    }
    if (entry.is_directory(ec)) {
        if (!request_.subfolders) return;
        fs::path canonical = fs::canonical(entry.path(), ec);
        // Without this, an output folder inside the input would have the results of an earlier run
        // converted again.
        if (!ec && !outDir_.empty() && canonical == outDir_) return;  // our own outputs
        // The input folder is depth 0, so folders down to 64 levels below it are entered and one
        // at level 65 is skipped.
        if (depth + 1 > kMaxDepth) return notRun(path, BatchStatus::Skipped, "a folder nested too deep");
        // The relative path grows by one name a level, "a" and then "a/b", and nameOutputs
        // rebuilds the same tree under the output folder.
        return walk(root, entry.path(), relative.empty() ? name : relative + "/" + name, depth + 1);
    }
    if (!entry.is_regular_file(ec)) return notRun(path, BatchStatus::Skipped, "is not a regular file");
    addFile(path, relative, true);
}

void Planner::addFile(const std::string& path, const std::string& relative, bool inFolder) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    // insert reports false for a path already in the set, so the first mention of a file wins,
    // however it is spelled later. A file whose path cannot be resolved is kept without this
    // check.
    if (!ec && !seen_.insert(canonical.string()).second)
        return notRun(path, BatchStatus::Skipped, "given more than once");
    found_.push_back(Found{path, relative, inFolder});
}

// The input's name without its extension; a name that is all extension keeps it.
std::string stemOf(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    size_t dot = name.rfind('.');
    // Only the last extension goes: "song.tar.gz" gives "song.tar", while ".wav" and "README" stay
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void Planner::nameOutputs() {
    const bool everyWave = request_.mode == BatchMode::EveryWavesample;
    const std::string ext = plainExtensionOf(request_.format);
    // One namer per output folder, so that names meet only within a folder. Two inputs that both
    // hold a subfolder "a" share the namer for it, since their outputs land together.
    std::map<std::string, UniqueNames> namesByFolder;
    for (const Found& f : found_) {
        std::string folder =
            f.relativeFolder.empty() ? request_.outDir : request_.outDir + "/" + f.relativeFolder;
        // try_emplace builds the namer on a folder's first use and afterwards returns the existing
        // one, which must be kept because it serves every job of that folder.
        UniqueNames& names = namesByFolder.try_emplace(folder, folder, everyWave ? "" : ext).first->second;
        // --all's folder is named after the whole input name: song.mod and song.xm differ.
        std::string base = everyWave ? fs::path(f.input).filename().string() : stemOf(f.input);
        plan_.jobs.push_back(BatchJob{f.input, names.next(base), f.foundInFolder, base});
    }
}

}  // namespace

BatchPlan planBatch(const BatchRequest& request) {
    BatchPlan plan;
    // Checked before the folder is created, so a refused format leaves nothing on disk.
    if (auto refused = checkBatchFormat(request.format, request.mode, &plan.row)) {
        plan.refusal = refused;
        return plan;
    }
    std::error_code ec;
    fs::create_directories(request.outDir, ec);
    if (ec) {
        plan.refusal = BatchFailure{"kavu-convert", request.outDir, "Couldn't create directory", ec.value()};
        return plan;
    }
    if (!fs::is_directory(request.outDir, ec)) {
        plan.refusal = BatchFailure{"kavu-convert", request.outDir, "is no directory"};
        return plan;
    }
    Planner planner(request, plan);
    // An input that cannot be used goes into notRun and the others are still planned.
    for (const std::string& input : request.inputs) planner.addInput(input);
    planner.nameOutputs();
    return plan;
}

}  // namespace kavu
