// RIFF WAVE files built chunk by chunk, for the reader's tests and the peer checks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "support/test_support.h"

namespace kavu::test {

// A chunk: id, size, body and the pad byte of an odd body.
inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes b;
    b.tag(id).u32le(static_cast<uint32_t>(body.size())).raw(body.data);
    if (body.size() & 1) b.u8(0);
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.raw(p.data);
    return b;
}

inline Bytes riff(std::initializer_list<Bytes> chunks, const char* form = "WAVE") {
    Bytes body = concat(chunks);
    Bytes b;
    b.tag("RIFF").u32le(static_cast<uint32_t>(body.size() + 4)).tag(form).raw(body.data);
    return b;
}

// The form with its declared size short by bytes (game files whose size stops inside
// their last chunk).
inline Bytes formCutShort(Bytes form, uint32_t bytes) {
    const uint32_t size =
        (form.data[4] | form.data[5] << 8 | form.data[6] << 16 | uint32_t(form.data[7]) << 24) - bytes;
    for (int i = 0; i < 4; ++i) form.data[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return form;
}

inline Bytes list(const char* type, std::initializer_list<Bytes> chunks) {
    Bytes body;
    body.tag(type).raw(concat(chunks).data);
    return chunk("LIST", body);
}

// A format chunk: the 16 bytes every tag has, then extra.
inline Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra = {}) {
    uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    Bytes body;
    body.u16le(tag).u16le(channels).u32le(rate).u32le(rate * align).u16le(align).u16le(bits).raw(extra.data);
    return chunk("fmt ", body);
}

// A data chunk of bytes bytes that follow a ramp.
inline Bytes data(size_t bytes) {
    Bytes body;
    for (size_t i = 0; i < bytes; ++i) body.u8(static_cast<uint32_t>(i * 7));
    return chunk("data", body);
}

// A sampler chunk with loops copies of one loop record.
inline Bytes smpl(uint32_t period, uint32_t unityNote, uint32_t pitchFraction, int loops, uint32_t type = 0,
                  uint32_t start = 0, uint32_t end = 0, uint32_t fraction = 0) {
    Bytes b;
    b.u32le(0).u32le(0).u32le(period).u32le(unityNote).u32le(pitchFraction).u32le(0).u32le(0);
    b.u32le(static_cast<uint32_t>(loops)).u32le(0);
    for (int i = 0; i < loops; ++i) b.u32le(0).u32le(type).u32le(start).u32le(end).u32le(fraction).u32le(0);
    return chunk("smpl", b);
}

struct Cue {
    uint32_t id;
    uint32_t offset;
};
inline Bytes cue(std::initializer_list<Cue> cues, uint32_t declaredCount = 0xFFFFFFFFu) {
    Bytes b;
    b.u32le(declaredCount == 0xFFFFFFFFu ? static_cast<uint32_t>(cues.size()) : declaredCount);
    for (const Cue& c : cues) b.u32le(c.id).u32le(c.id).tag("data").u32le(0).u32le(0).u32le(c.offset);
    return chunk("cue ", b);
}

inline Bytes labl(uint32_t id, const std::string& text) {
    Bytes b;
    b.u32le(id).text(text, text.size() + 1);
    return chunk("labl", b);
}

inline Bytes ltxt(uint32_t id, uint32_t length, const char* purpose = "mark") {
    Bytes b;
    b.u32le(id).u32le(length).tag(purpose).u16le(0).u16le(0).u16le(0).u16le(0);
    return chunk("ltxt", b);
}

}  // namespace kavu::test
