// kavu-convert --render-note: a held key of an instrument file written as a WAVE file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/wavestore.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Runs the built converter as a child program, its path put ahead of the arguments, and returns
// the exit status; stderr is handed over when err is given and stdout is dropped. The tests tell
// outcomes apart by that status: 0 for a written file, which is then read back through WaveStore,
// 2 for a refused command line, and 1 for a well-formed command that can't be carried out.
int convert(std::vector<std::string> args, std::string* err = nullptr) {
    args.insert(args.begin(), KAVU_CONVERT);
    std::string out, errors;
    int status = test::runProgram(args, &out, &errors);
    if (err) *err = errors;
    return status;
}

TEST(KavuConvertRenderNote, WritesTheHeldKeyAndItsRelease) {
    test::TempDir dir;
    const std::string loop = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";
    struct Case {
        std::string key;
        std::string item;
    } cases[] = {{"60", ""}, {"84", "0x80000001"}};
    for (const Case& c : cases) {
        const std::string out = dir.file("note" + c.key + ".wav");
        std::vector<std::string> args = {"--render-note", c.key, loop, out};
        // An empty item leaves the option out, so the first case runs on the converter's own
        // choice of item.
        if (!c.item.empty()) args.insert(args.begin(), {"--item", c.item});
        std::string err;
        ASSERT_EQ(convert(args, &err), 0) << err;
        WaveStore store;
        ASSERT_EQ(store.Imp(out), 1) << out;
        const Wavesample* w = store.wave(kWaveKind | 1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->channels, 2);
        EXPECT_EQ(w->rate, 48000u);
        // The looped example sounds for the 2 s the key is held, then fades within the tail.
        EXPECT_GT(w->length, 2u * 48000) << c.key;
        // 6 s is 288000 frames; with 2 s of hold, the tail must stay under 4 s.
        EXPECT_LT(w->length, 6u * 48000) << c.key;
    }
}

TEST(KavuConvertRenderNote, BadKeysAndItemsAreRefused) {
    test::TempDir dir;
    const std::string loop = std::string(KAVU_SOURCE_DIR) + "/examples/loop.wav";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--render-note", "128", loop, dir.file("a.wav")},
                                               {"--render-note", "-1", loop, dir.file("a.wav")},
                                               {"--render-note", "C4", loop, dir.file("a.wav")},
                                               {"--render-note", "60", "--list", loop},
                                               {"--render-note"}})
        EXPECT_EQ(convert(args), 2) << args[1];
    std::string err;
    // Key and argument count are valid here, so the unknown item gives status 1 and not the 2 of
    // the cases above.
    EXPECT_EQ(convert({"--render-note", "60", "--item", "nothing", loop, dir.file("a.wav")}, &err), 1);
    EXPECT_NE(err.find("no item 'nothing'"), std::string::npos) << err;
    EXPECT_EQ(convert({"--render-note", "60", loop, dir.file("no/dir/a.wav")}, &err), 1);
    EXPECT_NE(err.find("kavu-convert: "), std::string::npos) << err;
}

}  // namespace
}  // namespace kavu
