// The waveform overview of a wavesample: the lowest and highest sample of each
// channel in each column of a fixed number of columns, computed from the decoded PCM
// while it streams past, so that a long sample needs no more memory than a short one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/wavestore.h"

namespace kavu {

// The range of one column, in 16-bit sample units.
struct PeakColumn {
    int16_t low = 0;
    int16_t high = 0;
    bool operator==(const PeakColumn&) const = default;
};

struct WaveformOverview {
    uint64_t frames = 0;                         // frames the overview spans
    std::vector<std::vector<PeakColumn>> peaks;  // per channel, the same count of columns each
    bool decoded = false;                        // false when the decoder failed
    std::string error;                           // its error text then

    int channels() const { return static_cast<int>(peaks.size()); }
    size_t columns() const { return peaks.empty() ? 0 : peaks.front().size(); }
};

// Collects interleaved frames into an overview of `columns` columns over `frames`
// frames (fewer columns when there are fewer frames: one frame each). Frame f falls
// into column f * columns / frames; frames beyond `frames` go into the last column.
class OverviewBuilder {
public:
    OverviewBuilder(uint64_t frames, int channels, size_t columns);

    void addFrames(const int16_t* interleaved, uint32_t frames);
    // Decoded PCM as a decoder delivers it: 8- or 16-bit (little-endian), signed or
    // unsigned, channels interleaved.
    void addPcm(const uint8_t* pcm, uint32_t frames, bool wide, bool isSigned);

    WaveformOverview take();

private:
    uint64_t startOf(size_t column) const;

    WaveformOverview overview_;
    int channels_;
    uint64_t seen_ = 0;       // frames added so far
    size_t column_ = 0;       // the column they are adding to
    uint64_t nextStart_ = 0;  // the first frame of the column after it
    bool started_ = false;    // the column has a frame
};

// The overview of interleaved 16-bit frames.
WaveformOverview overviewOf(const std::vector<int16_t>& interleaved, int channels, size_t columns);

// Columns folded onto `width` pixels: each pixel holds the range of the columns it
// covers; with fewer columns than pixels each pixel takes the column under it.
std::vector<PeakColumn> foldColumns(const std::vector<PeakColumn>& columns, int width);

// Decodes a wavesample through its decoder into an overview. It works on its own
// copy of the wavesample, so that it may run on another thread while the caller's
// store changes. When `abandoned`
// becomes true the remaining PCM is skipped (the decoder still runs to its end).
WaveformOverview decodeOverview(Wavesample wave, size_t columns,
                                const std::atomic<bool>* abandoned = nullptr);

}  // namespace kavu
