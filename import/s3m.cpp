// Sample import from Scream Tracker 3 modules (s3m) and instruments (s3i), and from
// Protracker Studio modules (psm): both address every sample's data directly.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/host.h"
#include "core/reader.h"
#include "import/readers.h"
#include "import/tracker_common.h"
#include "platform/file.h"

namespace kavu {

using namespace tracker;

namespace {

// ---- Scream Tracker 3 ----

constexpr size_t kS3mHeaderSize = 96;
constexpr size_t kS3mInstSize = 80;
// The instrument pointer table the reader holds; Scream Tracker itself stops at 99.
constexpr uint32_t kS3mMaxInstruments = 256;
constexpr uint64_t kParagraph = 16;

bool isS3m(const uint8_t* p) { return isTag(p + 44, "SCRM"); }

// Packing byte values: plain samples, and ModPlug's 4-bit ADPCM.
constexpr uint8_t kPackingNone = 0;
constexpr uint8_t kPackingAdpcm4 = 4;

// The sample's name for a message: its 28-byte name, else its file name.
std::string sampleName(const uint8_t* rec) {
    std::string name(reinterpret_cast<const char*>(rec + 48),
                     strnlen(reinterpret_cast<const char*>(rec + 48), 28));
    if (name.find_first_not_of(' ') == std::string::npos)
        name.assign(reinterpret_cast<const char*>(rec + 1),
                    strnlen(reinterpret_cast<const char*>(rec + 1), 12));
    return name;
}

// Frames of the sample the file holds from its data offset.
uint32_t framesHeld(const FileReader& in, const uint8_t* rec, uint64_t dataOffset, uint32_t length) {
    const uint8_t flags = rec[31];
    const uint32_t channels = (flags & 2) ? 2 : 1;
    const uint32_t sampleBytes = (flags & 4) ? 2 : 1;
    if (rec[30] == kPackingAdpcm4) {
        uint64_t held = dataOffset + 16 < in.size() ? (in.size() - dataOffset - 16) * 2 : 0;
        return static_cast<uint32_t>(std::min<uint64_t>(held, length));
    }
    // A stereo sample is held as far as its right channel is.
    uint64_t channelBytes = channels == 2 ? uint64_t(length) * sampleBytes : 0;
    return framesInFile(in.size(), dataOffset + channelBytes, length, sampleBytes);
}

// One 80-byte instrument record at the reader's position: an Instrument item and, when
// the record holds sample data, a Wavesample of the same id. signedData: the module's
// format version says its samples are signed. Always returns 1.
int s3m_InstRead(WaveStore& store, FileReader& in, uint32_t id, bool signedData) {
    uint8_t rec[kS3mInstSize];
    in.read(rec, sizeof rec);
    uint32_t length = u32le(rec + 16);
    if ((length == 0 && rec[1] == 0) || rec[0] != 1) return 1;
    uint8_t flags = rec[31];
    // ModPlug ADPCM holds 8-bit mono samples only; other packings are not decoded.
    const bool adpcm = rec[30] == kPackingAdpcm4 && (flags & 6) == 0;
    if (rec[30] != kPackingNone && !adpcm) {
        store.conversion.host().showMessage("Skipping Packed sample '" + sampleName(rec) + "'", "Attention!");
        return 1;
    }
    uint32_t channels = (flags & 2) ? 2 : 1;
    uint32_t sampleBytes = (flags & 4) ? 2 : 1;
    // A 24-bit paragraph: its high byte precedes the 16-bit one (files over 1 MiB).
    uint64_t dataOffset = ((uint32_t(rec[13]) << 16) | u16le(rec + 14)) * kParagraph;
    uint64_t channelBytes = channels == 2 ? uint64_t(length) * sampleBytes : 0;
    uint32_t held = framesHeld(in, rec, dataOffset, length);
    // Sample data outside the file: nothing to read, so no instrument either.
    if (length != 0 && held == 0) return 1;

    Instrument& inst = store.createInstrument(id, id, reinterpret_cast<const char*>(rec + 1), 12);
    // Volumes below 16 are taken as unset: the instrument plays at full volume.
    inst.layer.layerVolume = rec[28] < 16 ? 127 : trackerVolume(rec[28]);
    copyName(inst.notice, reinterpret_cast<const char*>(rec + 48), 28);
    if (length == 0) return 1;

    const Decoder* decoder = adpcm ? &modplugAdpcm_Copy : channels == 2 ? &s3mStereo_Copy : &std_Copy;
    Wavesample& w = createTrackerWave(store, id, decoder, nullptr, 0,
                                      {dataOffset, length, sampleBytes == 2, signedData || adpcm});
    w.layout.secondChannelOffset = static_cast<uint32_t>(channelBytes);
    w.rate = u32le(rec + 32);
    w.channels = static_cast<uint8_t>(channels);
    if (flags & 1) setLoop(w, LoopFormat::S3m, u32le(rec + 20), u32le(rec + 24));
    settleWavesample(w, held);
    return 1;
}

// ---- Protracker Studio ----

constexpr size_t kPsmHeaderSize = 146;
constexpr size_t kPsmRecordSize = 64;

bool isPsm(const uint8_t* p) { return std::memcmp(p, "PSM\xFE", 4) == 0; }

void psmSample(WaveStore& store, const uint8_t* rec, uint64_t fileSize) {
    uint8_t flags = rec[47];
    if (flags & 0x41) return;
    bool wide = flags & 4;
    uint32_t shift = wide ? 1 : 0;
    uint32_t length = u32le(rec + 48) >> shift;
    uint32_t dataOffset = u32le(rec + 37);
    uint32_t held = framesInFile(fileSize, dataOffset, length, 1u << shift);
    if (held == 0) return;
    uint32_t number = u16le(rec + 45);
    store.createInstrument(number, number, reinterpret_cast<const char*>(rec + 13), 24);
    const Decoder* decoder = (flags & 0x10) ? &std_Copy : &delta_Copy;
    Wavesample& w =
        createTrackerWave(store, number, decoder, rec, 13, {dataOffset, length, wide, !(flags & 8)});
    // The middle-C rate itself (doubling it played every sample an octave high).
    w.rate = u16le(rec + 62);
    w.volume = trackerVolume(rec[61]);
    if (flags & 0x80) {
        uint32_t loopStart = u32le(rec + 52) >> shift, loopEnd = u32le(rec + 56) >> shift;
        // A loop stored end first is played backwards.
        if (loopStart > loopEnd) {
            w.loopFlags |= kLoopReverse;
            std::swap(loopStart, loopEnd);
        }
        setLoop(w, LoopFormat::Psm, loopStart, loopEnd);
        if (flags & 0x20) w.loopFlags |= kLoopBidi;
    }
    settleWavesample(w, held);
}

}  // namespace

int s3m_Detect(const uint8_t* head) { return isS3m(head) ? 2 : 0; }

int s3m_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kS3mHeaderSize];
    in.read(header, sizeof header);
    if (!isS3m(header)) return setError("s3m_Read", "Not an S3M module!");
    store.createBank(reinterpret_cast<const char*>(header), 28);
    // Format version 1 stores signed samples, 2 unsigned ones.
    const bool signedData = u16le(header + 42) == 1;
    in.skip(u16le(header + 32));
    uint32_t count = std::min<uint32_t>(u16le(header + 34), kS3mMaxInstruments);
    uint16_t pointers[kS3mMaxInstruments];
    uint32_t read = 0;
    while (read < count && in.canRead(2)) pointers[read++] = in.u16le();
    for (uint32_t i = 0; i < read; ++i) {
        in.seek(pointers[i] * kParagraph);
        s3m_InstRead(store, in, i, signedData);
    }
    return 1;
}

namespace {
// A lone instrument record carries the module's instrument tag.
constexpr size_t kS3iTagOffset = 76;
bool isS3i(const uint8_t* head) { return isTag(head + kS3iTagOffset, "SCRS"); }
}  // namespace

int s3i_Detect(const uint8_t* head) { return isS3i(head) ? 2 : 0; }

int s3i_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t head[kS3iTagOffset + 4];
    in.read(head, sizeof head);
    if (!isS3i(head)) return setError("s3i_Read", "Not an S3I instrument!");
    in.seek(0);
    store.createBank(nullptr, 0);
    return s3m_InstRead(store, in, 1, false);
}

int psm_Detect(const uint8_t* head) { return isPsm(head) ? 2 : 0; }

int psm_Read(WaveStore& store, File& file) {
    FileReader in(file);
    uint8_t header[kPsmHeaderSize];
    in.read(header, sizeof header);
    if (!isPsm(header)) return setError("psm_Read", "Not a Protracker Studio Module");
    if (header[64] & 1) return setError("psm_Read", "This is a song file, i.e. it contains no samples");
    store.createBank(reinterpret_cast<const char*>(header + 4), 60);
    uint32_t samples = u16le(header + 76);
    in.seek(u32le(header + 94));
    for (uint32_t i = 0; i < samples && in.canRead(kPsmRecordSize); ++i) {
        uint8_t rec[kPsmRecordSize];
        in.read(rec, sizeof rec);
        psmSample(store, rec, in.size());
    }
    return 1;
}

}  // namespace kavu
