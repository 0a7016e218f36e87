// Shared by every writer: sample data from the decoder through a sample writer.
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

int writeSampleData(WaveStore& store, File& file, Wavesample& wave, SampleSink sink, const char* writerName) {
    if (!decodeWave({store, wave, sink, &file})) {
        // The decoder named itself and its reason; a missing decoder is ours to report.
        if (!wave.decode) setError(writerName, "No decoder for wavesample");
        return 0;
    }
    if (file.writeFailed()) return setError(writerName, "File Write Error");
    return 1;
}

bool isStoreSource(WaveStore& store, const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    // Most records share one source: each distinct path is looked at once.
    std::unordered_set<std::string_view> checked;
    for (const auto& [k, record] : store.items()) {
        const char* source = nullptr;
        if (auto* w = std::get_if<Wavesample>(&record))
            source = w->sourcePath;
        else if (auto* b = std::get_if<BankItem>(&record))
            source = b->sourcePath;
        if (!source || !*source || !checked.insert(source).second) continue;
        if (std::filesystem::equivalent(path, source, ec)) return true;
    }
    return false;
}

}  // namespace kavu
