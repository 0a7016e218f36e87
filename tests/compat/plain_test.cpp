// Single-sample formats against the peers: files written by sox and libsndfile import
// with the PCM, rate, channels and loops the peer reports; corpus files read in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "core/wavestore.h"
#include "formats/sample_period.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::haveProgram;
using test::runProgram;
using test::TempDir;

using Argv = std::vector<std::string>;
using Pcm = std::vector<int16_t>;

// One thread-local array per function: GCC 12 with AddressSanitizer and UBSan
// computes a null address for the second of two in one function.
[[gnu::noinline]] std::string errorWhere() { return lastErrorWhere; }
[[gnu::noinline]] std::string errorMessage() { return lastErrorText; }
std::string errorText() { return errorWhere() + " / " + errorMessage(); }

bool run(const Argv& argv) {
    std::string err;
    int status = runProgram(argv, nullptr, &err);
    if (status != 0) ADD_FAILURE() << argv[0] << " failed (" << status << "): " << err;
    return status == 0;
}

Pcm readRaw16(const std::string& path) {
    std::vector<uint8_t> b = test::readFile(path);
    Pcm out(b.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return out;
}

// The peers' own decoding, as signed 16-bit little-endian. inputType: sox's options
// that describe a headerless input.
Pcm soxPcm(const std::string& file, const TempDir& dir, const Argv& inputType = {}) {
    Argv argv = {"sox"};
    argv.insert(argv.end(), inputType.begin(), inputType.end());
    std::string out = dir.file("sox-ref.raw");
    argv.insert(argv.end(), {file, "-t", "raw", "-e", "signed", "-b", "16", "-L", out});
    return run(argv) ? readRaw16(out) : Pcm{};
}

Pcm sndfilePcm(const std::string& file, const TempDir& dir) {
    std::string out = dir.file("sndfile-ref.raw");
    return run({"sndfile-convert", "-pcm16", "-endian=little", file, out}) ? readRaw16(out) : Pcm{};
}

// What libsndfile reports about a file ("Sample Rate : 22050" and so on).
struct SndfileInfo {
    uint32_t rate = 0, channels = 0, frames = 0;
    std::string text;
};

SndfileInfo sndfileInfo(const std::string& file) {
    SndfileInfo info;
    runProgram({"sndfile-info", file}, &info.text);
    std::istringstream in(info.text);
    std::string line;
    auto value = [&](const char* key, uint32_t& field) {
        if (line.rfind(key, 0) == 0)
            field = static_cast<uint32_t>(std::stoul(line.substr(line.find(':') + 1)));
    };
    while (std::getline(in, line)) {
        value("Sample Rate :", info.rate);
        value("Channels    :", info.channels);
        value("Frames      :", info.frames);
    }
    return info;
}

uint32_t soxInfo(const std::string& file, const char* what) {
    std::string out;
    runProgram({"sox", "--i", what, file}, &out);
    return out.empty() ? 0 : static_cast<uint32_t>(std::stod(out) + 0.5);
}

// Our decoding of wavesample 1 (or the only one), as signed 16-bit.
Pcm ourPcm(WaveStore& store, Wavesample& w) {
    test::Decoded d = test::decodeUndithered16(store, w);
    EXPECT_EQ(d.result, 1) << errorText();
    EXPECT_EQ(d.frames, w.length);
    Pcm out;
    if (w.bytesPerSample == 1) {
        for (uint8_t b : d.pcm)
            out.push_back(static_cast<int16_t>(((w.isSigned ? b : b ^ 0x80) & 0xFF) << 8));
    } else {
        for (size_t i = 0; i + 1 < d.pcm.size(); i += 2) {
            uint16_t v = static_cast<uint16_t>(d.pcm[i] | (d.pcm[i + 1] << 8));
            out.push_back(static_cast<int16_t>(w.isSigned ? v : v ^ 0x8000));
        }
    }
    return out;
}

// Equal PCM, or where the first difference lies.
::testing::AssertionResult samePcm(const Pcm& ours, const Pcm& peer) {
    if (ours == peer) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < ours.size() && i < peer.size() && ours[i] == peer[i]) ++i;
    auto at = [&](const Pcm& p) { return i < p.size() ? std::to_string(p[i]) : std::string("none"); };
    return ::testing::AssertionFailure()
           << "sizes " << ours.size() << " and " << peer.size() << ", first difference at " << i << ": ours "
           << at(ours) << ", peer " << at(peer);
}

// libsndfile reads the last, partly filled packet of a sample dump as silence: compare
// the samples of the whole packets.
Pcm wholePackets(Pcm pcm, uint8_t bits) {
    size_t words = 120 / ((bits + 6) / 7);
    pcm.resize(pcm.size() / words * words);
    return pcm;
}

// The top 8 bits of every sample: for data stored with 8 significant bits.
Pcm top8(Pcm pcm) {
    for (int16_t& v : pcm) v = static_cast<int16_t>(v & 0xFF00);
    return pcm;
}

Wavesample* onlyWave(WaveStore& store) {
    for (auto& [key, record] : store.items())
        if (isWaveKey(static_cast<ItemKey>(key))) return store.wave(static_cast<ItemKey>(key));
    return nullptr;
}

// A test tone: 440 Hz on the left, 660 Hz on the right.
std::string makeSource(const TempDir& dir, uint32_t rate, int channels, const char* name = "src.wav") {
    std::string path = dir.file(name);
    Argv argv = {
        "sox", "-n",   "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", path, "synth",
        "0.1", "sine", "440"};
    if (channels == 2) argv.insert(argv.end(), {"sine", "660"});
    argv.insert(argv.end(), {"gain", "-3"});
    run(argv);
    return path;
}

#define NEED(program) \
    if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed"

struct Imported {
    WaveStore store;
    Wavesample* wave = nullptr;
};

// Imports and checks the row that read it.
void importAs(Imported& in, const std::string& path, const char* ext) {
    ASSERT_EQ(in.store.Imp(path), 1) << path << ": " << errorText();
    EXPECT_STREQ(importFormat(in.store.sourceFormat).ext, ext) << path;
    in.wave = onlyWave(in.store);
    ASSERT_NE(in.wave, nullptr) << path;
}

// Converts src to path with a peer: {"sox", options...}, {"sndfile-convert", options...}
// or {"ffmpeg", output options...}.
bool writeWithPeer(const Argv& peer, const std::string& src, const std::string& path) {
    Argv argv = peer;
    // sox's and ffmpeg's options before the output describe the output.
    if (argv[0] == "sox")
        argv.insert(argv.begin() + 1, src), argv.push_back(path);
    else if (argv[0] == "ffmpeg")
        argv.insert(argv.begin() + 1, {"-v", "error", "-y", "-i", src}), argv.push_back(path);
    else
        argv.insert(argv.end(), {src, path});
    return run(argv);
}

// Imports path and compares rate, channels, frames and PCM with what libsndfile reads.
void importLikeLibsndfile(Imported& in, const std::string& path, const char* ext, const TempDir& dir) {
    importAs(in, path, ext);
    if (!in.wave) return;
    SndfileInfo info = sndfileInfo(path);
    EXPECT_EQ(in.wave->rate, info.rate);
    EXPECT_EQ(in.wave->channels, info.channels);
    EXPECT_EQ(in.wave->length, info.frames);
    EXPECT_TRUE(samePcm(ourPcm(in.store, *in.wave), sndfilePcm(path, dir)));
}

// ---- Sun/NeXT/DEC audio: sox's big-endian ".snd", libsndfile's both orders. Left out:
// sox -L, which writes the magic 00 "ds." (a big-endian magic) with little-endian fields.

TEST(PlainPeers, AuFromSoxAndLibsndfile) {
    NEED("sox");
    NEED("sndfile-convert");
    struct Case {
        Argv write;  // the converter and its options, before the input and output
        const char* what;
    };
    const Case cases[] = {
        {{"sox", "-e", "mu-law"}, "sox mu-law"},
        {{"sox", "-e", "a-law"}, "sox A-law"},
        {{"sox", "-b", "8"}, "sox 8-bit"},
        {{"sox", "-b", "16"}, "sox 16-bit"},
        {{"sox", "-b", "24"}, "sox 24-bit"},
        {{"sox", "-b", "32"}, "sox 32-bit"},
        {{"sndfile-convert", "-ulaw"}, "libsndfile big-endian mu-law"},
        {{"sndfile-convert", "-alaw"}, "libsndfile big-endian A-law"},
        {{"sndfile-convert", "-pcms8"}, "libsndfile big-endian 8-bit"},
        {{"sndfile-convert", "-pcm16"}, "libsndfile big-endian 16-bit"},
        {{"sndfile-convert", "-pcm24"}, "libsndfile big-endian 24-bit"},
        {{"sndfile-convert", "-pcm32"}, "libsndfile big-endian 32-bit"},
        {{"sndfile-convert", "-endian=little", "-ulaw"}, "libsndfile dns. mu-law"},
        {{"sndfile-convert", "-endian=little", "-alaw"}, "libsndfile dns. A-law"},
        {{"sndfile-convert", "-endian=little", "-pcms8"}, "libsndfile dns. 8-bit"},
        {{"sndfile-convert", "-endian=little", "-pcm16"}, "libsndfile dns. 16-bit"},
        {{"sndfile-convert", "-endian=little", "-pcm24"}, "libsndfile dns. 24-bit"},
        {{"sndfile-convert", "-endian=little", "-pcm32"}, "libsndfile dns. 32-bit"},
    };
    TempDir dir;
    std::string src = makeSource(dir, 22050, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("peer.au");
        ASSERT_TRUE(writeWithPeer(c.write, src, path));
        Imported in;
        importLikeLibsndfile(in, path, "au", dir);
    }
}

// Float encodings 6 and 7: the big-endian files against ffmpeg's decode (which rounds as
// the importer does; libsndfile scales by 32767), libsndfile's little-endian ones against
// the same data big-endian.
TEST(PlainPeers, AuFloatFromSoxAndLibsndfile) {
    NEED("sox");
    NEED("sndfile-convert");
    NEED("ffmpeg");
    TempDir dir;
    std::string src = dir.file("float-src.wav");
    ASSERT_TRUE(run({"sox", "-n", "-r", "22050", "-c", "2", "-e", "floating-point", "-b", "32", src, "synth",
                     "0.1", "sine", "440", "sine", "660", "gain", "-0.5"}));
    for (const char* bits : {"32", "64"}) {
        SCOPED_TRACE(std::string(bits) + "-bit floats");
        const Argv writers[] = {{"sox", "-e", "floating-point", "-b", bits},
                                {"sndfile-convert", std::string("-float") + bits},
                                {"sndfile-convert", "-endian=little", std::string("-float") + bits}};
        Pcm bigEndian;
        for (size_t i = 0; i < 3; ++i) {
            const Argv& write = writers[i];
            SCOPED_TRACE(write[0] + " " + write[1]);
            std::string path = dir.file("peer.au");
            ASSERT_TRUE(writeWithPeer(write, src, path));
            Imported in;
            importAs(in, path, "au");
            EXPECT_EQ(in.wave->decode, &float_Copy);
            EXPECT_EQ(in.wave->channels, 2);
            EXPECT_EQ(in.wave->rate, 22050u);
            EXPECT_EQ(in.wave->length, sndfileInfo(path).frames);
            Pcm ours = ourPcm(in.store, *in.wave);
            if (i == 2) {  // little-endian
                EXPECT_TRUE(samePcm(ours, bigEndian));
                continue;
            }
            std::string raw = dir.file("ffmpeg.raw");
            ASSERT_TRUE(
                run({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw}));
            EXPECT_TRUE(samePcm(ours, readRaw16(raw)));
            if (i == 1) bigEndian = ours;
        }
    }
}

// ---- Audio Visual Research

TEST(PlainPeers, AvrFromSoxAndLibsndfile) {
    NEED("sox");
    NEED("sndfile-convert");
    struct Case {
        Argv write;
        int channels;
        bool loop;  // sox loops the whole sample
    };
    const Case cases[] = {
        {{"sox", "-b", "16"}, 1, true},
        {{"sox", "-b", "16"}, 2, true},
        {{"sox", "-b", "8"}, 1, true},
        {{"sox", "-b", "8", "-e", "unsigned"}, 2, true},
        {{"sndfile-convert", "-pcm16"}, 2, false},
        {{"sndfile-convert", "-pcms8"}, 1, false},
        {{"sndfile-convert", "-pcmu8"}, 2, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write[0] + " " + c.write.back() + " " + std::to_string(c.channels) + " channels");
        std::string src = makeSource(dir, 22050, c.channels, c.channels == 2 ? "st.wav" : "mono.wav");
        std::string path = dir.file("peer.avr");
        ASSERT_TRUE(writeWithPeer(c.write, src, path));
        Imported in;
        importLikeLibsndfile(in, path, "avr", dir);
        ASSERT_TRUE(in.wave);
        EXPECT_EQ(in.wave->loopFlags, c.loop ? kLoopEnabled : 0);
        if (c.loop) {
            // sox's loop end is the frame count: one past the last frame, which the loop ends with.
            EXPECT_EQ(in.wave->loopStart, 0u);
            EXPECT_EQ(in.wave->loopEnd, in.wave->length - 1);
        }
    }
}

// ---- IRCAM: every magic the peers write

TEST(PlainPeers, IrcamEveryMagic) {
    NEED("sox");
    NEED("sndfile-convert");
    struct Case {
        Argv write;
        uint8_t magic;  // third byte of the magic
    };
    const Case cases[] = {
        {{"sox"}, 1},
        {{"sox", "-B"}, 2},
        {{"sndfile-convert", "-endian=little"}, 3},
        {{"sndfile-convert", "-endian=big"}, 2},
    };
    TempDir dir;
    for (int channels : {1, 2}) {
        std::string src = makeSource(dir, channels == 1 ? 44100 : 22050, channels);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.write.back() + " channels " + std::to_string(channels));
            std::string path = dir.file("peer.sf");
            ASSERT_TRUE(writeWithPeer(c.write, src, path));
            ASSERT_EQ(test::readFile(path).at(2), c.magic);
            Imported in;
            importLikeLibsndfile(in, path, "sf", dir);
        }
    }
}

// ---- formats only sox writes: Samplevision, Sndtool, Sounder, TX16W

TEST(PlainPeers, SoxOnlyFormats) {
    NEED("sox");
    struct Case {
        const char* ext;
        uint32_t rate;
        Argv options;
    };
    const Case cases[] = {
        {"smp", 22050, {}},
        {"smp", 44100, {}},
        {"sndt", 11025, {}},
        {"sndt", 22050, {}},
        {"sndr", 8000, {}},
        {"sndr", 22050, {}},
        // The TX16W has three rates; sox resamples others and pads to whole blocks.
        {"txw", 33333, {}},
        {"txw", 50000, {}},
        {"txw", 16000, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " at " + std::to_string(c.rate));
        std::string src = makeSource(dir, c.rate, 1);
        std::string path = dir.file(std::string("peer.") + c.ext);
        ASSERT_TRUE(run({"sox", src, path}));
        Imported in;
        importAs(in, path, c.ext);
        EXPECT_EQ(in.wave->rate, soxInfo(path, "-r"));
        EXPECT_EQ(in.wave->channels, soxInfo(path, "-c"));
        Pcm peer = soxPcm(path, dir);
        if (std::string(c.ext) == "txw") {
            // sox's TX16W reader also returns the padding after the header's lengths.
            ASSERT_GE(peer.size(), in.wave->length);
            peer.resize(in.wave->length);
        }
        EXPECT_TRUE(samePcm(ourPcm(in.store, *in.wave), peer));
        // None of them carries a loop as sox writes them (the TX16W's is "no loop").
        EXPECT_EQ(in.wave->loopFlags, 0);
    }
}

// ---- Creative Voice: 8-bit sound blocks (type 1, after an extended block 8 for stereo)
// and typed blocks (type 9: 16-bit, mu-law, A-law, any channels)

TEST(PlainPeers, VocFromSoxLibsndfileAndFfmpeg) {
    NEED("sox");
    NEED("sndfile-convert");
    NEED("ffmpeg");
    struct Case {
        Argv write;
        uint32_t rate;  // of the source; the rate expected unless readRate is 0
        int channels;
        uint8_t bits;
        uint32_t readRate;  // 0: the rate sox reads
    };
    // Type 1 blocks (8-bit mono) store a time constant, read as 1,000,000 / (256 - tc)
    // by sox, libsndfile and ffmpeg: 22050 Hz is written as 211 and read as 22,222 Hz.
    // Type 9 blocks store the rate itself; a type 8 block's 16-bit constant gives the
    // rate as sox reads it, rounded (libsndfile stores the constant of 22053.8 Hz for 22050).
    const Case cases[] = {
        {{"sox", "-b", "8", "-e", "unsigned"}, 22050, 1, 8, 0},
        {{"sox", "-b", "8", "-e", "unsigned"}, 44100, 1, 8, 0},
        {{"sox", "-b", "8", "-e", "unsigned"}, 8000, 1, 8, 8000},
        {{"sndfile-convert", "-pcmu8"}, 22050, 1, 8, 0},
        {{"sndfile-convert", "-pcmu8"}, 11025, 1, 8, 0},
        {{"sox", "-b", "8", "-e", "unsigned"}, 22050, 2, 8, 0},
        {{"sndfile-convert", "-pcmu8"}, 22050, 2, 8, 0},
        {{"sox", "-b", "16"}, 22050, 1, 16, 22050},
        {{"sox", "-b", "16"}, 44100, 2, 16, 44100},
        {{"sndfile-convert", "-pcm16"}, 32000, 2, 16, 32000},
        {{"ffmpeg"}, 22050, 2, 16, 22050},
        {{"ffmpeg", "-c:a", "pcm_u8"}, 11025, 2, 8, 0},
        {{"ffmpeg", "-c:a", "pcm_mulaw"}, 8000, 1, 8, 8000},
        {{"ffmpeg", "-c:a", "pcm_alaw"}, 8000, 2, 8, 8000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write[0] + (c.write.size() > 1 ? " " + c.write.back() : "") + " at " +
                     std::to_string(c.rate) + ", " + std::to_string(c.channels) + " channels");
        std::string src = makeSource(dir, c.rate, c.channels, c.channels == 2 ? "st.wav" : "mono.wav");
        std::string path = dir.file("peer.voc");
        ASSERT_TRUE(writeWithPeer(c.write, src, path));
        Imported in;
        importAs(in, path, "voc");
        EXPECT_EQ(in.wave->rate, c.readRate ? c.readRate : soxInfo(path, "-r"));
        EXPECT_EQ(in.wave->channels, c.channels);
        EXPECT_EQ(in.wave->bits, c.bits);
        // sox's 16-bit blocks declare 8 bytes fewer than they hold, and sox reads what
        // they declare: its decode is the reference, and within 4 frames of the source.
        Pcm peer = soxPcm(path, dir);
        EXPECT_NEAR(double(in.wave->length), double(soxInfo(src, "-s")), 4.0);
        EXPECT_TRUE(samePcm(ourPcm(in.store, *in.wave), peer));
    }
}

// ---- headerless: US telephony mu-law and audio-CD data

TEST(PlainPeers, UlAndCdr) {
    NEED("sox");
    TempDir dir;
    std::string mono = makeSource(dir, 8000, 1, "mono.wav");
    std::string ul = dir.file("peer.ul");
    ASSERT_TRUE(run({"sox", mono, "-t", "ul", ul}));
    Imported u;
    importAs(u, ul, "ul");
    EXPECT_EQ(u.wave->rate, 8000u);
    EXPECT_EQ(u.wave->channels, 1);
    EXPECT_EQ(ourPcm(u.store, *u.wave), soxPcm(ul, dir, {"-t", "ul", "-r", "8000", "-c", "1"}));

    // sox's own cdr is big-endian; this row reads little-endian CD data.
    std::string stereo = makeSource(dir, 44100, 2, "st.wav");
    std::string cdr = dir.file("peer.cdr");
    const Argv cdLayout = {"-t", "raw", "-e", "signed", "-b", "16", "-L", "-c", "2", "-r", "44100"};
    Argv write = {"sox", stereo};
    write.insert(write.end(), cdLayout.begin(), cdLayout.end());
    write.push_back(cdr);
    ASSERT_TRUE(run(write));
    Imported c;
    importAs(c, cdr, "cdr");
    EXPECT_EQ(c.wave->rate, 44100u);
    EXPECT_EQ(c.wave->channels, 2);
    EXPECT_EQ(c.wave->length, soxInfo(stereo, "-s"));
    EXPECT_EQ(ourPcm(c.store, *c.wave), soxPcm(cdr, dir, cdLayout));
}

// ---- MIDI sample dumps written by libsndfile

TEST(PlainPeers, SdsFromLibsndfile) {
    NEED("sox");
    NEED("sndfile-convert");
    TempDir dir;
    for (const char* encoding : {"-pcm16", "-pcms8"}) {
        for (uint32_t rate : {22050u, 44100u}) {
            SCOPED_TRACE(std::string(encoding) + " at " + std::to_string(rate));
            std::string src = makeSource(dir, rate, 1);
            std::string path = dir.file("peer.sds");
            ASSERT_TRUE(run({"sndfile-convert", encoding, src, path}));
            Imported in;
            importAs(in, path, "sds");
            SndfileInfo info = sndfileInfo(path);
            EXPECT_EQ(in.wave->rate, info.rate);
            EXPECT_EQ(in.wave->length, info.frames);
            EXPECT_EQ(in.wave->channels, 1);
            Pcm ours = ourPcm(in.store, *in.wave), peer = sndfilePcm(path, dir);
            // libsndfile reads an 8-bit dump's two bytes a word to 14 bits; the format
            // decodes the top 8 of them.
            if (std::string(encoding) == "-pcms8") peer = top8(peer);
            EXPECT_TRUE(samePcm(wholePackets(ours, in.wave->bits), wholePackets(peer, in.wave->bits)));
            // libsndfile writes loop type 0 from 0 to 0: a forward loop that the import
            // runs to the last frame.
            EXPECT_NE(info.text.find("Loop Type : 0"), std::string::npos) << info.text;
            EXPECT_EQ(in.wave->loopFlags, kLoopEnabled);
            EXPECT_EQ(in.wave->loopStart, 0u);
        }
    }
}

// ---- every row of this family imports through kavu-convert

TEST(PlainPeers, RowsImportThroughKavuConvert) {
    NEED("sox");
    NEED("sndfile-convert");
    TempDir dir;
    std::string src = makeSource(dir, 22050, 1);
    const std::vector<Argv> writers = {
        {"sox", src, dir.file("a.au")},
        {"sox", src, dir.file("a.avr")},
        {"sox", src, dir.file("a.sf")},
        {"sox", src, dir.file("a.smp")},
        {"sox", src, dir.file("a.sndt")},
        {"sox", src, dir.file("a.sndr")},
        {"sox", src, dir.file("a.txw")},
        {"sox", src, "-b", "8", "-e", "unsigned", dir.file("a.voc")},
        {"sox", src, "-t", "ul", dir.file("a.ul")},
        {"sox", src, "-t", "s8", dir.file("a.raw")},
        {"sox", src, "-t", "s8", dir.file("a.sam")},
        {"sox", src, "-t", "u8", dir.file("a.snd")},
        {"sox", src, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-c", "2", "-r", "44100",
         dir.file("a.cdr")},
        {"sndfile-convert", src, dir.file("a.sds")},
    };
    for (const Argv& w : writers) {
        ASSERT_TRUE(run(w));
        std::string out;
        std::string file = w.back();
        EXPECT_EQ(runProgram({KAVU_CONVERT, "--list", file}, &out), 0) << file << "\n" << out;
        EXPECT_NE(out.find("0x80000"), std::string::npos) << file << "\n" << out;
    }
}

// ---- corpus files, read in place

std::string corpusDir(const char* sub) {
    const char* override = std::getenv("KAVU_CORPUS_DIR");
    return std::string(override ? override : KAVU_CORPUS_DIR) + "/" + sub;
}

std::vector<std::string> corpusFiles(const char* sub) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDir(sub), ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

enum class Reference { Sndfile, Sox, SndfileDump };

void checkCorpus(const char* sub, Reference reference) {
    std::vector<std::string> files = corpusFiles(sub);
    if (files.empty()) GTEST_SKIP() << "no corpus files in " << corpusDir(sub);
    TempDir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Imported in;
        importAs(in, file, sub);
        if (!in.wave) continue;
        Pcm ours = ourPcm(in.store, *in.wave);
        if (reference != Reference::Sox && haveProgram("sndfile-convert")) {
            if (reference == Reference::SndfileDump) {
                // libsndfile truncates 10^9 / period; the rate is the one whose rounded
                // period the dump holds (22676 ns: 44100 Hz, where libsndfile says 44099).
                const std::vector<uint8_t> head = test::readFile(file);
                ASSERT_GE(head.size(), 10u);
                const uint32_t period = head[7] | (head[8] << 7) | (head[9] << 14);
                EXPECT_EQ(samplePeriodOf(in.wave->rate), period);
                EXPECT_LE(in.wave->rate - sndfileInfo(file).rate, 1u);
            } else {
                EXPECT_EQ(in.wave->rate, sndfileInfo(file).rate);
            }
            Pcm peer = sndfilePcm(file, dir);
            if (reference == Reference::SndfileDump) {
                ours = wholePackets(ours, in.wave->bits);
                peer = wholePackets(peer, in.wave->bits);
            }
            EXPECT_TRUE(samePcm(ours, peer));
        } else if (reference == Reference::Sox && haveProgram("sox")) {
            EXPECT_EQ(in.wave->rate, soxInfo(file, "-r"));
            EXPECT_TRUE(samePcm(ours, soxPcm(file, dir)));
        }
    }
}

TEST(PlainCorpus, Au) { checkCorpus("au", Reference::Sndfile); }
TEST(PlainCorpus, Sds) { checkCorpus("sds", Reference::SndfileDump); }
TEST(PlainCorpus, Smp) { checkCorpus("smp", Reference::Sox); }
TEST(PlainCorpus, Sndt) { checkCorpus("sndt", Reference::Sox); }

// The corpus VOC files mix 8-bit sound blocks and the newer typed blocks: all of them
// decode as sox decodes them, with sox's channels.
TEST(PlainCorpus, Voc) {
    std::vector<std::string> files = corpusFiles("voc");
    if (files.empty()) GTEST_SKIP() << "no corpus files in " << corpusDir("voc");
    NEED("sox");
    TempDir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Imported in;
        importAs(in, file, "voc");
        if (!in.wave) continue;
        EXPECT_GT(in.wave->length, 0u);
        EXPECT_EQ(in.wave->channels, soxInfo(file, "-c"));
        EXPECT_TRUE(samePcm(ourPcm(in.store, *in.wave), soxPcm(file, dir)));
    }
}

}  // namespace
}  // namespace kavu
