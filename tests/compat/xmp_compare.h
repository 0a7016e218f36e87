// Side-by-side comparison of the samples KAVU imports from a module with the samples
// libxmp extracts from the same file: length, loop, 8/16-bit and PCM.
#pragma once

#ifdef KAVU_HAVE_LIBXMP

#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/errors.h"
#include "core/wavestore.h"
#include "support/test_support.h"

namespace kavu::compat {

// One sample as either side sees it; PCM as signed values of the first channel.
struct SampleView {
    bool present = false;
    uint32_t length = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // both sides: one past the last frame of the loop
    bool loop = false;
    bool wide = false;
    int channels = 1;
    uint32_t dataOffset = 0;
    std::vector<int32_t> pcm;
};

struct ModuleComparison {
    bool peerLoaded = false;
    std::string peerType;
    int peerSamples = 0;
    bool kavuRead = false;
    std::string kavuError;
    int compared = 0;                // samples both sides hold
    std::vector<std::string> diffs;  // one line per sample that differs, both sides shown
    std::vector<std::string> notes;  // differences KAVU makes on purpose (data cut at the end of the file)
};

// How one format's samples are paired.
struct CompareRules {
    // The KAVU wavesample id of libxmp's sample index; most readers number samples as libxmp does.
    std::function<uint32_t(int)> waveId = [](int index) { return static_cast<uint32_t>(index); };
    // A format's own rule applied to KAVU's side before the comparison (libxmp's
    // rescaling of a format's 7-bit samples, say); index is libxmp's sample index.
    std::function<void(int index, SampleView& kavu)> adjustKavu;
    // Samples of libxmp's that KAVU leaves out on purpose (synthetic instruments, say).
    std::function<bool(int index)> peerOnly;
};

inline SampleView peerSample(const xmp_sample& s) {
    SampleView v;
    // A sample without data (a text line in a sample slot, say) is no sample.
    v.present = s.len > 0 && s.data != nullptr;
    v.length = static_cast<uint32_t>(s.len);
    v.loopStart = static_cast<uint32_t>(s.lps);
    v.loopEnd = static_cast<uint32_t>(s.lpe);
    v.loop = (s.flg & XMP_SAMPLE_LOOP) != 0;
    v.wide = (s.flg & XMP_SAMPLE_16BIT) != 0;
    if (!s.data) return v;
    v.pcm.resize(v.length);
    for (uint32_t i = 0; i < v.length; ++i)
        v.pcm[i] = v.wide ? reinterpret_cast<const int16_t*>(s.data)[i] : static_cast<int8_t>(s.data[i]);
    return v;
}

inline SampleView kavuSample(WaveStore& store, uint32_t id) {
    SampleView v;
    Wavesample* w = store.wave(kWaveKind | id);
    if (!w || w->length == 0) return v;
    v.present = true;
    v.length = w->length;
    v.loopStart = w->loopStart;
    v.loopEnd = w->loopEnd + 1;  // the wavesample's loopEnd is the last looped frame
    v.loop = (w->loopFlags & kLoopEnabled) != 0;
    v.wide = w->bits > 8;
    v.channels = w->channels;
    v.dataOffset = w->dataOffset;
    test::Decoded d = test::decodeAll(store, *w);
    size_t step = size_t(w->channels) * (v.wide ? 2 : 1);
    for (size_t at = 0; at + step <= d.pcm.size(); at += step) {
        int32_t x = v.wide ? (d.pcm[at] | (d.pcm[at + 1] << 8)) : d.pcm[at];
        // Unsigned data is compared after the same sign conversion libxmp applies.
        if (!w->isSigned) x ^= v.wide ? 0x8000 : 0x80;
        v.pcm.push_back(v.wide ? static_cast<int16_t>(x) : static_cast<int8_t>(x));
    }
    return v;
}

inline std::string describe(const SampleView& v) {
    if (!v.present) return "none";
    char text[160];
    std::snprintf(text, sizeof text, "len %u loop %u..%u %s %s%s at %u", v.length, v.loopStart, v.loopEnd,
                  v.loop ? "on" : "off", v.wide ? "16-bit" : "8-bit", v.channels == 2 ? " stereo" : "",
                  v.dataOffset);
    return text;
}

// libxmp writes a few frames past a loop end (and unrolls bidirectional loops there),
// so PCM is compared up to the loop end only.
inline uint32_t comparedFrames(const SampleView& peer, uint32_t kavuLength) {
    uint32_t n = peer.length;
    if (peer.loop && peer.loopEnd < n) n = peer.loopEnd;
    return n < kavuLength ? n : kavuLength;
}

inline std::string firstPcmDifference(const SampleView& kavu, const SampleView& peer, uint32_t frames) {
    if (kavu.pcm.size() < frames || peer.pcm.size() < frames) return "PCM missing";
    for (uint32_t i = 0; i < frames; ++i)
        if (kavu.pcm[i] != peer.pcm[i])
            return "PCM differs at frame " + std::to_string(i) + ": " + std::to_string(kavu.pcm[i]) + " vs " +
                   std::to_string(peer.pcm[i]);
    return {};
}

// KAVU keeps only the frames the file holds; libxmp pads a cut sample with silence.
inline bool cutAtEndOfFile(const SampleView& kavu, const SampleView& peer, uint64_t fileSize) {
    uint64_t frameBytes = uint64_t(kavu.channels) * (kavu.wide ? 2 : 1);
    return kavu.length < peer.length && kavu.dataOffset + (kavu.length + 1) * frameBytes > fileSize;
}

// libxmp starts a looped sample of an old 15-sample module at its loop start, dropping
// the frames before it; KAVU keeps the whole sample.
inline bool peerDroppedFramesBeforeLoop(const SampleView& kavu, const SampleView& peer) {
    return kavu.loop && peer.loop && kavu.loopStart > 0 && peer.loopStart == 0 &&
           uint64_t(peer.length) + kavu.loopStart == kavu.length &&
           peer.loopEnd == kavu.loopEnd - kavu.loopStart;
}

inline SampleView fromLoopStart(const SampleView& kavu) {
    SampleView v = kavu;
    uint32_t skip = kavu.loopStart;
    v.length -= skip;
    v.loopStart = 0;
    v.loopEnd -= skip;
    if (v.pcm.size() >= skip) v.pcm.erase(v.pcm.begin(), v.pcm.begin() + skip);
    return v;
}

// Differences of one sample, empty when both sides agree; `note` tells a difference KAVU
// makes on purpose or a peer quirk that was allowed for.
inline std::string compareSample(SampleView kavu, const SampleView& peer, uint64_t fileSize,
                                 std::string* note) {
    note->clear();
    if (!peer.present && !kavu.present) return {};
    if (!peer.present || !kavu.present) return "present on one side only";
    if (peerDroppedFramesBeforeLoop(kavu, peer)) {
        kavu = fromLoopStart(kavu);
        *note = "libxmp drops the frames before the loop";
    }
    std::string why;
    if (kavu.wide != peer.wide) why += "bits differ; ";
    bool cut = false;
    if (kavu.length != peer.length) {
        if (cutAtEndOfFile(kavu, peer, fileSize))
            cut = true;
        else
            why += "length differs; ";
    }
    if (cut) *note = "cut at the end of the file";
    // A loop cut short with the data is checked as far as KAVU keeps it; libxmp cuts a
    // loop end past the sample end to the sample end.
    uint32_t peerEnd = cut && peer.loopEnd > kavu.length ? kavu.length : peer.loopEnd;
    const uint32_t kavuEnd = kavu.loopEnd;
    bool peerLoop = peer.loop && peer.loopStart < peerEnd;
    if (kavu.loop != peerLoop)
        why += "loop on one side only; ";
    else if (peerLoop && (kavu.loopStart != peer.loopStart || kavuEnd != peerEnd))
        why += "loop differs; ";
    if (why.empty()) why = firstPcmDifference(kavu, peer, comparedFrames(peer, kavu.length));
    return why;
}

// The pitch at which KAVU plays MIDI key 60 with a wavesample, in cents above 8363 Hz:
// its rate, root key and fine tune together.
inline double kavuKey60Cents(const Wavesample& w) {
    return 1200.0 * std::log2(w.rate / 8363.0) + (60 - w.rootKey) * 100.0 + w.fineTune * 100.0 / 128.0;
}

// libxmp's pitch for note index 60 of an instrument's sample: its transpose and finetune
// (1/128 semitone) over 8363 Hz.
inline double peerKey60Cents(const xmp_subinstrument& sub) {
    return sub.xpo * 100.0 + sub.fin * 100.0 / 128.0;
}

struct PitchComparison {
    int compared = 0;
    std::vector<std::string> diffs;
};

// Every sample an instrument of libxmp's plays, against KAVU's wavesample of the id
// waveId gives (sample index, instrument, place among its samples): the pitches of key 60
// within toleranceCents. If asWav is set, each looped sample is also written to WAV by
// KAVU and its smpl loop end compared with libxmp's loop end less one.
inline PitchComparison comparePitchWithLibxmp(const std::string& path,
                                              const std::function<uint32_t(int, int, int)>& waveId,
                                              double toleranceCents, const std::string& asWav = {}) {
    PitchComparison result;
    test::RecordingHost quiet;
    WaveStore store;
    if (store.Imp(path) != 1) return result;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
        xmp_free_context(ctx);
        return result;
    }
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    const xmp_module& mod = *info.mod;
    for (int i = 0; i < mod.ins; ++i)
        for (int j = 0; j < mod.xxi[i].nsm; ++j) {
            const xmp_subinstrument& sub = mod.xxi[i].sub[j];
            if (sub.sid < 0 || sub.sid >= mod.smp || mod.xxs[sub.sid].len < 2) continue;
            const uint32_t id = waveId(sub.sid, i, j);
            Wavesample* w = store.wave(kWaveKind | id);
            if (!w || w->length < 2 || w->rate == 0) continue;
            ++result.compared;
            const double ours = kavuKey60Cents(*w), peer = peerKey60Cents(sub);
            const std::string where = "sample " + std::to_string(sub.sid) + " (instrument " +
                                      std::to_string(i) + "): kavu " + std::to_string(ours) +
                                      " cents, libxmp " + std::to_string(peer);
            if (std::fabs(ours - peer) > toleranceCents) result.diffs.push_back(where);
            const xmp_sample& x = mod.xxs[sub.sid];
            const bool peerLoop = (x.flg & XMP_SAMPLE_LOOP) && x.lpe > x.lps;
            if (asWav.empty() || !peerLoop || !(w->loopFlags & kLoopEnabled) ||
                uint32_t(x.lps) != w->loopStart)
                continue;
            if (store.Exp(asWav, kWaveKind | id) != 1) {
                result.diffs.push_back(where + ": no WAV written");
                continue;
            }
            const std::vector<uint8_t> wav = test::readFile(asWav);
            const uint32_t smplEnd = wav.size() >= 68 ? u32le(&wav[wav.size() - 68 + 56]) : 0;
            if (smplEnd + 1 != uint32_t(x.lpe))
                result.diffs.push_back(where + ": smpl end " + std::to_string(smplEnd) + ", libxmp end " +
                                       std::to_string(x.lpe));
        }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return result;
}

// Imports the file through WaveStore::Imp and loads it with libxmp, then compares every
// sample libxmp extracts with KAVU's wavesample of the same index.
inline ModuleComparison compareWithLibxmp(const std::string& path, const CompareRules& rules = {}) {
    ModuleComparison result;
    test::RecordingHost quiet;
    WaveStore store;
    result.kavuRead = store.Imp(path) == 1;
    if (!result.kavuRead) result.kavuError = std::string(lastErrorWhere) + ": " + lastErrorText;
    // Packed samples that KAVU skipped, and samples of a rate out of range (above 1 MHz)
    // that it left out, each with its message.
    int packed = 0, outOfRange = 0;
    for (const auto& m : quiet.messages) {
        packed += m.text.rfind("Skipping Packed sample", 0) == 0;
        outOfRange += m.text.rfind("Sample rate ", 0) == 0;
    }

    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) == 0) {
        result.peerLoaded = true;
        xmp_module_info info;
        xmp_get_module_info(ctx, &info);
        result.peerType = info.mod->type;
        result.peerSamples = info.mod->smp;
        for (int i = 0; i < info.mod->smp; ++i) {
            SampleView peer = peerSample(info.mod->xxs[i]);
            if (rules.peerOnly && rules.peerOnly(i)) {
                result.notes.push_back("sample " + std::to_string(i) + ": libxmp only, left out by KAVU");
                continue;
            }
            SampleView kavu = kavuSample(store, rules.waveId(i));
            if (rules.adjustKavu && kavu.present) rules.adjustKavu(i, kavu);
            std::string note;
            std::string why = compareSample(kavu, peer, store.fileSize, &note);
            if (why == "present on one side only" && peer.present && packed > 0) {
                --packed;
                why.clear();
                note = "packed: skipped by KAVU";
            } else if (why == "present on one side only" && peer.present && outOfRange > 0) {
                --outOfRange;
                why.clear();
                note = "rate out of range: left out by KAVU";
            }
            std::string sides =
                "sample " + std::to_string(i) + ": kavu " + describe(kavu) + " | libxmp " + describe(peer);
            if (!why.empty())
                result.diffs.push_back(sides + " | " + why);
            else if (!note.empty())
                result.notes.push_back(sides + " | " + note);
            if (peer.present && kavu.present) ++result.compared;
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return result;
}

}  // namespace kavu::compat

#endif  // KAVU_HAVE_LIBXMP
