// How each file format stores the end of a loop. A wavesample's loopEnd is the last
// frame of the loop (inclusive); most formats store one past it. Every reader converts
// the stored end through loopEndFromFile, every writer back through loopEndToFile, so
// that a loop moved from one format to another plays the same frames.
//
// A format joins by adding its enumerator and its row (same order) with the source of
// the fact; the static_assert below keeps the two in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kavu {

enum class LoopEnd : uint8_t {
    Inclusive,  // the stored end is the last looped frame
    Exclusive,  // the stored end is the first frame after the loop
};

enum class LoopFormat : uint8_t {
    WavSmpl,
    WavCue,
    WavRegion,
    Aiff,
    Svx,
    Mod,
    Mod669,
    Mtm,
    Stm,
    S3m,
    Psm,
    Ult,
    Xm,
    GusPatch,
    SoundFont,
    Sds,
    Sy,
    Txw,
    Dewf,
    Avr,
    Smp,
    Eps,
    Kurzweil,
    Roland,
    WavePatch,
    Farandoyle,
    Delusion,
    Dsm,
    Okt,
    Med,
    Mdl,
    Uni,
    Sfz,
};

struct LoopConvention {
    LoopFormat format;
    const char* name;
    LoopEnd end;
    const char* source;
};

inline constexpr LoopConvention kLoopConventions[] = {
    {LoopFormat::WavSmpl, "RIFF WAVE smpl loop", LoopEnd::Inclusive,
     "RIFF sampler chunk: the end sample is also played; libsndfile adds 1 on read, subtracts 1 on write"},
    {LoopFormat::WavCue, "RIFF WAVE cue point labelled \"Loop End\"", LoopEnd::Inclusive,
     "a cue point names a sample frame; our writer puts it on the same frame as the smpl end"},
    {LoopFormat::WavRegion, "RIFF WAVE ltxt region (start + sample length)", LoopEnd::Exclusive,
     "a labelled region covers sample-length frames from its cue point"},
    {LoopFormat::Aiff, "AIFF and AIFC markers", LoopEnd::Exclusive,
     "AIFF 1.3: markers sit between frames; libsndfile and sndfile-convert agree"},
    {LoopFormat::Svx, "IFF 8SVX and 16SV one-shot + cycle", LoopEnd::Exclusive,
     "8SVX voice header: the repeat part starts after oneShotHiSamples and holds the cycle"},
    {LoopFormat::Mod, "Amiga modules: start + length", LoopEnd::Exclusive,
     "ProTracker repeat offset and repeat length; libxmp lpe = lps + length"},
    {LoopFormat::Mod669, "669 modules", LoopEnd::Exclusive, "Composer 669 loop end; libxmp reads it as lpe"},
    {LoopFormat::Mtm, "MultiTracker modules", LoopEnd::Exclusive,
     "MTM sample record; libxmp reads it as lpe"},
    {LoopFormat::Stm, "Scream Tracker 2 modules", LoopEnd::Exclusive,
     "STM sample record; libxmp reads it as lpe"},
    {LoopFormat::S3m, "Scream Tracker 3 modules and instruments", LoopEnd::Exclusive,
     "S3M format document: the loop end points to one byte after the end; libxmp lpe"},
    {LoopFormat::Psm, "Protracker Studio modules", LoopEnd::Exclusive, "libxmp reads it as lpe"},
    {LoopFormat::Ult, "UltraTracker modules and wave files", LoopEnd::Exclusive,
     "ULT format document (GUS loop end); libxmp reads it as lpe"},
    {LoopFormat::Xm, "FastTracker 2 modules and instruments: start + length", LoopEnd::Exclusive,
     "XM sample header: loop start and loop length; libxmp lpe = lps + length"},
    {LoopFormat::GusPatch, "GUS patches", LoopEnd::Exclusive,
     "TiMidity++ loops while the position is below the loop end"},
    {LoopFormat::SoundFont, "SoundFont banks", LoopEnd::Exclusive,
     "SoundFont sample header: the end loop is the first point after the loop; awesfx sf2text agrees"},
    {LoopFormat::Sds, "MIDI sample dumps (SDS, SDX)", LoopEnd::Inclusive,
     "MIDI Sample Dump Standard: the sustain loop end point is a word number, the last word looped"},
    {LoopFormat::Sy, "Yamaha SY-series waves", LoopEnd::Inclusive,
     "the wave carries the sample dump's loop words (word numbers, as in SDS); 0 means to the end"},
    {LoopFormat::Txw, "Yamaha TX16W: attack + loop length", LoopEnd::Exclusive,
     "the loop is the part after the attack, to the end of the wave"},
    {LoopFormat::Dewf, "SoundCap/SoundEdit instruments", LoopEnd::Exclusive,
     "Macintosh sampled-sound header: the loop end is the offset after the loop"},
    {LoopFormat::Avr, "Audio Visual Research", LoopEnd::Exclusive,
     "sox writes a loop over a whole sample with the end equal to the length"},
    {LoopFormat::Smp, "Samplevision", LoopEnd::Exclusive, "sox takes the loop length as end - start"},
    {LoopFormat::Eps, "Ensoniq EPS waves", LoopEnd::Inclusive,
     "the wave block's loop end address, the last frame the loop plays"},
    {LoopFormat::Kurzweil, "Kurzweil samples", LoopEnd::Inclusive,
     "the sample header's end names the last sample (length = end - start + 1)"},
    {LoopFormat::Roland, "Roland 12-bit waves", LoopEnd::Inclusive,
     "the wave parameter record's end address is the last sample"},
    {LoopFormat::WavePatch, "WavePatch banks, drum sets and programs", LoopEnd::Inclusive,
     "the sample header's loop end position, the last looped frame"},
    {LoopFormat::Farandoyle, "Farandoyle modules and samples (far, fsm, f2r)", LoopEnd::Exclusive,
     "the shared sample record's loop end; libxmp reads it as lpe"},
    {LoopFormat::Delusion, "Delusion/XTracker modules and samples (dmf, dsf)", LoopEnd::Exclusive,
     "the sample header's loop end; libxmp's X-Tracker loader reads it as lpe"},
    {LoopFormat::Dsm, "Digital sound modules (RIFF DSMF)", LoopEnd::Exclusive,
     "the INST record's loop end; OpenMPT's DSIK loader takes it as its one-past end"},
    {LoopFormat::Okt, "Oktalyzer modules: start + length in words", LoopEnd::Exclusive,
     "repeat start and repeat length; libxmp lpe = lps + length"},
    {LoopFormat::Med, "OctaMED modules: start + length in words", LoopEnd::Exclusive,
     "repeat start and repeat length; libxmp lpe = lps + length"},
    {LoopFormat::Mdl, "Digitrakker modules and samples: start + length", LoopEnd::Exclusive,
     "loop start and loop length; libxmp lpe = lps + length"},
    {LoopFormat::Uni, "MikMod Unimod modules", LoopEnd::Exclusive,
     "MikMod's mixer wraps at loopend, one past the loop"},
    {LoopFormat::Sfz, "SFZ instruments (loop_end opcode)", LoopEnd::Inclusive,
     "SFZ opcode reference: loop_end is the last sample of the loop, as the WAV smpl end it defaults to"},
};

constexpr const LoopConvention& loopConvention(LoopFormat format) {
    return kLoopConventions[static_cast<size_t>(format)];
}

constexpr bool loopTableInOrder() {
    for (size_t i = 0; i < std::size(kLoopConventions); ++i)
        if (static_cast<size_t>(kLoopConventions[i].format) != i) return false;
    return true;
}
static_assert(loopTableInOrder(), "kLoopConventions rows follow the LoopFormat order");

// The stored end of a loop as the wavesample's loopEnd. An exclusive end of 0 (an empty
// loop at the start) gives 0; the settle pass turns loops without frames off by their
// start lying after their end, which the readers' own checks catch first.
constexpr uint32_t loopEndFromFile(LoopFormat format, uint64_t stored) {
    if (loopConvention(format).end == LoopEnd::Exclusive) stored = stored ? stored - 1 : 0;
    return stored > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(stored);
}

// The wavesample's loopEnd as the format stores it. The settled loopEnd lies below the
// length, so one past it fits the formats' 32-bit fields; 0xFFFFFFFF stays.
constexpr uint32_t loopEndToFile(LoopFormat format, uint32_t loopEnd) {
    const bool exclusive = loopConvention(format).end == LoopEnd::Exclusive;
    return exclusive && loopEnd < std::numeric_limits<uint32_t>::max() ? loopEnd + 1 : loopEnd;
}

}  // namespace kavu
