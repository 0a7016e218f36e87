// RIFF WAVE against the peers: files written by sox and libsndfile import with the
// right format and the PCM that ffmpeg (or libsndfile) decodes; files from wav_Write
// are read by sox and libsndfile without complaint and decode to the PCM written; files
// built from the layouts of real files read as sox and libsndfile read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "core/errors.h"
#include "import/readers.h"
#include "platform/file.h"
#include "support/riff_bytes.h"
#include "support/test_support.h"

#ifdef KAVU_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace kavu {
namespace {

using test::Bytes;
using test::chunk;
using test::data;
using test::fmt;
using test::riff;
using test::smpl;

// The tests import into a newly made WaveStore and fetch the wavesample under this key. The
// returned pointer is dereferenced unchecked, so the assertion that Imp gave 1 has to stand before
// each lookup.
constexpr ItemKey kWave1 = 0x80000001u;

// Reads the shared error state when called. Streamed into an assertion it runs only on failure, so
// it must follow the failing call before another call replaces the error.
std::string lastError() { return std::string(lastErrorWhere) + ": " + lastErrorText; }

// The number after "label :" in a line of sndfile-info's report, or "" when absent.
std::string infoField(const std::string& report, const std::string& label) {
    // Takes the first match in the text it is given, so a label that occurs in several places
    // needs a report cut down to the right part first.
    size_t at = report.find(label);
    if (at == std::string::npos) return "";
    // Searching for the colon from the end of the label allows for the padding spaces between
    // them: "Midi Note     : 62" gives "62".
    at = report.find(':', at + label.size());
    if (at == std::string::npos) return "";
    size_t start = report.find_first_not_of(' ', at + 1);
    // Only decimal digits count, so a value such as "-1" or "none" gives "". If the digits run to
    // the end of the text, end is npos and substr clamps the resulting huge count.
    size_t end = report.find_first_not_of("0123456789", start);
    return start == std::string::npos ? "" : report.substr(start, end - start);
}

// Stops at the first missing program; the callers then skip the test instead of failing it, so a
// machine without the peers still passes.
bool havePeers(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!test::haveProgram(n)) return false;
    return true;
}

// Replaces "{in}" and "{out}" in an argument vector.
std::vector<std::string> withPaths(std::vector<std::string> argv, const std::string& in,
                                   const std::string& out) {
    // A placeholder must be the whole argument; "{in}" inside a longer string stays as it is. The
    // vector came in by value, so the writer tables keep their placeholders for the next channel
    // count.
    for (std::string& a : argv) {
        if (a == "{in}") a = in;
        if (a == "{out}") a = out;
    }
    return argv;
}

// Copies the bytes in the host's own order, so little-endian raw files read correctly on a
// little-endian host. An odd last byte is dropped: 5 bytes give 2 samples.
std::vector<int16_t> toSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// What ffmpeg decodes: 16-bit signed, interleaved. It keeps the top 16 bits of
// wider PCM and rounds floats, as the importer does.
std::vector<int16_t> ffmpegPcm(const test::TempDir& dir, const std::string& path) {
    // One scratch name serves all calls in a test, and "-y" lets ffmpeg overwrite it without
    // asking. The exit code is checked with EXPECT because gtest's fatal ASSERT cannot be used in
    // a function that returns a value.
    std::string raw = dir.file("ffmpeg.raw");
    EXPECT_EQ(test::runProgram(
                  {"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", raw}),
              0);
    return toSamples(test::readFile(raw));
}

// What libsndfile decodes, the reference for IMA ADPCM.
std::vector<int16_t> sndfilePcm(const test::TempDir& dir, const std::string& path) {
    std::string raw = dir.file("sndfile.raw");
    // The ".raw" extension makes sndfile-convert write headerless data, so the file can be read as
    // samples from its first byte.
    EXPECT_EQ(test::runProgram({"sndfile-convert", "-pcm16", path, raw}), 0);
    return toSamples(test::readFile(raw));
}

// The importer's PCM as 16-bit signed: 8-bit unsigned samples move to the top byte.
std::vector<int16_t> kavuPcm(WaveStore& store) {
    Wavesample& w = *store.wave(kWave1);
    test::Decoded d = test::decodeUndithered16(store, w);
    EXPECT_EQ(d.result, 1) << lastError();
    if (w.bytesPerSample == 2) return toSamples(d.pcm);
    std::vector<int16_t> s;
    for (uint8_t b : d.pcm) s.push_back(static_cast<int16_t>(((w.isSigned ? b : b ^ 0x80) & 0xFF) << 8));
    return s;
}

// One command line that makes a WAVE file, with what the importer must report for it. The bits are
// the width stored in the file, not the decoded width: 8 for mu-law and A-law, 64 for doubles. The
// decoder is compared by address.
struct PeerWriter {
    const char* what;
    std::vector<std::string> argv;
    int bits;
    const Decoder* decoder;
};

// Each writer encodes the same source, the importer reads the result, and ffmpeg decodes that very
// file as the reference. Rounding done by the writer therefore affects both sides alike and cannot
// cause a difference.
TEST(WavPeers, FilesWrittenByPeersImportWithTheirPcm) {
    if (!havePeers({"sox", "sndfile-convert", "ffmpeg"}))
        GTEST_SKIP() << "sox, sndfile-convert or ffmpeg missing";
    test::TempDir dir;
    test::RecordingHost host;
    // The type "wavpcm" makes sox write the plain PCM header above 16 bits; the two rows without
    // it cover the extensible header for the same widths.
    const std::vector<PeerWriter> writers = {
        {"sox 8-bit", {"sox", "-D", "{in}", "-b", "8", "-e", "unsigned", "{out}"}, 8, &std_Copy},
        {"sox 16-bit", {"sox", "-D", "{in}", "-t", "wavpcm", "-b", "16", "{out}"}, 16, &std_Copy},
        {"sox 24-bit",
         {"sox", "-D", "{in}", "-t", "wavpcm", "-e", "signed", "-b", "24", "{out}"},
         24,
         &std_Copy},
        {"sox 32-bit",
         {"sox", "-D", "{in}", "-t", "wavpcm", "-e", "signed", "-b", "32", "{out}"},
         32,
         &std_Copy},
        // sox's default above 16 bits: WAVE_FORMAT_EXTENSIBLE with a PCM sub-format.
        {"sox 24-bit extensible", {"sox", "-D", "{in}", "-e", "signed", "-b", "24", "{out}"}, 24, &std_Copy},
        {"sox 32-bit extensible", {"sox", "-D", "{in}", "-e", "signed", "-b", "32", "{out}"}, 32, &std_Copy},
        {"sox float", {"sox", "-D", "{in}", "-e", "floating-point", "-b", "32", "{out}"}, 32, &float_Copy},
        {"sox double", {"sox", "-D", "{in}", "-e", "floating-point", "-b", "64", "{out}"}, 64, &float_Copy},
        {"sox mu-law", {"sox", "-D", "{in}", "-e", "mu-law", "{out}"}, 8, &mulaw_Copy},
        {"sox A-law", {"sox", "-D", "{in}", "-e", "a-law", "{out}"}, 8, &alaw_Copy},
        {"sndfile 8-bit", {"sndfile-convert", "-pcmu8", "{in}", "{out}"}, 8, &std_Copy},
        {"sndfile 16-bit", {"sndfile-convert", "-pcm16", "{in}", "{out}"}, 16, &std_Copy},
        {"sndfile 24-bit", {"sndfile-convert", "-pcm24", "{in}", "{out}"}, 24, &std_Copy},
        {"sndfile 32-bit", {"sndfile-convert", "-pcm32", "{in}", "{out}"}, 32, &std_Copy},
        {"sndfile float", {"sndfile-convert", "-float32", "{in}", "{out}"}, 32, &float_Copy},
        {"sndfile double", {"sndfile-convert", "-float64", "{in}", "{out}"}, 64, &float_Copy},
        {"sndfile mu-law", {"sndfile-convert", "-ulaw", "{in}", "{out}"}, 8, &mulaw_Copy},
        {"sndfile A-law", {"sndfile-convert", "-alaw", "{in}", "{out}"}, 8, &alaw_Copy},
    };
    for (int channels : {1, 2}) {
        // A float source, so that 24- and 32-bit files carry low bits of their own.
        std::string source = dir.file("source" + std::to_string(channels) + ".wav");
        std::vector<std::string> synth = {"sox",  "-n",
                                          "-r",   "22050",
                                          "-c",   std::to_string(channels),
                                          "-e",   "floating-point",
                                          "-b",   "32",
                                          source, "synth",
                                          "0.25", "sine",
                                          "440"};
        // A second tone gives the right channel its own content, so swapped or wrongly interleaved
        // channels show up. It has to be added before the gain, because sox reads the words after
        // "synth" as its arguments until the next effect name.
        if (channels == 2) synth.insert(synth.end(), {"sine", "659"});
        synth.insert(synth.end(), {"gain", "-0.5"});
        ASSERT_EQ(test::runProgram(synth), 0);
        for (const PeerWriter& p : writers) {
            SCOPED_TRACE(testing::Message() << p.what << ", " << channels << " channels");
            std::string out = dir.file("peer.wav");
            // Every writer reuses the name peer.wav. Going on after a failed run would test the
            // file left by the writer before it, so the failure is fatal.
            ASSERT_EQ(test::runProgram(withPaths(p.argv, source, out)), 0);
            WaveStore store;
            ASSERT_EQ(store.Imp(out), 1) << lastError();
            const Wavesample& w = *store.wave(kWave1);
            EXPECT_EQ(w.decode, p.decoder);
            EXPECT_EQ(w.bits, p.bits);
            EXPECT_EQ(w.channels, channels);
            EXPECT_EQ(w.rate, 22050u);
            std::vector<int16_t> reference = ffmpegPcm(dir, out);
            // The length counts frames, while the reference counts single samples: a stereo file
            // of 100 frames must match 200 values.
            EXPECT_EQ(size_t(w.length) * channels, reference.size());
            EXPECT_EQ(kavuPcm(store), reference);
        }
    }
}

// Block-coded files whose fact chunk peers write differently (libsndfile's stereo IMA
// counts one block): each imports with all the frames its reference decoder gives.
TEST(WavPeers, AdpcmFilesImportWhole) {
    if (!havePeers({"sox", "sndfile-convert", "ffmpeg"}))
        GTEST_SKIP() << "sox, sndfile-convert or ffmpeg missing";
    test::TempDir dir;
    test::RecordingHost host;
    struct Writer {
        const char* what;
        std::vector<std::string> argv;
        const Decoder* decoder;
        bool sndfileReference;  // IMA: libsndfile's arithmetic; MS: ffmpeg's
    };
    const Writer writers[] = {
        {"libsndfile IMA", {"sndfile-convert", "-ima-adpcm", "{in}", "{out}"}, &dviadpcm_Copy, true},
        {"sox IMA", {"sox", "{in}", "-e", "ima-adpcm", "{out}"}, &dviadpcm_Copy, true},
        {"ffmpeg IMA",
         {"ffmpeg", "-v", "error", "-y", "-i", "{in}", "-c:a", "adpcm_ima_wav", "{out}"},
         &dviadpcm_Copy,
         true},
        {"libsndfile MS", {"sndfile-convert", "-ms-adpcm", "{in}", "{out}"}, &msadpcm_Copy, false},
        {"sox MS", {"sox", "{in}", "-e", "ms-adpcm", "{out}"}, &msadpcm_Copy, false},
        {"ffmpeg MS",
         {"ffmpeg", "-v", "error", "-y", "-i", "{in}", "-c:a", "adpcm_ms", "{out}"},
         &msadpcm_Copy,
         false},
    };
    for (int channels : {1, 2}) {
        std::string source = dir.file("source" + std::to_string(channels) + ".wav");
        std::vector<std::string> synth = {"sox", "-n", "-r",   "22050", "-c",  std::to_string(channels),
                                          "-b",  "16", source, "synth", "0.3", "sine",
                                          "440"};
        if (channels == 2) synth.insert(synth.end(), {"sine", "659"});
        ASSERT_EQ(test::runProgram(synth), 0);
        for (const Writer& p : writers) {
            SCOPED_TRACE(testing::Message() << p.what << ", " << channels << " channels");
            std::string out = dir.file("peer.wav");
            ASSERT_EQ(test::runProgram(withPaths(p.argv, source, out)), 0);
            WaveStore store;
            ASSERT_EQ(store.Imp(out), 1) << lastError();
            const Wavesample& w = *store.wave(kWave1);
            EXPECT_EQ(w.decode, p.decoder);
            std::vector<int16_t> reference = p.sndfileReference ? sndfilePcm(dir, out) : ffmpegPcm(dir, out);
            // At least the source's frames (0.3 s), at most what whole blocks hold.
            EXPECT_GE(w.length, 6615u);
            EXPECT_LE(w.length, 6615u + w.layout.adpcm.framesPerBlock);
            std::vector<int16_t> ours = kavuPcm(store);
            ASSERT_EQ(ours.size(), size_t(w.length) * channels);
            if (reference.size() > ours.size()) reference.resize(ours.size());
            EXPECT_EQ(ours.size(), reference.size());
            EXPECT_EQ(ours, reference);
        }
    }
}

// A format and loop mode to export. Flags of 0 mean the loop is off, though the test still sets
// loop points and expects them in the file.
struct OwnFile {
    int bits;
    int channels;
    uint8_t loopFlags;
};

// A round trip: sox makes a source, the importer reads it, the test edits the stored wavesample,
// and Exp writes it out. sndfile-info then checks the header fields and sox the samples.
TEST(WavPeers, FilesFromWavWriteReadCleanlyByPeers) {
    if (!havePeers({"sox", "sndfile-info"})) GTEST_SKIP() << "sox or sndfile-info missing";
    test::TempDir dir;
    test::RecordingHost host;
    const OwnFile cases[] = {{8, 1, kLoopEnabled},  {8, 2, 0},  {16, 1, kLoopEnabled | kLoopBidi},
                             {16, 2, kLoopEnabled}, {16, 1, 0}, {8, 1, kLoopEnabled | kLoopBidi}};
    for (const OwnFile& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, " << c.channels << " channels, loop flags " << int(c.loopFlags));
        std::string source = dir.file("source.wav");
        std::vector<std::string> synth = {"sox",
                                          "-D",
                                          "-n",
                                          "-r",
                                          "16000",
                                          "-c",
                                          std::to_string(c.channels),
                                          "-b",
                                          std::to_string(c.bits),
                                          "-e",
                                          c.bits == 8 ? "unsigned" : "signed",
                                          source,
                                          "synth",
                                          "4801s",
                                          "sawtooth",
                                          "300",
                                          "gain",
                                          "-1"};  // odd length: a pad byte at 8-bit mono
        ASSERT_EQ(test::runProgram(synth), 0);
        WaveStore store;
        ASSERT_EQ(store.Imp(source), 1) << lastError();
        Wavesample& w = *store.wave(kWave1);
        // The reference points into the store, so these edits are what Exp writes. The end is the
        // last frame played, not one past it, and both points lie inside the 4801 frames.
        w.loopStart = 1000;
        w.loopEnd = 3999;
        w.loopFlags = c.loopFlags;
        w.rootKey = 62;
        store.rename(kWave1, "Saw D4");
        std::string ours = dir.file("ours.wav");
        ASSERT_EQ(store.Exp(ours, kWave1), 1) << lastError();

        std::string info;
        EXPECT_EQ(test::runProgram({"sndfile-info", ours}, &info), 0);
        EXPECT_EQ(info.find("***"), std::string::npos) << info;
        // Leaving out the first letter matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_EQ(infoField(info, "Midi Note"), "62") << info;
        // One loop record is expected in every case, even with the loop off; its type tells the
        // cases apart.
        EXPECT_EQ(infoField(info, "Loop Count"), "1") << info;
        // The loop record's line follows the loop count (cue points have "Start" fields too).
        const std::string loop = info.substr(std::min(info.find("Loop Count"), info.size()));
        // The sampler chunk's type is 0 for a forward loop and 1 for an alternating one; 255
        // stands for a loop that is switched off but keeps its points. If the report had no loop
        // count, the cut text is empty and these checks fail instead of substr throwing.
        EXPECT_EQ(infoField(loop, "Type"), (c.loopFlags & kLoopBidi) ? "1" : (c.loopFlags ? "0" : "255"))
            << info;
        EXPECT_EQ(infoField(loop, "Start"), "1000") << info;
        EXPECT_EQ(infoField(loop, "End"), "3999") << info;

        std::string raw = dir.file("sox.raw"), soxErrors;
        // At "-V2" sox prints warnings as well as failures, so an empty error stream shows that it
        // accepted the header without complaint.
        EXPECT_EQ(test::runProgram({"sox", "-V2", ours, "-t", "raw", "-e", "signed", "-b", "16", raw},
                                   nullptr, &soxErrors),
                  0);
        EXPECT_EQ(soxErrors, "");
        // The comparison is with the wavesample still in memory, not a second import, so a mistake
        // shared by the writer and the importer cannot cancel out.
        EXPECT_EQ(toSamples(test::readFile(raw)), kavuPcm(store));
    }
}

// A peer's file with a name, a sampler loop and tuning added after its chunks.
std::vector<uint8_t> withNameAndLoop(std::vector<uint8_t> file) {
    test::Bytes extra;
    // The list's size covers the "INFO" tag (4), the INAM header (8) and the text field (10). The
    // eight letters of the name sit in a field of even length, so no pad byte is needed.
    extra.tag("LIST").u32le(4 + 8 + 10).tag("INFO").tag("INAM").u32le(10).text("Clarinet", 10);
    // The 60 bytes are 36 of sampler fields and 24 for one loop. The pitch fraction divides a
    // semitone into 2^32 parts, so 20 << 25 is 20/128 of a semitone, which the importer reports as
    // a fine tune of 20.
    extra.tag("smpl").u32le(60).u32le(0).u32le(0).u32le(0).u32le(58).u32le(20u << 25).u32le(0).u32le(0);
    extra.u32le(1).u32le(0).u32le(0).u32le(0).u32le(300).u32le(1799).u32le(0).u32le(0);
    file.insert(file.end(), extra.data.begin(), extra.data.end());
    // The RIFF size leaves out the tag and the size field itself, 8 bytes in all. With the old
    // value, a reader that trusts it would stop before the added chunks.
    uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return file;
}

// Runs the converter as a separate program on a prepared file, then imports its input and output
// and compares them. The metadata is checked against fixed numbers, so losing it on both sides
// would still fail.
TEST(WavConvert, KavuConvertKeepsNameLoopRootKeyAndTuning) {
    if (!havePeers({"sox"})) GTEST_SKIP() << "sox missing";
    test::TempDir dir;
    test::RecordingHost host;
    // The second word of each row names the encoding in failure messages, so it has to stay in
    // that place.
    const std::vector<std::vector<std::string>> encodings = {{"-e", "signed", "-b", "16"},
                                                             {"-e", "unsigned", "-b", "8"},
                                                             {"-e", "mu-law"},
                                                             {"-e", "a-law"},
                                                             {"-e", "ima-adpcm"},
                                                             {"-e", "ms-adpcm"}};
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding[1]);
        std::string peer = dir.file("peer.wav"), in = dir.file("in.wav");
        std::vector<std::string> synth = {"sox", "-D", "-n", "-r", "11025", "-c", "1"};
        synth.insert(synth.end(), encoding.begin(), encoding.end());
        // sox applies format options to the file name that follows them, so the encoding must come
        // before the output path and the effects after it.
        synth.insert(synth.end(), {"-t", "wav", peer, "synth", "0.3", "sine", "233", "gain", "-2"});
        ASSERT_EQ(test::runProgram(synth), 0);
        test::writeFile(in, withNameAndLoop(test::readFile(peer)));

        std::string out = dir.file("out.wav"), txt = dir.file("out.txt"), errors;
        EXPECT_EQ(test::runProgram({KAVU_CONVERT, in, out}, nullptr, &errors), 0) << errors;
        // Selecting by name works only if the name was read from the INAM text, so this also tests
        // the name's import. The text report it writes is searched further down.
        EXPECT_EQ(test::runProgram({KAVU_CONVERT, "--item", "Clarinet", in, txt}, nullptr, &errors), 0)
            << errors;
        WaveStore original, converted;
        ASSERT_EQ(original.Imp(in), 1) << lastError();
        ASSERT_EQ(converted.Imp(out), 1) << lastError();
        const Wavesample& a = *original.wave(kWave1);
        const Wavesample& b = *converted.wave(kWave1);
        EXPECT_STREQ(b.name, "Clarinet");
        EXPECT_EQ(b.rootKey, 58);
        EXPECT_EQ(b.fineTune, 20);
        EXPECT_EQ(b.loopFlags, kLoopEnabled);
        EXPECT_EQ(b.loopStart, 300u);
        EXPECT_EQ(b.loopEnd, 1799u);
        EXPECT_EQ(b.rate, a.rate);
        EXPECT_EQ(b.length, a.length);
        // Both sides are compared as decoded samples, so the check does not depend on how the
        // converter encodes its output.
        EXPECT_EQ(kavuPcm(converted), kavuPcm(original));

        const std::string report = [&] {
            std::vector<uint8_t> bytes = test::readFile(txt);
            return std::string(bytes.begin(), bytes.end());
        }();
        EXPECT_NE(report.find("Wavesample 'Clarinet'"), std::string::npos) << report;
        EXPECT_NE(report.find("Loop: On, 300.0..1799.0"), std::string::npos) << report;
        // With key 60 as C4, key 58 is two semitones lower, A#3.
        EXPECT_NE(report.find("RootKey: A#3, FineTune: 20"), std::string::npos) << report;
    }
}

// Real files, read from the shared corpus.
std::string corpusDir() {
    // An unset variable falls back to the path compiled in.
    const char* env = std::getenv("KAVU_CORPUS");
    return env ? env : KAVU_CORPUS_DIR;
}

// What a corpus file must import as. A zero in bits, channels or rate means that value is not
// checked; for the ADPCM files, 4 is the width of a coded sample.
struct CorpusCase {
    const char* file;
    const Decoder* decoder;
    int bits, channels;
    uint32_t rate;
    bool sndfileReference;  // IMA ADPCM: libsndfile's arithmetic; everything else ffmpeg's
};

TEST(WavCorpus, RealFilesImportWithThePeersPcm) {
    if (!fileExists(corpusDir() + "/wav")) GTEST_SKIP() << "corpus not found at " << corpusDir();
    if (!havePeers({"ffmpeg", "sndfile-convert"})) GTEST_SKIP() << "ffmpeg or sndfile-convert missing";
    test::TempDir dir;
    test::RecordingHost host;
    const CorpusCase cases[] = {
        {"bark_mono_11hz_8bit.wav", &std_Copy, 8, 1, 11025, false},
        {"wav_u8.wav", &std_Copy, 8, 1, 0, false},
        {"pluck-pcm8.wav", &std_Copy, 8, 0, 0, false},
        {"pluck-pcm16.wav", &std_Copy, 16, 0, 0, false},
        {"pluck-pcm24-ext.wav", &std_Copy, 24, 2, 11025, false},
        {"tone_mono_44khz_24bit.wav", &std_Copy, 24, 1, 44100, false},
        {"blip.wav", &std_Copy, 0, 0, 0, false},
        {"looped_flute.wav", &std_Copy, 16, 2, 44100, false},
        {"root_key_38.wav", &std_Copy, 16, 1, 44100, false},
        {"clm.wav", &float_Copy, 32, 1, 44100, false},
        {"wavetable_with_loop_at_endings.wav", &float_Copy, 64, 1, 48000, false},
        {"wav_alaw.wav", &alaw_Copy, 8, 0, 0, false},
        {"wav_ms_adpcm.wav", &msadpcm_Copy, 4, 0, 0, false},
        {"tone_stereo_44khz_msadpcm.wav", &msadpcm_Copy, 4, 2, 44100, false},
        {"wav_ima_adpcm.wav", &dviadpcm_Copy, 4, 0, 0, true},
        {"tone_stereo_44khz_imaadpcm.wav", &dviadpcm_Copy, 4, 2, 44100, true},
    };
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = corpusDir() + "/wav/" + c.file;
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.decode, c.decoder);
        if (c.bits) {
            EXPECT_EQ(w.bits, c.bits);
        }
        if (c.channels) {
            EXPECT_EQ(w.channels, c.channels);
        }
        if (c.rate) {
            EXPECT_EQ(w.rate, c.rate);
        }
        std::vector<int16_t> reference = c.sndfileReference ? sndfilePcm(dir, path) : ffmpegPcm(dir, path);
        std::vector<int16_t> ours = kavuPcm(store);
        // ADPCM decoders hand out whole blocks; the length the file declares is what counts.
        EXPECT_GE(ours.size(), size_t(w.length) * w.channels);
        ours.resize(size_t(w.length) * w.channels);
        // As in the ADPCM test, a longer reference is trimmed, while a shorter one makes the
        // comparison below fail.
        if (reference.size() > ours.size()) reference.resize(ours.size());
        EXPECT_EQ(ours, reference);
    }
}

// Needs no peer programs, only the corpus: the expected values are written out in the table.
TEST(WavCorpus, LoopsAndRootKeysOfRealFiles) {
    if (!fileExists(corpusDir() + "/wav")) GTEST_SKIP() << "corpus not found at " << corpusDir();
    struct Case {
        const char* file;
        uint8_t loopFlags;
        uint32_t loopStart, loopEnd;
        uint8_t rootKey;
        uint32_t length;
    };
    // Loop ends are inclusive, so a loop that reaches the end of the data stops at length - 1, as
    // with 186581 of 186582 frames. Without a loop the points still span the whole sample: 0 to
    // 2197 for 2198 frames.
    const Case cases[] = {
        {"looped_flute.wav", kLoopEnabled, 77554, 186581, 60, 186582},
        // A sampler chunk without loops, after an empty cue chunk; its period restates 44100 Hz.
        {"root_key_38.wav", 0, 0, 2197, 38, 2198},
        // Its sampler loop ends at 4096, one past the data: it ends with the last frame.
        {"wavetable_with_loop_at_endings.wav", kLoopEnabled, 0, 4095, 0, 4096},
    };
    test::RecordingHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WaveStore store;
        ASSERT_EQ(store.Imp(corpusDir() + "/wav/" + c.file), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.loopFlags, c.loopFlags);
        EXPECT_EQ(w.loopStart, c.loopStart);
        EXPECT_EQ(w.loopEnd, c.loopEnd);
        EXPECT_EQ(w.rootKey, c.rootKey);
        EXPECT_EQ(w.length, c.length);
    }
}

// ---- layouts found in real files (game data, sound editors' output) that a reader can
// take more than one way: each file is built from its layout and read by KAVU as sox and
// libsndfile read it.

// sox's word on a file: soxi's value for option ("-r", "-c", "-s"), or "" when sox refuses it.
std::string soxInfo(const std::string& option, const std::string& path) {
    std::string out;
    if (test::runProgram({"soxi", option, path}, &out) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// What sox decodes: 16-bit signed, interleaved.
std::vector<int16_t> soxPcm(const test::TempDir& dir, const std::string& path) {
    const std::string raw = dir.file("sox.raw");
    EXPECT_EQ(test::runProgram({"sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", raw}), 0);
    return toSamples(test::readFile(raw));
}

bool haveSox() { return test::haveProgram("sox") && test::haveProgram("soxi"); }

#ifdef KAVU_HAVE_SNDFILE
// What libsndfile reads from a file: its format and its first loop.
struct SndfileView {
    bool opened = false;
    int rate = 0, channels = 0;
    sf_count_t frames = 0;
    bool looped = false;
    uint32_t loopStart = 0, loopEnd = 0;  // as libsndfile gives it: one past the last frame
};

SndfileView sndfileView(const std::string& path) {
    SndfileView v;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return v;
    v.opened = true;
    v.rate = info.samplerate;
    v.channels = info.channels;
    v.frames = info.frames;
    SF_INSTRUMENT inst{};
    if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0) {
        v.looped = inst.loops[0].mode != SF_LOOP_NONE;
        v.loopStart = inst.loops[0].start;
        v.loopEnd = inst.loops[0].end;
    }
    sf_close(f);
    return v;
}
#endif

// The sampler chunk's period disagrees with the format chunk's rate in game files (fmt
// 22,050 Hz beside a period of 22,676 ns, 44,100 Hz's): the format's rate stands.
TEST(WavLayouts, FormatRateStandsWhateverTheSamplerPeriod) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    struct Case {
        uint32_t fmtRate, period;
    };
    const Case cases[] = {{22050, 22676}, {44100, 22675}, {8000, 20833}, {11025, 0}};
    test::TempDir dir;
    test::RecordingHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fmtRate << " Hz, period " << c.period);
        const std::string path = dir.file("period.wav");
        test::writeFile(path, riff({fmt(1, 1, c.fmtRate, 16), data(400), smpl(c.period, 60, 0, 0)}).data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        EXPECT_EQ(std::to_string(store.wave(kWave1)->rate), soxInfo("-r", path));
#ifdef KAVU_HAVE_SNDFILE
        EXPECT_EQ(int(store.wave(kWave1)->rate), sndfileView(path).rate);
#endif
    }
}

// A second file appended to the first at byte 512 (cut short), and forms that hold a
// format or data chunk twice: sox reads the first form's own, first chunks, and so does
// KAVU, to the sample.
TEST(WavLayouts, TheFormsFirstFormatAndDataAsSoxReadsThem) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    Bytes appended = riff({fmt(1, 1, 22050, 16), data(400), chunk("JUNK", Bytes().zeros(60))});
    ASSERT_EQ(appended.size(), 512u);
    const Bytes second = riff({fmt(1, 2, 8000, 8), data(4000)});
    appended.raw(std::vector<uint8_t>(second.data.begin(), second.data.begin() + 100));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a second file appended", appended},
        {"two format chunks", riff({fmt(1, 1, 22050, 16), fmt(1, 2, 11025, 8), data(400)})},
        {"two data chunks", riff({fmt(1, 2, 22050, 16), data(200), data(400)})},
    };
    test::TempDir dir;
    test::RecordingHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("layout.wav");
        test::writeFile(path, c.file.data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(std::to_string(w.rate), soxInfo("-r", path));
        EXPECT_EQ(std::to_string(w.channels), soxInfo("-c", path));
        EXPECT_EQ(std::to_string(w.length), soxInfo("-s", path));
        EXPECT_EQ(kavuPcm(store), soxPcm(dir, path));
    }
}

// WAVE_FORMAT_EXTENSIBLE with the Ambisonic B-format sub-formats: sox and libsndfile
// read them as PCM and float, and so does KAVU, to the sample.
TEST(WavLayouts, AmbisonicSubFormatsReadAsPcmAndFloat) {
    if (!haveSox()) GTEST_SKIP() << "sox missing";
    const std::vector<uint8_t> ambisonicTail = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                                0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    const struct {
        uint16_t subTag, bits, channels;
        const Decoder* decoder;
    } cases[] = {{1, 16, 2, &std_Copy}, {1, 16, 1, &std_Copy}, {3, 32, 2, &float_Copy}};
    test::TempDir dir;
    test::RecordingHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-format " << c.subTag << ", " << c.bits << " bits");
        Bytes samples;
        for (uint32_t i = 0; i < 300u * c.channels; ++i)
            for (int b = 0; b < c.bits / 8; ++b)  // floats of small exponents, PCM of any value
                samples.u8(c.subTag == 3 && b == 3 ? 0x3E : (i * 37 + b * 11) & 0xFF);
        const Bytes file =
            riff({fmt(0xFFFE, c.channels, 22050, c.bits,
                      Bytes().u16le(22).u16le(c.bits).u32le(0).u16le(c.subTag).raw(ambisonicTail)),
                  chunk("data", samples)});
        const std::string path = dir.file("ambisonic.wav");
        test::writeFile(path, file.data);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.decode, c.decoder);
        EXPECT_EQ(std::to_string(w.channels), soxInfo("-c", path));
        EXPECT_EQ(std::to_string(w.length), soxInfo("-s", path));
        EXPECT_EQ(kavuPcm(store), soxPcm(dir, path));
#ifdef KAVU_HAVE_SNDFILE
        const SndfileView peer = sndfileView(path);
        EXPECT_TRUE(peer.opened);
        EXPECT_EQ(w.length, uint32_t(peer.frames));
#endif
    }
}

#ifdef KAVU_HAVE_SNDFILE
// A sound editor's file with one cue point and a region over the whole sample, and no
// sampler chunk: libsndfile reads the cue point and no loop, and KAVU no loop either.
TEST(WavLayouts, OneCuePointWithARegionIsAMarker) {
    const uint32_t frames = 59;
    const Bytes file =
        riff({fmt(1, 1, 11025, 8, Bytes().u16le(0)), data(frames),
              test::list("INFO", {chunk("ISFT", Bytes().text("editor", 7))}), test::cue({{955, 0}}),
              test::list("adtl", {test::ltxt(955, frames), test::labl(955, "MARK955"),
                                  chunk("note", Bytes().u32le(955).text("Range", 6))})});
    test::TempDir dir;
    test::RecordingHost host;
    const std::string path = dir.file("marker.wav");
    test::writeFile(path, file.data);
    const SndfileView peer = sndfileView(path);
    ASSERT_TRUE(peer.opened);
    EXPECT_FALSE(peer.looped);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    uint32_t cues = 0;
    sf_command(f, SFC_GET_CUE_COUNT, &cues, sizeof cues);
    sf_close(f);
    EXPECT_EQ(cues, 1u);
    WaveStore store;
    ASSERT_EQ(store.Imp(path), 1) << lastError();
    const Wavesample& w = *store.wave(kWave1);
    EXPECT_EQ(w.length, uint32_t(peer.frames));
    EXPECT_EQ(w.loopFlags & kLoopEnabled, 0);
}

// Sampler loops past the data: libsndfile keeps them on with the points as stored; KAVU
// keeps them on too, inside the data, ending with its last frame. The first is the
// layout of a game file whose form size stops short of its sampler chunk.
TEST(WavLayouts, SamplerLoopPastTheDataStaysOnAsLibsndfileKeepsIt) {
    const Bytes formTooShort = test::formCutShort(
        riff({fmt(1, 1, 44100, 16), data(2000), smpl(22675, 60, 0, 1, 0, 1510, 1551)}), 14);
    const struct {
        const char* what;
        Bytes file;
        uint32_t loopStart;
    } cases[] = {
        {"start and end past the data, form too short", formTooShort, 999 - 41},
        {"end past the data", riff({fmt(1, 1, 44100, 16), data(2000), smpl(0, 60, 0, 1, 0, 400, 1200)}), 400},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingHost host;
        const std::string path = dir.file("loop.wav");
        test::writeFile(path, c.file.data);
        const SndfileView peer = sndfileView(path);
        ASSERT_TRUE(peer.opened);
        EXPECT_TRUE(peer.looped);
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << lastError();
        const Wavesample& w = *store.wave(kWave1);
        EXPECT_EQ(w.length, uint32_t(peer.frames));
        EXPECT_NE(w.loopFlags & kLoopEnabled, 0);
        EXPECT_EQ(w.loopStart, c.loopStart);
        EXPECT_EQ(w.loopEnd, w.length - 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].title, "Attention!");
    }
}
#endif

}  // namespace
}  // namespace kavu
