// Shared by every writer: sample data from the decoder through a sample writer.
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "core/errors.h"
#include "export/writers.h"
#include "platform/file.h"

namespace kavu {

int refuseValue(const char* writerName, const char* text, uint64_t value, uint64_t limit) {
    char message[kErrorTextSize];
    std::snprintf(message, sizeof message, text, static_cast<unsigned long long>(value),
                  static_cast<unsigned long long>(limit));
    return setError(writerName, message);
}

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
    // Most records share one source: each distinct one is looked at once.
    std::unordered_set<const SourceFile*> checked;
    for (const auto& [k, record] : store.items()) {
        const SourceFile* source = nullptr;
        if (auto* w = std::get_if<Wavesample>(&record))
            source = w->source.get();
        else if (auto* b = std::get_if<BankItem>(&record))
            source = b->source.get();
        if (!source || !checked.insert(source).second) continue;
        if (std::filesystem::equivalent(path, source->path, ec)) return true;
    }
    return false;
}

}  // namespace kavu
