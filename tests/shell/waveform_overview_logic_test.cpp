// The waveform overview: min/max per column of known signals, the column boundaries,
// the decoded PCM forms, folding onto a pane's width, and the decode of a real file
// from a copy of its wavesample (which may run while the store changes).
#include <gtest/gtest.h>

#include <thread>

#include "shell/shell_fixtures.h"
#include "shell/waveform_overview.h"
#include "support/test_support.h"

namespace kavu {
namespace {

// Two iterators in the braces select the range constructor. Each int is narrowed without a check,
// so callers must keep to -32768 to 32767.
std::vector<int16_t> samples16(const std::vector<int>& values) { return {values.begin(), values.end()}; }

TEST(WaveformOverview, SquareWaveMinMaxPerColumn) {
    // 64 frames of a square wave of period 8 (+12000 for 4 frames, then -12000).
    std::vector<int16_t> square = samples16(test::squareWave(64, 8, 12000));
    const struct {
        size_t columns;
        std::vector<PeakColumn> expected;  // the pattern that repeats over the columns
    } cases[] = {
        {16, {{12000, 12000}, {-12000, -12000}}},  // half a period each: flat columns
        {8, {{-12000, 12000}}},                    // a whole period each: the full swing
        {32, {{12000, 12000}, {12000, 12000}, {-12000, -12000}, {-12000, -12000}}},
    };
    // The expected list repeats over the columns. At 32 columns each holds 2 frames, so columns
    // 0-1 see the high half, 2-3 the low half, and column 4 starts again at expected[0].
    for (const auto& c : cases) {
        WaveformOverview o = overviewOf(square, 1, c.columns);
        ASSERT_EQ(o.channels(), 1);
        ASSERT_EQ(o.columns(), c.columns);
        for (size_t i = 0; i < c.columns; ++i)
            EXPECT_EQ(o.peaks[0][i], c.expected[i % c.expected.size()])
                << c.columns << " columns, column " << i;
    }
}

TEST(WaveformOverview, ColumnsSplitFramesEvenly) {
    // Frame f falls into column f * 4 / 10: frames 0-2, 3-4, 5-7, 8-9.
    std::vector<int16_t> ramp = samples16({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    WaveformOverview o = overviewOf(ramp, 1, 4);
    EXPECT_EQ(o.peaks[0], (std::vector<PeakColumn>{{0, 2}, {3, 4}, {5, 7}, {8, 9}}));
}

TEST(WaveformOverview, StereoKeepsItsChannelsApart) {
    // Left rises, right falls, interleaved.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 8; ++i) {
        stereo.push_back(static_cast<int16_t>(i * 1000));
        stereo.push_back(static_cast<int16_t>(-i * 1000));
    }
    // The 16 values are 8 frames of two channels, 4 frames to a column. On the falling right
    // channel the first frame is the maximum, so its pairs read -3000 to 0 and -7000 to -4000.
    WaveformOverview o = overviewOf(stereo, 2, 2);
    ASSERT_EQ(o.channels(), 2);
    EXPECT_EQ(o.frames, 8u);
    EXPECT_EQ(o.peaks[0], (std::vector<PeakColumn>{{0, 3000}, {4000, 7000}}));
    EXPECT_EQ(o.peaks[1], (std::vector<PeakColumn>{{-3000, 0}, {-7000, -4000}}));
}

TEST(WaveformOverview, ASampleShorterThanThePaneGetsAColumnPerFrame) {
    std::vector<int16_t> five = samples16({-100, 200, -300, 400, -500});
    // More columns are asked for than there are frames; the count is held to 5, so no column is
    // left without a frame.
    WaveformOverview o = overviewOf(five, 1, 4096);
    ASSERT_EQ(o.columns(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(o.peaks[0][i], (PeakColumn{five[i], five[i]}));
    // Drawn 20 pixels wide, each frame takes four pixels.
    std::vector<PeakColumn> pixels = foldColumns(o.peaks[0], 20);
    ASSERT_EQ(pixels.size(), 20u);
    for (size_t x = 0; x < 20; ++x) EXPECT_EQ(pixels[x], o.peaks[0][x / 4]) << x;
    // Even without frames the channel has its entry in peaks, which is why peaks[0] may be read
    // here.
    EXPECT_TRUE(overviewOf({}, 1, 64).peaks[0].empty());
}

TEST(WaveformOverview, FoldingJoinsTheColumnsUnderAPixel) {
    // Pixel x takes columns from x * 8 / 3 up to, but not including, (x + 1) * 8 / 3, which gives
    // the bounds 0, 2, 5, 8. Sorting column c into pixel c * 3 / 8, the way frames are sorted into
    // columns, would give 0-2, 3-5, 6-7 instead.
    std::vector<PeakColumn> columns{{0, 1}, {-5, 2}, {3, 3}, {-1, 9}, {4, 4}, {-7, 0}, {2, 2}, {1, 6}};
    // 8 columns onto 3 pixels: columns 0-1, 2-4, 5-7.
    EXPECT_EQ(foldColumns(columns, 3), (std::vector<PeakColumn>{{-5, 2}, {-1, 9}, {-7, 6}}));
    EXPECT_EQ(foldColumns(columns, 8), columns);
    EXPECT_TRUE(foldColumns(columns, 0).empty());
}

TEST(WaveformOverview, DecodedPcmFormsBecomeSixteenBitValues) {
    const struct {
        std::vector<uint8_t> pcm;
        bool wide, isSigned;
        PeakColumn expected;
    } cases[] = {
        {{0x00, 0xFF}, false, false, {-32768, 32512}},             // 8-bit unsigned
        {{0x80, 0x7F}, false, true, {-32768, 32512}},              // 8-bit signed
        {{0x00, 0x80, 0xFF, 0x7F}, true, true, {-32768, 32767}},   // 16-bit signed
        {{0x00, 0x00, 0xFF, 0xFF}, true, false, {-32768, 32767}},  // 16-bit unsigned
    };
    for (const auto& c : cases) {
        // Two frames in a single column, so the two samples of each case come back as its minimum
        // and maximum.
        OverviewBuilder builder(2, 1, 1);
        // The count is in frames, not bytes: it is 2 for the two-byte and the four-byte cases
        // alike. Eight-bit values are scaled by 256, so the highest is 127 * 256 = 32512 and not
        // 32767; wide samples are read low byte first.
        builder.addPcm(c.pcm.data(), 2, c.wide, c.isSigned);
        WaveformOverview o = builder.take();
        EXPECT_EQ(o.peaks[0][0], c.expected) << c.wide << c.isSigned;
    }
}

TEST(WaveformOverview, PiecesOfAnySizeGiveTheSameOverview) {
    std::vector<int16_t> signal;
    // The odd step modulo 65536 never repeats a value within this length and makes neighbours
    // jump, so a frame put in the wrong column is likely to change some peak. The largest product,
    // 10006 * 7919, still fits an int.
    for (int i = 0; i < 10007; ++i) signal.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    WaveformOverview whole = overviewOf(signal, 1, 333);
    OverviewBuilder pieces(signal.size(), 1, 333);
    size_t at = 0;
    // Piece sizes run 1, 4, 13, 40, 121, 364, 93 and so on. The + 1 keeps them from ever being 0,
    // which would stall the loop. Columns hold 30 or 31 frames, so pieces both end inside a column
    // and span several.
    for (uint32_t n = 1; at < signal.size(); n = n * 3 % 1000 + 1) {
        uint32_t take = static_cast<uint32_t>(std::min<size_t>(n, signal.size() - at));
        pieces.addFrames(signal.data() + at, take);
        at += take;
    }
    EXPECT_EQ(pieces.take().peaks, whole.peaks);
}

class DecodedOverview : public ::testing::Test {
protected:
    // Decoding reads the file again, so it must stay on disk until decodeOverview has run; the
    // fixture's directory holds it for the length of the test.
    std::string writeWav(const test::WavLayout& layout, const char* name) {
        std::string path = dir.file(name);
        test::writeFile(path, test::wavBytes(layout));
        return path;
    }
    test::TempDir dir;
    // Gathers the messages, so that a test can show that a failed decode reports through the
    // overview's error alone.
    test::RecordingHost host;
};

TEST_F(DecodedOverview, AWaveFileThroughItsDecoder) {
    test::WavLayout stereo;
    stereo.channels = 2;
    // Left a square wave of period 4 frames, right silent but for one spike.
    for (int i = 0; i < 64; ++i) {
        stereo.samples.push_back(i % 4 < 2 ? 20000 : -20000);
        stereo.samples.push_back(i == 40 ? 30000 : 0);
    }
    WaveStore store;
    ASSERT_EQ(store.Imp(writeWav(stereo, "square.wav")), 1);
    Wavesample copy = *store.wave(0x80000001u);
    WaveformOverview o = decodeOverview(copy, 8);
    ASSERT_TRUE(o.decoded) << o.error;
    ASSERT_EQ(o.channels(), 2);
    ASSERT_EQ(o.columns(), 8u);
    // Each column holds 8 frames, two whole periods of the left channel, hence the full swing
    // everywhere. The spike at frame 40 falls into column 40 * 8 / 64 = 5.
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(o.peaks[0][c], (PeakColumn{-20000, 20000})) << c;
        EXPECT_EQ(o.peaks[1][c], (PeakColumn{0, static_cast<int16_t>(c == 5 ? 30000 : 0)})) << c;
    }

    test::WavLayout bytes;
    bytes.bits = 8;
    // Given as signed values although the file stores them unsigned. Two frames go to each column:
    // -128 and 0 give -32768 to 0, then 127 and 0 give 0 to 32512.
    bytes.samples = {-128, 0, 127, 0};
    ASSERT_EQ(store.Imp(writeWav(bytes, "eight.wav")), 1);
    o = decodeOverview(*store.wave(0x80000001u), 2);
    ASSERT_TRUE(o.decoded) << o.error;
    EXPECT_EQ(o.peaks[0], (std::vector<PeakColumn>{{-32768, 0}, {0, 32512}}));
}

TEST_F(DecodedOverview, TheCopyOutlivesItsStoreAndAMissingFileIsAnError) {
    test::WavLayout mono;
    // 4000 frames over 40 columns are 100 frames each, exactly one period, so every column must
    // show both levels.
    mono.samples = test::squareWave(4000, 100, 9000);
    std::string path = writeWav(mono, "mono.wav");
    auto store = std::make_unique<WaveStore>();
    ASSERT_EQ(store->Imp(path), 1);
    // Copied by value before the store goes; a pointer from wave() could not be used after the
    // reset.
    Wavesample copy = *store->wave(0x80000001u);
    store.reset();  // the window loaded another file meanwhile
    WaveformOverview o = decodeOverview(copy, 40);
    ASSERT_TRUE(o.decoded) << o.error;
    for (const PeakColumn& p : o.peaks[0]) EXPECT_EQ(p, (PeakColumn{-9000, 9000}));

    // The same copy decoded a moment ago, so the failure below shows that each decode opens the
    // file anew.
    std::remove(path.c_str());
    o = decodeOverview(copy, 40);
    EXPECT_FALSE(o.decoded);
    EXPECT_EQ(o.error, "Couldn't open input file");
    EXPECT_TRUE(host.messages.empty()) << "a decode for the pane says nothing itself";
}

TEST_F(DecodedOverview, RunsOnAnotherThreadWhileTheStoreIsReloaded) {
    test::WavLayout mono;
    mono.samples = test::squareWave(200000, 1000, 5000);
    std::string path = writeWav(mono, "long.wav");
    WaveStore store;
    ASSERT_EQ(store.Imp(path), 1);
    Wavesample copy = *store.wave(0x80000001u);
    WaveformOverview o;
    // The wavesample is captured by value and the worker never touches the store. The result is
    // captured by reference, so this thread must leave it alone until the join.
    std::thread worker([&o, copy] { o = decodeOverview(copy, 100); });
    // The UI thread goes on with its store: reloads, renames, clears.
    for (int i = 0; i < 20; ++i) {
        store.Imp(path);
        store.rename(0x80000001u, "renamed");
        store.clear();
    }
    // Has to come before the first look at the result, and no fatal check may stand between start
    // and join: leaving the test with a joinable thread ends the program.
    worker.join();
    ASSERT_TRUE(o.decoded) << o.error;
    EXPECT_EQ(o.columns(), 100u);
    for (const PeakColumn& p : o.peaks[0]) EXPECT_EQ(p, (PeakColumn{-5000, 5000}));
}

TEST_F(DecodedOverview, AnAbandonedDecodeSkipsTheRest) {
    test::WavLayout mono;
    mono.samples = test::squareWave(1000, 10, 7000);
    WaveStore store;
    ASSERT_EQ(store.Imp(writeWav(mono, "short.wav")), 1);
    // Raised before the decode starts, so not one frame may reach the peaks.
    std::atomic<bool> abandoned{true};
    WaveformOverview o = decodeOverview(*store.wave(0x80000001u), 10, &abandoned);
    // An abandoned decode still counts as decoded, with its columns at their defaults; a caller
    // has to look at its own flag to tell it from real silence.
    EXPECT_TRUE(o.decoded);
    for (const PeakColumn& p : o.peaks[0]) EXPECT_EQ(p, PeakColumn{}) << "no frame was looked at";
}

}  // namespace
}  // namespace kavu
