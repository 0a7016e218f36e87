// Every writer of the export table. Each writer's source file defines its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/formats.h"

namespace kavu {

class File;

int txt_Write(WaveStore& store, File* file, ItemKey key);
int wav_Write(WaveStore& store, File* file, ItemKey key);
int au_Write(WaveStore& store, File* file, ItemKey key);
int aiff_Write(WaveStore& store, File* file, ItemKey key);
int iff_Write(WaveStore& store, File* file, ItemKey key);
int pat_Write(WaveStore& store, File* file, ItemKey key);
int raw_Write(WaveStore& store, File* file, ItemKey key);
int sbk_Write(WaveStore& store, File* file, ItemKey key);
int sf2_Write(WaveStore& store, File* file, ItemKey key);
int sfz_Write(WaveStore& store, File* file, ItemKey key);
int sds_Write(WaveStore& store, File* file, ItemKey key);
int snd_Write(WaveStore& store, File* file, ItemKey key);
int wfs_Write(WaveStore& store, File* file, ItemKey key);

// The wavesample that a writer of single wavesamples exports; null, with refusal under
// writerName, for keys of other kinds ("No such item" for a wavesample key not in the store).
Wavesample* wavesampleToExport(WaveStore& store, File* file, ItemKey key, const char* writerName,
                               const char* refusal);

// Refuses a value a field of the format cannot hold: lastErrorText is text with the
// value and the limit filled in (two %llu), returns 0.
int refuseValue(const char* writerName, const char* text, uint64_t value, uint64_t limit);
// Whether path names a file the store reads sample data from (the imported file, or a
// wavesample's source): writing it would destroy the data being written.
bool isStoreSource(WaveStore& store, const std::string& path);

// Decodes wave through sink (a sample writer into file). Fails, and the export with
// it, when the decoder fails (its own message stays) or a write failed
// ("File Write Error" under writerName).
int writeSampleData(File& file, Wavesample& wave, SampleSink& sink, const char* writerName);

}  // namespace kavu
