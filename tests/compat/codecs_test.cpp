// The decoders against real peers: WAV and AIFF files written by sox, ffmpeg and
// libsndfile at test time decode to exactly the PCM the reference peer decodes
// (libsndfile for IMA ADPCM, G.711 and wide PCM; ffmpeg for MS ADPCM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "support/test_support.h"

namespace kavu::test {
namespace {

// Where the chunks of a RIFF WAVE or AIFF file lie, found by a plain chunk walk.
struct Chunks {
    // Stays -1 when no such chunk turns up, which offset 0 could not express; the test asserts
    // both offsets before using them as indexes.
    long fmt = -1;   // data offset of 'fmt ' (WAV) or 'COMM' (AIFF)
    long data = -1;  // first sample byte of 'data' / 'SSND'
    // As the chunk header states it, not checked against the file's length; referencePcm clamps it
    // before slicing.
    uint32_t dataSize = 0;
};

// Walks from the 12-byte file header on, chunk by chunk. A file too short for that header gives
// both offsets as -1, and if a chunk occurs twice the later one wins.
Chunks scanChunks(const std::vector<uint8_t>& f) {
    Chunks c;
    if (f.size() < 12) return c;
    // AIFF stores its numbers big-endian and RIFF little-endian, so the outer tag decides how
    // every chunk size is read.
    bool aiff = std::memcmp(f.data(), "FORM", 4) == 0;
    size_t pos = 12;
    while (pos + 8 <= f.size()) {
        const uint8_t* id = &f[pos];
        uint32_t size = aiff ? u32be(id + 4) : u32le(id + 4);
        size_t body = pos + 8;
        if (isTag(id, "fmt ") || isTag(id, "COMM")) c.fmt = long(body);
        if (isTag(id, "data")) {
            c.data = long(body);
            c.dataSize = size;
        }
        // SSND data opens with two 4-byte fields, an offset and a block size. The samples start
        // behind both plus that offset, so with offset 0 they lie at body + 8, and the 8 bytes
        // come off the size. The bounds check covers the read of the offset field.
        if (isTag(id, "SSND") && body + 8 <= f.size()) {
            c.data = long(body + 8 + u32be(&f[body]));
            c.dataSize = size - 8;
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a chunk
        // of 5 bytes advances the walk by 6. Without this, every chunk after an odd one would be
        // missed.
        pos = body + size + (size & 1);
    }
    return c;
}

// Two channels of tones, a sweep, noise and full-scale stretches (which drive the
// ADPCM predictors into their limits).
std::vector<int16_t> testSignal(size_t frames) {
    // Interleaved, left first; the result is two-channel even for mono cases, which the test folds
    // down itself.
    std::vector<int16_t> s(frames * 2);
    uint32_t x = 1;
    for (size_t i = 0; i < frames; ++i) {
        // A linear congruential generator with a fixed seed that relies on unsigned wraparound, so
        // the noise is the same in every run and a failure can be repeated.
        x = x * 1664525u + 1013904223u;
        double t = double(i) / 22050.0;
        // The second term's phase grows with t squared, so its frequency is 50 + 8000t Hz. It
        // passes half the sample rate near frame 30250 and folds back in longer signals.
        double left = 12000 * std::sin(2 * M_PI * 440 * t) + 6000 * std::sin(2 * M_PI * (50 + 4000 * t) * t);
        double right = 9000 * std::sin(2 * M_PI * 97 * t) + double(int16_t(x >> 16)) / 4;
        // True for frames 9000 to 11999 and again every 21000 frames; the level flips every 40
        // frames, a jump over the whole 16-bit range.
        if ((i / 3000) % 7 == 3) left = (i / 40) % 2 ? 32767 : -32768;  // square bursts
        // True for frames 10000 to 14999 and again every 25000 frames. Here the noise replaces the
        // tone at full amplitude instead of being added at a quarter of it.
        if ((i / 5000) % 5 == 2) right = double(int16_t(x >> 8));       // loud noise
        s[2 * i] = int16_t(std::lround(std::clamp(left, -32768.0, 32767.0)));
        s[2 * i + 1] = int16_t(std::lround(std::clamp(right, -32768.0, 32767.0)));
    }
    return s;
}

// Takes interleaved samples and writes the plain 44-byte header before them. The sample count
// covers all channels, and 22050 has to match the rate testSignal computes its times with.
std::vector<uint8_t> pcmWav(const std::vector<int16_t>& samples, int channels) {
    Bytes b;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36.
    b.tag("RIFF").u32le(36 + dataBytes).tag("WAVE");
    b.tag("fmt ").u32le(16).u16le(1).u16le(uint32_t(channels)).u32le(22050);
    // Byte rate, block align and bits per sample: for stereo 88200, 4 and 16.
    b.u32le(22050u * 2 * uint32_t(channels)).u16le(2u * uint32_t(channels)).u16le(16);
    b.tag("data").u32le(dataBytes);
    for (int16_t v : samples) b.u16le(uint16_t(v));
    return b.data;
}

enum class Reference { Sndfile, Ffmpeg };

// One encoder run and what is expected of it. The decoder is handed to the wavesample for AIFF,
// but for WAV it is what the import must have chosen by itself. The extension of outName tells the
// encoder which container to write, unless its arguments name one.
struct PeerCase {
    const char* what;
    const Decoder* decoder;
    int channels;
    size_t frames;
    std::vector<std::string> encoder;  // IN and OUT stand for the two paths
    const char* outName;
    Reference reference;
};

// Replaces only arguments that equal IN or OUT as a whole. The list is taken by value, so the
// shared test parameter stays unchanged.
std::vector<std::string> substitute(std::vector<std::string> argv, const std::string& in,
                                    const std::string& out) {
    for (auto& a : argv) {
        if (a == "IN") a = in;
        if (a == "OUT") a = out;
    }
    return argv;
}

// The reference decode as 16-bit little-endian PCM.
std::vector<uint8_t> referencePcm(Reference ref, const TempDir& dir, const std::string& encoded) {
    // Raw s16le output has no header, so the whole file is PCM. In both branches a failed run
    // returns an empty vector, which the test's size check then reports.
    if (ref == Reference::Ffmpeg) {
        std::string raw = dir.file("ref.raw");
        if (runProgram({"ffmpeg", "-v", "error", "-y", "-i", encoded, "-f", "s16le", raw}) != 0) return {};
        return readFile(raw);
    }
    // This tool's output is a WAV file, so its data chunk has to be located and cut out first.
    std::string wav = dir.file("ref.wav");
    if (runProgram({"sndfile-convert", "-pcm16", encoded, wav}) != 0) return {};
    std::vector<uint8_t> f = readFile(wav);
    Chunks c = scanChunks(f);
    if (c.data < 0) return {};
    // Keeps the slice inside the file when the header claims more data than was written.
    size_t end = std::min(f.size(), size_t(c.data) + c.dataSize);
    return std::vector<uint8_t>(f.begin() + c.data, f.begin() + long(end));
}

// A wavesample over an encoded AIFF file, as its reader records it.
Wavesample& describeAiff(WaveStore& store, const Decoder* decoder, const std::string& path,
                         const std::vector<uint8_t>& f, const Chunks& c) {
    Wavesample& w = store.createWavesample(1, decoder, "peer", 4);
    w.source = store.keepSource(path);
    // Stays 2 for a 24-bit file as well; the file's own sample width goes into bits.
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.dataOffset = uint32_t(c.data);
    // COMM holds the channel count at byte 0, the frame count at byte 2 and the sample width at
    // byte 6, all big-endian.
    w.channels = uint8_t(u16be(&f[size_t(c.fmt)]));
    w.bits = uint8_t(u16be(&f[size_t(c.fmt) + 6]));
    // Length counts frames, with the sample width rounded up to whole bytes: 24 bits give 3 bytes,
    // so a mono frame takes 3, and a 16-bit stereo frame takes 4.
    w.length = c.dataSize / (w.channels * ((w.bits + 7u) / 8u));
    return w;
}

// The wavesample of the encoded file: WAV files go through the import itself, so the
// codecs decode from what the reader records (the ADPCM block layout among it).
Wavesample* describe(WaveStore& store, const Decoder* decoder, const std::string& path,
                     const std::vector<uint8_t>& f, const Chunks& c) {
    // Either path leaves the wavesample under number 1, so the store should be a new one, as in
    // the test. Null means that the import failed.
    if (std::memcmp(f.data(), "FORM", 4) == 0) return &describeAiff(store, decoder, path, f, c);
    if (!store.Imp(path)) return nullptr;
    return store.wave(kWaveKind | 1);
}

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the struct's raw bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.what; }

class PeerDecode : public ::testing::TestWithParam<PeerCase> {};

// Encodes a generated signal with the peer, then decodes that same encoded file twice, here and
// with the reference. Loss in the encoder therefore doesn't matter; only the two decodes have to
// agree.
TEST_P(PeerDecode, MatchesTheReferenceDecoder) {
    const PeerCase& pc = GetParam();
    // Both reference tools are required whichever one the case uses; a missing program skips the
    // case rather than failing it.
    for (const char* tool : {pc.encoder[0].c_str(), "sndfile-convert", "ffmpeg"}) {
        if (!haveProgram(tool)) GTEST_SKIP() << tool << " not installed";
    }
    TempDir dir;
    std::vector<int16_t> signal = testSignal(pc.frames);
    // Keeps the left channel, in place: index 2 * i is never behind i, so no sample is overwritten
    // before it is read. The resize matters because pcmWav derives the data size from the vector.
    if (pc.channels == 1) {
        for (size_t i = 0; i < pc.frames; ++i) signal[i] = signal[2 * i];
        signal.resize(pc.frames);
    }
    std::string source = dir.file("source.wav");
    writeFile(source, pcmWav(signal, pc.channels));
    std::string encoded = dir.file(pc.outName);
    ASSERT_EQ(runProgram(substitute(pc.encoder, source, encoded)), 0) << "encoder failed";

    std::vector<uint8_t> file = readFile(encoded);
    Chunks chunks = scanChunks(file);
    // Must come before describe, which indexes the file with these offsets for AIFF.
    ASSERT_GE(chunks.fmt, 0);
    ASSERT_GE(chunks.data, 0);
    WaveStore store;
    Wavesample* described = describe(store, pc.decoder, encoded, file, chunks);
    ASSERT_TRUE(described) << lastErrorWhere << ": " << lastErrorText;
    Wavesample& w = *described;
    ASSERT_EQ(w.decode, pc.decoder);
    ASSERT_EQ(w.channels, pc.channels);
    ASSERT_GT(w.length, 0u);

    Decoded ours = decodeUndithered16(store, w);
    ASSERT_EQ(ours.result, 1) << lastErrorWhere << ": " << lastErrorText;
    ASSERT_EQ(ours.frames, w.length);
    std::vector<uint8_t> ref = referencePcm(pc.reference, dir, encoded);
    // The reference may run longer, since ADPCM decodes in whole blocks and the last one can hold
    // padding. The surplus is cut off below; a shorter reference fails here, which also keeps the
    // comparison loop in bounds.
    ASSERT_GE(ref.size(), ours.pcm.size()) << "reference decoded fewer frames than the fact chunk";
    ref.resize(ours.pcm.size());

    // Counts mismatches to give one message instead of one per sample. The reported index counts
    // interleaved samples: in stereo, sample 5 is the right channel of frame 2.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < ref.size(); i += 2) {
        if (ref[i] != ours.pcm[i] || ref[i + 1] != ours.pcm[i + 1]) {
            if (differing++ == 0) first = i / 2;
        }
    }
    EXPECT_EQ(differing, 0u) << "first differing sample " << first << " of " << ref.size() / 2;
}

// Only the start of a command: sox applies format options to the file that follows them, so the
// output options come after IN and before OUT, and effects such as vol come last.
const std::vector<std::string> kSox = {"sox", "IN"};

std::vector<std::string> with(std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// GoogleTest accepts only letters, digits and underscores here, so "mu-law mono by libsndfile"
// becomes mu_law_mono_by_libsndfile. Descriptions must still differ after that replacement, as
// test names have to be unique. The cast keeps negative char values away from isalnum.
std::string caseName(const ::testing::TestParamInfo<PeerCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
}

// Long enough for several pieces of decoded PCM in the stereo cases.
constexpr size_t kLong = 300000;

// Each compressed format is written by more than one encoder, as their block layouts and choices
// may differ. In the wide PCM cases, vol 0.93 scales the 16-bit source to values between its
// steps, so the lower bytes carry data and the narrowing to 16 bits is really exercised.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PeerDecode,
    ::testing::Values(PeerCase{"IMA mono by sox", &dviadpcm_Copy, 1, 30011,
                               with(kSox, {"-e", "ima-adpcm", "OUT"}), "ima.wav", Reference::Sndfile},
                      PeerCase{"IMA stereo by sox", &dviadpcm_Copy, 2, kLong,
                               with(kSox, {"-e", "ima-adpcm", "OUT"}), "ima.wav", Reference::Sndfile},
                      PeerCase{"IMA mono by ffmpeg",
                               &dviadpcm_Copy,
                               1,
                               25000,
                               {"ffmpeg", "-v", "error", "-y", "-i", "IN", "-c:a", "adpcm_ima_wav", "OUT"},
                               "ima.wav",
                               Reference::Sndfile},
                      PeerCase{"IMA stereo by ffmpeg",
                               &dviadpcm_Copy,
                               2,
                               25000,
                               {"ffmpeg", "-v", "error", "-y", "-i", "IN", "-c:a", "adpcm_ima_wav", "OUT"},
                               "ima.wav",
                               Reference::Sndfile},
                      PeerCase{"IMA mono by libsndfile",
                               &dviadpcm_Copy,
                               1,
                               20000,
                               {"sndfile-convert", "-ima-adpcm", "IN", "OUT"},
                               "ima.wav",
                               Reference::Sndfile},
                      PeerCase{"MS ADPCM mono by sox", &msadpcm_Copy, 1, 30011,
                               with(kSox, {"-e", "ms-adpcm", "OUT"}), "ms.wav", Reference::Ffmpeg},
                      PeerCase{"MS ADPCM stereo by sox", &msadpcm_Copy, 2, kLong,
                               with(kSox, {"-e", "ms-adpcm", "OUT"}), "ms.wav", Reference::Ffmpeg},
                      PeerCase{"MS ADPCM stereo by ffmpeg",
                               &msadpcm_Copy,
                               2,
                               25000,
                               {"ffmpeg", "-v", "error", "-y", "-i", "IN", "-c:a", "adpcm_ms", "OUT"},
                               "ms.wav",
                               Reference::Ffmpeg},
                      PeerCase{"MS ADPCM mono by libsndfile",
                               &msadpcm_Copy,
                               1,
                               20000,
                               {"sndfile-convert", "-ms-adpcm", "IN", "OUT"},
                               "ms.wav",
                               Reference::Ffmpeg},
                      PeerCase{"MS ADPCM stereo by libsndfile",
                               &msadpcm_Copy,
                               2,
                               20000,
                               {"sndfile-convert", "-ms-adpcm", "IN", "OUT"},
                               "ms.wav",
                               Reference::Ffmpeg},
                      PeerCase{"mu-law stereo by sox", &mulaw_Copy, 2, kLong,
                               with(kSox, {"-e", "mu-law", "OUT"}), "ulaw.wav", Reference::Sndfile},
                      PeerCase{"A-law mono by sox", &alaw_Copy, 1, 30000, with(kSox, {"-e", "a-law", "OUT"}),
                               "alaw.wav", Reference::Sndfile},
                      PeerCase{"mu-law mono by libsndfile",
                               &mulaw_Copy,
                               1,
                               20000,
                               {"sndfile-convert", "-ulaw", "IN", "OUT"},
                               "ulaw.wav",
                               Reference::Sndfile},
                      PeerCase{"A-law stereo by libsndfile",
                               &alaw_Copy,
                               2,
                               20000,
                               {"sndfile-convert", "-alaw", "IN", "OUT"},
                               "alaw.wav",
                               Reference::Sndfile},
                      PeerCase{"PCM 24-bit stereo by sox", &std_Copy, 2, 40000,
                               with(kSox, {"-t", "wavpcm", "-b", "24", "OUT", "vol", "0.93"}), "p24.wav",
                               Reference::Sndfile},
                      PeerCase{"PCM 32-bit mono by sox", &std_Copy, 1, 40000,
                               with(kSox, {"-t", "wavpcm", "-b", "32", "OUT", "vol", "0.93"}), "p32.wav",
                               Reference::Sndfile},
                      PeerCase{"AIFF 16-bit stereo by sox", &mms_Copy, 2, kLong,
                               with(kSox, {"-b", "16", "OUT", "vol", "0.93"}), "p16.aiff",
                               Reference::Sndfile},
                      PeerCase{"AIFF 24-bit mono by sox", &mms_Copy, 1, 40000,
                               with(kSox, {"-b", "24", "OUT", "vol", "0.93"}), "p24.aiff",
                               Reference::Sndfile}),
    caseName);

}  // namespace
}  // namespace kavu::test
