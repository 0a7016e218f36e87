// Text description export: a plain report on one item of any kind.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/chainlist.h"
#include "core/display_text.h"
#include "core/errors.h"
#include "core/tree.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

namespace {

// Rounds to the nearest KB by adding half a KB before the shift: 511 bytes give 0, 512 give 1,
// 1536 give 2.
uint32_t roundedKB(uint64_t bytes) { return static_cast<uint32_t>((bytes + 512) >> 10); }

// Holds a reference to the caller's file, which must outlive the report. Its methods return no
// result, so a failed write has to be asked of the file afterwards.
class Report {
public:
    explicit Report(File& f) : file_(f) {}
    // Each line as one line: a name's control characters are replaced, so that no line
    // break in it starts a line of its own.
    void line(const char* text) { F_WRITELN(file_, withControlsReplaced(text).c_str()); }
    // The arguments pass through C varargs: each must match its conversion, and a string goes in
    // as a char pointer, not as a std::string.
    template <typename... Args>
    void linef(const char* format, Args... args) {
        // Longer text is cut to 1023 characters and still ends in a zero. Control characters are
        // replaced after formatting, so names put in by %s are covered too.
        char buf[1024];
        std::snprintf(buf, sizeof buf, format, args...);
        line(buf);
    }

private:
    File& file_;
};

void writeHeader(WaveStore& store, Report& out) {
    std::string title = std::string(kProgramTitle) + " - Item Description";
    out.line(title.c_str());
    // The rule is built from the title's length, so it still fits when the program title changes.
    out.line(std::string(title.size(), '-').c_str());
    const BankItem* bank = store.bank();
    out.linef("Source file: '%s'", bank ? bank->sourcePath() : "");
    out.linef("Source type: %s", store.sourceDescription.c_str());
    out.line("");
}

void writeWavesample(const Wavesample& w, Report& out) {
    out.linef("Item: Wavesample '%s'", w.name);
    out.line("");
    // Significant bits, then the width in storage: 12-bit samples kept in two bytes read 12:16.
    out.linef("Format: %d:%d bits %s, %d Hz", w.bits, w.bytesPerSample * 8,
              w.isSigned ? "signed" : "unsigned", static_cast<int>(w.rate));
    out.linef("Length: %d samples", static_cast<int>(w.length));
    // The direction field stays empty: a forward loop is the plain case.
    out.linef("Loop: %s%s%s%s%s, %d.%d..%d.%d", (w.loopFlags & kLoopEnabled) ? "On" : "Off", "",
              (w.loopFlags & kLoopBidi) ? " bid" : "", (w.loopFlags & kLoopReverse) ? " rev" : "",
              (w.loopFlags & kLoopRelease) ? " rel" : "", static_cast<int>(w.loopStart), w.loopStartFrac,
              static_cast<int>(w.loopEnd), w.loopEndFrac);
    out.linef("RootKey: %s, FineTune: %i", noteName(w.rootKey).c_str(), w.fineTune);
    // Pan is stored with its centre at 63: 63 prints as 0, and 0 as -63.
    out.linef("Volume: %d, Pan: %i", w.volume, w.pan - 63);
}

void writeInstrument(WaveStore& store, const Instrument& inst, Report& out) {
    out.linef("Item: Instrument '%s'", inst.name);
    out.line("");
    // An empty notice, or one whose first four characters are exactly KAVU, gets no line.
    if (inst.notice[0] && std::strncmp(inst.notice, "KAVU", 4) != 0) out.linef("Note: %s", inst.notice);
    const Layer& layer = inst.layer;
    if (layer.layerUsed) {
        out.linef("Layer %d", 0);
        out.linef("   Volume: %d", layer.layerVolume);
        out.line("   Wavesamples:");
        // The second bound keeps the index below 128 whatever the count says; a count of zero or
        // less lists nothing.
        for (int i = 0; i < layer.splitCount && i < 128; ++i) {
            const Split& s = layer.splits[i];
            // A split whose wavesample is gone keeps its line, with an empty name and root key 60,
            // so the report goes on where wfs_Write gives up.
            const Wavesample* w = store.wave(s.waveKey);
            out.linef(" %3d : '%s' (KeyRange:%s..%s, RootKey:%s)", i, w ? w->name : "",
                      noteName(s.lowKey).c_str(), noteName(s.highKey).c_str(),
                      noteName(w ? w->rootKey : 60).c_str());
        }
    }
    // This is the instrument's stored total, not a sum over the splits above, and it is printed
    // even when the layer is unused.
    out.linef("   (Total size: %d KB)", roundedKB(inst.totalBytes));
}

void writeBank(WaveStore& store, const BankItem& bank, Report& out) {
    out.linef("Item: Bank file '%s'", bank.name);
    out.line("");
    out.line("Instruments:");
    uint64_t sum = 0;
    // The store holds items of every kind in one sequence; get_if gives null for all but
    // instruments, which are skipped.
    for (const auto& [key, record] : store.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (!inst) continue;
        out.linef(" %3d - '%s' (%d layers, %d waves, %d KB)", inst->program, inst->name,
                  inst->layer.layerUsed ? 1 : 0, static_cast<int>(inst->waveCount),
                  roundedKB(inst->totalBytes));
        // Sums bytes, not the rounded figures: two instruments of 600 bytes show 1 KB each, and
        // their total of 1200 bytes also shows 1 KB.
        sum += inst->totalBytes;
    }
    out.linef("   (Total size: %d KB)", roundedKB(sum));
}

void writeFolder(WaveStore& store, const Folder& folder, Report& out) {
    out.linef("Item: Folder '%s'", folder.name);
    out.line("");
    out.line("Wavesamples:");
    uint64_t sum = 0;
    // The walk takes in each wavesample of the store; the folder record itself gives only the name
    // in the heading.
    for (const auto& [key, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        if (!w) continue;
        // Widening the length first keeps the whole product in 64 bits: 1,500,000,000 frames of
        // 16-bit stereo are 6,000,000,000 bytes, more than 32 bits hold.
        uint64_t bytes = uint64_t(w->length) * w->channels * w->bytesPerSample;
        out.linef("   '%s' (%d KB)", w->name, roundedKB(bytes));
        sum += bytes;
    }
    out.linef("   (Total size: %d KB)", roundedKB(sum));
}

}  // namespace

int txt_Write(WaveStore& store, File* file, ItemKey key) {
    uint32_t kind = key & kKindMask;
    Record* record = store.fetch(key);
    bool known = kind == kWaveKind || kind == kInstKind || kind == kBankKind || kind == kFolderKind;
    // Both checks come before the first line is written, so a refused export leaves the file
    // untouched. A null file gets the same message as an unsupported kind.
    if (!known || !file) return setError("txt_Write", "Export type not supported by .TXT");
    if (!record) return setError("txt_Write", "No such item");
    Report out(*file);
    writeHeader(store, out);
    // The record's own type picks the report; the kind bits of the key only served the check
    // above.
    if (auto* w = std::get_if<Wavesample>(record))
        writeWavesample(*w, out);
    else if (auto* i = std::get_if<Instrument>(record))
        writeInstrument(store, *i, out);
    else if (auto* b = std::get_if<BankItem>(record))
        writeBank(store, *b, out);
    else if (auto* f = std::get_if<Folder>(record))
        writeFolder(store, *f, out);
    // One check after the last line stands for the whole report, since the lines themselves return
    // nothing.
    if (file->writeFailed()) return setError("txt_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
