// Waves for the sampler's tests: deterministic noise and sines over raw files, the
// programs prepared from them, and measurements of what a render produced.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "export/wave_fixture.h"
#include "sampler/offline_render.h"
#include "sampler/sampler_program.h"

namespace kavu::test {

constexpr uint32_t kRate = 48000;

inline std::vector<int> noise(size_t frames, uint32_t seed = 1) {
    std::vector<int> s;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        s.push_back(static_cast<int>((seed >> 8) % 40001) - 20000);
    }
    return s;
}

// periods whole periods of a sine, period frames each.
inline std::vector<int> sine(size_t period, size_t periods, double amplitude = 20000) {
    std::vector<int> s;
    for (size_t i = 0; i < period * periods; ++i)
        s.push_back(static_cast<int>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return s;
}

struct SamplerStore {
    TempDir dir;
    WaveStore store;

    Wavesample& add(uint32_t id, const std::vector<int>& samples, uint32_t rate = kRate, int channels = 1) {
        Wavesample& w = rawWave(store, dir, id, pcm16(samples), 16, channels, true, "w" + std::to_string(id));
        w.rate = rate;
        w.pan = 64;
        return w;
    }
    std::shared_ptr<const SamplerProgram> program(ItemKey key) {
        std::string error;
        auto p = prepareSamplerProgram(store, key, &error);
        EXPECT_NE(p, nullptr) << error;
        return p;
    }
};

// The waves a key sounds at a velocity, in the order the sampler starts them.
inline std::vector<size_t> wavesAt(const SamplerProgram& program, int key, int velocity = 100) {
    std::vector<size_t> waves;
    program.forEachWave(key, velocity, [&](size_t wave) { waves.push_back(wave); });
    return waves;
}

// Frames up to and with the last one that is not silent.
inline size_t soundingFrames(const RenderedAudio& a) {
    for (size_t i = a.left.size(); i > 0; --i)
        if (std::abs(a.left[i - 1]) > 1e-6F || std::abs(a.right[i - 1]) > 1e-6F) return i;
    return 0;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, x.size());
    for (size_t i = from; i < to; ++i) sum += double{x[i]} * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The fundamental of x[from, from + length) by autocorrelation: the shortest lag whose
// correlation comes near the best one, refined between its neighbours.
inline double fundamental(const std::vector<float>& x, uint32_t rate, size_t from, size_t length) {
    auto corr = [&](size_t lag) {
        double s = 0, e1 = 0, e2 = 0;
        for (size_t i = from; i < from + length; ++i) {
            s += double{x[i]} * x[i + lag];
            e1 += double{x[i]} * x[i];
            e2 += double{x[i + lag]} * x[i + lag];
        }
        return e1 > 0 && e2 > 0 ? s / std::sqrt(e1 * e2) : 0.0;
    };
    const size_t lo = rate / 2000, hi = rate / 40;
    std::vector<double> r(hi + 2, 0);
    double best = 0;
    for (size_t lag = lo; lag <= hi + 1; ++lag) best = std::max(best, r[lag] = corr(lag));
    for (size_t lag = lo + 1; lag <= hi; ++lag) {
        if (r[lag] < 0.9 * best || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
        const double d = r[lag - 1] - 2 * r[lag] + r[lag + 1];
        const double shift = d != 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / d : 0;
        return rate / (static_cast<double>(lag) + shift);
    }
    return 0;
}

inline uint32_t noteOn(int key, int velocity = 127) {
    return 0x90u | static_cast<uint32_t>(key) << 8 | static_cast<uint32_t>(velocity) << 16;
}
inline uint32_t noteOff(int key) { return 0x80u | static_cast<uint32_t>(key) << 8 | 0x40u << 16; }
inline uint32_t control(int number, int value) {
    return 0xB0u | static_cast<uint32_t>(number) << 8 | static_cast<uint32_t>(value) << 16;
}

}  // namespace kavu::test
