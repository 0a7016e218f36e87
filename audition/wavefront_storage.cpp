// The emulated WaveFront's state: the manifest of loaded files and their sample slots
// (the layout is described in synth_storage.h).
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "audition/synth_storage.h"
#include "core/formats.h"
#include "platform/file.h"
#include "platform/xdg_paths.h"
#include "tables/tables.h"

namespace kavu {

namespace {

constexpr size_t kManifestMaxBytes = size_t{64} * 1024;

// One manifest line. The file holds the slots from firstSlot up to, but not including, firstSlot +
// slotCount; a file without wavesamples has a count of 0 and holds none.
struct Loaded {
    bool bank = false;  // a file loaded as a whole
    unsigned program = 0;
    unsigned firstSlot = 0;
    unsigned slotCount = 0;
    std::string file;  // name inside the state folder
};

std::string stateDir() { return synthStateDir(EmulatedSynth::WaveFront); }

// The manifest's entries; false when something stands at its name that is not the
// manifest (a link, a FIFO, a file too large), which is then neither read nor replaced.
bool readManifest(const std::string& dir, std::vector<Loaded>* entries) {
    entries->clear();
    const std::string path = dir + "/manifest";
    std::string text;
    if (!readSmallFile(path, kManifestMaxBytes, &text, FileRule::OwnRegular)) return !pathExists(path);
    std::istringstream lines(text);
    std::string kind;
    Loaded e;
    while (lines >> kind >> e.program >> e.firstSlot >> e.slotCount >> e.file) {
        e.bank = kind == "bank";
        // A line that names a path or a slot outside the device is not ours.
        bool sane = e.file.find('/') == std::string::npos && e.file[0] != '.' &&
                    e.firstSlot <= kWfsSampleSlots && e.slotCount <= kWfsSampleSlots - e.firstSlot;
        if (sane) entries->push_back(e);
    }
    return true;
}

bool writeManifest(const std::string& dir, const std::vector<Loaded>& entries) {
    std::string text;
    for (const Loaded& e : entries)
        text += std::string(e.bank ? "bank " : "program ") + std::to_string(e.program) + " " +
                std::to_string(e.firstSlot) + " " + std::to_string(e.slotCount) + " " + e.file + "\n";
    return replaceFileAtomically(dir + "/manifest", text, 0600, FileRule::OwnRegular);
}

// Drops entries (and their files) for which drop is true.
template <typename Pred>
void dropEntries(const std::string& dir, std::vector<Loaded>& entries, Pred drop) {
    std::vector<Loaded> kept;
    for (const Loaded& e : entries) {
        if (drop(e))
            removeFile(dir + "/" + e.file);
        else
            kept.push_back(e);
    }
    entries.swap(kept);
}

// The lowest slot from which count slots are free; kWfsSampleSlots when none fits.
unsigned freeRun(const std::vector<Loaded>& entries, unsigned count) {
    std::vector<bool> used(kWfsSampleSlots, false);
    for (const Loaded& e : entries)
        for (unsigned s = e.firstSlot; s < e.firstSlot + e.slotCount; ++s) used[s] = true;
    // run counts the free slots that end at s. With slots 0 to 9 and 20 to 29 taken, a count of 10
    // is reached at s = 19 and gives 19 + 1 - 10 = 10; a count of 12 does not fit that gap and
    // gives 30. A count of 0 gives slot 0 even when every slot is taken.
    unsigned run = 0;
    for (unsigned s = 0; s < kWfsSampleSlots; ++s) {
        run = used[s] ? 0 : run + 1;
        if (count == 0 || run == count) return count == 0 ? 0 : s + 1 - count;
    }
    return kWfsSampleSlots;
}

// The checked file's wavesample count, or -1 when it is no WavePatch bank or program.
int sampleCount(const std::string& path) {
    if (path.empty() || path.size() > kSynthMaxPath || !isRegularFile(path)) return -1;
    File file;
    if (!file.openRead(path)) return -1;
    int row = detectFormat(path, file);
    file.close();
    if (row < 0) return -1;
    std::string ext = importFormat(row).ext;
    if (!equalsNoCase(ext, "wfp") && !equalsNoCase(ext, "wfb")) return -1;
    // The count comes from a full import into a temporary store, so a file that is recognised but
    // cannot be imported also gives -1.
    WaveStore store;
    if (!store.Imp(path)) return -1;
    int waves = 0;
    for (const auto& [key, record] : store.items())
        waves += std::holds_alternative<Wavesample>(record) ? 1 : 0;
    return waves;
}

bool load(const std::string& path, bool whole, unsigned program) {
    int waves = sampleCount(path);
    std::string dir = stateDir();
    std::vector<Loaded> entries;
    if (waves < 0 || dir.empty() || !readManifest(dir, &entries)) return false;
    // A whole file replaces every program; a program replaces its own number.
    if (whole)
        dropEntries(dir, entries, [](const Loaded&) { return true; });
    else
        dropEntries(dir, entries, [program](const Loaded& e) { return !e.bank && e.program == program; });
    unsigned first = freeRun(entries, static_cast<unsigned>(waves));
    if (first >= kWfsSampleSlots && waves > 0) return false;
    char name[32];
    if (whole)
        std::snprintf(name, sizeof name, "bank.%s", equalsNoCase(pathExtension(path), "wfp") ? "wfp" : "wfb");
    else
        std::snprintf(name, sizeof name, "program-%03u.wfp", program);
    // Through a temporary file of its own: a link planted at the name is never written through.
    if (!copyFile(dir + "/" + name, path, FileRule::OwnRegular)) return false;
    entries.push_back({whole, program, first, static_cast<unsigned>(waves), name});
    return writeManifest(dir, entries);
}

}  // namespace

// Called for its side effect of creating the folder; the result is not needed.
void wfsInit() { stateDir(); }

void wfsReset() {
    std::string dir = stateDir();
    std::vector<Loaded> entries;
    if (dir.empty() || !readManifest(dir, &entries)) return;
    dropEntries(dir, entries, [](const Loaded&) { return true; });
    writeManifest(dir, entries);
}

void wfsClearSlot(unsigned slot) {
    std::string dir = stateDir();
    std::vector<Loaded> entries;
    if (dir.empty() || slot >= kWfsSampleSlots || !readManifest(dir, &entries)) return;
    size_t before = entries.size();
    dropEntries(dir, entries,
                [slot](const Loaded& e) { return slot >= e.firstSlot && slot < e.firstSlot + e.slotCount; });
    if (entries.size() != before) writeManifest(dir, entries);
}

bool wfsLoadFile(const std::string& path) { return load(path, true, 0); }

bool wfsLoadProgram(unsigned program, const std::string& path) {
    return program <= kWfsLastProgram && load(path, false, program);
}

unsigned wfsSlotsInUse() {
    std::string dir = stateDir();
    std::vector<Loaded> entries;
    unsigned used = 0;
    if (!dir.empty() && readManifest(dir, &entries))
        for (const Loaded& e : entries) used += e.slotCount;
    return used;
}

bool wfsProgram(unsigned program, SynthProgram* out) {
    std::string dir = stateDir();
    std::vector<Loaded> entries;
    if (dir.empty() || !readManifest(dir, &entries)) return false;
    for (const Loaded& e : entries)
        if (!e.bank && e.program == program) return synthSelectProgram(dir + "/" + e.file, -1, out);
    for (const Loaded& e : entries)
        if (e.bank) return synthSelectProgram(dir + "/" + e.file, static_cast<int>(program), out);
    return false;
}

}  // namespace kavu
