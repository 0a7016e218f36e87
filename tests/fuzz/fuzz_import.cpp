// Import of one reader family: the input becomes a file with one of the family's
// extensions (chosen by the last byte), goes through WaveStore::Imp, then every
// wavesample is decoded and the bank item and each wavesample are exported.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats.h"
#include "fuzz_support.h"
#include "platform/file.h"

using namespace kavu;

namespace {

std::vector<std::string> extensions() {
    std::vector<std::string> out;
    std::stringstream in(KAVU_FUZZ_EXTS);
    std::string ext;
    while (std::getline(in, ext, ',')) out.push_back(ext);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> exts = extensions();
    static fuzz::QuietHost quiet;
    setHost(&quiet);
    const std::string& ext = exts[size ? data[size - 1] % exts.size() : 0];
    std::string in = fuzz::scratchPath("in." + ext);
    if (!fuzz::writeScratch(in, data, size)) return 0;

    WaveStore store;
    if (store.Imp(in)) {
        std::vector<ItemKey> waves;
        for (const auto& [k, record] : store.items())
            if (isWaveKey(static_cast<ItemKey>(k))) waves.push_back(static_cast<ItemKey>(k));
        for (ItemKey key : waves) {
            fuzz::DiscardSink sink;
            store.decode(*store.wave(key), fuzz::DiscardSink::sink, &sink);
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
    return 0;
}
