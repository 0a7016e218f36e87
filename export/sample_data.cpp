// Shared by every writer: sample data from the decoder through a sample writer.
#include <cstdio>
#include <filesystem>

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

int writeSampleData(File& file, Wavesample& wave, SampleSink& sink, const char* writerName) {
    if (!decodeWave({wave, sink})) {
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
    // The store keeps each file its records read once: a few, however many records.
    for (const SourceFile* source : store.keptSources())
        if (std::filesystem::equivalent(path, source->path, ec)) return true;
    return false;
}

}  // namespace kavu
