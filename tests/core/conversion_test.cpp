// Two conversions at once in one process: each store's host and generic-reader
// defaults, decoding and the error texts belong to its own conversion.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codecs/rawlayout.h"
#include "core/errors.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

constexpr ItemKey kWave1 = kWaveKind | 1;

// Answers the raw-data page of its own store with a fixed layout.
class LayoutHost final : public test::RecordingHost {
public:
    LayoutHost(WaveStore& store, const RawLayout& layout) : RecordingHost(store), layout_(layout) {}
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override {
        ++rawPageCalls;
        applyRawLayout(store, *store.wave(waveKey), layout_);
        return true;
    }

private:
    RawLayout layout_;
};

// One conversion's work: an unknown file read as raw data, written as exportExt.
struct Job {
    std::string name;
    RawLayout layout;
    std::vector<uint8_t> bytes;
    std::string exportExt;
    uint32_t wantFrames, wantRate;
    int wantChannels, wantBits;
};

// Decoded PCM as signed sample values, whatever width and signedness it is stored in.
std::vector<int> sampleValues(WaveStore& store, Wavesample& w) {
    test::Decoded d = test::decodeAll(store, w);
    std::vector<int> values;
    if (w.bytesPerSample == 2) {
        for (size_t i = 0; i + 1 < d.pcm.size(); i += 2)
            values.push_back(int16_t(d.pcm[i] | d.pcm[i + 1] << 8));
    } else {
        for (uint8_t b : d.pcm) values.push_back(w.isSigned ? int8_t(b) : b - 128);
    }
    return values;
}

void checkShape(const Wavesample* w, const Job& job, const char* stage) {
    ASSERT_TRUE(w) << job.name << " " << stage;
    EXPECT_EQ(w->length, job.wantFrames) << job.name << " " << stage;
    EXPECT_EQ(w->rate, job.wantRate) << job.name << " " << stage;
    EXPECT_EQ(w->channels, job.wantChannels) << job.name << " " << stage;
    EXPECT_EQ(w->bits, job.wantBits) << job.name << " " << stage;
}

// Imports the unknown file, exports it, reads the export back and compares.
void convertOnce(const Job& job, const test::TempDir& dir, int round) {
    WaveStore store;
    LayoutHost host(store, job.layout);
    const std::string in = dir.file(job.name + ".unknown");
    const std::string out = dir.file(job.name + std::to_string(round) + "." + job.exportExt);
    ASSERT_EQ(store.Imp(in), 1) << lastErrorWhere << ": " << lastErrorText;
    Wavesample* w = store.wave(kWave1);
    checkShape(w, job, "import");
    ASSERT_EQ(store.Exp(out, kWave1), 1) << lastErrorWhere << ": " << lastErrorText;
    // Only this conversion's host was asked.
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.rawPageCalls, 1);
    // The layout is remembered by this conversion for its next unknown file.
    EXPECT_EQ(store.conversion.rawDefaults.rate, job.wantRate);
    EXPECT_EQ(store.conversion.rawDefaults.channels, uint32_t(job.wantChannels));
    EXPECT_EQ(store.conversion.rawDefaults.bigEndian, job.layout.byteSwap ? 1u : 0u);

    WaveStore back;
    test::RecordingHost backHost(back);
    ASSERT_EQ(back.Imp(out), 1) << lastErrorWhere << ": " << lastErrorText;
    Wavesample* r = back.wave(kWave1);
    checkShape(r, job, "export read back");
    EXPECT_EQ(sampleValues(back, *r), sampleValues(store, *w)) << job.name;
    EXPECT_TRUE(backHost.questions.empty());
}

std::vector<uint8_t> pattern(size_t bytes, int seed) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * seed + i / 7);
    return data;
}

TEST(Conversions, TwoRunAtOnceOnTwoThreads) {
    test::RecordingHost processHost;  // nothing may reach the front end's host
    test::TempDir dir;
    RawLayout wide;
    wide.encoding = RawEncoding::Pcm16;
    wide.byteSwap = true;
    wide.stereo = true;
    wide.rate = 44100;
    wide.dataOffset = 16;
    RawLayout narrow;
    narrow.encoding = RawEncoding::Pcm8;
    narrow.isSigned = false;
    narrow.rate = 8000;
    const Job jobs[] = {
        {"wide", wide, pattern(16 + 40000, 7), "wav", 10000, 44100, 2, 16},
        {"narrow", narrow, pattern(30001, 13), "aif", 30001, 8000, 1, 8},
    };
    for (const Job& job : jobs) test::writeFile(dir.file(job.name + ".unknown"), job.bytes);

    constexpr int kRounds = 25;
    std::barrier meet(2);
    auto run = [&](const Job& job, bool failByImport) {
        for (int round = 0; round < kRounds; ++round) {
            convertOnce(job, dir, round);
            // Each thread's failure text stays its own while the other sets another.
            WaveStore store;
            test::RecordingHost quiet(store);
            if (failByImport)
                EXPECT_EQ(store.Imp(dir.file("missing.wav")), 0);
            else
                EXPECT_EQ(store.Exp(dir.file("x.qqq"), kWave1), 0);
            meet.arrive_and_wait();
            EXPECT_STREQ(lastErrorText,
                         failByImport ? "Couldn't open input file" : "Not a supported export extension type");
            meet.arrive_and_wait();
        }
    };
    std::thread first(run, std::cref(jobs[0]), true);
    std::thread second(run, std::cref(jobs[1]), false);
    first.join();
    second.join();
    EXPECT_TRUE(processHost.messages.empty());
    EXPECT_TRUE(processHost.questions.empty());
}

}  // namespace
}  // namespace kavu
