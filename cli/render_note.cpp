/*
 * Plays one held key of an item into a sound file. The key's text is checked first, and the item
 * is turned into a sampler program, which is rendered offline and then written out.
 */
#include "cli/render_note.h"

#include <cstdlib>

#include "sampler/offline_render.h"

namespace kavu {

namespace {

constexpr uint32_t kRenderRate = 48000;

}  // namespace

std::optional<int> parseRenderKey(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    char* end = nullptr;
    long key = std::strtol(text.c_str(), &end, 10);
    // Text left after the digits fails, as in 6x; 060 is 60, since the base is fixed at 10.
    if (*end != 0 || key < 0 || key > 127) return std::nullopt;
    return static_cast<int>(key);
}

std::optional<ItemKey> firstPlayableItem(WaveStore& store) {
    std::optional<ItemKey> wave;
    for (const auto& [k, record] : store.items()) {
        const auto key = static_cast<ItemKey>(k);
        if (isInstKey(key)) return key;
        // Kept only as a fallback: the loop goes on because an instrument later in the order still
        // wins.
        if (isWaveKey(key) && !wave) wave = key;
    }
    return wave;
}

bool renderNote(WaveStore& store, ItemKey item, int key, const std::string& out, std::string* error) {
    auto program = prepareSamplerProgram(store, item, error);
    if (!program) return false;
    RenderedAudio audio = renderOffline(*program, noteEvents(key, kRenderVelocity, kRenderHoldSeconds),
                                        kRenderRate, kRenderTailSeconds);
    return writeRenderedWave(out, audio, error);
}

}  // namespace kavu
