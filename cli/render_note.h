// kavu-convert --render-note: what the emulated synthesizers play for one held key of
// an instrument or wavesample, rendered by the sampler into a WAVE file.
#pragma once

#include <optional>
#include <string>

#include "core/wavestore.h"

namespace kavu {

// Seconds the key is held; the release then sounds out, at most kRenderTailSeconds.
constexpr double kRenderHoldSeconds = 2.0;
constexpr double kRenderTailSeconds = 4.0;
constexpr int kRenderVelocity = 100;

// A MIDI key 0 to 127 from its text.
std::optional<int> parseRenderKey(const std::string& text);
// The item a render plays when none is named: the first instrument, else the first wavesample.
std::optional<ItemKey> firstPlayableItem(WaveStore& store);
// Renders key on item into out; false with *error set.
bool renderNote(WaveStore& store, ItemKey item, int key, const std::string& out, std::string* error);

}  // namespace kavu
