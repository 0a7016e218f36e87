/*
 * Reduces PCM to a low and high value per channel and column without keeping the samples.
 * decodeOverview gives decodeWave a sink that passes pieces to addPcm, which widens them to signed
 * 16-bit runs for addFrames, where the peaks are updated; overviewOf feeds addFrames directly. The
 * builder carries its position from call to call, so pieces must arrive in frame order but may be
 * cut after any frame. foldColumns later fits the finished columns to a pixel width.
 */
#include "shell/waveform_overview.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errors.h"

namespace kavu {

OverviewBuilder::OverviewBuilder(uint64_t frames, int channels, size_t columns)
    : channels_(std::max(channels, 1)) {
    overview_.frames = frames;
    // With no more columns than frames, the column starts strictly rise and none is left without a
    // frame: 5 frames asked for in 4096 columns give 5 columns.
    size_t count = static_cast<size_t>(std::min<uint64_t>(columns, frames));
    overview_.peaks.assign(static_cast<size_t>(channels_), std::vector<PeakColumn>(count));
    nextStart_ = startOf(1);
}

uint64_t OverviewBuilder::startOf(size_t column) const {
    // The first frame f with f * columns / frames == column.
    uint64_t columns = overview_.columns();
    // Rounded up to undo the truncating division: with 10 frames in 4 columns, column 1 starts at
    // (10 + 3) / 4 = 3, as frame 2 still falls into 2 * 4 / 10 = 0.
    return columns == 0 ? 0 : (column * overview_.frames + columns - 1) / columns;
}

void OverviewBuilder::addFrames(const int16_t* interleaved, uint32_t frames) {
    const size_t columns = overview_.columns();
    if (columns == 0) return;
    uint32_t done = 0;
    while (done < frames) {
        // Leaves seen_ below nextStart_ unless this is the last column, so n below is at least 1
        // and the outer loop advances.
        while (column_ + 1 < columns && seen_ >= nextStart_) {
            ++column_;
            nextStart_ = startOf(column_ + 1);
            started_ = false;
        }
        // The last column also takes frames beyond the count it was made for.
        uint64_t end = column_ + 1 < columns ? nextStart_ : std::numeric_limits<uint64_t>::max();
        auto n = static_cast<uint32_t>(std::min<uint64_t>(frames - done, end - seen_));
        for (int c = 0; c < channels_; ++c) {
            const int16_t* sample = interleaved + size_t(done) * channels_ + c;
            PeakColumn& peak = overview_.peaks[static_cast<size_t>(c)][column_];
            // The first sample replaces the initial 0/0, which would stretch a range of 500 to 900
            // down to 0. The flag outlives the call, so a column split between two pieces keeps
            // its earlier peaks.
            if (!started_) peak = {*sample, *sample};
            for (uint32_t i = 0; i < n; ++i, sample += channels_) {
                peak.low = std::min(peak.low, *sample);
                peak.high = std::max(peak.high, *sample);
            }
        }
        // Set after the channel loop, so that each channel starts from its own first sample.
        started_ = true;
        done += n;
        seen_ += n;
    }
}

void OverviewBuilder::addPcm(const uint8_t* pcm, uint32_t frames, bool wide, bool isSigned) {
    // In bounded runs, so that a large piece needs only a small conversion buffer.
    constexpr uint32_t kRun = 4096;
    std::vector<int16_t> run(size_t(kRun) * channels_);
    const size_t bytesPerSample = wide ? 2 : 1;
    while (frames > 0) {
        uint32_t n = std::min(frames, kRun);
        size_t count = size_t(n) * channels_;
        for (size_t i = 0; i < count; ++i) {
            // 8-bit samples go into the high byte, so both widths share the 16-bit scale.
            uint16_t raw = wide ? static_cast<uint16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8)
                                : static_cast<uint16_t>(pcm[i] << 8);
            // Flipping the top bit moves unsigned silence to zero: 8-bit 0x80 is 0x8000 here and
            // becomes 0, while 0xFF becomes 0x7F00.
            if (!isSigned) raw ^= 0x8000;
            run[i] = static_cast<int16_t>(raw);
        }
        addFrames(run.data(), n);
        pcm += count * bytesPerSample;
        frames -= n;
    }
}

// Moves the peaks out, which ends the builder's use. decoded is still false; the caller sets it.
WaveformOverview OverviewBuilder::take() { return std::move(overview_); }

WaveformOverview overviewOf(const std::vector<int16_t>& interleaved, int channels, size_t columns) {
    uint64_t frames = channels > 0 ? interleaved.size() / static_cast<size_t>(channels) : 0;
    OverviewBuilder builder(frames, channels, columns);
    builder.addFrames(interleaved.data(), static_cast<uint32_t>(frames));
    WaveformOverview overview = builder.take();
    overview.decoded = true;
    return overview;
}

std::vector<PeakColumn> foldColumns(const std::vector<PeakColumn>& columns, int width) {
    std::vector<PeakColumn> out;
    if (columns.empty() || width <= 0) return out;
    out.resize(static_cast<size_t>(width));
    const size_t count = columns.size();
    for (size_t x = 0; x < out.size(); ++x) {
        size_t first = x * count / out.size();
        // At least one column per pixel: 4096 columns on 1000 pixels give pixel 0 columns 0 to 3,
        // while 3 columns on 6 pixels give pixels 0 and 1 column 0.
        size_t last = std::max(first + 1, (x + 1) * count / out.size());
        PeakColumn folded = columns[first];
        for (size_t i = first + 1; i < last && i < count; ++i) {
            folded.low = std::min(folded.low, columns[i].low);
            folded.high = std::max(folded.high, columns[i].high);
        }
        out[x] = folded;
    }
    return out;
}

namespace {

// The view draws 16-bit columns: pieces come in the wave's own form up to 16 bits.
class OverviewSink : public SampleSink {
public:
    OverviewSink(OverviewBuilder& builder, const std::atomic<bool>* abandoned)
        : SampleSink(SampleFormat::Pcm16), builder_(builder), abandoned_(abandoned) {}

    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override {
        // Relaxed order is enough because the flag publishes no other data; a late reading costs
        // one more piece.
        if (abandoned_ && abandoned_->load(std::memory_order_relaxed)) return;
        builder_.addPcm(frames, count, wave.bytesPerSample == 2, wave.isSigned != 0);
    }

private:
    OverviewBuilder& builder_;
    const std::atomic<bool>* abandoned_;
};

}  // namespace

WaveformOverview decodeOverview(Wavesample wave, size_t columns, const std::atomic<bool>* abandoned) {
    // A sink reads channels × bytesPerSample per frame: only mono and stereo of 8 or
    // 16 bits reach it, as after an import.
    if (wave.channels < 1 || wave.channels > 2) {
        WaveformOverview none;
        none.error = "No waveform of this channel count";
        return none;
    }
    if (wave.bytesPerSample != 2) wave.bytesPerSample = 1;
    OverviewBuilder builder(wave.length, wave.channels, columns);
    OverviewSink sink(builder, abandoned);
    // Cleared first, so that a text found after the decode belongs to this wavesample.
    clearError();
    int result = decodeWave({wave, sink});
    WaveformOverview overview = builder.take();
    overview.decoded = result != 0;
    if (!overview.decoded) overview.error = lastErrorText[0] ? lastErrorText : "No decoder";
    return overview;
}

}  // namespace kavu
