// Sample import from OctaMED modules (MMD0 to MMD3): big-endian structures reached
// through 32-bit file offsets from the module header.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"

namespace kavu {

using namespace tracker;

namespace {

constexpr size_t kMedHeaderSize = 52;
constexpr size_t kMedSongSize = 788;
constexpr size_t kMedSampleEntry = 8;
constexpr uint32_t kMedSampleEntries = 63;  // the song holds this many
constexpr size_t kMedSampleCount = 787;
constexpr size_t kMedExpansionSize = 84;
constexpr size_t kMedInstNameSize = 40;
constexpr uint32_t kMedNameMax = 256;
constexpr size_t kMedSampleHeader = 6;
constexpr int16_t kMedWide = 0x10;  // type bit: 16-bit samples
constexpr uint32_t kMedNoLoopWords = 1;

bool isMed(const uint8_t* p) { return std::memcmp(p, "MMD", 3) == 0; }

// Instruments of types 1 to 6 hold one sample per octave, shortest first, each twice
// as long as the one before; the reader keeps the first. Octaves by type.
constexpr uint32_t kMedOctaves[] = {1, 5, 3, 2, 4, 6, 7};

uint32_t medOctaves(int16_t type) {
    int base = type & 0x0F;
    return base < static_cast<int>(std::size(kMedOctaves)) ? kMedOctaves[base] : 1;
}

// The fields of the expansion structure that give names and fine tunes.
struct MedExpansion {
    uint32_t sampleExt = 0;  // per-sample extension records (fine tune at 3)
    uint32_t sampleExtEntries = 0;
    uint32_t sampleExtSize = 0;
    uint32_t instInfo = 0;  // per-sample info records (name at 0)
    uint32_t instInfoSize = 0;
    uint32_t songName = 0;
    uint32_t songNameLength = 0;
};

MedExpansion medExpansion(FileReader& in, uint32_t at) {
    MedExpansion e;
    if (at == 0) return e;
    uint8_t x[kMedExpansionSize];
    in.seek(at);
    in.read(x, sizeof x);
    e.sampleExt = u32be(x + 4);
    e.sampleExtEntries = u16be(x + 8);
    e.sampleExtSize = u16be(x + 10);
    e.instInfo = u32be(x + 20);
    e.instInfoSize = u16be(x + 26);
    e.songName = u32be(x + 44);
    e.songNameLength = u32be(x + 48);
    return e;
}

void medBank(WaveStore& store, FileReader& in, const MedExpansion& e) {
    if (e.songName == 0) {
        store.createBank(nullptr, 0);
        return;
    }
    char name[kMedNameMax] = {};
    in.seek(e.songName);
    in.read(name, std::min(e.songNameLength, kMedNameMax));
    store.createBank(name, static_cast<int>(std::min(e.songNameLength, kMedNameMax)));
}

// The middle-C rate of a sample transposed by semitones.
uint32_t medRate(int transpose) {
    return static_cast<uint32_t>(std::lround(kMiddleCRate * std::exp2(transpose / 12.0)));
}

// The fine tune of sample i in 1/8 semitones, from its extension record if it has one.
int8_t medFineTune(FileReader& in, const MedExpansion& e, uint32_t i) {
    if (e.sampleExt == 0 || i >= e.sampleExtEntries || e.sampleExtSize < 4) return 0;
    in.seek(uint64_t(e.sampleExt) + uint64_t(e.sampleExtSize) * i + 3);
    return in.i8();
}

void medSample(WaveStore& store, FileReader& in, const MedExpansion& e, uint32_t i, const uint8_t* entry,
               uint32_t pointer) {
    in.seek(pointer);
    uint8_t h[kMedSampleHeader];
    in.read(h, sizeof h);
    int16_t type = i16be(h + 4);
    if (type < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported instrument type: %d", type);
        store.conversion.host().showMessage(text, "Attention!");
        return;
    }
    char name[kMedInstNameSize] = {};
    if (e.instInfo != 0) {
        in.seek(uint64_t(e.instInfo) + uint64_t(e.instInfoSize) * i);
        in.read(name, sizeof name);
    }
    bool wide = (type & kMedWide) != 0;
    uint32_t shift = wide ? 1 : 0;
    uint32_t length = (u32be(h) >> shift) / ((1u << medOctaves(type)) - 1);
    if (length == 0) return;
    store.createInstrument(i, i, name, sizeof name);
    Wavesample& w =
        createTrackerWave(store, i, wide ? &mms_Copy : &std_Copy, reinterpret_cast<uint8_t*>(name),
                          sizeof name, {uint64_t(pointer) + kMedSampleHeader, length, wide, true});
    w.volume = trackerVolume(entry[6]);
    // The first octave of a multi-octave instrument sounds an octave below its transpose.
    int octaveShift = medOctaves(type) > 1 ? -12 : 0;
    w.rate = medRate(static_cast<int8_t>(entry[7]) + octaveShift);
    w.fineTune = static_cast<int8_t>(medFineTune(in, e, i) * 16);
    uint32_t repeatStart = u16be(entry) * 2u >> shift, repeatWords = u16be(entry + 2);
    if (repeatWords > kMedNoLoopWords)
        setLoop(w, LoopFormat::Med, repeatStart, repeatStart + (repeatWords * 2u >> shift));
}

}  // namespace

int med_Detect(const uint8_t* head) { return isMed(head) ? 2 : 0; }

int med_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kMedHeaderSize];
    in.read(header, sizeof header);
    if (!isMed(header)) return setError("med_Read", "Not an OctaMED/MED MMDx module");
    uint32_t songAt = u32be(header + 8), samplesAt = u32be(header + 24);
    if (songAt == 0) return setError("med_Read", "No Song in file");
    if (samplesAt == 0) return setError("med_Read", "No samples in file");
    uint8_t song[kMedSongSize];
    in.seek(songAt);
    in.read(song, sizeof song);
    MedExpansion e = medExpansion(in, u32be(header + 32));
    medBank(store, in, e);
    uint32_t count = std::min<uint32_t>(song[kMedSampleCount], kMedSampleEntries);
    for (uint32_t i = 0; i < count; ++i) {
        in.seek(uint64_t(samplesAt) + uint64_t{4} * i);
        uint32_t pointer = in.u32be();
        if (pointer != 0 && pointer < in.size())
            medSample(store, in, e, i, song + kMedSampleEntry * i, pointer);
    }
    return 1;
}

}  // namespace kavu
