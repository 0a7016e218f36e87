// SFZ export: a text instrument of one region per split, with every wavesample written as a
// WAV file beside it. A bank becomes one group per instrument, chosen by program change.
// The WAV files are named after the SFZ file and the wavesample, in characters that every
// file system takes, so no name leads out of the SFZ file's folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/display_text.h"
#include "core/errors.h"
#include "export/soundfont_bank.h"
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "formats/soundfont.h"
#include "platform/file.h"

namespace kavu {

namespace {

using sfbank::BankLists;
using sfbank::Preset;

constexpr size_t kMaxNameChars = 40;
constexpr uint32_t kPrograms = 128;

// Letters, digits, '-' and '_' as they are; any other byte, '.' and '/' included, becomes '_'.
std::string safeFileName(const char* name) {
    std::string out;
    for (const char* p = name; *p && out.size() < kMaxNameChars; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out += plain ? static_cast<char>(c) : '_';
    }
    return out;
}

std::string sampleFileName(const std::string& stem, size_t index, const Wavesample& w) {
    char number[32];
    std::snprintf(number, sizeof number, "_%03zu_", index + 1);
    return stem + number + safeFileName(w.name) + ".wav";
}

void appendRegion(std::string& out, const Wavesample& w, const Split& split, const Preset& p,
                  const std::string& file) {
    char line[512];
    const bool looped = (w.loopFlags & kLoopEnabled) != 0;
    // tune is the playback shift in cents: the negated fine tune, which says how sharp the
    // sample sounds.
    const long tune = sf::correctionCents(w.fineTune);
    const int pan = sf::sfzPan(w.pan);
    std::snprintf(line, sizeof line,
                  "<region> sample=%s lokey=%d hikey=%d pitch_keycenter=%d tune=%ld pan=%d volume=%.2f",
                  file.c_str(), split.lowKey, split.highKey, std::min<int>(w.rootKey, 127), tune, pan,
                  sf::levelDecibels(w.volume, p.layerVolume));
    out += line;
    if (looped && w.length) {
        const uint32_t loopEnd = std::min(w.loopEnd, w.length - 1);
        std::snprintf(line, sizeof line, " loop_mode=loop_continuous loop_start=%u loop_end=%u",
                      std::min(w.loopStart, loopEnd), loopEndToFile(LoopFormat::Sfz, loopEnd));
        out += line;
    } else {
        out += " loop_mode=no_loop";
    }
    out += "\n";
}

// The program each preset of a bank answers: its own, or the first one no other preset has.
std::vector<uint32_t> programsOf(const BankLists& lists) {
    std::set<uint32_t> taken;
    for (const Preset& p : lists.presets)
        if (p.program < kPrograms) taken.insert(p.program);
    std::vector<uint32_t> programs;
    uint32_t next = 0;
    for (const Preset& p : lists.presets) {
        if (p.program < kPrograms) {
            programs.push_back(p.program);
            continue;
        }
        while (next < kPrograms && taken.count(next)) ++next;
        programs.push_back(std::min(next, kPrograms - 1));
        taken.insert(next);
    }
    return programs;
}

std::string sfzText(WaveStore& store, const BankLists& lists, const std::vector<std::string>& files,
                    bool bank) {
    std::string out = std::string("// Written by ") + kProgramTitle + "\n";
    const std::vector<uint32_t> programs = programsOf(lists);
    for (size_t i = 0; i < lists.presets.size(); ++i) {
        const Preset& p = lists.presets[i];
        // A line break in the name would start a line of its own making (<region> sample=...).
        out += "\n// " + withControlsReplaced(p.name) + "\n<group>";
        if (bank) out += " loprog=" + std::to_string(programs[i]) + " hiprog=" + std::to_string(programs[i]);
        out += "\n";
        for (const Split& split : p.splits)
            appendRegion(out, *store.wave(split.waveKey), split, p,
                         files[lists.sampleIndex.at(split.waveKey)]);
    }
    return out;
}

// Writes each sample as a WAV file in folder; the names, relative to it, in files.
int writeSampleFiles(WaveStore& store, const BankLists& lists, const std::filesystem::path& folder,
                     const std::string& stem, std::vector<std::string>& files) {
    std::vector<ItemKey> keys(lists.samples.size());
    for (const auto& [key, index] : lists.sampleIndex) keys[index] = key;
    for (size_t i = 0; i < lists.samples.size(); ++i) {
        files.push_back(sampleFileName(stem, i, *lists.samples[i]));
        const std::string path = (folder / files.back()).string();
        if (isStoreSource(store, path))
            return setError("sfz_Write", "The output file holds the sample data being read");
        // Each sample file, like the instrument file, replaces an old one only when whole.
        OutputFile wav;
        if (!wav.open(path, OutputFile::kKeepMode, store.conversion.replaceExisting))
            return setFileError("sfz_Write", "Couldn't create a sample file", path, wav.error());
        if (!wav_Write(store, &wav.file(), keys[i])) return 0;
        if (!wav.commit()) return setFileError("sfz_Write", "File Write Error", path, wav.error());
    }
    return 1;
}

}  // namespace

int sfz_Write(WaveStore& store, File* file, ItemKey key) {
    const uint32_t kind = key & kKindMask;
    if ((kind != kWaveKind && kind != kInstKind && kind != kBankKind) || !file)
        return setError("sfz_Write", "Export type not supported by .SFZ");
    BankLists lists;
    lists.shareSamples = true;
    if (!sfbank::collectItems(store, key, lists, "sfz_Write")) return 0;
    const std::filesystem::path target(file->path());
    std::string stem = safeFileName(target.stem().string().c_str());
    if (stem.empty()) stem = "sample";
    std::vector<std::string> files;
    if (!writeSampleFiles(store, lists, target.parent_path(), stem, files)) return 0;
    const std::string text = sfzText(store, lists, files, kind == kBankKind);
    file->write(text.data(), text.size());
    if (!file->flush() || file->writeFailed()) return setError("sfz_Write", "File Write Error");
    return 1;
}

}  // namespace kavu
