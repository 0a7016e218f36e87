// Tracker module samples checked against libxmp: the corpus modules read in place, and
// small modules built here byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compat/xmp_compare.h"
#include "import/tracker_fixtures.h"
#include "support/test_support.h"

namespace kavu {
namespace {

#ifdef KAVU_HAVE_LIBXMP

namespace fs = std::filesystem;

// The corpus folder: KAVU_CORPUS_DIR in the environment overrides the built-in place
// (a worktree checked out elsewhere reads the shared corpus in place this way).
fs::path corpusDir() {
    const char* env = std::getenv("KAVU_CORPUS_DIR");
    return env && *env ? fs::path(env) : fs::path(KAVU_CORPUS_DIR);
}

const char* const kModuleFolders[] = {"mod", "669", "mtm", "stm", "s3m", "psm", "ult"};

// The corpus marks its deliberately broken files (truncated or invalid on purpose) as
// "malformed" in SOURCES.md; for those KAVU only has to stay safe.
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

// Modules that libxmp reads under these extensions but that are other formats than the
// ones KAVU's readers handle: the chunked PSM of Epic MegaGames and Sinaria, and
// Soundtracker 2.6 / Ice Tracker modules (tag "MTN" or "IT10" at offset 1464).
bool foreignFormat(const std::string& peerType) {
    for (const char* type : {"MASI", "Sinaria", "Soundtracker 2.6", "Ice Tracker"})
        if (peerType.find(type) != std::string::npos) return true;
    return false;
}

// A PSM sample record names its own sample number, which is KAVU's wavesample id;
// libxmp counts the records.
std::vector<uint32_t> psmSampleNumbers(const std::string& path) {
    std::vector<uint8_t> file = test::readFile(path);
    std::vector<uint32_t> numbers;
    if (file.size() < 146) return numbers;
    uint32_t count = file[76] | (file[77] << 8);
    uint64_t at = file[94] | (file[95] << 8) | (uint32_t(file[96]) << 16) | (uint64_t(file[97]) << 24);
    for (uint32_t i = 0; i < count && at + 64 * (i + 1) <= file.size(); ++i) {
        const uint8_t* rec = file.data() + at + 64 * i;
        numbers.push_back(rec[45] | (rec[46] << 8));
    }
    return numbers;
}

compat::CompareRules rulesFor(const std::string& folder, const std::string& path) {
    compat::CompareRules rules;
    if (folder == "psm") {
        std::vector<uint32_t> numbers = psmSampleNumbers(path);
        rules.waveId = [numbers](int index) {
            return size_t(index) < numbers.size() ? numbers[size_t(index)] : kIdMask;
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

TEST(TrackerPeer, CorpusModulesMatchLibxmp) {
    fs::path corpus = corpusDir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::set<std::string> malformed = malformedFiles(corpus);
    int files = 0;
    for (const char* folder : kModuleFolders) {
        fs::path dir = corpus / folder;
        if (!fs::is_directory(dir)) continue;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::string name = std::string(folder) + "/" + path.filename().string();
            compat::ModuleComparison c =
                compat::compareWithLibxmp(path.string(), rulesFor(folder, path.string()));
            report(name, c);
            ++files;
            if (malformed.count(name)) continue;
            if (c.peerLoaded && foreignFormat(c.peerType)) {
                std::cout << "  (another format under this extension: not compared)\n";
                continue;
            }
            EXPECT_TRUE(c.kavuRead || !c.peerLoaded) << name << ": " << c.kavuError;
            EXPECT_TRUE(c.diffs.empty()) << name;
        }
    }
    if (files == 0) GTEST_SKIP() << "no module files in the corpus";
}

// The pitch of MIDI key 60 for every corpus sample that an instrument plays, against
// libxmp's note 60 over 8363 Hz (ProTracker's PAL rate is 23 cents lower: within 25), and
// each looped sample written to WAV ends its smpl loop one before libxmp's loop end.
TEST(TrackerPeer, CorpusPitchOfKeySixtyAndWavLoopEndsMatchLibxmp) {
    fs::path corpus = corpusDir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::set<std::string> malformed = malformedFiles(corpus);
    test::TempDir dir;
    int compared = 0;
    for (const char* folder : {"mod", "669", "mtm", "stm", "s3m", "psm", "ult", "xm"}) {
        if (!fs::is_directory(corpus / folder)) continue;
        for (const auto& entry : fs::directory_iterator(corpus / folder)) {
            const std::string path = entry.path().string();
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            if (malformed.count(name)) continue;
            const compat::CompareRules rules = rulesFor(folder, path);
            const bool xm = std::string(folder) == "xm";
            auto waveId = [&](int sample, int instrument, int place) {
                return xm ? (uint32_t(instrument) << 8) | uint32_t(place) : rules.waveId(sample);
            };
            compat::PitchComparison c = compat::comparePitchWithLibxmp(path, waveId, 25.0, dir.file("s.wav"));
            compared += c.compared;
            for (const std::string& d : c.diffs) ADD_FAILURE() << name << " " << d;
        }
    }
    if (compared == 0) GTEST_SKIP() << "no module samples in the corpus";
    std::cout << compared << " samples compared\n";
}

// Small modules written here, each compared with libxmp sample by sample.
struct BuiltModule {
    const char* name;
    test::Bytes bytes;
    int samples;  // samples both sides must hold
};

std::vector<BuiltModule> builtModules() {
    using namespace test::trackers;
    std::vector<uint8_t> orders = {0, 1, 0};
    test::Bytes mod =
        modHeader({{"looped", 64, 0x0E, 48, 8, 24}, {"plain", 100, 0x01, 64}, {}, {"short", 2, 0, 10}}, 3,
                  orders, "M.K.");
    mod.zeros(2 * 1024).raw(ramp(128, 1)).raw(ramp(200, 2)).raw(ramp(4, 3));

    // The old layout: the loop start counts bytes.
    test::Bytes old = modHeader({{"one", 50, 0, 64}, {"two", 80, 0, 40, 20, 30}}, 2, orders, nullptr);
    old.zeros(2 * 1024).raw(ramp(100, 4)).raw(ramp(160, 5));

    S3mInst looped;
    looped.length = 300;
    looped.flags = 1;
    looped.loopBegin = 100;
    looped.loopEnd = 300;
    S3mInst wide;
    wide.length = 150;
    wide.flags = 4;
    S3mInst empty;
    empty.type = 0;
    empty.length = 0;
    empty.file = "";
    S3mInst stereo;
    stereo.length = 64;
    stereo.flags = 2;
    test::Bytes s3m =
        s3mModule({looped, wide, empty, stereo}, {ramp(300, 6), ramp(300, 7), {}, ramp(128, 8)});
    // Soundtracker 2.6 and Ice Tracker: the data follows 1468 bytes and 5 tracks.
    std::vector<ModRecord> iceRecords = {{"ice one", 60, 0, 64, 10, 20}, {"ice two", 33, 0, 50}};
    test::Bytes mtn = iceModule(iceRecords, 2, 5, "MTN\0");
    mtn.raw(ramp(120, 9)).raw(ramp(66, 10));
    test::Bytes it10 = iceModule(iceRecords, 2, 5, "IT10");
    it10.raw(ramp(120, 11)).raw(ramp(66, 12));
    // TakeTracker's tag names the channels (libxmp 4.5 reads "TDZ4" up, the unit tests the rest).
    test::Bytes tdz = modHeader({{"tdz", 40, 0, 64, 4, 8}}, 1, {0, 1}, "TDZ4");
    tdz.zeros(2 * 4 * 256).raw(ramp(80, 13));

    // Format version 1: signed samples, 8- and 16-bit, mono and stereo.
    test::Bytes signedS3m =
        s3mModule({looped, wide, stereo}, {ramp(300, 14), ramp(300, 15), ramp(128, 16)}, 1);

    // ModPlug ADPCM (packing 4) of an 8-bit mono sample.
    std::vector<int8_t> steps;
    for (int i = 0, v = 0; i < 101; ++i) steps.push_back(static_cast<int8_t>(v += kAdpcmSteps[i * 7 % 16]));
    S3mInst packed;
    packed.length = 101;
    packed.pack = 4;
    test::Bytes adpcmS3m = s3mModule({looped, packed}, {ramp(300, 19), adpcmEncode(steps)});

    return {{"built.mod", mod, 3},        {"built15.mod", old, 2},   {"built.s3m", s3m, 3},
            {"mtn.mod", mtn, 2},          {"it10.mod", it10, 2},     {"tdz4.mod", tdz, 1},
            {"signed.s3m", signedS3m, 3}, {"adpcm.s3m", adpcmS3m, 2}};
}

TEST(TrackerPeer, BuiltModulesMatchLibxmp) {
    test::TempDir dir;
    for (const BuiltModule& m : builtModules()) {
        std::string path = dir.file(m.name);
        test::writeFile(path, m.bytes.data);
        compat::ModuleComparison c = compat::compareWithLibxmp(path);
        report(m.name, c);
        ASSERT_TRUE(c.peerLoaded) << m.name;
        EXPECT_TRUE(c.kavuRead) << m.name;
        EXPECT_EQ(c.compared, m.samples) << m.name;
        EXPECT_TRUE(c.diffs.empty()) << m.name;
    }
}

#endif  // KAVU_HAVE_LIBXMP

}  // namespace
}  // namespace kavu
