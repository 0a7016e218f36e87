// GF1 patches against the real thing: Debian's freepats and the corpus patches import with the
// counts, key ranges, loops and PCM that their bytes hold, write back through pat_Write and read
// back equal; TiMidity++ plays a patch that pat_Write wrote, and rings a drum as long as the
// sampler does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "formats/guspatch.h"
#include "import/readers.h"
#include "sampler/offline_render.h"
#include "tests/support/test_support.h"

namespace kavu {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFreepats = "/usr/share/midi/freepats";

// Callers must keep at + 2 within b (at + 4 for le32), since the indexing is unchecked.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// The key whose frequency is nearest (key 0 is 8175 thousandths of a hertz).
int nearestKey(uint32_t frequency) {
    // Zero gives 255, above every MIDI key. checkImport then clamps it to 127 as a high key, while
    // as a low key it leaves the range empty.
    if (frequency == 0) return 255;
    auto keyHz = [](int k) { return 8175.0 * std::exp2(k / 12.0); };
    // Rounding down gives the key at or below the frequency, and the last line then compares
    // distances in hertz. 261000 lands just under key 60 (261600), so below is 59, but key 60 is
    // 600 away against about 14082 for key 59, and 60 is returned. A tie goes to the lower key.
    const int below = static_cast<int>(std::floor(12.0 * std::log2(frequency / 8175.0)));
    if (below < 0) return 0;
    return frequency - keyHz(below) <= keyHz(below + 1) - frequency ? below : below + 1;
}

// A name as the store keeps it: up to the first NUL, without blanks around it.
std::string storedName(const uint8_t* field, size_t width, const char* unnamed) {
    // The field may fill its whole width with no NUL, so the string is built with an explicit
    // length first, and the c_str() assignment then cuts it at the first NUL.
    std::string s(reinterpret_cast<const char*>(field), width);
    s = s.c_str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s.empty() ? unnamed : s;
}

// What the patch's own bytes say, walked independently of the reader.
struct WaveFacts {
    std::string name;
    // offset is the file position of the PCM. size, loopStart and loopEnd are in bytes as stored,
    // so 16-bit waves need them halved to get frames.
    uint32_t offset, size, loopStart, loopEnd, rate;
    int lowKey, highKey, rootKey;
    // checkImport reads bit 0 as 16-bit data, bit 1 as unsigned data, and the kLoopEnabled bit as
    // the loop switch.
    uint8_t modes;
};
struct LayerFacts {
    std::string name;
    std::vector<WaveFacts> waves;
};

// Flattens the file to one entry per layer, in file order. An instrument with two layers gives two
// entries of the same name, and a layer without waves still gives one, which keeps the positions
// in step with the ids checkImport expects.
std::vector<LayerFacts> walkPatch(const std::vector<uint8_t>& f) {
    std::vector<LayerFacts> layers;
    // pos steps over a 129-byte file header, then 63 bytes per instrument, 47 per layer and 96
    // plus the PCM per wave. The first wave header is thus at 129 + 63 + 47 = 239 and its PCM at
    // 335. Each count is read before pos leaves the header that holds it.
    size_t pos = 129;
    for (int i = 0, n = f.at(82); i < n; ++i) {
        const std::string name = storedName(&f.at(pos + 2), 16, "unnamed inst");
        int layerCount = f.at(pos + 22);
        pos += 63;
        for (int l = 0; l < layerCount; ++l) {
            LayerFacts layer{name, {}};
            int waveCount = f.at(pos + 6);
            pos += 47;
            for (int w = 0; w < waveCount; ++w) {
                WaveFacts wf;
                wf.name = storedName(&f.at(pos), 7, "unnamed wave");
                wf.size = le32(f, pos + 8);
                wf.loopStart = le32(f, pos + 12);
                wf.loopEnd = le32(f, pos + 16);
                wf.rate = le16(f, pos + 20);
                wf.lowKey = nearestKey(le32(f, pos + 22));
                wf.highKey = nearestKey(le32(f, pos + 26));
                wf.rootKey = nearestKey(le32(f, pos + 30));
                wf.modes = f.at(pos + 55);
                wf.offset = static_cast<uint32_t>(pos + 96);
                pos += 96 + wf.size;
                layer.waves.push_back(wf);
            }
            layers.push_back(layer);
        }
    }
    return layers;
}

std::vector<std::string> patchFiles() {
    std::vector<std::string> files;
    for (const std::string& dir : {std::string(kFreepats), std::string(KAVU_CORPUS_DIR) + "/pat"}) {
        std::error_code ec;
        // A missing directory is passed over, so either source of patches may be absent; the test
        // skips when both yield nothing.
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.path().extension() == ".pat") files.push_back(e.path().string());
    }
    // Directory iteration has no defined order; sorting makes runs visit the files in the same
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// Checks one imported patch against its own bytes.
void checkImport(WaveStore& store, const std::vector<uint8_t>& bytes, const std::string& path) {
    // Both ids count from 1 through the whole file and do not restart at a layer or instrument, so
    // the reader has to number its items in file order.
    uint32_t waveId = 0, instId = 0;
    for (const LayerFacts& layer : walkPatch(bytes)) {
        ++instId;
        int expectedMap[128];
        std::fill(std::begin(expectedMap), std::end(expectedMap), -1);
        for (const WaveFacts& f : layer.waves) {
            ++waveId;
            Wavesample* w = store.wave(kWaveKind | waveId);
            ASSERT_TRUE(w) << path << " wave " << waveId;
            // Doubles as a shift from bytes to frames: 1000 bytes of 16-bit data are 1000 >> 1 =
            // 500 frames, and 8-bit sizes stay as they are.
            const int is16 = f.modes & 1;
            EXPECT_NE(std::string(w->name).find(f.name), std::string::npos) << path;
            EXPECT_EQ(w->length, f.size >> is16) << path;
            EXPECT_EQ(w->loopStart, f.loopStart >> is16) << path;
            // The patch stores the frame after the loop.
            const uint32_t storedEnd = f.loopEnd >> is16;
            // The store's loopEnd is the last frame inside the loop. A 16-bit wave with 200 stored
            // is frame 100, so 99 is expected; a stored zero stays zero instead of wrapping
            // around.
            EXPECT_EQ(w->loopEnd, storedEnd ? storedEnd - 1 : 0) << path;
            EXPECT_EQ(w->rate, f.rate) << path;
            EXPECT_EQ(w->rootKey, f.rootKey) << path;
            EXPECT_EQ(w->bits, is16 ? 16 : 8) << path;
            EXPECT_EQ(w->isSigned, (f.modes & 2) ? 0u : 1u) << path;
            EXPECT_EQ(w->loopFlags & kLoopEnabled, f.modes & kLoopEnabled) << path;
            test::Decoded d = test::decodeAll(store, *w);
            ASSERT_EQ(d.result, 1) << path;
            // Decoding must hand back the file's bytes untouched, so unsigned data stays unsigned
            // and the size is compared in bytes, not frames.
            ASSERT_EQ(d.pcm.size(), f.size) << path;
            EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), bytes.begin() + f.offset))
                << path << " wave " << waveId;
            // Where key ranges overlap, the later wave overwrites the earlier one, and the
            // imported key map must resolve them the same way.
            for (int k = std::max(f.lowKey, 0); k <= std::min(f.highKey, 127); ++k)
                expectedMap[k] = static_cast<int>(waveId);
        }
        const Instrument* inst = store.instrument(kInstKind | instId);
        const bool anyKey =
            std::any_of(std::begin(expectedMap), std::end(expectedMap), [](int v) { return v >= 0; });
        // A layer whose waves cover no key must have no instrument, yet it has used up its id, so
        // the next layer is still looked up one higher.
        ASSERT_EQ(inst != nullptr, anyKey) << path << " layer " << instId;
        if (!inst) continue;
        EXPECT_NE(std::string(inst->name).find(layer.name), std::string::npos) << path;
        for (int k = 0; k < 128; ++k) {
            // An unmapped key still carries the wave kind bits, combined with kNoItem.
            const uint32_t want = expectedMap[k] < 0 ? kNoItem : uint32_t(expectedMap[k]);
            EXPECT_EQ(inst->layer.keyMap[k], kWaveKind | want) << path << " key " << k;
        }
    }
}

bool loopOn(const Wavesample& w) { return (w.loopFlags & kLoopEnabled) != 0; }

void checkWaveWrittenBack(WaveStore& sa, const Wavesample& a, WaveStore& sb, Wavesample& b,
                          const std::string& where) {
    // A loop that runs to the end gains one frame after the data, a copy of the first.
    const bool extended = loopOn(a) && a.loopEnd + 1 >= a.length;
    EXPECT_EQ(std::string(b.name), std::string(a.name).substr(0, 7)) << where;
    EXPECT_EQ(b.length, a.length + (extended ? 1 : 0)) << where;
    EXPECT_EQ(b.loopStart, a.loopStart) << where;
    EXPECT_EQ(b.loopEnd, a.loopEnd) << where;
    EXPECT_EQ(b.loopStartFrac, a.loopStartFrac) << where;
    EXPECT_EQ(b.loopEndFrac, a.loopEndFrac) << where;
    EXPECT_EQ(b.loopFlags, a.loopFlags) << where;
    EXPECT_EQ(b.bits, a.bits) << where;
    EXPECT_EQ(b.isSigned, a.isSigned) << where;
    EXPECT_EQ(b.rate, a.rate) << where;
    EXPECT_EQ(b.rootKey, a.rootKey) << where;
    EXPECT_EQ(b.fineTune, a.fineTune) << where;
    EXPECT_EQ(b.pan, a.pan) << where;
    EXPECT_EQ(b.scaleKey, a.scaleKey) << where;
    EXPECT_EQ(b.scaleFactor, a.scaleFactor) << where;
    if (loopOn(a)) {
        // The envelope travels with looped waves; stages that never end (increment 0) have
        // no ramp byte that gives their time back.
        const int levels[] = {1, 3, 4, 5, 6, 7};
        for (int i : levels) EXPECT_EQ(b.envelopeLevels[i], a.envelopeLevels[i]) << where << " level " << i;
        if (a.envelopeTimes[1] != 0xFFFFFF) {
            // Stages 1 and 2 are compared by their sum, so times of 300 and 200 may come back
            // divided differently as long as they total 500. That is also why level 2, the point
            // between them, is absent from the list of levels.
            EXPECT_EQ(b.envelopeTimes[1] + b.envelopeTimes[2], a.envelopeTimes[1] + a.envelopeTimes[2])
                << where;
        }
        for (int i : {0, 3, 4, 5, 6}) {
            if (a.envelopeTimes[i] != 0xFFFFFF) {
                EXPECT_EQ(b.envelopeTimes[i], a.envelopeTimes[i]) << where << " time " << i;
            }
        }
    }
    std::vector<uint8_t> want = test::decodeAll(sa, const_cast<Wavesample&>(a)).pcm;
    if (extended) want.insert(want.end(), want.begin(), want.begin() + a.bytesPerSample);
    EXPECT_EQ(test::decodeAll(sb, b).pcm, want) << where;
}

// Exports one instrument, imports it into a second store and compares the two. The output name is
// fixed, so each call replaces the previous call's file.
void checkWriteBack(WaveStore& sa, ItemKey instKey, const test::TempDir& dir, const std::string& path) {
    const Instrument& a = *sa.instrument(instKey);
    const std::string out = dir.file("back.pat");
    ASSERT_EQ(sa.Exp(out, instKey), 1) << path;
    WaveStore sb;
    ASSERT_EQ(sb.Imp(out), 1) << path;
    // The written patch holds a single instrument, so it comes back with id 1, and its waves are
    // numbered from 1 in the order of the splits.
    const Instrument* b = sb.instrument(kInstKind | 1);
    ASSERT_TRUE(b) << path;
    EXPECT_EQ(std::string(b->name), std::string(a.name).substr(0, 16)) << path;
    EXPECT_EQ(std::string(b->notice), std::string(a.notice).substr(0, 60)) << path;
    EXPECT_EQ(b->layer.layerVolume, a.layer.layerVolume) << path;
    ASSERT_EQ(b->layer.splitCount, a.layer.splitCount) << path;
    for (int i = 0; i < a.layer.splitCount; ++i) {
        Wavesample* wb = sb.wave(kWaveKind | uint32_t(i + 1));
        ASSERT_TRUE(wb) << path;
        checkWaveWrittenBack(sa, *sa.wave(a.layer.splits[i].waveKey), sb, *wb,
                             path + " split " + std::to_string(i));
    }
    // The patch holds keys up to 119; each range is written one key wider, and the next
    // wave takes that key back, so only a key left empty can gain the wave below it.
    for (int k = 0; k < 128; ++k) {
        // The search runs through all splits without stopping, so the last one that covers the key
        // wins when ranges overlap.
        int split = -1;
        for (int i = 0; i < a.layer.splitCount; ++i)
            if (a.layer.splits[i].lowKey <= k && k <= a.layer.splits[i].highKey) split = i;
        const uint32_t got = b->layer.keyMap[k] & kIdMask;
        if (k >= 120) {
            EXPECT_EQ(got, kNoItem) << path << " key " << k;
        } else if (split >= 0) {
            EXPECT_EQ(got, uint32_t(split + 1)) << path << " key " << k;
        } else if (got != kNoItem) {
            // With splits on 0-59 and 70-119, the first is written as 0-60. Key 60 may then play
            // wave 1, because that split's highKey is 59, but keys 61 to 69 must stay empty.
            EXPECT_EQ(a.layer.splits[got - 1].highKey, k - 1) << path << " key " << k;
        }
    }
}

TEST(GusPatchPeers, RealPatchesImportAndWriteBackFaithfully) {
    const std::vector<std::string> files = patchFiles();
    if (files.empty()) GTEST_SKIP() << "no freepats and no corpus patches";
    test::TempDir dir;
    int instruments = 0;
    for (const std::string& path : files) {
        // A fresh store per file makes ids start at 1 again, which checkImport relies on.
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1) << path;
        checkImport(store, test::readFile(path), path);
        for (const auto& [key, record] : store.items())
            if (std::holds_alternative<Instrument>(record)) {
                checkWriteBack(store, static_cast<ItemKey>(key), dir, path);
                ++instruments;
            }
    }
    // Without this the test would pass even if no import had produced an instrument to write back.
    EXPECT_GT(instruments, 0);
}

// A format 0 MIDI file: program 0, then each key for one second (120 bpm, 960 ticks a second).
std::vector<uint8_t> notesSong(const std::vector<int>& keys) {
    // The track is built first because its byte count goes into the MTrk header.
    test::Bytes track;
    track.u8(0).u8(0xC0).u8(0);
    for (int key : keys) {
        track.u8(0).u8(0x90).u8(key).u8(100);
        // 0x87 0x40 is a variable-length delta of 7 * 128 + 64 = 960 ticks. The next note-on has
        // delta 0, so the n-th key sounds from second n to n + 1, counting from zero.
        track.u8(0x87).u8(0x40).u8(0x80).u8(key).u8(64);
    }
    // A delta of 3 * 128 + 96 = 480 ticks leaves half a second after the last note-off before the
    // track ends.
    track.u8(0x83).u8(0x60).u8(0xFF).u8(0x2F).u8(0);
    test::Bytes song;
    song.tag("MThd").u32be(6).u16be(0).u16be(1).u16be(480);
    song.tag("MTrk").u32be(static_cast<uint32_t>(track.size())).raw(track.data);
    return song.data;
}

struct Rendering {
    int status = -1;
    std::string output;
    std::vector<int16_t> left;  // the first channel of the 44100 Hz rendering
};

Rendering renderWithTimidity(const test::TempDir& dir, const std::string& patch,
                             const std::vector<int>& keys) {
    Rendering r;
    // The configuration maps program 0 of bank 0, the one notesSong selects, to the patch. The
    // name is looked up in dir, so the patch must already be there.
    test::writeFile(dir.file("kavu.cfg"), [&] {
        std::string cfg = "dir " + dir.path() + "\nbank 0\n0 " + patch + "\n";
        return std::vector<uint8_t>(cfg.begin(), cfg.end());
    }());
    test::writeFile(dir.file("song.mid"), notesSong(keys));
    std::string out, err;
    // Reverb and chorus are off so that they add nothing to the pitch and ring time being
    // measured. The 44100 Hz rate is the one frequencyBetween assumes.
    r.status =
        test::runProgram({"timidity", "-c", dir.file("kavu.cfg"), "-Ow", "-o", dir.file("out.wav"), "-s",
                          "44100", "--no-anti-alias", "-EFreverb=0", "-EFchorus=0", dir.file("song.mid")},
                         &out, &err);
    r.output = out + err;
    const std::vector<uint8_t> wav = test::readFile(dir.file("out.wav"));
    // left stays empty when there is no usable WAV, and the callers' checks on size or peak then
    // fail with the program's output shown.
    if (wav.size() < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF") return r;
    uint32_t channels = 2;
    for (size_t pos = 12; pos + 8 <= wav.size();) {
        const std::string id(wav.begin() + pos, wav.begin() + pos + 4);
        const uint32_t size = le32(wav, pos + 4);
        if (id == "fmt ") channels = le16(wav, pos + 10);
        if (id == "data") {
            // Reading stops at the end of the file even if the chunk claims more, and an
            // incomplete last frame is dropped. With two channels the step is 4 bytes, of which
            // the first 2 are kept.
            for (size_t at = pos + 8; at + 2 * channels <= std::min<size_t>(wav.size(), pos + 8 + size);
                 at += 2 * channels)
                r.left.push_back(static_cast<int16_t>(le16(wav, at)));
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return r;
}

// Rising zero crossings per second over [from, to) seconds.
double frequencyBetween(const std::vector<int16_t>& s, double from, double to) {
    // A window past the end of the rendering counts nothing and gives 0. At 440 Hz, 0.3 to 0.9 s
    // holds about 264 crossings, and 264 / 0.6 = 440; one crossing more or less shifts the result
    // by about 1.7 Hz, well inside the 2% tolerance.
    const size_t a = static_cast<size_t>(from * 44100), b = std::min(s.size(), size_t(to * 44100));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return crossings / (to - from);
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int(v)));
    return p;
}

TEST(GusPatchPeers, TimidityPlaysAWrittenPatchAtItsPitch) {
    if (!test::haveProgram("timidity")) GTEST_SKIP() << "timidity is not installed";
    test::TempDir dir;
    // One second of a 440 Hz sine at 44100 Hz, looped over its whole length, root key A4.
    std::vector<uint8_t> pcm;
    // 44100 frames hold exactly 440 cycles, so the wave joins up with its own start when it loops
    // and the crossings stay regular.
    for (int i = 0; i < 44100; ++i) {
        const int v = static_cast<int>(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / 44100)));
        pcm.push_back(static_cast<uint8_t>(v));
        pcm.push_back(static_cast<uint8_t>(v >> 8));
    }
    test::writeFile(dir.file("sine.raw"), pcm);
    WaveStore store;
    // The raw file has no header, so these fields alone tell the store how to read it.
    Wavesample& w = store.createWavesample(1, &std_Copy, "sine", 4);
    w.source = store.keepSource(dir.file("sine.raw"));
    w.bits = 16;
    w.bytesPerSample = 2;
    w.isSigned = 1;
    w.length = 44100;
    w.rate = 44100;
    w.rootKey = 69;
    w.loopStart = 0;
    w.loopEnd = 44100;
    w.loopFlags = kLoopEnabled;
    // The key names a wavesample, not an instrument, so this also covers exporting a lone wave as
    // a patch.
    ASSERT_EQ(store.Exp(dir.file("sine.pat"), kWaveKind | 1), 1);

    const Rendering r = renderWithTimidity(dir, "sine.pat", {69, 81});
    ASSERT_EQ(r.status, 0) << r.output;
    // Both windows below must lie inside the rendering. They start 0.3 s into each note and stop
    // 0.1 s before its end, away from the attack and the change of key.
    ASSERT_GT(r.left.size(), 44100u * 2) << r.output;
    EXPECT_GT(peak(r.left), 1000) << r.output;
    EXPECT_NEAR(frequencyBetween(r.left, 0.3, 0.9), 440.0, 440.0 * 0.02);
    EXPECT_NEAR(frequencyBetween(r.left, 1.3, 1.9), 880.0, 880.0 * 0.02);
}

TEST(GusPatchPeers, TimidityPlaysARealPatchWrittenBack) {
    if (!test::haveProgram("timidity")) GTEST_SKIP() << "timidity is not installed";
    std::string source;
    for (const std::string& candidate : {std::string(KAVU_CORPUS_DIR) + "/pat/acpiano.pat",
                                         std::string(kFreepats) + "/Tone_000/000_Acoustic_Grand_Piano.pat"})
        if (source.empty() && fs::exists(candidate)) source = candidate;
    if (source.empty()) GTEST_SKIP() << "no corpus patch and no freepats";
    test::TempDir dir;
    WaveStore store;
    ASSERT_EQ(store.Imp(source), 1);
    // Zero marks that nothing was found; if there are several instruments, the last in the store's
    // order is exported.
    ItemKey inst = 0;
    for (const auto& [key, record] : store.items())
        if (std::holds_alternative<Instrument>(record)) inst = static_cast<ItemKey>(key);
    ASSERT_NE(inst, 0u);
    ASSERT_EQ(store.Exp(dir.file("piano.pat"), inst), 1);
    const Rendering r = renderWithTimidity(dir, "piano.pat", {60, 72});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GT(peak(r.left), 1000) << r.output;
}

// Seconds up to the last sample above a hundredth of the peak.
template <typename T>
double ringsFor(const std::vector<T>& s, double rate) {
    // The threshold is relative to the buffer's own peak, so renderings with different sample
    // types and gains can be compared. With a peak of 12000, the last sample above 120 at index
    // 22049 gives 22050 / 44100 = 0.5 s. Silence gives 0.
    double most = 0;
    for (T v : s) most = std::max(most, std::abs(double(v)));
    for (size_t i = s.size(); i > 0; --i)
        if (std::abs(double(s[i - 1])) > most / 100) return static_cast<double>(i) / rate;
    return 0;
}

TEST(GusPatchPeers, TimidityAndTheSamplerRingADrumAlike) {
    if (!test::haveProgram("timidity")) GTEST_SKIP() << "timidity is not installed";
    // Envelopes that end at level 246 with no sustain: the note holds until the sample ends.
    for (const char* file : {"035_Kick_1.pat", "040_Snare_2.pat", "046_Hi-Hat_Open.pat"}) {
        const std::string path = std::string(kFreepats) + "/Drum_000/" + file;
        if (!fs::exists(path)) GTEST_SKIP() << "freepats is not installed";
        test::TempDir dir;
        // The copy puts the patch in the directory that the TiMidity++ configuration names.
        fs::copy_file(path, dir.file("drum.pat"));
        const Rendering r = renderWithTimidity(dir, "drum.pat", {60});
        ASSERT_EQ(r.status, 0) << r.output;
        WaveStore store;
        ASSERT_EQ(store.Imp(path), 1);
        std::string error;
        auto program = prepareSamplerProgram(store, kInstKind | 1, &error);
        ASSERT_NE(program, nullptr) << error;
        // The packed events match notesSong({60}): 0x643C90 is status 0x90, key 0x3C = 60,
        // velocity 0x64 = 100, and 0x403C80 is the note-off a second later with velocity 64.
        const RenderedAudio ours = renderOffline(*program, {{0.0, 0x643C90}, {1.0, 0x403C80}}, 44100, 1.0);
        const double theirs = ringsFor(r.left, 44100);
        // The tolerance below scales with theirs, so this lower bound keeps two silent renderings
        // from counting as alike.
        EXPECT_GT(theirs, 0.05) << file;
        EXPECT_NEAR(ringsFor(ours.left, 44100), theirs, 0.25 * theirs) << file;
    }
}

}  // namespace
}  // namespace kavu
