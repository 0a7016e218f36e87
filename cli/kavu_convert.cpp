// kavu-convert: the headless converter for scripts and batch work.
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/formats_json.h"
#include "cli/json_dump.h"
#include "cli/loss_report.h"
#include "cli/raw_option.h"
#include "cli/render_note.h"
#include "core/collapsed_warnings.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/tree.h"
#include "core/wavestore.h"
#include "tables/tables.h"

namespace kavu {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage:\n"
    "  kavu-convert --list [--json] FILE\n"
    "  kavu-convert [--item KEY|NAME] [-n] [--strict] [--json] FILE OUT\n"
    "  kavu-convert --all DIR [--format EXT] [--strict] [--json] FILE\n"
    "  kavu-convert --render-note KEY [--item KEY|NAME] FILE OUT.wav\n"
    "  kavu-convert --formats [--json]\n"
    "\n"
    "Reads FILE into the item store and lists it, or writes one item to OUT (the\n"
    "extension of OUT chooses the format), or writes every wavesample into DIR.\n"
    "\n"
    "Options:\n"
    "  --list         print the item tree: key, kind, name and status of each item\n"
    "  --json         with --list: print the whole store as JSON; with an export:\n"
    "                 print what the conversion loses as JSON; with --formats: the\n"
    "                 import and export tables as JSON\n"
    "  --strict       fail, writing nothing, when the conversion would lose\n"
    "                 anything the item has (each loss is an Attention! line)\n"
    "  --item ITEM    the item to export: its key (0x80000001) or its name\n"
    "  -n, --no-clobber  never replace an existing OUT (fail instead)\n"
    "  --all DIR      write every wavesample into DIR, never replacing a file there\n"
    "  --format EXT   with --all: the output format (default wav)\n"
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
    "Exit status: 0 success, 1 a failure (reported as 'FILE': TEXT (REASON)), 2 a usage error.\n";

// Messages go to stderr; the generic reader's question and raw-data page are
// answered from --raw.
class CliHost final : public Host {
public:
    std::optional<RawSpec> raw;

    void showMessage(const std::string& text, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool askOkCancel(const std::string&, const std::string&) override { return raw.has_value(); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override {
        Wavesample* w = store.wave(waveKey);
        if (!raw || !w) return false;
        applyRawLayout(store, *w, raw->over(rawLayoutOf(*w)));
        return true;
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
    std::string format = "wav";
    std::vector<std::string> positional;
    std::optional<RawSpec> raw;
    std::optional<int> renderKey;
};

bool verboseMessages = false;

int usageError(const std::string& text) {
    std::fprintf(stderr, "kavu-convert: %s\n%s", text.c_str(), kUsage);
    return kExitUsage;
}

// kavu-convert: [WHERE: ]'FILE': TEXT[ (REASON)], printed whole however long.
int report(const std::string& where, const std::string& file, const std::string& text, int reason = 0) {
    std::string line = "kavu-convert: ";
    if (verboseMessages && !where.empty()) line += where + ": ";
    if (!file.empty()) line += "'" + file + "': ";
    line += text;
    if (reason) line += std::string(" (") + std::strerror(reason) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailure;
}

// The failure recorded in the shared error texts; file is the one the operation was
// about unless the failure named another (a wavesample's source, say).
int failure(const std::string& file) {
    return report(lastErrorWhere, lastErrorFile.empty() ? file : lastErrorFile, lastErrorText,
                  lastErrorReason);
}

// The extensions the export table writes to files, with their other names.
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

// The row that writes files of path's extension, or -1 after saying which exist.
int writerRowFor(const std::string& path) {
    int row = findExportFormat(path);
    if (row >= 0 && exportRowAvailable(row) && !exportFormat(row).noFile) return row;
    std::string ext = pathExtension(path);
    std::string what = ext == path || ext.find('/') != std::string::npos
                           ? "has no extension to choose a format by"
                           : "names '." + ext + "', which is not a format KAVU writes";
    report("kavu-convert", path, what + "; it writes: " + writtenExtensions());
    return -1;
}

int importFile(WaveStore& store, const std::string& path, const Options& options) {
    if (store.Imp(path)) return kExitOk;
    if (store.sourceFormat == genericImportRow() && !options.raw && store.fileSize > 0) {
        std::string known = unreadFormatOf(path);
        if (!known.empty()) return report("WaveStore::Imp", path, known + ", of a kind KAVU does not read");
        return report("kavu-convert", path,
                      "no reader recognises it; describe its layout with --raw SPEC to read it as raw data");
    }
    return failure(path);
}

int listFile(WaveStore& store, const std::string& path, bool json) {
    bool written = true;
    if (json) {
        written = writeStoreJson(stdout, store, path);
    } else {
        for (const TreeNode& node : buildTree(store)) {
            std::printf("%*s0x%08X %s \"%s\"  %s\n", node.depth * 2, "", node.key, kindName(node.key),
                        node.text.c_str(), statusTextFor(store, node.key).c_str());
        }
        written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    if (!written) return report("kavu-convert", "", "Couldn't write the listing", errno);
    return kExitOk;
}

std::optional<ItemKey> parseKey(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != 0 || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<ItemKey>(v);
}

std::string candidates(WaveStore& store) {
    std::string list;
    for (const auto& [k, record] : store.items()) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", static_cast<ItemKey>(k));
        list.append("\n  ").append(key).append(" ").append(kindName(static_cast<ItemKey>(k)));
        list.append(" \"").append(recordName(record)).append("\"");
    }
    return list;
}

// The item named by --item, else the one the output format suits best.
std::optional<ItemKey> chooseItem(WaveStore& store, const std::string& item, const std::string& out,
                                  const std::string& in) {
    if (!item.empty()) {
        if (auto key = parseKey(item); key && store.fetch(*key)) return key;
        for (const auto& [k, record] : store.items())
            if (equalsNoCase(recordName(record), item)) return static_cast<ItemKey>(k);
        report("kavu-convert", in, "no item '" + item + "' in the file; the items are:" + candidates(store));
        return std::nullopt;
    }
    int row = findExportFormat(out);
    uint32_t mask = row >= 0 ? exportFormat(row).kindMask : 0;
    if ((mask & kBankKind) && store.bank()) return kBankKey;
    std::vector<ItemKey> instruments, waves;
    for (const auto& [k, record] : store.items()) {
        ItemKey key = static_cast<ItemKey>(k);
        if (isInstKey(key)) instruments.push_back(key);
        if (isWaveKey(key)) waves.push_back(key);
    }
    if (instruments.size() == 1 && (mask & kInstKind)) return instruments[0];
    if (waves.size() == 1) return waves[0];
    report("kavu-convert", in, "choose the item to export with --item; the items are:" + candidates(store));
    return std::nullopt;
}

// Says what the exports would lose; false when --strict refuses them.
bool reportLosses(const std::vector<Loss>& losses, const Options& options) {
    printLossLines(losses);
    if (options.json) std::fputs(lossesToJson(losses).c_str(), stdout);
    if (options.strict && !losses.empty()) {
        report("kavu-convert", "", strictRefusal(losses));
        return false;
    }
    return true;
}

int exportOne(WaveStore& store, const Options& options) {
    const std::string& out = options.positional[1];
    auto key = chooseItem(store, options.item, out, options.positional[0]);
    if (!key) return kExitFailure;
    store.conversion.replaceExisting = !options.noClobber;
    if (!reportLosses(exportLosses(store, findExportFormat(out), *key), options)) return kExitFailure;
    if (!store.Exp(out, *key)) return failure(out);
    return kExitOk;
}

// What writing every wavesample through the row loses, before any is written.
std::vector<Loss> everyWaveLosses(WaveStore& store, int row) {
    std::vector<Loss> losses;
    for (const auto& [k, record] : store.items()) {
        if (!std::holds_alternative<Wavesample>(record)) continue;
        std::vector<Loss> more = exportLosses(store, row, static_cast<ItemKey>(k));
        losses.insert(losses.end(), more.begin(), more.end());
    }
    return losses;
}

// A name of letters and digits only: nothing that could lead out of DIR.
bool isPlainExtension(const std::string& ext) {
    if (ext.empty() || ext.size() > 7) return false;
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Output names in DIR that nothing stands at (a symbolic link, dangling or not, counts),
// made unique with a number: each base name's number goes on from where it stopped,
// so every name costs one look at DIR however many share a base.
class UniqueNames {
public:
    UniqueNames(std::string dir, std::string ext) : dir_(std::move(dir)), ext_(std::move(ext)) {}

    std::string next(const std::string& base) {
        std::string name = base + "." + ext_;
        if (isFree(name)) return take(name);
        int& n = numbers_.try_emplace(base, 2).first->second;
        for (;; ++n) {
            name = base + " (" + std::to_string(n) + ")." + ext_;
            if (isFree(name)) {
                ++n;
                return take(name);
            }
        }
    }

private:
    bool isFree(const std::string& name) const {
        struct stat st {};
        return !taken_.count(name) && ::lstat((dir_ + "/" + name).c_str(), &st) != 0;
    }
    std::string take(const std::string& name) {
        taken_.insert(name);
        return dir_ + "/" + name;
    }

    std::string dir_, ext_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> numbers_;
};

int exportAll(WaveStore& store, const Options& options) {
    namespace fs = std::filesystem;
    std::string ext = options.format;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (!isPlainExtension(ext))
        return usageError("--format takes a plain extension (letters and digits), not '" + options.format +
                          "'");
    int row = findExportFormat("x." + ext);
    if (row < 0 || !exportRowAvailable(row) || exportFormat(row).noFile)
        return report("kavu-convert", "",
                      "'." + ext + "' is not a format KAVU writes; it writes: " + writtenExtensions());
    if (!(exportFormat(row).kindMask & kWaveKind))
        return report("kavu-convert", "", "'." + ext + "' is not a format for wavesamples");
    std::error_code ec;
    fs::create_directories(options.allDir, ec);
    if (ec) return report("kavu-convert", options.allDir, "Couldn't create directory", ec.value());
    if (!fs::is_directory(options.allDir, ec))
        return report("kavu-convert", options.allDir, "is no directory");
    if (!reportLosses(everyWaveLosses(store, row), options)) return kExitFailure;
    // Names are made free in DIR: a file that appears under one meanwhile is not replaced.
    store.conversion.replaceExisting = false;
    UniqueNames names(options.allDir, ext);
    int written = 0;
    for (const auto& [k, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        // defaultSaveName drops '/', '\', ':' and '.', so a name cannot leave DIR.
        std::string path = names.next(defaultSaveName(w->name));
        if (!store.Exp(path, static_cast<ItemKey>(k))) return failure(path);
        if (!options.json) std::printf("%s\n", path.c_str());  // stdout holds the JSON alone
        ++written;
    }
    if (written == 0) return report("kavu-convert", options.positional[0], "the file holds no wavesample");
    return kExitOk;
}

// The item kinds a row's writer takes, as --list names them.
std::string kindsOf(uint32_t mask) {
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
        options.item.empty() ? firstPlayableItem(store)
                             : chooseItem(store, options.item, options.positional[1], options.positional[0]);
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

int run(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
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
        } else if (a == "--item") {
            auto v = value();
            if (!v) return usageError("--item needs a key or a name");
            options.item = *v;
        } else if (a == "--all") {
            auto v = value();
            if (!v) return usageError("--all needs a directory");
            options.allDir = *v;
        } else if (a == "--format") {
            auto v = value();
            if (!v) return usageError("--format needs an extension");
            options.format = *v;
        } else if (a == "--raw") {
            auto v = value();
            if (!v) return usageError("--raw needs a description");
            std::string error;
            auto spec = parseRawSpec(*v, &error);
            if (!spec) return usageError("--raw: " + error);
            options.raw = spec;
        } else if (a == "--render-note") {
            auto v = value();
            options.renderKey = v ? parseRenderKey(*v) : std::nullopt;
            if (!options.renderKey) return usageError("--render-note needs a MIDI key from 0 to 127");
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return usageError("unknown option " + a);
        } else {
            options.positional.push_back(a);
        }
    }
    size_t wanted = (options.list || !options.allDir.empty()) ? 1 : 2;
    if (options.list && !options.allDir.empty()) return usageError("--list and --all exclude each other");
    if (options.strict && options.list) return usageError("--strict goes with an export");
    if ((options.strict || options.json) && options.renderKey)
        return usageError("--strict and --json go with an export");
    if (options.renderKey && (options.list || !options.allDir.empty()))
        return usageError("--render-note goes with FILE and OUT only");
    if (options.positional.size() != wanted)
        return usageError(wanted == 1 ? "expected one FILE" : "expected FILE and OUT");
    if (options.noClobber && wanted != 2) return usageError("-n goes with FILE OUT");
    verboseMessages = options.verbose;
    // Checked before the input is read: a wrong name needs no long import first.
    if (wanted == 2 && writerRowFor(options.positional[1]) < 0) return kExitFailure;

    CliHost cliHost;
    cliHost.raw = options.raw;
    WaveStore store;
    store.conversion.setHost(&cliHost);
    int rc = kExitOk;
    {
        // Each warning of the import once, with how often it came.
        CollapsedWarnings warnings(store.conversion, [](const std::string& text, int count) {
            return count > 1 ? text + " (" + std::to_string(count) + " times)" : text;
        });
        rc = importFile(store, options.positional[0], options);
    }
    if (rc == kExitOk) {
        if (options.list)
            rc = listFile(store, options.positional[0], options.json);
        else if (!options.allDir.empty())
            rc = exportAll(store, options);
        else if (options.renderKey)
            rc = renderNoteTo(store, options);
        else
            rc = exportOne(store, options);
    }
    return rc;
}

}  // namespace
}  // namespace kavu

int main(int argc, char** argv) {
    // Past a file size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return kavu::run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("kavu-convert: Out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavu-convert: %s\n", e.what());
    }
    return 1;
}
