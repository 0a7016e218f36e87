// Per-sample summaries of a module, as libxmp extracts it and as KAVU imports it, in
// one shape so that a peer check or a dump can set them side by side. libxmp hands
// out 8-bit data signed and delta data integrated; KAVU's PCM gets the same sign here.
// Loop ends are exclusive on both sides, and the PCM is kept only up to the loop end
// (libxmp writes unrolled frames after it).
#pragma once

#include <xmp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/wavestore.h"

namespace kavu::test {

struct SampleSummary {
    uint32_t id = 0;      // libxmp: index into xxs; KAVU: the wavesample id
    int instrument = -1;  // libxmp: the instrument that uses the sample, if any
    int subIndex = -1;    // libxmp: its place among that instrument's samples
    uint32_t length = 0;
    bool loop = false;
    bool bidi = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // exclusive
    bool is16 = false;
    std::vector<int16_t> pcm;  // signed values up to the loop end (or the length)
};

inline uint32_t summaryPcmFrames(const SampleSummary& s) {
    return s.loop && s.loopEnd < s.length ? s.loopEnd : s.length;
}

// FNV-1a over the 16-bit values.
inline uint32_t pcmChecksum(const std::vector<int16_t>& pcm) {
    uint32_t h = 2166136261u;
    for (int16_t v : pcm) {
        uint16_t u = static_cast<uint16_t>(v);
        h = (h ^ (u & 0xFF)) * 16777619u;
        h = (h ^ (u >> 8)) * 16777619u;
    }
    return h;
}

// Loads a module with libxmp; false when libxmp refuses it.
inline bool xmpSamples(const std::string& path, std::vector<SampleSummary>& out) {
    out.clear();
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
        xmp_free_context(ctx);
        return false;
    }
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    const xmp_module& mod = *info.mod;
    for (int i = 0; i < mod.smp; ++i) {
        const xmp_sample& x = mod.xxs[i];
        SampleSummary s;
        s.id = static_cast<uint32_t>(i);
        s.length = static_cast<uint32_t>(x.len);
        s.loop = (x.flg & XMP_SAMPLE_LOOP) != 0;
        s.bidi = s.loop && (x.flg & XMP_SAMPLE_LOOP_BIDIR) != 0;
        s.loopStart = static_cast<uint32_t>(x.lps);
        s.loopEnd = static_cast<uint32_t>(x.lpe);
        s.is16 = (x.flg & XMP_SAMPLE_16BIT) != 0;
        const uint32_t frames = summaryPcmFrames(s);
        if (x.data) {
            for (uint32_t f = 0; f < frames; ++f) {
                if (s.is16) {
                    int16_t v;
                    std::memcpy(&v, x.data + 2 * f, 2);
                    s.pcm.push_back(v);
                } else {
                    s.pcm.push_back(static_cast<int8_t>(x.data[f]));
                }
            }
        }
        out.push_back(std::move(s));
    }
    for (int i = 0; i < mod.ins; ++i)
        for (int j = 0; j < mod.xxi[i].nsm; ++j) {
            const int sid = mod.xxi[i].sub[j].sid;
            if (sid >= 0 && sid < mod.smp && out[static_cast<size_t>(sid)].instrument < 0) {
                out[static_cast<size_t>(sid)].instrument = i;
                out[static_cast<size_t>(sid)].subIndex = j;
            }
        }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return true;
}

namespace detail {
struct PcmCollector : SampleSink {
    PcmCollector() : SampleSink(SampleFormat::Pcm16) {}
    void take(const Wavesample& w, uint8_t* buffer, uint32_t frames) override {
        const uint32_t frameBytes = sinkSampleBytes(format(), w) * w.channels;
        bytes.insert(bytes.end(), buffer, buffer + size_t(frames) * frameBytes);
    }
    std::vector<uint8_t> bytes;
};
}  // namespace detail

// The wavesamples of an imported store, in key order, with their decoded PCM.
inline std::vector<SampleSummary> kavuSamples(WaveStore& store) {
    std::vector<SampleSummary> out;
    for (auto& [key, record] : store.items()) {
        const Wavesample* found = std::get_if<Wavesample>(&record);
        if (!found) continue;
        Wavesample& w = *store.wave(static_cast<ItemKey>(key));
        SampleSummary s;
        s.id = static_cast<ItemKey>(key) & kIdMask;
        s.length = w.length;
        s.loop = (w.loopFlags & kLoopEnabled) != 0;
        s.bidi = s.loop && (w.loopFlags & kLoopBidi) != 0;
        s.loopStart = w.loopStart;
        s.loopEnd = w.loopEnd + 1;  // the wavesample's loopEnd is the last looped frame
        s.is16 = w.bytesPerSample == 2 || w.bits > 8;
        detail::PcmCollector c;
        decodeWave({w, c});
        const uint32_t frames = summaryPcmFrames(s);
        for (uint32_t f = 0; f < frames; ++f) {
            if (s.is16) {
                if (2 * size_t(f) + 1 >= c.bytes.size()) break;
                const uint16_t v = static_cast<uint16_t>(c.bytes[2 * f] | (c.bytes[2 * f + 1] << 8));
                s.pcm.push_back(static_cast<int16_t>(w.isSigned ? v : v ^ 0x8000));
            } else {
                if (f >= c.bytes.size()) break;
                const uint8_t b = w.isSigned ? c.bytes[f] : static_cast<uint8_t>(c.bytes[f] ^ 0x80);
                s.pcm.push_back(static_cast<int8_t>(b));
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace kavu::test
