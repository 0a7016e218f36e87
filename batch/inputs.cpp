/*
 * Fills a store from a path and settles which of its items an export takes. importInput comes
 * first, since the other functions that take a store work on what the import left in it.
 * chooseItem tries an explicit key or name through namedItem; without one it weighs the bank, then
 * the counts of instruments and wavesamples, against the kinds the export row accepts. exportAt
 * wraps the export itself as a callback returning a number, so that the naming code can try one
 * path after another.
 */
#include "batch/inputs.h"

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/formats.h"
#include "core/tree.h"
#include "tables/tables.h"

namespace kavu {

bool unrecognised(const WaveStore& store) { return store.sourceFormat == genericImportRow(); }

std::optional<BatchFailure> importInput(WaveStore& store, const std::string& path, bool rawGiven) {
    if (store.Imp(path)) return std::nullopt;
    // An empty file, or one whose raw layout was given, skips this branch and gets the import's
    // own error, since describing a layout would not help it.
    if (unrecognised(store) && !rawGiven && store.fileSize > 0) {
        std::string known = unreadFormatOf(path);
        if (!known.empty())
            return BatchFailure{"WaveStore::Imp", path, known + ", of a kind KAVU does not read"};
        return BatchFailure{
            "kavu-convert", path,
            "no reader recognises it; describe its layout with --raw SPEC to read it as raw data"};
    }
    return BatchFailure{lastErrorWhere, lastErrorFile.empty() ? path : lastErrorFile, lastErrorText,
                        lastErrorReason};
}

std::optional<ItemKey> parseItemKey(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Text after the number makes it no key, so "12 strings" can still be looked up as a name. A
    // number too big for strtoull comes back as its maximum and fails the range test. Base 0 takes
    // decimal, 0x and leading-zero octal: "010" is key 8.
    if (*end != 0 || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<ItemKey>(v);
}

std::string itemCandidates(WaveStore& store) {
    std::string list;
    for (const auto& [k, record] : store.items()) {
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", static_cast<ItemKey>(k));
        list.append("\n  ").append(key).append(" ").append(kindName(static_cast<ItemKey>(k)));
        list.append(" \"").append(recordName(record)).append("\"");
    }
    return list;
}

namespace {

std::optional<ItemKey> namedItem(WaveStore& store, const std::string& item) {
    // A number that is no key in this store falls through to the names, so an item called "808" is
    // still found. Where names repeat, the first in store order wins.
    if (auto key = parseItemKey(item); key && store.fetch(*key)) return key;
    for (const auto& [k, record] : store.items())
        if (equalsNoCase(recordName(record), item)) return static_cast<ItemKey>(k);
    return std::nullopt;
}

}  // namespace

std::optional<ItemKey> chooseItem(WaveStore& store, const std::string& item, int exportRow,
                                  bool listCandidates, std::string* why, std::string* advice) {
    const std::string items = listCandidates ? "; the items are:" + itemCandidates(store) : "";
    if (!item.empty()) {
        if (auto key = namedItem(store, item)) return key;
        *why = "no item '" + item + "' in the file" + items;
        return std::nullopt;
    }
    // Without an export row the mask is 0, which rules out the bank and instruments and leaves a
    // lone wavesample as the one possible choice.
    uint32_t mask = exportRow >= 0 ? exportFormat(exportRow).kindMask : 0;
    if ((mask & kBankKind) && store.bank()) return kBankKey;
    std::optional<ItemKey> instrument, wave;
    size_t instruments = 0, waves = 0;
    for (const auto& [k, record] : store.items()) {
        ItemKey key = static_cast<ItemKey>(k);
        // The key of the first of each kind is kept while counting, and is used below only if the
        // count ends at 1.
        if (isInstKey(key) && instruments++ == 0) instrument = key;
        if (isWaveKey(key) && waves++ == 0) wave = key;
    }
    if (instruments == 1 && (mask & kInstKind)) return instrument;
    if (waves == 1) return wave;
    if (waves == 0)
        *why = "the file holds nothing this format can take";
    else if (listCandidates)
        *why = "choose the item to export with --item" + items;
    else {
        *why = "the file holds " + std::to_string(waves) + " wavesamples";
        if (advice) *advice = "convert it alone with --item, or every wavesample with --all";
    }
    return std::nullopt;
}

UniqueNames::Make exportAt(WaveStore& store, ItemKey key, std::string* tried) {
    // The callback keeps a reference to the store and the tried pointer, so both must outlive it.
    return [&store, key, tried](const std::string& path) {
        *tried = path;
        // Clears what an earlier path left behind, so that the reason returned belongs to this
        // attempt.
        clearError();
        if (store.Exp(path, key)) return 0;
        return lastErrorReason ? lastErrorReason : -1;  // -1: a failure of no system call
    };
}

uint64_t framesMissingIn(WaveStore& store, ItemKey key) {
    auto missing = [&store](ItemKey wave) {
        auto it = store.framesMissing.find(wave);
        return it == store.framesMissing.end() ? uint64_t{0} : it->second;
    };
    if (isWaveKey(key)) return missing(key);
    uint64_t frames = 0;
    if (const Instrument* inst = store.instrument(key)) {
        // The kind bits are set because framesMissing is looked up by full item key.
        for (const Zone& z : inst->zones) frames += missing(z.wave | kWaveKind);
        return frames;
    }
    for (const auto& [wave, n] : store.framesMissing) frames += n;
    return frames;
}

std::vector<Loss> everyWavesampleLosses(WaveStore& store, int exportRow) {
    std::vector<Loss> losses;
    for (const auto& [k, record] : store.items()) {
        if (!std::holds_alternative<Wavesample>(record)) continue;
        std::vector<Loss> more = exportLosses(store, exportRow, static_cast<ItemKey>(k));
        losses.insert(losses.end(), more.begin(), more.end());
    }
    return losses;
}

}  // namespace kavu
