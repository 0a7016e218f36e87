/*
 * Turns the store's items into a flat list whose depths give the tree's shape, a parent coming
 * directly before its children, and words single items for display. Building the list also writes
 * to the store when the folder is needed, so it is not a read-only operation. The text functions
 * look at the key's kind first and fetch the record only where its fields are shown.
 */
#include "core/tree.h"

#include <cstdio>

namespace kavu {

std::vector<TreeNode> buildTree(WaveStore& store) {
    std::vector<TreeNode> nodes;
    const BankItem* bank = store.bank();
    // The bank row is added even when the store holds no bank record, with an empty text.
    nodes.push_back({0, kBankKey, TreeImage::Bank, bank ? bank->name : "", true});
    int instruments = 0;
    for (const auto& [k, record] : store.items()) {
        const Instrument* inst = std::get_if<Instrument>(&record);
        if (!inst) continue;
        ++instruments;
        nodes.push_back({1, static_cast<ItemKey>(k), TreeImage::Instrument, inst->name, true});
        const Layer& layer = inst->layer;
        // The count comes from the record, so it is also held to 128 splits. A split whose
        // wavesample is missing gets no row, and one wavesample used by two splits gets two.
        for (int i = 0; i < layer.splitCount && i < 128; ++i)
            if (const Wavesample* w = store.wave(layer.splits[i].waveKey))
                nodes.push_back({2, layer.splits[i].waveKey, TreeImage::Wavesample, w->name, false});
    }
    for (const auto& [k, record] : store.items()) {
        const Wavesample* w = std::get_if<Wavesample>(&record);
        // Wavesamples with an owner are left out here; they are reached through the splits or the
        // folder.
        if (w && w->owner == kNoItem)
            nodes.push_back({1, static_cast<ItemKey>(k), TreeImage::Wavesample, w->name, false});
    }
    if (instruments > 1) {
        // The folder becomes an item of the store before the walk below, which passes over it
        // because it picks out wavesamples only.
        Folder& folder = store.createFolder(0, "All Wavesamples");
        nodes.push_back({1, kFolderKey, TreeImage::Folder, folder.name, true});
        for (const auto& [k, record] : store.items())
            if (const Wavesample* w = std::get_if<Wavesample>(&record))
                nodes.push_back({2, static_cast<ItemKey>(k), TreeImage::Wavesample, w->name, false});
    }
    return nodes;
}

std::string statusTextFor(WaveStore& store, ItemKey key) {
    char buf[160];
    if (isWaveKey(key)) {
        const Wavesample* w = store.wave(key);
        // 44100 Hz shows as (44100 + 500) / 1000 = 44 kHz, and 1500 frames as 2 Ks.
        if (!w) return {};
        // Rounded in 64 bits: lengths and rates near 2^32 must not wrap to 0.
        std::snprintf(buf, sizeof buf, "Wave: [%d:%d:%d], %lluKs, %llukHz, %db", w->lowKey, w->rootKey,
                      w->highKey, static_cast<unsigned long long>((uint64_t(w->length) + 500) / 1000),
                      static_cast<unsigned long long>((uint64_t(w->rate) + 500) / 1000), w->bits);
        return buf;
    }
    switch (key & kKindMask) {
        case kInstKind: {
            const Instrument* inst = store.instrument(key);
            if (!inst) return {};
            // Half a unit is added before dividing, so 1536 bytes show as 2 KB and 511 as 0 KB.
            std::snprintf(buf, sizeof buf, "Inst: %u waves, %lluKB", inst->waveCount,
                          static_cast<unsigned long long>((uint64_t(inst->totalBytes) + 512) / 1024));
            return buf;
        }
        case kBankKind:
            if (!store.bank()) return {};
            return "Bank: " + store.sourceDescription;
        case kFolderKind:
            return "Folder: Contains all wavesamples";
        default:
            return {};
    }
}

std::string defaultSaveName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        // Unsigned, so that bytes above 127 compare as large values and not as negative ones.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c > 127 || c == '.' || c == '/' || c == ':' || c == '\\') continue;
        out.push_back(static_cast<char>(c));
    }
    return out.empty() ? "unnamed" : out;
}

const char* kindWord(ItemKey key) {
    // A key with none of the three kind bits is called a wavesample.
    if (key & kBankKind) return "bank file";
    if (key & kFolderKind) return "folder";
    if (key & kInstKind) return "instrument";
    return "wavesample";
}

std::string noteName(int key) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Keys below 0 do not come from records; floor division keeps them in their octave.
    int octave = (key >= 0 ? key / 12 : (key - 11) / 12) - 1;
    // Key 61 gives 61 / 12 - 1 = 4 and index 1, so "C#4". Key -1 gives -12 / 12 - 1 = -2 and index
    // 11, so "B-2"; the second remainder keeps the index from being negative.
    return kNames[((key % 12) + 12) % 12] + std::to_string(octave);
}

const char* kindName(ItemKey key) {
    switch (key & kKindMask) {
        case kInstKind:
            return "instrument";
        case kBankKind:
            return "bank";
        case kFolderKind:
            return "folder";
        case kScratchKind:
            return "scratch";
        default:
            return isWaveKey(key) ? "wavesample" : "item";
    }
}

}  // namespace kavu
