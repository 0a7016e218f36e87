#include "shell/tree_logic.h"

#include <algorithm>
#include <cstdio>

#include "core/formats.h"
#include "shell/filedialog_logic.h"

namespace kavu {

const char kAllWavesamplesName[] = "All Wavesamples";
const char kDeleteQuestionText[] = "Delete selected item?";

namespace {

TreeNode waveNode(const Wavesample& wave, ItemKey key) {
    TreeNode node;
    node.text = wave.name;
    node.image = kImageWave;
    node.key = key;
    return node;
}

int splitCountOf(const Layer& layer) { return std::clamp(layer.splitCount, 0, 128); }

TreeNode instrumentNode(WaveStore& store, const Instrument& inst, ItemKey key) {
    TreeNode node;
    node.text = inst.name;
    node.image = kImageInstrument;
    node.hasChildren = true;
    node.key = key;
    for (int i = 0; i < splitCountOf(inst.layer); ++i) {
        ItemKey waveKey = inst.layer.splits[i].waveKey;
        if (const Wavesample* wave = store.wave(waveKey)) node.children.push_back(waveNode(*wave, waveKey));
    }
    return node;
}

}  // namespace

TreeNode buildTree(WaveStore& store) {
    TreeNode root;
    root.image = kImageBank;
    root.hasChildren = true;
    root.key = kBankKey;
    if (const BankItem* bank = store.bank()) root.text = bank->name;

    int instruments = 0;
    for (const auto& [id, record] : store.items()) {
        if (const Instrument* inst = std::get_if<Instrument>(&record)) {
            root.children.push_back(instrumentNode(store, *inst, static_cast<ItemKey>(id)));
            ++instruments;
        }
    }
    for (const auto& [id, record] : store.items()) {
        const Wavesample* wave = std::get_if<Wavesample>(&record);
        if (wave && wave->owner == kNoItem) root.children.push_back(waveNode(*wave, static_cast<ItemKey>(id)));
    }
    if (instruments > 1) {
        TreeNode folder;
        folder.text = store.createFolder(0, kAllWavesamplesName).name;
        folder.image = kImageFolder;
        folder.hasChildren = true;
        folder.key = kFolderKey;
        for (const auto& [id, record] : store.items())
            if (const Wavesample* wave = std::get_if<Wavesample>(&record))
                folder.children.push_back(waveNode(*wave, static_cast<ItemKey>(id)));
        root.children.push_back(std::move(folder));
    }
    return root;
}

namespace {

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Rounded thousands, the way the status bar shows sizes and rates.
unsigned roundedThousands(uint32_t value) { return static_cast<unsigned>((uint64_t{value} + 500) / 1000); }

}  // namespace

std::string statusTextFor(WaveStore& store, ItemKey key) {
    if (key & kWaveKind) {
        const Wavesample* w = store.wave(key);
        if (!w) return {};
        return format("Wave: [%d:%d:%d], %uKs, %ukHz, %db", w->lowKey, w->rootKey, w->highKey,
                      roundedThousands(w->length), roundedThousands(w->rate), w->bits);
    }
    if (key & kInstKind) {
        const Instrument* inst = store.instrument(key);
        if (!inst) return {};
        return format("Inst: %u waves, %uKB", inst->waveCount,
                      static_cast<unsigned>((uint64_t{inst->totalBytes} + 512) / 1024));
    }
    if (key & kBankKind) {
        if (!store.bank()) return {};
        return std::string("Bank: ") + importDescription(store.sourceFormat);
    }
    if (key & kFolderKind) return "Folder: Contains all wavesamples";
    return {};
}

std::string titleForPath(const std::string& path) { return fileNameOf(path); }

bool renameItem(WaveStore& store, ItemKey key, const std::string& text) {
    if (!store.fetch(key)) return false;
    store.rename(key, text.c_str());
    return true;
}

namespace {

void removeFromOwner(WaveStore& store, ItemKey waveKey) {
    const Wavesample* wave = store.wave(waveKey);
    if (!wave) return;
    Instrument* inst = store.instrument(wave->owner);
    if (!inst || !inst->layer.layerUsed) return;
    Layer& layer = inst->layer;
    for (uint32_t& entry : layer.keyMap)
        if (entry == waveKey) entry = kNoItem;
    int kept = 0;
    int count = splitCountOf(layer);
    for (int i = 0; i < count; ++i)
        if (layer.splits[i].waveKey != waveKey) layer.splits[kept++] = layer.splits[i];
    layer.splitCount = kept;
}

}  // namespace

void deleteItem(WaveStore& store, ItemKey key) {
    if (key & kWaveKind)
        removeFromOwner(store, key);
    else if (key & kInstKind)
        store.unlink(key);
}

}  // namespace kavu
