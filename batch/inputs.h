// Reading an input and choosing what of it to convert, as kavu-convert and batch
// conversion both do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/unique_names.h"
#include "core/wavestore.h"
#include "tables/carriage.h"

namespace kavu {

// Reads path into store; on failure, what to say. A file no reader recognises gets
// advice (--raw) unless raw data was described, or the name of the kind it is.
std::optional<BatchFailure> importInput(WaveStore& store, const std::string& path, bool rawGiven);

// Whether the failure of importInput means that no reader recognised the file.
bool unrecognised(const WaveStore& store);

// An item key as written (0x80000001), or nothing.
std::optional<ItemKey> parseItemKey(const std::string& text);

// One "\n  KEY KIND \"NAME\"" line per item of the store.
std::string itemCandidates(WaveStore& store);

// The item named by item (a key or a name), else the one the export row suits best:
// the bank for a row that takes banks, a lone instrument, a lone wavesample. Without
// one, *why says so (with the candidates when listCandidates) and *advice, when
// given, what kavu-convert's options could do about it.
std::optional<ItemKey> chooseItem(WaveStore& store, const std::string& item, int exportRow,
                                  bool listCandidates, std::string* why, std::string* advice = nullptr);

// Exports key to each path it is given, as UniqueNames::makeNext makes them: a name
// another program took meanwhile is EEXIST. *tried holds the path of the last attempt,
// whose failure is in lastErrorText and its fellows.
UniqueNames::Make exportAt(WaveStore& store, ItemKey key, std::string* tried);

// The frames that the wavesamples an export of key writes miss (the file ends before
// them): the wavesample's own, an instrument's zones', everything for the bank.
uint64_t framesMissingIn(WaveStore& store, ItemKey key);

// What writing every wavesample through the export row loses, before any is written.
std::vector<Loss> everyWavesampleLosses(WaveStore& store, int exportRow);

}  // namespace kavu
