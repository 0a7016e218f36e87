// Byte-order helpers over fixed header buffers. The byte order is in the name.
#pragma once

#include <cstdint>
#include <cstring>

namespace kavu {

// The byte order of a file's numbers, for code that reads or writes either.
enum class ByteOrder : uint8_t { Little, Big };

inline uint16_t u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint16_t u16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t u24le(const uint8_t* p) { return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t u24be(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (p[1] << 8) | p[2]; }
inline uint32_t u32le(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t u32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8) | p[3];
}
inline int16_t i16le(const uint8_t* p) { return static_cast<int16_t>(u16le(p)); }
inline int16_t i16be(const uint8_t* p) { return static_cast<int16_t>(u16be(p)); }
inline int32_t i32le(const uint8_t* p) { return static_cast<int32_t>(u32le(p)); }
inline int32_t i32be(const uint8_t* p) { return static_cast<int32_t>(u32be(p)); }
// Three 7-bit groups, least significant first (MIDI sample dump numbers).
inline uint32_t midi7x3(const uint8_t* p) {
    return (p[0] & 0x7F) | ((p[1] & 0x7F) << 7) | (uint32_t(p[2] & 0x7F) << 14);
}
// The largest number three 7-bit groups hold.
constexpr uint32_t kMidi7x3Max = 0x1FFFFF;

// A 64-bit count or position held at the largest 32-bit value rather than cut to its low bits.
constexpr uint32_t clampToU32(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

inline void put16le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put16be(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void put32be(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Three 7-bit groups, least significant first; a value the 21 bits cannot hold is written
// as the largest they can, not cut to its low bits.
inline void putMidi7x3(uint8_t* p, uint32_t v) {
    if (v > kMidi7x3Max) v = kMidi7x3Max;
    p[0] = uint8_t(v & 0x7F);
    p[1] = uint8_t((v >> 7) & 0x7F);
    p[2] = uint8_t((v >> 14) & 0x7F);
}

// Four characters at p equal the four of id.
inline bool isTag(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// An 80-bit IEEE extended float, big-endian (AIFF sample rates), as a double.
double f80be(const uint8_t* p);
// Writes a double as an 80-bit big-endian extended float.
void putF80be(uint8_t* p, double value);

}  // namespace kavu
