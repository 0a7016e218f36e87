// kavu-convert's loss report on real files: the Attention! lines, --json and --strict.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_convert.h"
#include "import/wavepatch_files.h"
#include "support/test_support.h"

namespace kavu {
namespace {

using test::convert;
using test::Outcome;

// Runs kavu-convert on corpus files and on one bank built here, then checks the exit status, the
// text on stderr or stdout and what exists on disk. Each conversion writes into a temporary
// folder, so a missing output shows that the run refused to write. Tests that depend on a single
// corpus file skip without it, the table test passes over absent files one by one, and the
// WavePatch test makes its own input and needs no corpus.
std::string corpus(const std::string& name) { return std::string(KAVU_CORPUS_DIR) + "/" + name; }

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would end only the helper. The argument is evaluated twice when the file is absent.
#define REQUIRE_CORPUS(file) \
    if (!std::filesystem::exists(corpus(file))) GTEST_SKIP() << "corpus file " << (file) << " absent"

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One conversion: the options go first on the command line, then the source, then the output name,
// whose extension picks the writer.
struct RealFileCase {
    const char* source;
    std::vector<std::string> options;
    const char* out;
    std::vector<std::string> lines;  // each once on stderr
};

TEST(KavuConvertLosses, RealFilesSayWhatTheConversionDrops) {
    const char* pcm24 = "wav/pluck-pcm24-ext.wav";
    const RealFileCase cases[] = {
        {pcm24,
         {},
         "out.pat",
         {"Attention!: '0 : unnamed wave': 24-bit samples made 16-bit (GUS patch)\n",
          "Attention!: '0 : unnamed wave': stereo mixed to mono (GUS patch)\n"}},
        {pcm24,
         {},
         "out.sbk",
         {"Attention!: '0 : unnamed wave': 24-bit samples made 16-bit (SoundFont bank)\n",
          "Attention!: '0 : unnamed wave': stereo mixed to mono (SoundFont bank)\n"}},
        {pcm24,
         {},
         "out.sds",
         {"Attention!: '0 : unnamed wave': 24-bit samples made 16-bit (sample dump)\n",
          "Attention!: '0 : unnamed wave': stereo mixed to mono (sample dump)\n"}},
        {"xm/BidiPrecision.xm",
         {},
         "out.sbk",
         {"Attention!: '_ ': bidirectional loop becomes a forward loop (SoundFont bank)\n"}},
        {"xm/xyce-dans_la_rue.xm",
         {"--item", "0x80000100"},
         "out.pat",
         {"Attention!: '01-wannabestarting-sna': name cut to 7 characters ('01-wann') (GUS patch)\n"}},
        {"wav/looped_flute.wav",
         {},
         "out.au",
         {"Attention!: '0 : unnamed wave': loop 77554-186581 dropped (AU)\n"}},
    };
    for (const RealFileCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.out);
        // An absent file drops only its own case; GTEST_SKIP here would end the whole test and
        // leave the later cases unrun.
        if (!std::filesystem::exists(corpus(c.source))) continue;
        test::TempDir dir;
        std::vector<std::string> args = c.options;
        args.push_back(corpus(c.source));
        args.push_back(dir.file(c.out));
        const Outcome r = convert(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.out)));
        // The expected texts include their line break, so extra words at the end of a message
        // fail, and a count of exactly one catches a loss reported twice.
        for (const std::string& line : c.lines) EXPECT_EQ(countOf(r.err, line), 1u) << r.err;
        // Every line is a loss line: nothing else is said about a conversion that works.
        EXPECT_EQ(countOf(r.err, "\n"), countOf(r.err, "Attention!: ")) << r.err;
    }
}

TEST(KavuConvertLosses, StrictRefusesALossyConversionAndWritesNothing) {
    REQUIRE_CORPUS("wav/pluck-pcm24-ext.wav");
    test::TempDir dir;
    const std::string out = dir.file("strict.sds");
    const Outcome r = convert({"--strict", corpus("wav/pluck-pcm24-ext.wav"), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stereo mixed to mono (sample dump)"), std::string::npos) << r.err;
    // The two fields are the ones the table test lists for this source and format: 24-bit samples
    // made 16-bit, and stereo mixed to mono.
    EXPECT_NE(r.err.find("--strict: the conversion would lose 2 fields; nothing written"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // --all checks every wavesample before it writes any.
    const Outcome all =
        convert({"--strict", "--all", dir.file("all"), "--format", "sds", corpus("wav/pluck-pcm24-ext.wav")});
    EXPECT_EQ(all.status, 1);
    // Either no folder or an empty one will do. The exists test comes first because is_empty
    // throws on a path that is not there.
    EXPECT_TRUE(!std::filesystem::exists(dir.file("all")) || std::filesystem::is_empty(dir.file("all")));
}

// The counterpart of the refusal: with nothing to lose, --strict must neither stop the conversion
// nor print a line.
TEST(KavuConvertLosses, StrictLetsALosslessConversionThrough) {
    REQUIRE_CORPUS("wav/buzz.wav");
    test::TempDir dir;
    const Outcome r = convert({"--strict", corpus("wav/buzz.wav"), dir.file("same.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("same.wav")));
}

TEST(KavuConvertLosses, JsonPrintsTheLossList) {
    REQUIRE_CORPUS("wav/pluck-pcm24-ext.wav");
    test::TempDir dir;
    const Outcome r = convert({"--json", corpus("wav/pluck-pcm24-ext.wav"), dir.file("j.pat")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    // The list on stdout and the lines on stderr must agree in number, one object for each
    // Attention! line. --json adds the list and does not silence the warnings.
    EXPECT_EQ(countOf(r.out, "\"field\": "), countOf(r.err, "Attention!: "));
    EXPECT_NE(r.out.find("{\"key\": \"0x80000001\", \"item\": \"0 : unnamed wave\", \"field\": \"channels\", "
                         "\"loss\": \"stereo mixed to mono\", \"format\": \"GUS patch\"}"),
              std::string::npos)
        << r.out;

    // With no loss the list is still printed, as [], so that stdout remains valid JSON.
    const Outcome clean = convert({"--json", corpus("wav/pluck-pcm24-ext.wav"), dir.file("j.txt")});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "[]\n");
}

// A WavePatch bank whose sample names a WAVE file outside its folder: the file is not read
// (its bytes reach no output), the message is the same whether it exists or not, the loss
// list names the reference, and --strict refuses the conversion.
TEST(KavuConvertLosses, AWavePatchReferenceOutOfTheBanksFolderIsNotReadAndIsALoss) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::create_directories(dir.file("banks"));
    // The file lies one level above banks, so "../secret.wav" names a real, readable WAVE file and
    // "../absent.wav" names nothing. Only then does comparing the two runs show whether existence
    // leaks into the message.
    test::writeFile(dir.file("secret.wav"), test::pcmWave(8000, 64));
    const std::string notFound = "Attention!: Referenced .WAV filed can't be found\n";
    std::string errors[2];
    int run = 0;
    for (const std::string reference : {"../secret.wav", "../absent.wav"}) {
        SCOPED_TRACE(reference);
        const std::string bank = dir.file("banks/bank.wfb");
        test::writeFile(bank, test::wavepatch::referencingBank("piano", reference));
        // Each reference gets its own folder, out0 and out1, so files from the first run cannot
        // satisfy the checks of the second.
        const std::string out = dir.file("out" + std::to_string(run));
        // The strict run has to come before the plain one: both use the same folder, and the plain
        // run fills it.
        Outcome strict = convert({"--all", out, "--strict", bank});
        EXPECT_EQ(strict.status, 1);
        EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
        Outcome plain = convert({"--all", out, bank});
        // Without --strict the unread sample is a loss and no failure, so the status stays 0.
        EXPECT_EQ(plain.status, 0);
        const std::string loss =
            "Attention!: 'piano': sample file '" + reference + "' not read: no frames (WAV)\n";
        EXPECT_EQ(plain.err, notFound + loss);
        // The one wavesample, written without frames.
        const std::vector<uint8_t> written = test::readFile(out + "/piano.wav");
        const std::string text(written.begin(), written.end());
        const size_t data = text.find("data");
        ASSERT_NE(data, std::string::npos);
        // The four bytes after the "data" tag are the chunk's size; all zero means that no sample
        // bytes were written.
        EXPECT_EQ(text.substr(data + 4, 4), std::string(4, '\0'));
        // Only the leading message is kept, because the loss line after it quotes the reference
        // and so differs between the runs.
        errors[run++] = plain.err.substr(0, notFound.size());
    }
    EXPECT_EQ(errors[0], errors[1]);
}

}  // namespace
}  // namespace kavu
