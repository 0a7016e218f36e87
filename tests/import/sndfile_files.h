// Small FLAC, Ogg Vorbis, Opus and MP3 files written by libsndfile into memory: the rows
// of the streams it decodes, without any encoder program.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kavu::test {

namespace sndfile_files {

struct Memory {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};

inline Memory& of(void* user) { return *static_cast<Memory*>(user); }
inline sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
inline sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Memory& m = of(user);
    const sf_count_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? length(user) : 0;
    m.pos = std::max<sf_count_t>(base + offset, 0);
    return m.pos;
}
inline sf_count_t read(void* ptr, sf_count_t count, void* user) {
    Memory& m = of(user);
    const sf_count_t n = std::clamp<sf_count_t>(length(user) - m.pos, 0, count);
    std::memcpy(ptr, m.bytes.data() + m.pos, static_cast<size_t>(n));
    m.pos += n;
    return n;
}
inline sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    Memory& m = of(user);
    const auto end = static_cast<size_t>(m.pos + count);
    if (end > m.bytes.size()) m.bytes.resize(end);
    std::memcpy(m.bytes.data() + m.pos, ptr, static_cast<size_t>(count));
    m.pos += count;
    return count;
}
inline sf_count_t tell(void* user) { return of(user).pos; }

}  // namespace sndfile_files

// frames frames of a 440 Hz sine (half scale) in libsndfile's format, or no bytes when
// this libsndfile cannot write it.
inline std::vector<uint8_t> sndfileFile(int format, int channels, int rate, int frames) {
    namespace f = sndfile_files;
    f::Memory memory;
    SF_VIRTUAL_IO io{f::length, f::seek, f::read, f::write, f::tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!sf) return {};
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(6.283185307 * 440.0 * double(i / channels) / rate));
    sf_writef_float(sf, samples.data(), frames);
    sf_close(sf);
    return memory.bytes;
}

}  // namespace kavu::test
