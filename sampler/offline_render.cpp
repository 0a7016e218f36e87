/*
 * Renders timed MIDI messages into memory with a sampler of its own and writes the result as a
 * WAVE file. The length of the audio gathered so far serves as the clock: each event is preceded
 * by the frames still missing up to its time, then handed to the sampler. After the last event a
 * tail is rendered while voices sound.
 */
#include "sampler/offline_render.h"

#include <algorithm>
#include <cmath>

#include "core/header_builder.h"
#include "platform/file.h"
#include "sampler/sampler.h"

namespace kavu {

namespace {

constexpr size_t kBlock = 256;

// Rounds to the nearest frame: 0.5 s at 44100 Hz is frame 22050. Zero and negative times give
// frame 0.
size_t framesAt(double seconds, uint32_t rate) {
    return seconds <= 0 ? 0 : static_cast<size_t>(std::llround(seconds * rate));
}

// The write pointers are taken after both resizes, since growing a vector can move its data.
void renderFrames(Sampler& sampler, RenderedAudio& audio, size_t frames) {
    const size_t at = audio.left.size();
    audio.left.resize(at + frames);
    audio.right.resize(at + frames);
    sampler.render(audio.left.data() + at, audio.right.data() + at, frames);
}

}  // namespace

RenderedAudio renderOffline(const SamplerProgram& program, const std::vector<TimedMessage>& events,
                            uint32_t rate, double tailSeconds) {
    RenderedAudio audio;
    audio.rate = rate;
    Sampler sampler(rate);
    for (int channel = 0; channel < kSamplerChannels; ++channel) sampler.setProgram(channel, &program);
    for (const TimedMessage& e : events) {
        const size_t due = framesAt(e.seconds, rate);
        // An event due at or before the frame already reached renders nothing, so messages with
        // equal times take effect on the same frame, in list order.
        if (due > audio.left.size()) renderFrames(sampler, audio, due - audio.left.size());
        sampler.midi(e.message);
    }
    const size_t end = audio.left.size() + framesAt(tailSeconds, rate);
    // Voices are checked between blocks, so the tail can run up to a block past the last voice's
    // end. A limit of 600 frames gives blocks of 256, 256 and 88.
    while (sampler.activeVoices() > 0 && audio.left.size() < end)
        renderFrames(sampler, audio, std::min(kBlock, end - audio.left.size()));
    return audio;
}

// Packs status, key and velocity from the lowest byte up: key 60 at velocity 100 gives 0x643C90.
// Velocity 0 sounds nothing, as Sampler::midi takes it for a note off.
std::vector<TimedMessage> noteEvents(int key, int velocity, double holdSeconds) {
    const auto k = static_cast<uint32_t>(key & 0x7F);
    const auto v = static_cast<uint32_t>(velocity & 0x7F);
    return {{0.0, 0x90 | k << 8 | v << 16}, {holdSeconds, 0x80 | k << 8 | 0x40u << 16}};
}

bool writeRenderedWave(const std::string& path, const RenderedAudio& audio, std::string* error) {
    // Four bytes a frame, counted in 64 bits so that the check below sees the true size. The RIFF
    // size field adds 36 for the headers after it and must fit in 32 bits: 44100 frames give
    // 176400 and 176436.
    const uint64_t dataBytes = uint64_t{audio.left.size()} * 4;
    if (dataBytes > 0xFFFFFFFFull - 36) {
        *error = "The rendering is too long for a WAVE file";
        return false;
    }
    HeaderBuilder h(ByteOrder::Little);
    h.tag("RIFF").u32(static_cast<uint32_t>(36 + dataBytes)).tag("WAVE");
    h.chunk("fmt ", 16).u16(1).u16(2).u32(audio.rate).u32(audio.rate * 4).u16(4).u16(16);
    h.chunk("data", static_cast<uint32_t>(dataBytes));
    std::vector<uint8_t> pcm(static_cast<size_t>(dataBytes));
    for (size_t i = 0; i < audio.left.size(); ++i) {
        const float both[2] = {audio.left[i], audio.right[i]};
        for (int c = 0; c < 2; ++c) {
            const int16_t v = clippedPcm16(both[c]);
            pcm[4 * i + 2 * static_cast<size_t>(c)] = static_cast<uint8_t>(v & 0xFF);
            pcm[4 * i + 2 * static_cast<size_t>(c) + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
    }
    // Replaces path only when the whole file is written.
    OutputFile out;
    bool ok =
        out.open(path) && h.writeTo(out.file()) && out.file().write(pcm.data(), pcm.size()) && out.commit();
    if (!ok) *error = "Couldn't write " + path;
    return ok;
}

}  // namespace kavu
