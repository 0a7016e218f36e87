// The clipboard export over a clipboard that a test holds: the bytes, the messages,
// and the temporary file that must never outlive the call.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/errors.h"
#include "platform/file.h"
#include "platform/private_dir.h"
#include "playback/clipboard.h"
#include "playback_fixture.h"

namespace kavu {
namespace {

// A clipboard in memory whose two switches make opening or taking the data fail. The counters show
// whether and how often the export came to it.
class HeldClipboard final : public ClipboardPort {
public:
    bool opens = true;
    bool takes = true;
    int openCalls = 0, closeCalls = 0;
    std::vector<uint8_t> held;
    // What the private runtime directory held when the clipboard was opened.
    std::vector<std::string> runtimeEntriesAtOpen;
    std::string runtimeDir;

    // The directory is listed before the answer is given, so a refused open leaves its record too.
    bool open() override {
        ++openCalls;
        for (const auto& e : std::filesystem::directory_iterator(runtimeDir))
            runtimeEntriesAtOpen.push_back(e.path().filename().string());
        return opens;
    }
    // Refused data is not kept, so an empty buffer proves that nothing reached the clipboard.
    bool setWave(const std::vector<uint8_t>& file) override {
        if (takes) held = file;
        return takes;
    }
    void close() override { ++closeCalls; }
};

class ClipboardExport : public ::testing::Test {
protected:
    // The port is global, while the clipboard is a member of this fixture. The former port is kept
    // and put back in the destructor, or the global would point at a destroyed object.
    ClipboardExport() {
        // The temporary directory goes where this test can see everything left behind.
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        clipboard.runtimeDir = runtime.path();
        previous_ = setClipboardPort(&clipboard);
        Wavesample& w = test::rawWave(store, dir, 1, test::ramp16(500, 2), 16, 2, true, "ramp");
        w.rate = 32000;
        w.loopStart = 10;
        w.loopEnd = 400;
        w.loopFlags = kLoopOn;
    }
    ~ClipboardExport() override { setClipboardPort(previous_); }

    bool runtimeEmpty() const { return std::filesystem::is_empty(runtime.path()); }

    test::RecordingHost host;
    test::TempDir dir;
    test::TempDir runtime;
    WaveStore store;
    HeldClipboard clipboard;

private:
    ClipboardPort* previous_;
};

TEST_F(ClipboardExport, ClipboardHoldsWhatTheWaveExportWrites) {
    ASSERT_EQ(clip_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(store.Exp(dir.file("same.wav"), 0x80000001u), 1);
    std::vector<uint8_t> file = test::readFile(dir.file("same.wav"));
    // 500 frames of two 16-bit channels are 2000 bytes, so a larger file holds the samples and a
    // header. This keeps the comparison below from passing on two empty results.
    ASSERT_GT(file.size(), 2000u);
    EXPECT_EQ(clipboard.held, file);
    // The file and its directory were gone before the clipboard was even opened.
    EXPECT_TRUE(clipboard.runtimeEntriesAtOpen.empty());
    EXPECT_TRUE(runtimeEmpty());
    // A clipboard that was opened must be closed again, exactly once.
    EXPECT_EQ(clipboard.closeCalls, 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ClipboardExport, OnlyWavesamplesCanBeCopied) {
    store.createInstrument(1, 0x80000001u, "inst", 4);
    store.createBank("bank", 4);
    store.createFolder(1, "All Wavesamples");
    // One key each for an instrument, a bank and a folder, all of which exist in the store. The
    // refusal is thus due to the kind of item and not to a missing one.
    for (ItemKey key : {0x40000001u, kBankKey, kFolderKey | 1}) {
        clearError();
        EXPECT_EQ(clip_Write(store, nullptr, key), 0) << std::hex << key;
        EXPECT_STREQ(lastErrorWhere, "clip_Write");
        EXPECT_STREQ(lastErrorText, "You can only copy Wavesamples to clipboard!");
    }
    // The kind is checked first, before the clipboard is opened, so the user's clipboard is not
    // disturbed.
    EXPECT_EQ(clipboard.openCalls, 0);
    EXPECT_TRUE(runtimeEmpty());
}

TEST_F(ClipboardExport, ClipboardFailuresNameTheExport) {
    const struct {
        bool opens, takes;
        const char* text;
    } cases[] = {
        {false, true, "Couldn't open clipboard"},
        {true, false, "Couldn't set clipboard data"},
    };
    for (const auto& c : cases) {
        clipboard.opens = c.opens;
        clipboard.takes = c.takes;
        // Cleared in each round, so the text checked below comes from this call and not from the
        // one before.
        clearError();
        EXPECT_EQ(clip_Write(store, nullptr, 0x80000001u), 0);
        EXPECT_STREQ(lastErrorWhere, "clip_Write");
        EXPECT_STREQ(lastErrorText, c.text);
        EXPECT_TRUE(clipboard.held.empty());
        // The temporary file is gone on the failing paths as well, since it is removed before the
        // clipboard is tried.
        EXPECT_TRUE(runtimeEmpty());
    }
    // Without a clipboard at all (no desktop) it cannot be opened either.
    setClipboardPort(nullptr);
    EXPECT_EQ(clip_Write(store, nullptr, 0x80000001u), 0);
    EXPECT_STREQ(lastErrorText, "Couldn't open clipboard");
    setClipboardPort(&clipboard);
}

TEST_F(ClipboardExport, FailedWaveExportKeepsItsOwnMessages) {
    // A wave without a decoder cannot be written; the export's texts stay.
    store.createWavesample(2, nullptr, "nodata", 6).length = 10;
    clearError();
    EXPECT_EQ(clip_Write(store, nullptr, 0x80000002u), 0);
    // The export has already recorded the real cause. clip_Write returns 0 without putting a
    // general message of its own over it, and never opens the clipboard.
    EXPECT_STRNE(lastErrorWhere, "clip_Write");
    EXPECT_STRNE(lastErrorText, "");
    EXPECT_EQ(clipboard.openCalls, 0);
    EXPECT_TRUE(runtimeEmpty());
}

TEST(PrivateDirectory, OnlyTheUserCanEnterIt) {
    test::TempDir parent;
    setenv("XDG_RUNTIME_DIR", parent.path().c_str(), 1);
    std::string a = createPrivateDirectory("kavu-clip-");
    std::string b = createPrivateDirectory("kavu-clip-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The same prefix twice gives two directories, so exports running side by side do not share a
    // file.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(parent.path() + "/kavu-clip-", 0), 0u) << a;
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask drops the file type bits. 0700 leaves read, write and enter to the owner and
    // nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // With a file inside, the removal has to clear the contents too, as a plain rmdir fails on a
    // directory that is not empty.
    test::writeFile(a + "/KAVUCLIP.WAV", {1, 2, 3});
    EXPECT_TRUE(removePrivateDirectory(a));
    EXPECT_TRUE(removePrivateDirectory(b));
    EXPECT_TRUE(std::filesystem::is_empty(parent.path()));
    // No runtime directory: the temporary directory takes its place.
    setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty XDG_RUNTIME_DIR counts as none, otherwise the path would begin at the root folder.
    std::string c = createPrivateDirectory("kavu-clip-");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(std::filesystem::path(c).parent_path(), std::filesystem::path(tempDirectory()));
    EXPECT_TRUE(removePrivateDirectory(c));
}

}  // namespace
}  // namespace kavu
