// FLAC, Ogg Vorbis, Opus and MP3 files written by their own encoders (Debian packages flac,
// vorbis-tools, opus-tools, lame) import with the PCM their peers decode: FLAC bit for
// bit against sox's source data at 16 and 24 bits, the lossy codecs against
// sndfile-convert's float decode (for MP3, ffmpeg's: sndfile-convert's float
// output of MP3 is scaled by about 1.47, where both libsndfile's float read and ffmpeg
// give the source's level). Loops come from LOOPSTART/LOOPLENGTH comments and from
// a `smpl` chunk that flac keeps in an APPLICATION block. Each check skips when a tool
// is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/errors.h"
#include "platform/file.h"
#include "support/riff_bytes.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

constexpr ItemKey kWave1 = 0x80000001u;

bool haveAll(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
        if (!test::haveProgram(t)) return false;
    return true;
}

// A 0.2 s two-tone signal, 3 dB below full scale, as sox writes it.
std::string soxWave(const test::TempDir& dir, const std::string& name, int bits, int channels, int rate) {
    const std::string path = dir.file(name);
    EXPECT_EQ(test::runProgram({"sox", "-n", "-r", std::to_string(rate), "-b", std::to_string(bits), "-c",
                                std::to_string(channels), "-t", "wavpcm", path, "synth", "0.2", "sine", "440",
                                "sine", "1250", "gain", "-3"}),
              0);
    return path;
}

std::vector<uint8_t> soxRaw(const test::TempDir& dir, const std::string& path,
                            const std::vector<std::string>& as) {
    const std::string raw = dir.file("peer.raw");
    std::vector<std::string> argv = {"sox", path, "-L"};
    argv.insert(argv.end(), as.begin(), as.end());
    argv.push_back(raw);
    EXPECT_EQ(test::runProgram(argv), 0);
    return test::readFile(raw);
}

std::vector<float> floats(const std::vector<uint8_t>& raw) {
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

// The interleaved floats that sndfile-convert decodes.
std::vector<float> sndfileFloats(const test::TempDir& dir, const std::string& coded) {
    const std::string peer = dir.file("peer.wav");
    EXPECT_EQ(test::runProgram({"sndfile-convert", "-float32", coded, peer}), 0);
    return floats(soxRaw(dir, peer, {"-t", "raw", "-e", "float", "-b", "32"}));
}

std::vector<float> ffmpegFloats(const test::TempDir& dir, const std::string& coded) {
    const std::string raw = dir.file("ffmpeg.raw");
    EXPECT_EQ(test::runProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", coded, "-f", "f32le", raw}), 0);
    return floats(test::readFile(raw));
}

TEST(SndfileFormats, FlacImportsBitForBitAtItsWidth) {
    if (!haveAll({"sox", "flac"})) GTEST_SKIP() << "sox or flac missing";
    test::TempDir dir;
    const struct {
        int bits, channels;
        SampleFormat sink;
        std::vector<std::string> raw;
    } cases[] = {
        {16, 1, SampleFormat::Pcm16, {"-t", "raw", "-e", "signed", "-b", "16"}},
        {16, 2, SampleFormat::Pcm16, {"-t", "raw", "-e", "signed", "-b", "16"}},
        {24, 1, SampleFormat::Pcm24, {"-t", "raw", "-e", "signed", "-b", "24"}},
        {24, 2, SampleFormat::Pcm24, {"-t", "raw", "-e", "signed", "-b", "24"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
        const std::string wav = soxWave(dir, "in.wav", c.bits, c.channels, 44100);
        const std::string flac = dir.file("in.flac");
        ASSERT_EQ(test::runProgram({"flac", "-s", "-f", wav, "-o", flac}), 0);
        WaveStore store;
        ASSERT_EQ(store.Imp(flac), 1) << lastErrorMessage();
        Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_FALSE(w.isFloat);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.rate, 44100u);
        EXPECT_EQ(w.length, 8820u);
        const test::Decoded d = test::decodeAll(store, w, c.sink);
        ASSERT_EQ(d.result, 1) << lastErrorMessage();
        EXPECT_EQ(d.pcm, soxRaw(dir, wav, c.raw));
    }
}

TEST(SndfileFormats, LossyStreamsImportAsTheirDecoderDecodes) {
    if (!haveAll({"sox", "sndfile-convert"})) GTEST_SKIP() << "sox or sndfile-convert missing";
    test::TempDir dir;
    const std::string wav = soxWave(dir, "in.wav", 16, 2, 44100);
    const struct {
        const char* tool;
        const char* name;
        std::vector<std::string> args;
        bool ffmpegPeer;
    } cases[] = {
        {"oggenc", "in.ogg", {"oggenc", "-Q", wav, "-o"}, false},
        {"opusenc", "in.opus", {"opusenc", "--quiet", wav}, false},
        {"lame", "in.mp3", {"lame", "--quiet", wav}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!test::haveProgram(c.tool) || (c.ffmpegPeer && !test::haveProgram("ffmpeg"))) continue;
        const std::string coded = dir.file(c.name);
        std::vector<std::string> argv = c.args;
        argv.push_back(coded);
        ASSERT_EQ(test::runProgram(argv), 0);
        const std::vector<float> expected =
            c.ffmpegPeer ? ffmpegFloats(dir, coded) : sndfileFloats(dir, coded);

        WaveStore store;
        ASSERT_EQ(store.Imp(coded), 1) << lastErrorMessage();
        Wavesample& w = *store.wave(kWave1);
        EXPECT_TRUE(w.isFloat);
        EXPECT_EQ(w.channels, 2);
        const test::Decoded d = test::decodeAll(store, w, SampleFormat::Float32);
        ASSERT_EQ(d.result, 1) << lastErrorMessage();
        const std::vector<float> ours = floats(d.pcm);
        ASSERT_EQ(ours.size(), expected.size());
        double worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, double(std::fabs(ours[i] - expected[i])));
        EXPECT_LT(worst, c.ffmpegPeer ? 1e-5 : 1e-6);
    }
}

TEST(SndfileFormats, LoopsComeFromCommentsAndSmpl) {
    if (!haveAll({"sox", "flac", "metaflac"})) GTEST_SKIP() << "sox, flac or metaflac missing";
    test::TempDir dir;
    // LOOPSTART and LOOPLENGTH comments: the loop's last frame is start + length - 1.
    {
        const std::string flac = dir.file("tagged.flac");
        ASSERT_EQ(test::runProgram({"flac", "-s", "-f", soxWave(dir, "t.wav", 16, 1, 22050), "-o", flac}), 0);
        ASSERT_EQ(
            test::runProgram({"metaflac", "--set-tag=LOOPSTART=1000", "--set-tag=LOOPLENGTH=2000", flac}), 0);
        WaveStore store;
        ASSERT_EQ(store.Imp(flac), 1) << lastErrorMessage();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.loopStart, 1000u);
        EXPECT_EQ(w.loopEnd, 2999u);
        EXPECT_EQ(w.loopFlags & kLoopEnabled, kLoopEnabled);
    }
    // The same comments in Ogg Vorbis and Opus streams, as their encoders write them.
    {
        const std::string wav = soxWave(dir, "o.wav", 16, 1, 48000);
        const struct {
            const char* tool;
            const char* name;
            std::vector<std::string> argv;
        } oggs[] = {
            {"oggenc",
             "loop.ogg",
             {"oggenc", "-Q", "-c", "LOOPSTART=100", "-c", "LOOPLENGTH=400", wav, "-o"}},
            {"opusenc",
             "loop.opus",
             {"opusenc", "--quiet", "--comment", "LOOPSTART=100", "--comment", "LOOPLENGTH=400", wav}},
        };
        for (const auto& o : oggs) {
            SCOPED_TRACE(o.name);
            if (!test::haveProgram(o.tool)) continue;
            std::vector<std::string> argv = o.argv;
            argv.push_back(dir.file(o.name));
            ASSERT_EQ(test::runProgram(argv), 0);
            WaveStore store;
            ASSERT_EQ(store.Imp(dir.file(o.name)), 1) << lastErrorMessage();
            const Wavesample& w = *store.wave(kWave1);
            EXPECT_EQ(w.loopStart, 100u);
            EXPECT_EQ(w.loopEnd, 499u);
            EXPECT_EQ(w.loopFlags & kLoopEnabled, kLoopEnabled);
        }
    }
    // A WAVE file's smpl chunk, kept by flac: its root key and its loop (last frame inclusive).
    {
        const std::string wav = dir.file("smpl.wav");
        test::writeFile(wav, test::riff({test::fmt(1, 1, 22050, 16), test::data(4000 * 2),
                                         test::smpl(45351, 64, 0, 1, 0, 500, 2499)})
                                 .data);
        const std::string flac = dir.file("smpl.flac");
        ASSERT_EQ(test::runProgram({"flac", "-s", "-f", "--keep-foreign-metadata", wav, "-o", flac}), 0);
        WaveStore store;
        ASSERT_EQ(store.Imp(flac), 1) << lastErrorMessage();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.rootKey, 64);
        EXPECT_EQ(w.loopStart, 500u);
        EXPECT_EQ(w.loopEnd, 2499u);
        EXPECT_EQ(w.loopFlags & kLoopEnabled, kLoopEnabled);
        EXPECT_EQ(w.length, 4000u);
    }
}

// Whatever the name, the signature decides: FLAC, Ogg by its first packet, MP3 by ID3
// or a frame sync.
TEST(SndfileFormats, DetectedBySignature) {
    if (!haveAll({"sox", "flac", "oggenc", "opusenc", "lame"})) GTEST_SKIP() << "an encoder is missing";
    test::TempDir dir;
    const std::string wav = soxWave(dir, "in.wav", 16, 1, 44100);
    const struct {
        std::vector<std::string> argv;
        const char* row;
    } cases[] = {
        {{"flac", "-s", "-f", wav, "-o"}, "flac"},
        {{"oggenc", "-Q", wav, "-o"}, "ogg"},
        {{"opusenc", "--quiet", wav}, "opus"},
        {{"lame", "--quiet", wav}, "mp3"},                  // frames from the first byte
        {{"lame", "--quiet", "--id3v2-only", wav}, "mp3"},  // an ID3 tag first
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.file("coded" + std::to_string(n++) + ".bin");
        std::vector<std::string> argv = c.argv;
        argv.push_back(path);
        ASSERT_EQ(test::runProgram(argv), 0) << c.row;
        File file;
        ASSERT_TRUE(file.openRead(path));
        EXPECT_EQ(detectFormat(path, file), importRowOf(c.row)) << c.row;
        // Certain of it: two frames in a row, or the signature.
        uint8_t head[kDetectSize] = {};
        file.readAt(0, head, sizeof head);
        EXPECT_EQ(importFormat(importRowOf(c.row)).detect(head), 2) << c.row;
    }
}

}  // namespace
}  // namespace kavu
