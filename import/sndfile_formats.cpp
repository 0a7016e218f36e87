// FLAC, Ogg Vorbis, Opus and MP3: streams libsndfile decodes (sndfile_Copy). The readers
// take the stream's rate, channels and width from libsndfile, check the frame count it
// reports, and read the loop and root key from the metadata: a RIFF `smpl` chunk kept in
// a FLAC APPLICATION "riff" block, or the LOOPSTART and LOOPLENGTH comments of a FLAC or
// Ogg stream.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/sndfile_stream.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "import/readers.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr uint8_t kFlacApplication = 2;
constexpr uint8_t kFlacComments = 4;
// Metadata blocks and Ogg pages looked at before the audio: far more than files hold.
constexpr int kMaxMetadataBlocks = 256;
constexpr int kMaxHeaderPages = 64;
// Largest comment block read whole; larger ones (cover art kept as a comment) are passed over.
constexpr uint32_t kMaxCommentBytes = 1u << 20;
constexpr size_t kOggPageHeader = 27;

// ---- detection

bool startsWith(const uint8_t* head, size_t at, const char* bytes) {
    return std::memcmp(head + at, bytes, std::strlen(bytes)) == 0;
}

// The first packet of an Ogg stream, as far as the detection head shows it.
bool oggFirstPacketIs(const uint8_t* head, const char* signature) {
    if (!startsWith(head, 0, "OggS")) return false;
    const size_t at = kOggPageHeader + head[26];
    return at + std::strlen(signature) <= size_t{kDetectSize} && startsWith(head, at, signature);
}

// The length of the MPEG audio frame whose header starts at h, or 0 when it is none.
uint32_t mpegFrameBytes(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    // Layer III only: the one libsndfile's MP3 reading is for.
    static constexpr int kBitrates[2][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},  // MPEG-1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};     // MPEG-2 and 2.5
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][bitrateIndex] * 1000;
    return static_cast<uint32_t>((mpeg1 ? 144 : 72) * bitrate / rate + padding);
}

}  // namespace

int flac_Detect(const uint8_t* head) { return startsWith(head, 0, "fLaC") ? 2 : 0; }
int vorbis_Detect(const uint8_t* head) { return oggFirstPacketIs(head, "\x01vorbis") ? 2 : 0; }
int opus_Detect(const uint8_t* head) { return oggFirstPacketIs(head, "OpusHead") ? 2 : 0; }

// An ID3 tag is certain; a frame header is possible, and certain when the next frame
// follows it inside the head.
int mp3_Detect(const uint8_t* head) {
    if (startsWith(head, 0, "ID3")) return 2;
    const uint32_t bytes = mpegFrameBytes(head);
    if (bytes == 0) return 0;
    return bytes + 4 <= uint32_t{kDetectSize} && mpegFrameBytes(head + bytes) ? 2 : 1;
}

namespace {

// ---- metadata

struct Loop {
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
};

struct Metadata {
    std::optional<Loop> loop;
    std::optional<uint8_t> rootKey;
};

std::optional<uint32_t> numberOf(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const uint64_t v = std::stoull(text);
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// The value of `key=` in one comment, keys compared without case.
std::optional<std::string> commentValue(const std::string& comment, const char* key) {
    const size_t eq = comment.find('=');
    if (eq == std::string::npos || !equalsNoCase(comment.substr(0, eq), key)) return std::nullopt;
    return comment.substr(eq + 1);
}

// A Vorbis comment list (the vendor string, a count, then length-prefixed comments):
// the loop that LOOPSTART and LOOPLENGTH give.
void readComments(const uint8_t* data, size_t size, Metadata& meta) {
    size_t at = 0;
    auto field = [&](uint32_t& v) {
        if (size - at < 4) return false;
        v = u32le(data + at);
        at += 4;
        return true;
    };
    uint32_t vendor = 0, count = 0;
    if (!field(vendor) || vendor > size - at) return;
    at += vendor;
    if (!field(count)) return;
    std::optional<uint32_t> start, length;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bytes = 0;
        if (!field(bytes) || bytes > size - at) break;
        const std::string comment(reinterpret_cast<const char*>(data + at), bytes);
        at += bytes;
        if (auto v = commentValue(comment, "LOOPSTART")) start = numberOf(*v);
        if (auto v = commentValue(comment, "LOOPLENGTH")) length = numberOf(*v);
    }
    if (start && length && *length > 0 && *length - 1 <= UINT32_MAX - *start)
        meta.loop = Loop{*start, *start + *length - 1};
}

// A RIFF chunk kept by a FLAC APPLICATION "riff" block: from a `smpl` chunk, the root
// key and the first loop (whose end is its last frame, as in WAVE files).
void readRiffBlock(const std::vector<uint8_t>& block, Metadata& meta) {
    constexpr size_t kSmplAt = 4 + 8, kSmplBytes = 36, kLoopBytes = 24;
    if (block.size() < kSmplAt + kSmplBytes || std::memcmp(block.data() + 4, "smpl", 4) != 0) return;
    const uint8_t* smpl = block.data() + kSmplAt;
    meta.rootKey = static_cast<uint8_t>(std::min<uint32_t>(u32le(smpl + 12), 127));
    if (u32le(smpl + 28) == 0 || block.size() < kSmplAt + kSmplBytes + kLoopBytes) return;
    const uint8_t* loop = smpl + kSmplBytes;
    meta.loop = Loop{u32le(loop + 8), u32le(loop + 12)};
}

// The FLAC metadata blocks after "fLaC": each a header of a last-block flag, a type and a
// 24-bit size, inside the file.
Metadata flacMetadata(File& file) {
    Metadata meta;
    uint64_t at = 4;
    for (int i = 0; i < kMaxMetadataBlocks && at + 4 <= file.size(); ++i) {
        uint8_t h[4];
        file.readAt(at, h, sizeof h);
        const uint8_t type = h[0] & 0x7F;
        const uint32_t size = u24be(h + 1);
        at += 4;
        if (size > file.size() - at) break;
        const bool wanted =
            (type == kFlacApplication && size >= 4) || (type == kFlacComments && size <= kMaxCommentBytes);
        if (wanted) {
            std::vector<uint8_t> block(size);
            file.readAt(at, block.data(), size);
            if (type == kFlacComments) {
                readComments(block.data(), block.size(), meta);
            } else if (std::memcmp(block.data(), "riff", 4) == 0) {
                readRiffBlock(block, meta);
            }
        }
        at += size;
        if (h[0] & 0x80) break;
    }
    return meta;
}

// The second packet of the Ogg stream (its comment header), gathered from the pages of
// the first stream, at most kMaxCommentBytes.
std::vector<uint8_t> oggSecondPacket(File& file) {
    std::vector<uint8_t> packet;
    int packets = 0;
    uint64_t at = 0;
    uint32_t serial = 0;
    for (int page = 0; page < kMaxHeaderPages && at + kOggPageHeader <= file.size(); ++page) {
        uint8_t h[kOggPageHeader];
        uint8_t lacing[255];
        file.readAt(at, h, sizeof h);
        if (!startsWith(h, 0, "OggS")) break;
        if (page == 0) serial = u32le(h + 14);
        file.readAt(at + kOggPageHeader, lacing, h[26]);
        uint64_t data = at + kOggPageHeader + h[26];
        const bool ours = u32le(h + 14) == serial;
        for (int s = 0; s < h[26]; ++s) {
            if (!ours) {
                data += lacing[s];
                continue;
            }
            if (packets == 1 && packet.size() + lacing[s] <= kMaxCommentBytes) {
                const size_t old = packet.size();
                packet.resize(old + lacing[s]);
                file.readAt(data, packet.data() + old, lacing[s]);
            }
            data += lacing[s];
            if (lacing[s] < 255 && ++packets == 2) return packet;
        }
        // Another stream's page is passed over whole.
        at = data;
    }
    return {};
}

Metadata oggMetadata(File& file, SndfileKind kind) {
    Metadata meta;
    const std::vector<uint8_t> packet = oggSecondPacket(file);
    const char* prefix = kind == SndfileKind::Opus ? "OpusTags" : "\x03vorbis";
    const size_t skip = std::strlen(prefix);
    if (packet.size() >= skip && std::memcmp(packet.data(), prefix, skip) == 0)
        readComments(packet.data() + skip, packet.size() - skip, meta);
    return meta;
}

// ---- the frame count

// Frames a fresh stream over the file really decodes, counted to the end (at most
// UINT32_MAX): a stream that failed a seek may decode nothing more.
uint64_t countFrames(File& file) {
    constexpr uint32_t kCountFrames = 4096;
    SndfileStream stream;
    if (!stream.open(file) || stream.info().channels == 0 || stream.info().channels > 2) return 0;
    std::vector<float> buffer(size_t{kCountFrames} * stream.info().channels);
    uint64_t frames = 0;
    while (frames < UINT32_MAX) {
        const uint32_t got = stream.readFloats(buffer.data(), kCountFrames);
        if (got == 0) break;
        frames += got;
    }
    return std::min<uint64_t>(frames, UINT32_MAX);
}

// The count libsndfile reports when the stream holds its last frame, else the frames
// it really decodes: a damaged or hostile header may claim far more than there is.
uint64_t checkedFrames(SndfileStream& stream, File& file) {
    const SndfileInfo& info = stream.info();
    if (info.frames > 0 && info.frames <= UINT32_MAX && stream.seek(info.frames - 1)) {
        float last[2];
        if (stream.readFloats(last, 1) == 1) return info.frames;
    }
    return countFrames(file);
}

const char* nameOf(SndfileKind kind) {
    switch (kind) {
        case SndfileKind::Flac:
            return "FLAC";
        case SndfileKind::Vorbis:
            return "Ogg Vorbis";
        case SndfileKind::Opus:
            return "Ogg Opus";
        default:
            return "MP3";
    }
}

void setFormatOf(Wavesample& w, const SndfileInfo& info) {
    w.isSigned = 1;
    if (info.kind == SndfileKind::Flac) {
        w.bits = info.bits;
        w.bytesPerSample = static_cast<uint8_t>(info.bits / 8);
    } else {
        w.bits = 32;
        w.isFloat = true;
        w.bytesPerSample = 4;
    }
}

void applyMetadata(Wavesample& w, const Metadata& meta) {
    if (meta.rootKey) w.rootKey = *meta.rootKey;
    if (!meta.loop) return;
    w.loopStart = meta.loop->start;
    w.loopEnd = meta.loop->end;
    w.loopFlags |= kLoopEnabled;
}

int sndfileRead(WaveStore& store, File& file, SndfileKind kind, int (*detect)(const uint8_t*),
                const char* where) {
    uint8_t head[kDetectSize];
    file.readAt(0, head, sizeof head);
    const std::string refusal = std::string("Not a ") + nameOf(kind) + " file";
    if (detect(head) == 0) return setError(where, refusal.c_str());
    SndfileStream stream;
    if (!stream.open(file)) return setError(where, stream.error());
    const SndfileInfo& info = stream.info();
    if (info.kind != kind) return setError(where, refusal.c_str());
    store.createBank(nullptr, 0);
    Wavesample& w = store.createWavesample(1, &sndfile_Copy, nullptr, 0);
    setFormatOf(w, info);
    w.rate = info.rate;
    // More than two channels: the completion leaves the wavesample out, with its reason.
    w.channels = static_cast<uint8_t>(std::min<uint32_t>(info.channels, 255));
    if (info.channels == 0 || info.channels > 2) return 1;
    w.length = static_cast<uint32_t>(checkedFrames(stream, file));
    if (kind == SndfileKind::Flac) applyMetadata(w, flacMetadata(file));
    if (kind == SndfileKind::Vorbis || kind == SndfileKind::Opus) applyMetadata(w, oggMetadata(file, kind));
    return 1;
}

}  // namespace

int flac_Read(WaveStore& store, File& file) {
    return sndfileRead(store, file, SndfileKind::Flac, flac_Detect, "flac_Read");
}
int vorbis_Read(WaveStore& store, File& file) {
    return sndfileRead(store, file, SndfileKind::Vorbis, vorbis_Detect, "vorbis_Read");
}
int opus_Read(WaveStore& store, File& file) {
    return sndfileRead(store, file, SndfileKind::Opus, opus_Detect, "opus_Read");
}
int mp3_Read(WaveStore& store, File& file) {
    return sndfileRead(store, file, SndfileKind::Mp3, mp3_Detect, "mp3_Read");
}

}  // namespace kavu
