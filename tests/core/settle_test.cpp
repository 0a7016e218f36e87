// The rules a wavesample keeps after a reader or an edit: the length within what the
// source holds, loop points inside the sample, an inverted loop switched off.
#include <gtest/gtest.h>

#include <tuple>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/rawlayout.h"
#include "core/errors.h"
#include "core/settle.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;

// Each case settles a wavesample that starts with its loop on and checks the length, the loop and
// the flags that come out. A loop that merely ends too late is shortened and stays on; one that
// starts past the data or after its own end is switched off and its range reset to the whole
// sample.
TEST(Settle, HoldsLengthAndLoopInsideTheData) {
    struct Case {
        const char* what;
        uint32_t length, loopStart, loopEnd;
        uint8_t startFrac, endFrac;
        // Number of frames the source can supply; kFramesUnlimited leaves the length alone.
        uint64_t held;
        uint32_t wantLength, wantStart, wantEnd;
        bool wantOn;
    };
    // Loop ends are inclusive, so the last legal end is length - 1. "cut to the source" has 1000
    // frames of which 500 are held: the length becomes 500 and the end 900 becomes 499. With the
    // start at 600 the same cut leaves no loop, so it goes off with 0..499. Start and end on the
    // same frame are still inverted if the start's fraction is larger, as 0x81 is against 0x80.
    const Case cases[] = {
        {"fits", 100, 10, 90, 0, 0, kFramesUnlimited, 100, 10, 90, true},
        {"ends one past the last frame", 100, 10, 100, 0, 0, kFramesUnlimited, 100, 10, 99, true},
        {"ends with the last frame", 100, 10, 99, 0, 0, kFramesUnlimited, 100, 10, 99, true},
        {"end past the data", 100, 10, 5000, 0, 0, kFramesUnlimited, 100, 10, 99, true},
        {"start after end", 100, 60, 40, 0, 0, kFramesUnlimited, 100, 0, 99, false},
        {"start after end in the fraction", 100, 40, 40, 0x81, 0x80, kFramesUnlimited, 100, 0, 99, false},
        {"both past the data", 10, 300, 200, 0, 0, kFramesUnlimited, 10, 0, 9, false},
        {"start past the data", 10, 20, 30, 0, 0, kFramesUnlimited, 10, 0, 9, false},
        {"no frames", 0, 0, 0xFFFFFFFFu, 0, 0, kFramesUnlimited, 0, 0, 0, false},
        {"one frame", 1, 0, 0, 0, 0, kFramesUnlimited, 1, 0, 0, true},
        {"one frame, end past it", 1, 0, 7, 0, 0, kFramesUnlimited, 1, 0, 0, true},
        {"cut to the source", 1000, 10, 900, 0, 0, 500, 500, 10, 499, true},
        {"cut before the loop", 1000, 600, 900, 0, 0, 500, 500, 0, 499, false},
        {"cut to nothing", 1000, 0, 999, 0, 0, 0, 0, 0, 0, false},
        {"held beyond 32 bits", 1000, 0, 999, 0, 0, 1ull << 40, 1000, 0, 999, true},
    };
    for (const Case& c : cases) {
        Wavesample w{};
        w.length = c.length;
        w.loopStart = c.loopStart;
        w.loopEnd = c.loopEnd;
        w.loopStartFrac = c.startFrac;
        w.loopEndFrac = c.endFrac;
        // All of these bits start set, so the checks below can tell which ones settling clears.
        w.loopFlags = kLoopEnabled | kLoopBidi | kLoopRelease | kLoop16Bit;
        settleWavesample(w, c.held);
        EXPECT_EQ(w.length, c.wantLength) << c.what;
        EXPECT_EQ(w.loopStart, c.wantStart) << c.what;
        EXPECT_EQ(w.loopEnd, c.wantEnd) << c.what;
        EXPECT_EQ((w.loopFlags & kLoopModes) == (kLoopEnabled | kLoopBidi), c.wantOn) << c.what;
        // Off means that every loop mode bit is gone, the bidirectional one included, not just the
        // enable bit.
        EXPECT_EQ(w.loopFlags & kLoopModes, c.wantOn ? kLoopEnabled | kLoopBidi : 0) << c.what;
        // Bits that say nothing about looping stay.
        EXPECT_EQ(w.loopFlags & (kLoopRelease | kLoop16Bit), kLoopRelease | kLoop16Bit) << c.what;
        // The fractions belong to the old loop points, so they must not survive the reset to the
        // whole sample.
        if (!c.wantOn) {
            EXPECT_EQ(w.loopStartFrac | w.loopEndFrac, 0) << c.what;
        }
        // What every writer relies on.
        EXPECT_LE(w.loopStart, w.loopEnd) << c.what;
        // With no frames the loop end is 0 and equals the length, so the strict bound can be asked
        // of non-empty samples alone.
        if (w.length) {
            EXPECT_LT(w.loopEnd, w.length) << c.what;
        }
        // Settling twice changes nothing.
        Wavesample again = w;
        // No limit is passed this time: the first call has already cut the length to what is held.
        settleWavesample(again);
        const auto settled = [](const Wavesample& x) {
            return std::tuple(x.length, x.loopStart, x.loopEnd, x.loopStartFrac, x.loopEndFrac, x.loopFlags);
        };
        EXPECT_EQ(settled(again), settled(w)) << c.what;
    }
}

// A raw layout decides how many frames the sample has, so changing it must settle the loop too.
// The first change shortens the loop, the second leaves it no room.
TEST(Settle, RawLayoutThatShrinksTheSampleFitsItsLoop) {
    WaveStore store;
    // No file is opened here. The size is set by hand because the layout with kRawToEnd takes its
    // data up to the end of the file.
    store.fileSize = 1000;
    Wavesample& w = store.createWavesample(1, &std_Copy, nullptr, 0);
    w.bits = 8;
    w.bytesPerSample = 1;
    w.channels = 1;
    w.length = 1000;
    w.loopStart = 100;
    w.loopEnd = 900;
    w.loopFlags = kLoopEnabled;
    // Starting from the wavesample's own layout means that only the members set below change.
    RawLayout layout = rawLayoutOf(w);
    layout.dataSize = 400;
    applyRawLayout(store, w, layout);
    // 400 bytes of 8-bit mono are 400 frames, so the loop end moves from 900 to 399 while the
    // start at 100 stays valid and the loop stays on.
    EXPECT_EQ(w.length, 400u);
    EXPECT_EQ(w.loopStart, 100u);
    EXPECT_EQ(w.loopEnd, 399u);
    EXPECT_EQ(w.loopFlags & kLoopEnabled, kLoopEnabled);
    layout.encoding = RawEncoding::Pcm16;
    layout.dataOffset = 900;  // 100 bytes left: 50 frames, before the loop's start
    layout.dataSize = kRawToEnd;
    applyRawLayout(store, w, layout);
    // 1000 - 900 leaves 100 bytes, which at two bytes a frame are 50 frames. The loop start at 100
    // lies past them, so the loop goes off and its end becomes 49.
    EXPECT_EQ(w.length, 50u);
    EXPECT_EQ(w.loopFlags & kLoopEnabled, 0);
    EXPECT_EQ(w.loopEnd, 49u);
}

// A RIFF WAVE file of 8-bit mono PCM with an optional one-loop smpl chunk.
std::vector<uint8_t> waveFile(uint32_t frames, bool withLoop, uint32_t loopStart, uint32_t loopEnd) {
    // The body is built first because the RIFF header in front of it holds its size, the WAVE tag
    // included.
    Bytes body;
    body.tag("WAVE").tag("fmt ").u32le(16).u16le(1).u16le(1).u32le(8000).u32le(8000).u16le(1).u16le(8);
    // The size counts the frames alone and not the pad byte that follows an odd number of them.
    body.tag("data").u32le(frames);
    for (uint32_t i = 0; i < frames; ++i) body.u8(0x80 + i);
    // RIFF chunks start at even offsets; without this byte a reader would look for smpl one byte
    // too late.
    if (frames & 1) body.u8(0);
    if (withLoop) {
        // 36 bytes of fixed fields and 24 for one loop. 125000 is the sample period in nanoseconds
        // at 8000 Hz, and 60 is the unity note.
        body.tag("smpl").u32le(36 + 24).u32le(0).u32le(0).u32le(125000).u32le(60).u32le(0);
        body.u32le(0).u32le(0).u32le(1).u32le(0);
        body.u32le(0).u32le(0).u32le(loopStart).u32le(loopEnd).u32le(0).u32le(0);
    }
    Bytes file;
    file.tag("RIFF").u32le(static_cast<uint32_t>(body.size())).raw(body.data);
    return file.data;
}

std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

constexpr ItemKey kWave1 = kWaveKind | 1;

// Imports a WAVE file written into dir; the store's first wavesample, or null.
const Wavesample* importWave(WaveStore& store, const test::TempDir& dir, const std::string& name,
                             const std::vector<uint8_t>& bytes) {
    // A failed import gives null, which the callers must check before they read a field.
    test::writeFile(dir.file(name), bytes);
    if (!store.Imp(dir.file(name))) return nullptr;
    return store.wave(kWave1);
}

// A WAVE file of an empty data chunk holds nothing to convert and is refused; a
// wavesample without frames (made in the store) still gets no loop end before its start.
TEST(SettleFaults, EmptyDataChunkGetsNoLoopEndBeforeItsStart) {
    test::RecordingHost host;
    test::TempDir dir;
    WaveStore store;
    EXPECT_EQ(importWave(store, dir, "empty.wav", waveFile(0, false, 0, 0)), nullptr);
    EXPECT_STREQ(lastErrorText, "the file holds no sample data");
    Wavesample& w = store.createWavesample(1, &std_Copy, "empty", 5);
    w.bits = 16;
    w.loopEnd = 0xFFFFFFFFu;
    settleWavesample(w);
    EXPECT_EQ(w.length, 0u);
    EXPECT_EQ(w.loopStart, 0u);
    EXPECT_EQ(w.loopEnd, 0u);
    ASSERT_EQ(store.Exp(dir.file("empty.txt"), kWave1), 1) << lastErrorText;
    std::string text = readText(dir.file("empty.txt"));
    EXPECT_NE(text.find("Loop: Off, 0.0..0.0"), std::string::npos) << text;
    // The fault printed the loop as "0.0..-1.0"; the text also holds the temporary
    // folder's random name, so look for the range, not for any "-1".
    EXPECT_EQ(text.find("..-"), std::string::npos) << text;
}

// The file has 10 frames and a loop from 300 to 200, so it is both out of range and inverted.
// Counts derived from such points, like end - start, would wrap to huge values in the voice
// header.
TEST(SettleFaults, InvertedLoopPastTheDataIsSwitchedOffAndIffCountsStaySmall) {
    test::RecordingHost host;
    test::TempDir dir;
    WaveStore store;
    const Wavesample* w = importWave(store, dir, "ten.wav", waveFile(10, true, 300, 200));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->length, 10u);
    EXPECT_EQ(w->loopFlags & kLoopModes, 0);
    EXPECT_EQ(w->loopStart, 0u);
    EXPECT_EQ(w->loopEnd, 9u);
    ASSERT_EQ(store.Exp(dir.file("ten.iff"), kWave1), 1);
    std::vector<uint8_t> iff = test::readFile(dir.file("ten.iff"));
    // The last field read below ends at offset 31, and be32 does no bounds check of its own.
    ASSERT_GE(iff.size(), 32u);
    // The form header takes 12 bytes and the chunk header 8, so the VHDR fields start at offset
    // 20.
    ASSERT_EQ(std::string(iff.begin() + 12, iff.begin() + 16), "VHDR");
    auto be32 = [&](size_t at) {
        return uint32_t(iff[at]) << 24 | uint32_t(iff[at + 1]) << 16 | uint32_t(iff[at + 2]) << 8 |
               iff[at + 3];
    };
    EXPECT_EQ(be32(20), 10u);  // one-shot part: the whole sample
    EXPECT_EQ(be32(24), 0u);   // repeat part
    EXPECT_EQ(be32(28), 0u);   // cycle
}

}  // namespace
}  // namespace kavu
