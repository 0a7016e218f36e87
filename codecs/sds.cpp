// MIDI sample dump data (sds_Copy): data packets of 120 bytes that carry the sample
// words in groups of 7 bits, most significant first, unpacked into 8- or 16-bit PCM.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "codecs/decoders.h"
#include "codecs/pieces.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/reader.h"
#include "platform/file.h"

namespace kavu {

namespace {

constexpr size_t kPacketSize = 127;
constexpr size_t kPacketDataOffset = 5;
constexpr size_t kPacketDataBytes = 120;

bool isDataPacket(const uint8_t* p) { return p[0] == 0xF0 && p[1] == 0x7E && p[3] == 0x02 && p[126] == 0xF7; }

// Dumps hold 1 to 16 bits a sample (the reader refuses others); a record claiming
// another width is decoded as the nearest of those.
uint32_t dumpBits(const Wavesample& wave) { return std::clamp<uint32_t>(wave.bits, 1, 16); }

// Data bytes per sample word: 7 bits each, the word left-justified.
uint32_t bytesPerWord(uint32_t bits) { return (bits + 6) / 7; }

// One word of k bytes (most significant 7 bits first) as the decoded sample: the
// top 8 bits for 8-bit dumps and narrower (which decode to bytes), else the top 16.
uint32_t unpackWord(const uint8_t* p, uint32_t k, uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; ++i) v = (v << 7) | (p[i] & 0x7F);
    int shift = int(7 * k) - (bits <= 8 ? 8 : 16);
    return shift > 0 ? v >> shift : v << -shift;
}

// Unpacks count words of a packet's data into the writer, across its pieces.
void unpackWords(PieceWriter& out, const uint8_t* data, uint32_t count, uint32_t bits) {
    const uint32_t k = bytesPerWord(bits);
    const bool bytes = bits <= 8;
    for (uint32_t n; count > 0; count -= n, data += size_t(n) * k) {
        n = std::min(count, out.room());
        uint8_t* dst = out.space();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = unpackWord(data + size_t(i) * k, k, bits);
            if (bytes)
                dst[i] = static_cast<uint8_t>(v);
            else
                put16le(dst + size_t{2} * i, v);
        }
        out.commit(n);
    }
}

int decodeSds(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    File file;
    // The dump decoder has a message of its own for a missing source.
    if (!file.openRead(wave.sourcePath()))
        return setFileError(sds_Copy.name, "Couldn't open file", wave.sourcePath(), file.error());
    FileReader in(file);
    in.seek(wave.dataOffset);
    const uint32_t bits = dumpBits(wave);
    const uint32_t wordsPerPacket = kPacketDataBytes / bytesPerWord(bits);
    // One channel of words; a record that claims more gets silence in the others.
    PieceWriter out(request, bits <= 8 ? 1 : 2);
    uint8_t packet[kPacketSize];
    for (uint32_t n, remaining = wave.length; remaining > 0; remaining -= n) {
        in.read(packet, sizeof packet);
        if (!isDataPacket(packet)) {
            out.deliverCommitted();  // the words of the packets before it
            return setError(sds_Copy.name, "Error in file");
        }
        n = std::min(wordsPerPacket, remaining);
        unpackWords(out, packet + kPacketDataOffset, n, bits);
    }
    out.finish();
    return 1;
}

// Words in the whole packets that the file holds after the header.
uint64_t sdsFramesHeld(const Wavesample& wave, uint64_t fileSize) {
    uint64_t bytes = fileSize > wave.dataOffset ? fileSize - wave.dataOffset : 0;
    return bytes / kPacketSize * (kPacketDataBytes / bytesPerWord(dumpBits(wave)));
}

}  // namespace

const Decoder sds_Copy{"sds_Copy", decodeSds, sdsFramesHeld, Encoding::SampleDump};

}  // namespace kavu
