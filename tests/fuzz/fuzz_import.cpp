// Import of one reader family: the input becomes a file with one of the family's
// extensions (chosen by the last byte), goes through WaveStore::Imp, then every
// wavesample is decoded, and the bank item and the first four wavesamples are exported.
//
// Imp detects by content first, so an input of another family would be read by that
// family's reader: such inputs are passed over, which keeps each target's corpus and
// time on its own readers. The counts of both are printed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/file.h"
#include "tables/tables.h"

using namespace kavu;

namespace {

std::vector<std::string> extensions() {
    std::vector<std::string> out;
    std::stringstream in(KAVU_FUZZ_EXTS);
    std::string ext;
    while (std::getline(in, ext, ',')) out.push_back(ext);
    return out;
}

bool hasRow(const std::string& ext) {
    for (int row = 0; row < importRowCount(); ++row)
        if (ext == importFormat(row).ext) return true;
    return false;
}

// A row belongs to the family when its extension is one of the family's; the generic
// row belongs to a family that has an extension of no row of its own.
bool ofFamily(int row, const std::vector<std::string>& exts) {
    if (row < 0) return false;
    std::string rowExt = importFormat(row).ext;
    for (const std::string& ext : exts)
        if (ext == rowExt || (rowExt == "*" && !hasRow(ext))) return true;
    return false;
}

uint64_t inputsRun = 0, inputsOfFamily = 0;

void reportShare() {
    std::fprintf(stderr, "kavu: %llu of %llu inputs were of the family\n",
                 static_cast<unsigned long long>(inputsOfFamily), static_cast<unsigned long long>(inputsRun));
}

// Where the second file of a floppy set starts in an input: at its next "PRAM" after
// the first byte, or size when there is none.
size_t secondPramAt(const uint8_t* data, size_t size) {
    for (size_t i = 1; i + 4 <= size; ++i)
        if (data[i] == 'P' && data[i + 1] == 'R' && data[i + 2] == 'A' && data[i + 3] == 'M') return i;
    return size;
}

int detectedRow(const std::string& path) {
    File file;
    if (!file.openRead(path)) return -1;
    return detectFormat(path, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> exts = extensions();
    static fuzz::QuietHost quiet;
    setHost(&quiet);
    const std::string& ext = exts[size ? data[size - 1] % exts.size() : 0];
    std::string in = fuzz::scratchPath("in." + ext);
    // A floppy set (kr1): the input holds its files one after the other, each from its
    // "PRAM"; the second becomes the kr2 beside the first.
    size_t firstSize = ext == "kr1" ? secondPramAt(data, size) : size;
    std::string second = fuzz::scratchPath("in.kr2");
    if (firstSize < size && !fuzz::writeScratch(second, data + firstSize, size - firstSize)) return 0;
    if (!fuzz::writeScratch(in, data, firstSize)) return 0;
    if (inputsRun++ == 0) std::atexit(reportShare);
    if (!ofFamily(detectedRow(in), exts)) {
        removeFile(in);
        if (firstSize < size) removeFile(second);
        return 0;
    }
    ++inputsOfFamily;

    WaveStore store;
    if (store.Imp(in)) {
        std::vector<ItemKey> waves;
        for (const auto& [k, record] : store.items())
            if (isWaveKey(static_cast<ItemKey>(k))) waves.push_back(static_cast<ItemKey>(k));
        for (ItemKey key : waves) {
            fuzz::DiscardSink sink;
            decodeWave({*store.wave(key), sink});
        }
        std::string txt = fuzz::scratchPath("out.txt"), wav = fuzz::scratchPath("out.wav");
        store.Exp(txt, kBankKey);
        // Exporting is slower than decoding; a few wavesamples show the writers' handling.
        for (size_t i = 0; i < waves.size() && i < 4; ++i) {
            store.Exp(txt, waves[i]);
            store.Exp(wav, waves[i]);
        }
        removeFile(txt);
        removeFile(wav);
    }
    removeFile(in);
    if (firstSize < size) removeFile(second);
    return 0;
}
