// The key map and splits of an instrument as a view of its zones.
#include "core/zones.h"

#include <algorithm>

#include "core/wavestore.h"

namespace kavu {

// Keeps three pictures of an instrument in step: its zone list, its 128-key map and its splits.
// instrumentView chooses the direction. Without zones, a used key map is cut into splits and the
// splits become zones; with zones, the list is the source, and key map and splits are recomputed
// from it. Building splits also writes key range and owner into the store's wavesamples.
// removeZonesOf edits the list and then runs the same recomputation.
int viewZoneForKey(const std::vector<Zone>& zones, int key) {
    int best = -1;
    for (size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        if (key < z.lowKey || key > z.highKey || z.lowVel > z.highVel) continue;
        if (best < 0 || z.highVel > zones[static_cast<size_t>(best)].highVel) best = static_cast<int>(i);
    }
    return best;
}

std::vector<Zone> zonesFromKeyTable(const uint32_t* keys, int firstKey, int count) {
    firstKey = std::clamp(firstKey, 0, 128);
    // The run must end by key 127: firstKey 120 with count 20 reads only 8 entries.
    count = std::clamp(count, 0, 128 - firstKey);
    std::vector<Zone> zones;
    for (int i = 0; i < count;) {
        const uint32_t wave = keys[i];
        int end = i;
        while (end + 1 < count && keys[end + 1] == wave) ++end;
        // A run without a wavesample leaves a gap. From key 60, entries 5, 5, 7 give zones 60-61
        // and 62-62.
        if ((wave & kIdMask) != kNoItem)
            zones.emplace_back(static_cast<uint8_t>(firstKey + i), static_cast<uint8_t>(firstKey + end),
                               wave | kWaveKind);
        i = end + 1;
    }
    return zones;
}

namespace {

// The splits of the key map: runs of keys that play one wavesample. Each wavesample of a
// split takes the split's key range and the instrument as its owner.
void buildSplits(WaveStore& store, ItemKey instKey, Instrument& inst) {
    Layer& layer = inst.layer;
    layer.layerBytes = 0;
    int splitCount = -1;
    uint32_t previous = 0xFFFFFFFFu;
    Wavesample* current = nullptr;
    for (int key = 0; key < 128; ++key) {
        layer.keyMap[key] |= kWaveKind;
        uint32_t k = layer.keyMap[key];
        if (k == previous) continue;
        // Only the split of the run just ended is closed. With A on 0-59, nothing on 60-71 and B
        // from 72, A closes at 59 when key 60 is reached, and key 72 leaves it alone.
        if (splitCount >= 0 && layer.splits[splitCount].waveKey == previous) {
            layer.splits[splitCount].highKey = static_cast<uint8_t>(key - 1);
            if (current) current->highKey = static_cast<uint8_t>(key - 1);
        }
        previous = k;
        current = store.wave(k);
        if (current) {
            ++splitCount;
            // 127 is provisional: a later change of key lowers it, and the last run keeps it.
            layer.splits[splitCount] = {k, static_cast<uint8_t>(key), 127};
            // A wavesample that returns in a later run gets another split, but its own fields keep
            // only the last run's range.
            current->lowKey = static_cast<uint8_t>(key);
            current->highKey = 127;
            current->owner = instKey;
            layer.layerBytes += current->length * current->bytesPerSample * current->channels;
        }
    }
    layer.splitCount = splitCount + 1;
    if (layer.splitCount == 0) layer.layerUsed = 0;
}

void zonesFromSplits(Instrument& inst) {
    const Layer& layer = inst.layer;
    const int count = std::clamp(layer.splitCount, 0, 128);
    inst.zones.clear();
    inst.zones.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Split& s = layer.splits[i];
        inst.zones.emplace_back(s.lowKey, s.highKey, s.waveKey);
    }
}

void keyMapFromZones(Instrument& inst) {
    for (int key = 0; key < 128; ++key) {
        const int z = viewZoneForKey(inst.zones, key);
        // Empty keys carry the kind bit too, the form buildSplits gives every entry.
        inst.layer.keyMap[key] =
            z < 0 ? kNoItem | kWaveKind : inst.zones[static_cast<size_t>(z)].wave | kWaveKind;
    }
    inst.layer.layerUsed = inst.zones.empty() ? 0 : 1;
}

}  // namespace

void instrumentView(WaveStore& store, ItemKey instKey, Instrument& inst) {
    if (inst.zones.empty()) {
        if (!inst.layer.layerUsed) {
            inst.layer.splitCount = 0;
            inst.layer.layerBytes = 0;
            return;
        }
        buildSplits(store, instKey, inst);
        zonesFromSplits(inst);
        return;
    }
    // Runs before the key map is drawn, so a zone without a wavesample cannot win a key from one
    // that plays.
    std::erase_if(inst.zones, [&](const Zone& z) { return !store.wave(z.wave | kWaveKind); });
    for (Zone& z : inst.zones) {
        z.wave |= kWaveKind;
        z.lowKey = std::min<uint8_t>(z.lowKey, 127);
        z.highKey = std::min<uint8_t>(z.highKey, 127);
        z.lowVel = std::min<uint8_t>(z.lowVel, 127);
        z.highVel = std::min<uint8_t>(z.highVel, 127);
        z.compact();
    }
    keyMapFromZones(inst);
    // Reads the key map just written. A zone outranked on all its keys gets no split, yet stays in
    // the list.
    buildSplits(store, instKey, inst);
}

void removeZonesOf(WaveStore& store, ItemKey instKey, ItemKey waveKey) {
    Instrument* inst = store.instrument(instKey);
    if (!inst) return;
    if (inst->zones.empty()) zonesFromSplits(*inst);  // a key map no completion has seen
    // Both sides get the kind bit, since zones may not have been through instrumentView yet.
    std::erase_if(inst->zones, [&](const Zone& z) { return (z.wave | kWaveKind) == (waveKey | kWaveKind); });
    if (inst->zones.empty()) {
        // The last zone is gone: the instrument plays nothing.
        for (uint32_t& k : inst->layer.keyMap) k = kNoItem | kWaveKind;
        inst->layer.splitCount = 0;
        inst->layer.layerBytes = 0;
        return;
    }
    // Keys the removed zones had won pass to the remaining zones that cover them.
    instrumentView(store, instKey, *inst);
}

}  // namespace kavu
