// Farandoyle, Oktalyzer, OctaMED, Digitrakker and Delusion module samples checked
// against libxmp: the corpus modules read in place and modules built here; and the
// pitch of MIDI key 60 against the pitch libxmp gives its note 60.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "compat/xmp_compare.h"
#include "compat/xmp_samples.h"
#include "import/tracker2_fixtures.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

#ifdef KAVU_HAVE_LIBXMP

namespace fs = std::filesystem;
using test::Bytes;

fs::path corpusDir() {
    const char* env = std::getenv("KAVU_CORPUS_DIR");
    return env && *env ? fs::path(env) : fs::path(KAVU_CORPUS_DIR);
}

std::set<std::string> malformedFiles(const fs::path& corpus) {
    std::set<std::string> names;
    std::ifstream in(corpus / "SOURCES.md");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0 || line.find("malformed") == std::string::npos) continue;
        size_t end = line.find('`', 3);
        if (end != std::string::npos) names.insert(line.substr(3, end - 3));
    }
    return names;
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | (f[at + 1] << 8) | (uint32_t(f[at + 2]) << 16) | (uint32_t(f[at + 3]) << 24);
}
uint32_t be32(const std::vector<uint8_t>& f, size_t at) {
    return (uint32_t(f[at]) << 24) | (uint32_t(f[at + 1]) << 16) | (f[at + 2] << 8) | f[at + 3];
}

// A Digitrakker record names its sample number, KAVU's wavesample id; libxmp counts
// the records.
std::vector<uint32_t> mdlSampleNumbers(const std::vector<uint8_t>& f) {
    std::vector<uint32_t> numbers;
    if (f.size() < 5) return numbers;
    size_t recordSize = f[4] >= 0x10 ? 58 : 56;
    for (size_t pos = 5; pos + 6 <= f.size();) {
        uint32_t size = le32(f, pos + 2);
        if (f[pos] == 'I' && f[pos + 1] == 'S' && pos + 7 <= f.size()) {
            size_t at = pos + 7;
            for (uint32_t i = 0; i < f[pos + 6] && at + 1 + recordSize <= f.size(); ++i, at += 1 + recordSize)
                numbers.push_back(f[at]);
        }
        pos += 6 + uint64_t(size);
    }
    return numbers;
}

// Oktalyzer's mode 0 and 2 samples hold 7-bit values, which libxmp doubles; the modes
// of the records with data, in order.
std::vector<uint32_t> oktModes(const std::vector<uint8_t>& f) {
    std::vector<uint32_t> modes;
    for (size_t pos = 8; pos + 8 <= f.size();) {
        uint32_t size = be32(f, pos + 4);
        if (std::string(f.begin() + pos, f.begin() + pos + 4) == "SAMP")
            for (size_t at = pos + 8; at + 32 <= pos + 8 + size && at + 32 <= f.size(); at += 32)
                if (be32(f, at + 20) & ~1u) modes.push_back((f[at + 30] << 8) | f[at + 31]);
        pos += 8 + uint64_t(size);
    }
    return modes;
}

// The type word of each OctaMED sample header the sample array points to (0 when none).
std::vector<int16_t> medTypes(const std::vector<uint8_t>& f) {
    std::vector<int16_t> types;
    if (f.size() < 52) return types;
    uint32_t song = be32(f, 8), samples = be32(f, 24);
    if (uint64_t(song) + 788 > f.size()) return types;
    for (uint32_t i = 0; i < f[song + 787] && i < 63 && uint64_t(samples) + 4 * i + 4 <= f.size(); ++i) {
        uint32_t at = be32(f, samples + 4 * i);
        types.push_back(at && uint64_t(at) + 6 <= f.size() ? int16_t((f[at + 4] << 8) | f[at + 5]) : 0);
    }
    return types;
}

// libxmp numbers an OctaMED module's samples in its own order, KAVU by instrument;
// KAVU leaves out synthetic and hybrid instruments (negative types) and keeps the
// first octave of a multi-octave one.
void medRules(compat::CompareRules& rules, const std::string& path, const std::vector<uint8_t>& file) {
    std::vector<test::SampleSummary> peer;
    if (!test::xmpSamples(path, peer)) return;
    std::vector<int16_t> types = medTypes(file);
    rules.waveId = [peer](int i) {
        return size_t(i) < peer.size() && peer[size_t(i)].instrument >= 0
                   ? uint32_t(peer[size_t(i)].instrument)
                   : kIdMask;
    };
    rules.peerOnly = [peer, types](int i) {
        const test::SampleSummary& s = peer.at(size_t(i));
        if (s.instrument < 0) return false;
        bool synthetic = size_t(s.instrument) < types.size() && types[size_t(s.instrument)] < 0;
        return synthetic || s.subIndex > 0;
    };
}

compat::CompareRules rulesFor(const std::string& format, const std::string& path) {
    compat::CompareRules rules;
    std::vector<uint8_t> file = test::readFile(path);
    if (format == "mdl") {
        std::vector<uint32_t> numbers = mdlSampleNumbers(file);
        rules.waveId = [numbers](int i) { return size_t(i) < numbers.size() ? numbers[size_t(i)] : kIdMask; };
    } else if (format == "med") {
        medRules(rules, path, file);
    } else if (format == "okt") {
        std::vector<uint32_t> modes = oktModes(file);
        rules.adjustKavu = [modes](int i, compat::SampleView& kavu) {
            if (size_t(i) >= modes.size() || modes[size_t(i)] == 1) return;
            for (int32_t& v : kavu.pcm) v = static_cast<int8_t>(static_cast<uint8_t>(v << 1));
        };
    }
    return rules;
}

void report(const std::string& name, const compat::ModuleComparison& c) {
    std::cout << name << ": libxmp " << (c.peerLoaded ? c.peerType : std::string("refused")) << ", "
              << c.peerSamples << " samples; kavu " << (c.kavuRead ? "read" : c.kavuError) << "; "
              << c.compared << " compared, " << c.diffs.size() << " differ\n";
    for (const std::string& d : c.diffs) std::cout << "  DIFF " << d << "\n";
    for (const std::string& n : c.notes) std::cout << "  note " << n << "\n";
}

std::vector<fs::path> filesOf(const fs::path& dir) {
    std::vector<fs::path> paths;
    if (!fs::is_directory(dir)) return paths;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Files under a folder that are another format (the pre-MMD OctaMED files) are read
// by other rows, if at all.
bool ownFormat(const std::string& folder, const fs::path& path) {
    std::vector<uint8_t> file = test::readFile(path.string());
    uint8_t head[kDetectSize] = {};
    std::copy_n(file.begin(), std::min(file.size(), sizeof head), head);
    return importFormat(importRowOf(folder)).detect(head) > 0;
}

const char* const kFolders[] = {"far", "okt", "med", "mdl"};

TEST(TrackerPeer2, CorpusModulesMatchLibxmp) {
    fs::path corpus = corpusDir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::set<std::string> malformed = malformedFiles(corpus);
    int files = 0;
    for (const char* folder : kFolders) {
        for (const fs::path& path : filesOf(corpus / folder)) {
            std::string name = std::string(folder) + "/" + path.filename().string();
            compat::ModuleComparison c =
                compat::compareWithLibxmp(path.string(), rulesFor(folder, path.string()));
            report(name, c);
            ++files;
            if (malformed.count(name) || !ownFormat(folder, path)) continue;
            EXPECT_TRUE(c.kavuRead || !c.peerLoaded) << name << ": " << c.kavuError;
            EXPECT_TRUE(c.diffs.empty()) << name;
        }
    }
    if (files == 0) GTEST_SKIP() << "no module files in the corpus";
}

// libxmp 4.5 has no reader of the RIFF-based digital sound modules: each corpus
// module's wavesamples are checked against its "INST" chunks found by a plain scan
// (chunks follow one another unpadded), the data right after each 64-byte record.
TEST(TrackerPeer2, CorpusDigitalSoundModulesHoldTheirInstChunks) {
    fs::path corpus = corpusDir();
    std::vector<fs::path> paths = filesOf(corpus / "dsm");
    if (paths.empty()) GTEST_SKIP() << "no digital sound modules in the corpus";
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.filename().string());
        std::vector<uint8_t> f = test::readFile(path.string());
        std::vector<std::vector<uint8_t>> expected;
        for (size_t pos = 12; pos + 8 <= f.size();) {
            uint32_t size = le32(f, pos + 4);
            if (std::string(f.begin() + pos, f.begin() + pos + 4) == "INST" && pos + 8 + 64 <= f.size()) {
                uint32_t length = le32(f, pos + 8 + 16);
                size_t from = pos + 8 + 64;
                if (length)
                    expected.emplace_back(f.begin() + from, f.begin() + std::min(f.size(), from + length));
            }
            pos += 8 + uint64_t(size);
        }
        test::RecordingHost quiet;
        WaveStore store;
        ASSERT_EQ(store.Imp(path.string()), 1);
        ASSERT_FALSE(expected.empty());
        for (uint32_t id = 0, n = 0; n < expected.size(); ++id) {
            Wavesample* w = store.wave(kWaveKind | id);
            if (!w) continue;
            EXPECT_EQ(test::decodeAll(store, *w).pcm, expected[n]) << "wave " << id;
            ++n;
            ASSERT_LT(id, 1000u);
        }
    }
}

// ---- modules built here ----

struct BuiltModule {
    const char* name;
    Bytes bytes;
    int samples;  // samples both sides must hold
};

std::vector<BuiltModule> builtModules() {
    using namespace test::trackers;
    FarSample looped{"looped", ramp(200, 1), 40, 200, 0, 8};
    FarSample wide{"wide", ramp(120, 2), 20, 100, 1, 8};
    FarSample plain{"plain", ramp(50, 3)};
    OktSample ok1{"first", ramp(300, 4), 10, 40};
    OktSample ok2{"second", ramp(64, 5)};
    MedSample m1{"med one", ramp(256, 6), 0, 8, 64, 48, -12};
    MedSample m2{"med two", ramp(100, 7), 0, 0, 0, 64, 5};
    // libxmp 4.5 wants patterns and tracks in Digitrakker and X-Tracker modules, which
    // these builders leave out: the corpus modules check the Digitrakker reader.
    return {
        {"built.far", farModule({{0, looped}, {3, wide}, {9, plain}}), 3},
        {"built.okt", oktModule({ok1, {}, ok2}), 2},
        {"built.med", medModule({m1, m2}), 2},
    };
}

TEST(TrackerPeer2, BuiltModulesMatchLibxmp) {
    test::TempDir dir;
    for (const BuiltModule& m : builtModules()) {
        std::string path = dir.file(m.name);
        test::writeFile(path, m.bytes.data);
        std::string ext = fs::path(m.name).extension().string().substr(1);
        compat::ModuleComparison c = compat::compareWithLibxmp(path, rulesFor(ext, path));
        report(m.name, c);
        EXPECT_TRUE(c.peerLoaded) << m.name;
        EXPECT_TRUE(c.kavuRead) << m.name;
        EXPECT_EQ(c.compared, m.samples) << m.name;
        EXPECT_TRUE(c.diffs.empty()) << m.name;
    }
}

// ---- pitch of MIDI key 60 ----

// The pitch in cents over 1 Hz at which KAVU plays MIDI key 60 of a wavesample.
double kavuCents(const Wavesample& w) {
    return 1200.0 * std::log2(double(w.rate)) + 100.0 * (60 - w.rootKey) + w.fineTune * 100.0 / 128;
}

// libxmp plays note 60 of a sample at 8363 Hz moved by its transpose and fine tune. Its
// OctaMED loader adds three octaves to every transpose, its MED notes sitting three
// octaves lower than its other formats' notes.
double peerCents(const xmp_subinstrument& sub, int noteBase) {
    return 1200.0 * std::log2(8363.0) + 100.0 * (sub.xpo - noteBase) + sub.fin * 100.0 / 128;
}

struct PitchCheck {
    int compared = 0;
    std::vector<std::string> diffs;
};

// Every wavesample that libxmp plays as the first sample of an instrument: KAVU's key 60
// within 25 cents of libxmp's note 60. waveOf gives KAVU's id of libxmp's instrument and
// sample index.
PitchCheck comparePitch(const std::string& path, int noteBase, bool byInstrument) {
    PitchCheck check;
    test::RecordingHost quiet;
    WaveStore store;
    if (!store.Imp(path)) return check;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) == 0) {
        xmp_module_info info;
        xmp_get_module_info(ctx, &info);
        for (int i = 0; i < info.mod->ins; ++i) {
            if (info.mod->xxi[i].nsm < 1) continue;
            const xmp_subinstrument& sub = info.mod->xxi[i].sub[0];
            Wavesample* w = store.wave(kWaveKind | uint32_t(byInstrument ? i : sub.sid));
            if (!w) continue;
            double cents = kavuCents(*w) - peerCents(sub, noteBase);
            ++check.compared;
            if (std::fabs(cents) > 25)
                check.diffs.push_back("instrument " + std::to_string(i) + ": rate " +
                                      std::to_string(w->rate) + " root " + std::to_string(w->rootKey) + ", " +
                                      std::to_string(cents) + " cents from libxmp");
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return check;
}

TEST(TrackerPeer2, KeySixtyPlaysLibxmpsNoteSixty) {
    fs::path corpus = corpusDir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int compared = 0;
    // Digitrakker's rate stays inside libxmp (its public record has no rate), so only
    // these formats can be checked through it.
    for (const char* folder : {"far", "okt", "med"}) {
        for (const fs::path& path : filesOf(corpus / folder)) {
            if (!ownFormat(folder, path)) continue;
            bool med = std::string(folder) == "med";
            PitchCheck c = comparePitch(path.string(), med ? 36 : 0, med);
            compared += c.compared;
            for (const std::string& d : c.diffs)
                ADD_FAILURE() << folder << "/" << path.filename() << " " << d;
        }
    }
    EXPECT_GT(compared, 50);
}

#endif  // KAVU_HAVE_LIBXMP

}  // namespace
}  // namespace kavu
