// IFF family against peers: files sox writes import with the PCM sox decodes; files our
// AIFF, IFF, Sun audio, raw and SND writers make decode with sox to the same PCM; our
// sample dumps read with libsndfile; the real files of the corpus import cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/wavestore.h"
#include "export/pcm_wave_fixture.h"
#include "support/test_support.h"

namespace kavu {
namespace {

constexpr ItemKey kWave1 = 0x80000001u;

bool haveSox() { return test::haveProgram("sox"); }

// Runs a peer; a failing run fails the test with the peer's own words.
void run(const std::vector<std::string>& argv) {
    std::string out, err;
    int status = test::runProgram(argv, &out, &err);
    ASSERT_EQ(status, 0) << argv[0] << " " << argv.back() << ": " << err;
}

std::string soxInfo(const std::string& option, const std::string& path) {
    std::string out;
    test::runProgram({"sox", "--i", option, path}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// What sox decodes a file to, as signed little-endian samples of the given width.
// typeArgs describe a headerless input (empty for files with a header).
std::vector<uint8_t> soxDecode(const test::TempDir& dir, const std::string& path, int bits,
                               const std::vector<std::string>& typeArgs = {}) {
    std::string out = dir.file("sox-decoded.raw");
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), typeArgs.begin(), typeArgs.end());
    argv.insert(argv.end(),
                {path, "-t", "raw", "-e", "signed-integer", "-b", std::to_string(bits), "-L", out});
    run(argv);
    return test::readFile(out);
}

// The top 16 bits of 24-bit little-endian samples: what a 16-bit decode keeps.
std::vector<uint8_t> top16Of24(const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 < pcm.size(); i += 3) out.insert(out.end(), {pcm[i + 1], pcm[i + 2]});
    return out;
}

// Signed PCM of a file as sox decodes it, in the form our decoders hand on.
std::vector<uint8_t> soxReference(const test::TempDir& dir, const std::string& path, int bits) {
    if (bits > 16) return top16Of24(soxDecode(dir, path, 24));
    return soxDecode(dir, path, bits > 8 ? 16 : 8);
}

// Signed 16-bit little-endian PCM of a file as libsndfile decodes it: the reference for
// the compressed AIFC types sox does not read (mu-law, A-law).
std::vector<uint8_t> sndfileReference(const test::TempDir& dir, const std::string& path) {
    std::string out = dir.file("sndfile-decoded.raw");
    run({"sndfile-convert", "-pcm16", "-endian=little", path, out});
    return test::readFile(out);
}

struct Imported {
    int result = 0;
    Wavesample wave{};
    std::vector<uint8_t> pcm;
};

Imported importAndDecode(const std::string& path) {
    Imported r;
    WaveStore store;
    r.result = store.Imp(path);
    if (!r.result) return r;
    Wavesample* w = store.wave(kWave1);
    if (!w) return r;
    r.wave = *w;
    test::Decoded d = test::decodeUndithered16(store, *w);
    EXPECT_EQ(d.result, 1) << lastErrorWhere << ": " << lastErrorText;
    r.pcm = d.pcm;
    return r;
}

struct SoxSource {
    const char* file;
    int bits;
    int channels;
    int rate;
    std::vector<std::string> typeArgs;  // before the output name
};

const SoxSource kSoxSources[] = {
    {"mono8.aiff", 8, 1, 11025, {}},
    {"stereo16.aiff", 16, 2, 44100, {}},
    {"mono24.aiff", 24, 1, 48000, {}},
    {"stereo8.aiff", 8, 2, 8000, {}},
    {"mono16.aifc", 16, 1, 22050, {"-t", "aifc"}},
    {"stereo16.aifc", 16, 2, 32000, {"-t", "aifc"}},
    // Mono only: sox stores stereo 8SVX channel after channel, not interleaved.
    {"mono8.8svx", 8, 1, 16000, {"-t", "8svx"}},
};

// A short two-tone signal, different in each channel.
void soxWrite(const test::TempDir& dir, const SoxSource& s) {
    std::vector<std::string> argv = {"sox", "-n",
                                     "-r",  std::to_string(s.rate),
                                     "-c",  std::to_string(s.channels),
                                     "-b",  std::to_string(s.bits),
                                     "-e",  "signed-integer"};
    argv.insert(argv.end(), s.typeArgs.begin(), s.typeArgs.end());
    argv.insert(argv.end(),
                {dir.file(s.file), "synth", "0.05", "sine", "440", "sawtooth", "1234", "gain", "-1"});
    run(argv);
}

TEST(IffPeers, SoxFilesImportWithThePcmSoxDecodes) {
    if (!haveSox()) GTEST_SKIP() << "sox not installed";
    test::RecordingHost host;
    test::TempDir dir;
    for (const SoxSource& s : kSoxSources) {
        soxWrite(dir, s);
        std::string path = dir.file(s.file);
        Imported got = importAndDecode(path);
        ASSERT_EQ(got.result, 1) << s.file << ": " << lastErrorText;
        EXPECT_EQ(got.wave.rate, uint32_t(s.rate)) << s.file;
        EXPECT_EQ(got.wave.channels, s.channels) << s.file;
        EXPECT_EQ(got.wave.bits, s.bits) << s.file;
        EXPECT_EQ(std::to_string(got.wave.length), soxInfo("-s", path)) << s.file;
        std::vector<uint8_t> reference = soxReference(dir, path, s.bits);
        EXPECT_FALSE(reference.empty());
        EXPECT_EQ(got.pcm, reference) << s.file;
    }
}

// Our writers, reached through kavu-convert from a sox-written AIFF, against sox's decoder.
struct WriterCase {
    const char* ext;
    std::vector<std::string> soxType;  // how sox is told what a headerless file holds
    bool unsignedData;
};

std::vector<std::string> rawType(const char* encoding, const SoxSource& s) {
    return {"-t", "raw",
            "-e", encoding,
            "-b", std::to_string(s.bits),
            "-c", std::to_string(s.channels),
            "-r", std::to_string(s.rate),
            "-L"};
}

// Compressed AIFC and libsndfile's AIFF (with its CHAN layout chunk) as ffmpeg, sox
// and libsndfile write them, against ffmpeg's decode (the reference that rounds floats
// to 16 bits as the importer does).
TEST(IffPeers, CompressedAifcFromPeersImportWithFfmpegsPcm) {
    for (const char* peer : {"ffmpeg", "sox", "sndfile-convert"})
        if (!test::haveProgram(peer)) GTEST_SKIP() << peer << " missing";
    struct Writer {
        std::vector<std::string> argv;  // {in} and {out} stand for the paths
        const Decoder* decoder;
        int bits;
    };
    auto ff = [](const char* codec) {
        return std::vector<std::string>{"ffmpeg", "-v",  "error", "-y",   "-i",   "{in}",
                                        "-c:a",   codec, "-f",    "aiff", "{out}"};
    };
    const Writer writers[] = {
        {ff("pcm_s16le"), &std_Copy, 16},    // sowt
        {ff("pcm_u8"), &std_Copy, 8},        // raw
        {ff("pcm_mulaw"), &mulaw_Copy, 8},   // ulaw, no compression name
        {ff("pcm_alaw"), &alaw_Copy, 8},     // alaw
        {ff("pcm_f32be"), &float_Copy, 32},  // fl32
        {ff("pcm_f64be"), &float_Copy, 64},  // fl64
        {{"sox", "{in}", "-e", "floating-point", "-b", "32", "-t", "aifc", "{out}"}, &float_Copy, 32},
        {{"sox", "{in}", "-e", "floating-point", "-b", "64", "-t", "aifc", "{out}"}, &float_Copy, 64},
        {{"sndfile-convert", "-ulaw", "{in}", "{out}"}, &mulaw_Copy, 8},
        {{"sndfile-convert", "-alaw", "{in}", "{out}"}, &alaw_Copy, 8},
        {{"sndfile-convert", "-float32", "{in}", "{out}"}, &float_Copy, 32},
        {{"sndfile-convert", "-float64", "{in}", "{out}"}, &float_Copy, 64},
        {{"sndfile-convert", "-pcm16", "{in}", "{out}"}, &mms_Copy, 16},
    };
    test::TempDir dir;
    test::RecordingHost host;
    for (int channels : {1, 2}) {
        const std::string source = dir.file("source.wav");
        std::vector<std::string> synth = {"sox",  "-n",
                                          "-r",   "22050",
                                          "-c",   std::to_string(channels),
                                          "-e",   "floating-point",
                                          "-b",   "32",
                                          source, "synth",
                                          "0.1",  "sine",
                                          "440"};
        if (channels == 2) synth.insert(synth.end(), {"sine", "659"});
        synth.insert(synth.end(), {"gain", "-0.5"});
        run(synth);
        for (const Writer& w : writers) {
            SCOPED_TRACE(testing::Message()
                         << w.argv[0] << " " << w.argv[w.argv.size() - 3] << ", " << channels << " channels");
            const std::string out = dir.file("peer.aifc");
            std::vector<std::string> argv = w.argv;
            for (std::string& a : argv) a = a == "{in}" ? source : a == "{out}" ? out : a;
            run(argv);
            WaveStore store;
            ASSERT_EQ(store.Imp(out), 1) << lastErrorWhere << ": " << lastErrorText;
            Wavesample& wave = *store.wave(kWave1);
            EXPECT_EQ(wave.decode, w.decoder);
            EXPECT_EQ(wave.bits, w.bits);
            EXPECT_EQ(wave.channels, channels);
            EXPECT_EQ(wave.rate, 22050u);
            test::Decoded d = test::decodeUndithered16(store, wave);
            ASSERT_EQ(d.result, 1);
            std::vector<uint8_t> ours = d.pcm;
            if (wave.bytesPerSample == 1) {  // 8-bit offset binary, as 16-bit signed
                ours.clear();
                for (uint8_t b : d.pcm) ours.insert(ours.end(), {0, uint8_t(b ^ 0x80)});
            }
            const std::string raw = dir.file("ffmpeg.raw");
            run({"ffmpeg", "-v", "error", "-y", "-i", out, "-f", "s16le", "-c:a", "pcm_s16le", raw});
            EXPECT_EQ(ours, test::readFile(raw));
        }
    }
}

TEST(IffPeers, OurWritersDecodeWithSoxToTheSamePcm) {
    if (!haveSox()) GTEST_SKIP() << "sox not installed";
    test::TempDir dir;
    const SoxSource sources[] = {
        {"src8m.aiff", 8, 1, 11025, {}},
        {"src8s.aiff", 8, 2, 22050, {}},
        {"src16m.aiff", 16, 1, 44100, {}},
        {"src16s.aiff", 16, 2, 48000, {}},
    };
    for (const SoxSource& s : sources) {
        soxWrite(dir, s);
        std::string source = dir.file(s.file);
        std::vector<uint8_t> expected = soxReference(dir, source, s.bits);
        std::vector<WriterCase> writers = {
            {"aif", {}, false},
            {"au", {}, false},
            {"raw", rawType("signed-integer", s), false},
            {"snd", rawType("unsigned-integer", s), true},
        };
        // 8SVX only for mono 8-bit: sox lays out stereo and 16-bit IFF bodies otherwise.
        if (s.bits == 8 && s.channels == 1) writers.push_back({"iff", {"-t", "8svx"}, false});
        for (const WriterCase& c : writers) {
            std::string out = dir.file(std::string("out.") + c.ext);
            std::string err;
            ASSERT_EQ(test::runProgram({KAVU_CONVERT, source, out}, nullptr, &err), 0)
                << c.ext << ": " << err;
            EXPECT_EQ(soxDecode(dir, out, s.bits, c.soxType), expected) << s.file << " -> " << c.ext;
            if (c.soxType.empty() || c.soxType[1] == "8svx") {
                EXPECT_EQ(soxInfo("-r", out), std::to_string(s.rate)) << c.ext;
                EXPECT_EQ(soxInfo("-c", out), std::to_string(s.channels)) << c.ext;
            }
        }
    }
}

// A little-endian 16-bit sample of a buffer.
int16_t sampleAt(const std::vector<uint8_t>& pcm, size_t i) {
    return static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
}

std::string infoLine(const std::string& info, const std::string& label) {
    size_t at = info.find(label);
    if (at == std::string::npos) return "";
    size_t colon = info.find(':', at);
    size_t end = info.find('\n', colon);
    std::string value = info.substr(colon + 1, end - colon - 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
}

TEST(IffPeers, SampleDumpsReadWithLibsndfile) {
    if (!haveSox() || !test::haveProgram("sndfile-convert") || !test::haveProgram("sndfile-info"))
        GTEST_SKIP() << "sox or sndfile-programs not installed";
    test::TempDir dir;
    const SoxSource sources[] = {
        {"dump16m.aiff", 16, 1, 22050, {}},
        {"dump8m.aiff", 8, 1, 8000, {}},
        {"dump16s.aiff", 16, 2, 44100, {}},
    };
    for (const SoxSource& s : sources) {
        soxWrite(dir, s);
        std::string source = dir.file(s.file);
        std::vector<uint8_t> pcm = soxReference(dir, source, 16);  // 16-bit whatever the source width
        std::string sds = dir.file("out.sds");
        std::string err;
        ASSERT_EQ(test::runProgram({KAVU_CONVERT, source, sds}, nullptr, &err), 0) << err;

        std::string info;
        test::runProgram({"sndfile-info", sds}, &info);
        EXPECT_EQ(infoLine(info, "Bit Width"), std::to_string(s.bits)) << info;
        int rate = std::stoi(infoLine(info, "Sample Rate"));
        EXPECT_NEAR(rate, s.rate, 2) << "a period in whole nanoseconds";

        std::string decoded = dir.file("sds.raw");
        run({"sndfile-convert", "-pcm16", sds, decoded});
        std::vector<uint8_t> got = test::readFile(decoded);
        size_t frames = pcm.size() / 2 / size_t(s.channels);
        ASSERT_EQ(got.size(), frames * 2) << s.file;
        // libsndfile hands out zeros for the frames of a last, partly filled packet
        // (its own dumps too), so only the full packets are compared.
        size_t perPacket = s.bits == 16 ? 40 : 60;
        size_t fullFrames = frames / perPacket * perPacket;
        ASSERT_GT(fullFrames, 0u);
        for (size_t f = 0; f < fullFrames; ++f) {
            // A stereo frame is dumped as the mean of its channels, in offset form.
            int expected = sampleAt(pcm, f * size_t(s.channels));
            if (s.channels == 2)
                expected = (((expected + 32768) + (sampleAt(pcm, f * 2 + 1) + 32768)) >> 1) - 32768;
            ASSERT_EQ(sampleAt(got, f), expected) << s.file << " frame " << f;
        }
    }
}

// libsndfile's own writer, given the same 16-bit PCM, makes the same data packets
// (the header differs in its loop fields, the last packet in its filler).
TEST(IffPeers, SampleDumpPacketsMatchLibsndfilesWriter) {
    if (!haveSox() || !test::haveProgram("sndfile-convert"))
        GTEST_SKIP() << "sox or sndfile-programs not installed";
    test::TempDir dir;
    const SoxSource s{"same16.aiff", 16, 1, 22050, {}};
    soxWrite(dir, s);
    std::string source = dir.file(s.file);
    run({"sox", source, dir.file("same16.wav")});
    run({"sndfile-convert", dir.file("same16.wav"), dir.file("peer.sds")});
    std::string err;
    ASSERT_EQ(test::runProgram({KAVU_CONVERT, source, dir.file("ours.sds")}, nullptr, &err), 0) << err;
    std::vector<uint8_t> peer = test::readFile(dir.file("peer.sds"));
    std::vector<uint8_t> ours = test::readFile(dir.file("ours.sds"));
    ASSERT_EQ(ours.size(), peer.size());
    ASSERT_GT(ours.size(), 21u + 2 * 127u);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 13, peer.begin()));  // up to the loop fields
    size_t lastPacket = ours.size() - 127;
    EXPECT_TRUE(std::equal(ours.begin() + 21, ours.begin() + long(lastPacket), peer.begin() + 21));
}

class IffSdsLoop : public test::PcmWaveExport {};

TEST_F(IffSdsLoop, ReadsBackInLibsndfile) {
    if (!test::haveProgram("sndfile-info")) GTEST_SKIP() << "sndfile-programs not installed";
    Wavesample& w = addWave(1, {std::vector<uint8_t>(4000, 0x10), 2, 1, 22050, true, "loop"});
    w.loopStart = 300;
    w.loopEnd = 1700;
    w.loopFlags = kLoopEnabled;
    ASSERT_EQ(store_.Exp(dir_.file("loop.sds"), kWave1), 1);
    std::string info;
    test::runProgram({"sndfile-info", dir_.file("loop.sds")}, &info);
    EXPECT_EQ(infoLine(info, "Start"), "300") << info;
    EXPECT_EQ(infoLine(info, "End"), "1700");
    EXPECT_EQ(infoLine(info, "Loop Type"), "0");
    EXPECT_EQ(infoLine(info, "Frames      "), "2000");
}

// The real files of the corpus: everything imports and decodes, or fails naming its
// compression; PCM matches sox where sox reads the file the same way (all but stereo
// 8SVX, which sox stores channel after channel), libsndfile for G.711 AIFC.
TEST(IffCorpus, RealFilesImportCleanly) {
    const char* override = std::getenv("KAVU_CORPUS_DIR");
    const std::filesystem::path corpus = override ? override : KAVU_CORPUS_DIR;
    int seen = 0;
    test::RecordingHost host;
    test::TempDir dir;
    for (const char* sub : {"aif", "aifc", "aiff", "8svx", "iff"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(corpus / sub, ec)) {
            std::string path = entry.path().string();
            ++seen;
            Imported got = importAndDecode(path);
            if (!got.result) {
                EXPECT_STREQ(lastErrorWhere, "xiff_Read") << path;
                EXPECT_EQ(std::string(lastErrorText).rfind("Can't handle compression: ", 0), 0u)
                    << path << ": " << lastErrorText;
                continue;
            }
            EXPECT_EQ(got.pcm.size(), size_t(got.wave.length) * got.wave.channels * got.wave.bytesPerSample)
                << path;
            bool soxReadsAlike =
                !(got.wave.channels == 2 && (std::string(sub) == "8svx" || std::string(sub) == "iff"));
            const Encoding encoding = got.wave.decode->encoding;
            const bool companded = encoding == Encoding::MuLaw || encoding == Encoding::ALaw;
            if (companded && test::haveProgram("sndfile-convert")) {
                EXPECT_EQ(got.pcm, sndfileReference(dir, path)) << path;
            } else if (!companded && haveSox() && soxReadsAlike) {
                EXPECT_EQ(got.pcm, soxReference(dir, path, got.wave.bits)) << path;
            }
        }
    }
    if (seen == 0) GTEST_SKIP() << "no corpus at " << corpus;
}

}  // namespace
}  // namespace kavu
