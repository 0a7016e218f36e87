// kavu-convert: the headless converter for scripts and batch work.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/inputs.h"
#include "batch/loss_report.h"
#include "batch/raw_option.h"
#include "batch/unique_names.h"
#include "cli/batch_command.h"
#include "cli/formats_json.h"
#include "cli/json_dump.h"
#include "cli/render_note.h"
#include "core/collapsed_warnings.h"
#include "core/display_text.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/tree.h"
#include "core/wavestore.h"
#include "platform/file.h"
#include "tables/tables.h"

namespace kavu {
namespace {

// Turns the command line into an Options, refuses combinations that do not fit together, then
// either passes the whole job to the batch command or imports one input into a WaveStore and
// lists, exports or renders it. Steps that may settle the run return an optional exit status,
// where an empty one means carry on; the working steps return the status itself. Failures are put
// into words by report, whose result is the failure status, so a caller can print and return in
// one statement. The order matters: later steps index the positional arguments on the strength of
// the count checked before them. Whatever status results passes through a last check that standard
// output was really written.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Goes to stdout with status 0 for --help, and to stderr below the specific message for a usage
// error.
const char kUsage[] =
    "Usage:\n"
    "  kavu-convert --list [--json] FILE\n"
    "  kavu-convert [--item KEY|NAME] [-n] [--strict] [--json] FILE OUT\n"
    "  kavu-convert --all DIR [--format EXT] [--strict] [--json] FILE\n"
    "  kavu-convert --all DIR [--format EXT] [-r] [-j N] [--strict] [--json] FILE|FOLDER...\n"
    "  kavu-convert --batch DIR [--format EXT] [-r] [-j N] [--strict] [--json] FILE|FOLDER...\n"
    "  kavu-convert --render-note KEY [--item KEY|NAME] FILE OUT.wav\n"
    "  kavu-convert --formats [--json]\n"
    "\n"
    "Reads FILE into the item store and lists it, or writes one item to OUT (the\n"
    "extension of OUT chooses the format), or writes every wavesample into DIR.\n"
    "With several inputs or folders, --all gives each input a folder of its own in DIR\n"
    "and --batch writes each input's item (as FILE OUT would choose it) as DIR/NAME.EXT;\n"
    "the files convert on worker threads, a failing file does not stop the others.\n"
    "\n"
    "Options:\n"
    "  --list         print the item tree: key, kind, name and status of each item\n"
    "  --json         with --list: print the whole store as JSON; with an export:\n"
    "                 print what the conversion loses as JSON; with --formats: the\n"
    "                 import and export tables as JSON; with a batch: one JSON\n"
    "                 object per file and a summary\n"
    "  --strict       fail, writing nothing, when the conversion would lose\n"
    "                 anything the item has (each loss is an Attention! line)\n"
    "  --item ITEM    the item to export: its key (0x80000001) or its name\n"
    "  -n, --no-clobber  never replace an existing OUT (fail instead)\n"
    "  --all DIR      write every wavesample into DIR, never replacing a file there\n"
    "  --format EXT   with --all and --batch: the output format (default wav)\n"
    "  --batch DIR    write each input's item into DIR, never replacing a file there\n"
    "  -r, --recursive  convert the files in the folders given, and in their folders,\n"
    "                 keeping their relative paths under DIR (links are not followed\n"
    "                 out of a folder)\n"
    "  -j, --jobs N   convert N files at once (default: one per core)\n"
    "  --render-note KEY\n"
    "                 write what the emulated synthesizers play for MIDI key KEY\n"
    "                 (0-127, 60 = middle C) held for 2 s, as a WAVE file\n"
    "  --raw SPEC     describe a file no reader recognises, as comma-separated\n"
    "                 settings: enc=8|16|mulaw|alaw, signed=0|1, stereo=0|1,\n"
    "                 rate=HZ, swap=0|1 (16-bit big-endian), offset=BYTES, size=BYTES\n"
    "                 (for example --raw enc=16,signed=1,stereo=1,rate=44100)\n"
    "  --formats      list the formats this build reads and writes\n"
    "  --verbose      name the routine that failed in messages\n"
    "  --help         show this text\n"
    "  --version      show the program version\n"
    "\n"
    "Exit status: 0 success, 1 a failure (reported as 'FILE': TEXT (REASON)), 2 a usage error,\n"
    "130 a batch stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP (the running files finish;\n"
    "a second signal stops at once).\n";

// Messages go to stderr; the generic reader's question and raw-data page are
// answered from --raw.
class CliHost final : public Host {
public:
    // Being set is itself the answer to the OK/Cancel question below, so it must be filled in
    // before the import starts.
    std::optional<RawSpec> raw;

    void showMessage(const std::string& text, const std::string& title) override {
        // Texts name items and files: what a terminal would obey is shown escaped.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), withControlsEscaped(text, true).c_str());
    }
    // The question's text is not looked at: every OK/Cancel question is confirmed exactly when
    // --raw was given, and every yes/no question is answered no.
    bool askOkCancel(const std::string&, const std::string&) override { return raw.has_value(); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override {
        return answerRawDataPage(raw, store, waveKey);
    }
};

struct Options {
    bool list = false;
    bool json = false;
    bool noClobber = false;
    bool verbose = false;
    bool strict = false;
    std::string item;
    std::string allDir;
    std::string batchDir;
    std::string format = "wav";
    // Kept apart from format because that has a default: with "wav" in it, nothing else would tell
    // a typed --format wav from no --format at all, and checkCombination refuses only the typed
    // one without --all or --batch.
    bool formatGiven = false;
    bool recursive = false;
    // Empty when -j was not given; a bad number ends the run in parseArguments and never gets as
    // far as being used.
    std::optional<int> workers;
    // FILE is at index 0 and OUT at index 1. Nothing may index this before checkCombination has
    // tested the count.
    std::vector<std::string> positional;
    std::optional<RawSpec> raw;
    // Test for presence, not for the value: key 0 is a valid MIDI key.
    std::optional<int> renderKey;
};

// A copy of options.verbose for report, which is called from places that have no Options. It is
// set in run before any work starts; usage errors come earlier and do not consult it.
bool verboseMessages = false;

constexpr int kMaxWorkers = 256;

// strtol stops at the first character it can't use, so requiring the terminator there refuses
// trailing text: "8" gives 8, "8x" gives nothing. "0" and "257" fall outside the range, and a
// number too big for long comes back as the largest or smallest long, which the range test refuses
// as well.
std::optional<int> parseWorkerCount(const std::string& text) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || n < 1 || n > kMaxWorkers) return std::nullopt;
    return static_cast<int>(n);
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "kavu-convert: %s\n%s", text.c_str(), kUsage);
    return kExitUsage;
}

// kavu-convert: [WHERE: ]'FILE': TEXT[ (REASON)], printed whole however long.
int report(const std::string& where, const std::string& file, const std::string& text, int reason = 0) {
    // The line is put together first and escaped as a whole, because the file name and the text
    // may both carry control characters. A reason of 0 adds no parentheses: file "out" with the
    // text "is no directory" prints as kavu-convert: 'out': is no directory.
    std::string line = "kavu-convert: ";
    if (verboseMessages && !where.empty()) line += where + ": ";
    if (!file.empty()) line += "'" + file + "': ";
    line += text;
    if (reason) line += std::string(" (") + std::strerror(reason) + ")";
    std::fprintf(stderr, "%s\n", withControlsEscaped(line, true).c_str());
    return kExitFailure;
}

// The failure recorded in the shared error texts; file is the one the operation was
// about unless the failure named another (a wavesample's source, say).
int failure(const std::string& file) {
    // Reads shared state that another failure may overwrite, so call it directly after the
    // operation that failed.
    return report(lastErrorWhere, lastErrorFile.empty() ? file : lastErrorFile, lastErrorText,
                  lastErrorReason);
}

// The row that writes files of path's extension, or -1 after saying which exist.
int writerRowFor(const std::string& path) {
    int row = findExportFormat(path);
    // The test for a negative row comes first so that the two lookups after it get only a row that
    // was found. A row that exists but is unavailable, or is marked noFile, is refused just like
    // an unknown extension.
    if (row >= 0 && exportRowAvailable(row) && !exportFormat(row).noFile) return row;
    std::string ext = pathExtension(path);
    // An extension equal to the whole path or holding a slash counts as none. In dir.d/out the
    // text after the last dot is d/out, which belongs to a folder name and would make a misleading
    // message.
    std::string what = ext == path || ext.find('/') != std::string::npos
                           ? "has no extension to choose a format by"
                           : "names '." + ext + "', which is not a format KAVU writes";
    report("kavu-convert", path, what + "; it writes: " + writtenExtensions());
    return -1;
}

int reportImportFailure(const BatchFailure& failed) {
    const std::string text = failed.advice.empty() ? failed.text : failed.text + "; " + failed.advice;
    return report(failed.where, failed.file, text, failed.reason);
}

int listFile(WaveStore& store, const std::string& path, bool json) {
    bool written = true;
    if (json) {
        written = writeStoreJson(stdout, store, path);
    } else {
        // The width argument pads an empty string, which makes the indentation: a node at depth 2
        // starts after four spaces.
        for (const TreeNode& node : buildTree(store)) {
            // Names as the file gave them, with what a terminal would obey shown escaped.
            std::printf("%*s0x%08X %s \"%s\"  %s\n", node.depth * 2, "", node.key, kindName(node.key),
                        withControlsEscaped(node.text).c_str(),
                        withControlsEscaped(statusTextFor(store, node.key)).c_str());
        }
        // printf may only have filled a buffer, so a full disk can first show at the flush. ferror
        // also catches a write that failed earlier, while the buffer was being emptied along the
        // way.
        written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    if (!written) {
        report("kavu-convert", "", "Couldn't write the listing", errno);
        std::clearerr(stdout);  // said: not again at the end
        return kExitFailure;
    }
    return kExitOk;
}

// Says what the exports would lose; false when --strict refuses them, or the frames the
// file misses (said at the import).
bool reportLosses(const std::vector<Loss>& losses, uint64_t framesMissing, const Options& options) {
    // The losses are printed before --strict is considered, so a refused run still shows why. With
    // --json the object is written even when the list is empty, which gives a script something to
    // parse each time.
    printLossLines(losses);
    if (options.json) std::fputs(lossesToJson(losses).c_str(), stdout);
    // Missing frames are enough on their own: no losses but 12 missing frames is refused under
    // --strict, and passes without it.
    if (options.strict && (!losses.empty() || framesMissing)) {
        report("kavu-convert", "", strictRefusal(losses, framesMissing));
        return false;
    }
    return true;
}

// The item named by --item, else the one the output format suits best.
std::optional<ItemKey> chooseItemFor(WaveStore& store, const Options& options) {
    // Needs the FILE OUT form, since it reads positional[1]; both callers run only in that form.
    // An empty result has already been reported here, so callers just return the failure status.
    std::string why;
    auto key = chooseItem(store, options.item, findExportFormat(options.positional[1]), true, &why);
    if (!key) report("kavu-convert", options.positional[0], why);
    return key;
}

int exportOne(WaveStore& store, const Options& options) {
    const std::string& out = options.positional[1];
    auto key = chooseItemFor(store, options);
    if (!key) return kExitFailure;
    // Exp takes only a path and a key, so the choice to replace or not travels through
    // store.conversion and has to be set before the call.
    store.conversion.replaceExisting = !options.noClobber;
    // Comes before anything in the output folder is touched, so a refusal under --strict leaves
    // that folder as it was.
    if (!reportLosses(exportLosses(store, findExportFormat(out), *key), framesMissingIn(store, *key),
                      options))
        return kExitFailure;
    // What a killed run left beside OUT goes; this export's temporary file goes there too.
    const std::string folder = std::filesystem::path(out).parent_path().string();
    // A bare name such as out.wav has an empty parent path; "." then stands for the current
    // directory.
    removeStaleTemporaries(folder.empty() ? "." : folder);
    if (!store.Exp(out, *key)) return failure(out);
    return kExitOk;
}

int exportAll(WaveStore& store, const Options& options) {
    namespace fs = std::filesystem;
    // Handed to checkBatchFormat by address; the loss check further down works on this row.
    int row = -1;
    if (auto refused = checkBatchFormat(options.format, BatchMode::EveryWavesample, &row))
        return report(refused->where, refused->file, refused->text);
    const std::string ext = plainExtensionOf(options.format);
    std::error_code ec;
    // The overload with an error code reports instead of throwing, and a directory that already
    // exists is no error, so repeated runs into the same DIR work.
    fs::create_directories(options.allDir, ec);
    if (ec) return report("kavu-convert", options.allDir, "Couldn't create directory", ec.value());
    if (!fs::is_directory(options.allDir, ec))
        return report("kavu-convert", options.allDir, "is no directory");
    // The losses of every wavesample are gathered before the first one is written, so --strict
    // turns down the whole set and never stops halfway through it.
    if (!reportLosses(everyWavesampleLosses(store, row), framesMissingIn(store, kBankKey), options))
        return kExitFailure;
    removeStaleTemporaries(options.allDir);
    // Names are made free in DIR: a file that appears under one meanwhile is not replaced.
    // Since nothing is replaced, the files need no sync each: DIR's file system is
    // synced once at the end.
    store.conversion.replaceExisting = false;
    store.conversion.deferOutputSync = true;
    UniqueNames names(options.allDir, ext);
    int written = 0;
    for (const auto& [k, record] : store.items()) {
        // Null for a record of another kind, which is passed over; only wavesamples are written
        // and counted.
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        // defaultSaveName drops '/', '\', ':' and '.', so a name cannot leave DIR. A name
        // that another run into DIR takes meanwhile passes to the next free one.
        std::string tried;
        const std::string path =
            names.makeNext(defaultSaveName(w->name), exportAt(store, static_cast<ItemKey>(k), &tried));
        // An empty path means that no file was made, and tried supplies the name for the message.
        // The loop ends at the first failure and does not remove the files it wrote before.
        if (path.empty()) return failure(tried);
        if (!options.json) std::printf("%s\n", path.c_str());  // stdout holds the JSON alone
        ++written;
    }
    // Having nothing to write is a failure, so a script can't take an empty DIR for a successful
    // conversion.
    if (written == 0) return report("kavu-convert", options.positional[0], "the file holds no wavesample");
    // With the sync of each file put off, this is the step that lets status 0 stand for files that
    // reached the disk. Dropping it while deferOutputSync stays set would lose that.
    if (!syncFileSystemsOf({options.allDir}))
        return report("kavu-convert", options.allDir, "Couldn't write the converted files to disk", errno);
    return kExitOk;
}

// The item kinds a row's writer takes, as --list names them.
std::string kindsOf(uint32_t mask) {
    // Names follow the order of the loop's list, not the order of the bits, with a comma between
    // them; a mask that matches none of the kinds gives an empty string.
    std::string kinds;
    for (ItemKey kind : {kWaveKind, kInstKind, kBankKind, kFolderKind}) {
        if (!(mask & kind)) continue;
        if (!kinds.empty()) kinds += ", ";
        kinds += kindName(kind);
    }
    return kinds;
}

int renderNoteTo(WaveStore& store, const Options& options) {
    std::optional<ItemKey> item =
        options.item.empty() ? firstPlayableItem(store) : chooseItemFor(store, options);
    // Only firstPlayableItem comes back empty without a word, so only that case is reported here.
    // chooseItemFor has already said why, and a second message would repeat it.
    if (!item)
        return options.item.empty()
                   ? report("kavu-convert", options.positional[0], "the file holds nothing to play")
                   : kExitFailure;
    std::string error;
    if (!renderNote(store, *item, *options.renderKey, options.positional[1], &error))
        return report("kavu-convert", options.positional[1], error);
    return kExitOk;
}

int listFormats() {
    std::printf("Reads:\n");
    for (int row = 0; row < importRowCount(); ++row) {
        if (!importRowAvailable(row)) continue;
        const ImportFormat& f = importFormat(row);
        std::printf("  %-5s %s\n", f.ext, f.description);
    }
    std::printf("Writes:\n");
    for (int row = 0; row < exportRowCount(); ++row) {
        if (!exportRowAvailable(row)) continue;
        const ExportFormat& f = exportFormat(row);
        // Aliases go in parentheses after the extension: abc with the alias abcd becomes "abc
        // (abcd)", 10 characters padded to the column's 17. A longer name is not cut; it pushes
        // the rest of its line to the right.
        std::string aliases = exportAliasesOf(row);
        std::string name = aliases.empty() ? std::string(f.ext) : std::string(f.ext) + " (" + aliases + ")";
        std::printf("  %-17s %-34s takes: %s\n", name.c_str(), f.description, kindsOf(f.kindMask).c_str());
    }
    return kExitOk;
}

// --formats answers at once, whatever follows it: --json is looked for among all.
bool argumentGiven(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0) return true;
    return false;
}

int printFormatsJson() {
    std::fputs(formatsToJson().c_str(), stdout);
    return kExitOk;
}

// Reads the arguments into options; an exit status when they already settle the run
// (--help, --version, --formats, a usage error).
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own i forward, so the value is not read again as an argument. It takes
        // whatever comes next, even with a leading dash: --item -n looks for an item called -n.
        // Empty when the option is the last argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        // Arguments are handled left to right and the first that settles the run wins: --help
        // before an unknown option prints the help, after it the usage error comes first.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (a == "--formats") {
            return argumentGiven(argc, argv, "--json") ? printFormatsJson() : listFormats();
        } else if (a == "--version") {
            std::printf("kavu-convert %s (%s)\n", KAVU_VERSION, kProgramTitle);
            return kExitOk;
        } else if (a == "--list") {
            options.list = true;
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "-n" || a == "--no-clobber") {
            options.noClobber = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--strict") {
            options.strict = true;
        } else if (a == "-r" || a == "--recursive") {
            options.recursive = true;
        } else if (a == "-j" || a == "--jobs" || (a.rfind("-j", 0) == 0 && a.size() > 2)) {
            // Both spellings meet here. "-j8" has more than two characters and a j in second
            // place, so its value is "8"; "--jobs" is long too but has a dash there, and like a
            // bare "-j" it takes the next argument.
            auto v = a.size() > 2 && a[1] == 'j' ? std::optional<std::string>(a.substr(2)) : value();
            options.workers = v ? parseWorkerCount(*v) : std::nullopt;
            if (!options.workers)
                return usageError("-j needs a number of threads from 1 to " + std::to_string(kMaxWorkers));
        } else if (a == "--item" || a == "--all" || a == "--batch" || a == "--format") {
            // The nested conditional below picks the field itself, not a copy, so the assignment
            // stores into Options. A repeated option keeps its last value, and an empty value for
            // --item, --all or --batch later counts as not given.
            auto v = value();
            if (!v)
                return usageError(a + (a == "--item"     ? " needs a key or a name"
                                       : a == "--format" ? " needs an extension"
                                                         : " needs a directory"));
            (a == "--item"    ? options.item
             : a == "--all"   ? options.allDir
             : a == "--batch" ? options.batchDir
                              : options.format) = *v;
            if (a == "--format") options.formatGiven = true;
        } else if (a == "--raw") {
            auto v = value();
            if (!v) return usageError("--raw needs a description");
            std::string error;
            auto spec = parseRawSpec(*v, &error);
            if (!spec) return usageError("--raw: " + error);
            options.raw = spec;
        } else if (a == "--render-note") {
            auto v = value();
            // A missing value and one that parseRenderKey refuses both end up empty, so one
            // message serves both.
            options.renderKey = v ? parseRenderKey(*v) : std::nullopt;
            if (!options.renderKey) return usageError("--render-note needs a MIDI key from 0 to 127");
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone "-" is only one character long and becomes a positional argument. There is no
            // "--" to end the options, so a file whose name starts with a dash has to be given as
            // ./-name.
            return usageError("unknown option " + a);
        } else {
            options.positional.push_back(a);
        }
    }
    return std::nullopt;
}

// The usage errors of option combinations; nothing when the options fit together.
std::optional<int> checkCombination(const Options& options) {
    // The rules are tried in order and the first one broken supplies the message. A new option
    // that goes with only some modes needs its rule here, because the code after this trusts the
    // combination.
    const bool all = !options.allDir.empty(), batch = !options.batchDir.empty();
    if (all && batch) return usageError("--all and --batch exclude each other");
    if (options.list && (all || batch))
        return usageError("--list and --" + std::string(all ? "all" : "batch") + " exclude each other");
    if (options.strict && options.list) return usageError("--strict goes with an export");
    if ((options.strict || options.json) && options.renderKey)
        return usageError("--strict and --json go with an export");
    if (options.renderKey && (options.list || all || batch))
        return usageError("--render-note goes with FILE and OUT only");
    if (options.formatGiven && !all && !batch) return usageError("--format goes with --all or --batch");
    if (options.formatGiven && !isPlainExtension(plainExtensionOf(options.format)))
        return usageError("--format takes a plain extension (letters and digits), not '" + options.format +
                          "'");
    if ((options.recursive || options.workers) && !all && !batch)
        return usageError("-r and -j go with --all or --batch");
    if (!options.item.empty() && (all || batch)) return usageError("--item goes with FILE OUT");
    if (all || batch) {
        // --all and --batch take one input or more, --list exactly one, and everything else
        // exactly two. --render-note falls under the last, which is what makes positional[1] valid
        // for it.
        if (options.positional.empty()) return usageError("expected one FILE or more");
    } else if (options.positional.size() != (options.list ? 1u : 2u)) {
        return usageError(options.list ? "expected one FILE" : "expected FILE and OUT");
    }
    if (options.noClobber && (options.list || all || batch)) return usageError("-n goes with FILE OUT");
    return std::nullopt;
}

// --all of one file named on its own writes straight into DIR, as it always has; more
// inputs, folders and --batch convert file by file on worker threads.
bool isBatch(const Options& options) {
    if (!options.batchDir.empty()) return true;
    if (options.allDir.empty()) return false;
    // Reached only with --all. One plain file alone stays out of the batch, while adding -j 1 to
    // it is enough to go there. The folder test comes last, so the file system is asked only when
    // the other conditions leave it open; this overload can throw, and main catches that.
    return options.positional.size() > 1 || options.recursive || options.workers ||
           std::filesystem::is_directory(options.positional[0]);
}

int runBatch(const Options& options) {
    BatchRequest request;
    // An empty batchDir here means --all was given, since isBatch requires one of the two and
    // checkCombination refuses both together.
    request.mode = options.batchDir.empty() ? BatchMode::EveryWavesample : BatchMode::ChosenItem;
    request.outDir = options.batchDir.empty() ? options.allDir : options.batchDir;
    request.format = options.format;
    request.inputs = options.positional;
    request.recursive = options.recursive;
    request.strict = options.strict;
    // 0 stands for no -j. It can't be confused with a number from the user, as parseWorkerCount
    // accepts nothing below 1.
    request.workers = options.workers.value_or(0);
    request.raw = options.raw;
    return runBatchCommand(request, BatchOutput{options.json, options.verbose});
}

int convertOne(const Options& options) {
    // Checked before the input is read: a wrong name needs no long import first.
    const bool toFile = !options.list && options.allDir.empty();
    // A render has an OUT too and passes the same test. Only the sign of the result is used;
    // exportOne looks the row up again.
    if (toFile && writerRowFor(options.positional[1]) < 0) return kExitFailure;

    // Declared before the store, which is given its address: locals are destroyed in reverse
    // order, so the host outlives the store.
    CliHost cliHost;
    cliHost.raw = options.raw;
    WaveStore store;
    store.conversion.setHost(&cliHost);
    // Lives outside the block so that it survives warnings, whose lifetime ends at the closing
    // brace, before the failure is reported.
    std::optional<BatchFailure> failed;
    {
        // Each warning of the import once, with how often it came, before the failure
        // they may explain.
        CollapsedWarnings warnings(store.conversion, [](const std::string& text, int count) {
            // A warning that came three times gets " (3 times)" added; a single one is left as it
            // is.
            return count > 1 ? text + " (" + std::to_string(count) + " times)" : text;
        });
        failed = importInput(store, options.positional[0], options.raw.has_value());
    }
    if (failed) return reportImportFailure(*failed);
    // At most one of these modes is set by now, so the order of the tests decides nothing; a plain
    // FILE OUT export is what remains.
    if (options.list) return listFile(store, options.positional[0], options.json);
    if (!options.allDir.empty()) return exportAll(store, options);
    if (options.renderKey) return renderNoteTo(store, options);
    return exportOne(store, options);
}

int run(int argc, char** argv) {
    Options options;
    // The test is for a status being present, not for its value: --help settles the run with 0,
    // which must still end it here. Combinations are checked only once all arguments are read,
    // because an option may come before the one it depends on.
    if (auto settled = parseArguments(argc, argv, options)) return *settled;
    if (auto wrong = checkCombination(options)) return *wrong;
    verboseMessages = options.verbose;
    return isBatch(options) ? runBatch(options) : convertOne(options);
}

// What a run printed must have reached standard output: a write that failed (a full
// disk) fails the run, however it ended otherwise.
int finishOutput(int rc) {
    // Cleared so that a failed flush leaves its own reason. When the flush succeeds but the stream
    // carries an older error, errno says nothing about that error, so the message goes out without
    // a reason. A status that already tells of a failure is kept: 130 from a stopped batch stays
    // 130, and only 0 turns into 1.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return rc;
    report("kavu-convert", "", "Couldn't write to standard output", flushed ? 0 : errno);
    return rc == kExitOk ? kExitFailure : rc;
}

}  // namespace
}  // namespace kavu

int main(int argc, char** argv) {
    // Past a file size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // bad_alloc derives from std::exception and the first matching handler is taken, so it has to
    // stand first to get its own message. Both handlers fall through to the return below, whose 1
    // equals kExitFailure.
    try {
        return kavu::finishOutput(kavu::run(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("kavu-convert: Out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavu-convert: %s\n", e.what());
    }
    return 1;
}
