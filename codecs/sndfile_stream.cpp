// libsndfile's virtual I/O over File, and what the stream reports in the project's terms.
#include "codecs/sndfile_stream.h"

#include <sndfile.h>

#include "platform/file.h"

namespace kavu {

// The virtual I/O callbacks: reads at the stream's own position through File::readAt
// (which zero-fills past the end; only the bytes really read count).
struct SndfileIo {
    // The user pointer is the stream that open() hands to libsndfile, so the stream must stay at
    // one address while it is open.
    static SndfileStream& of(void* user) { return *static_cast<SndfileStream*>(user); }

    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).file_->size()); }

    // The end is no limit: a position past it is kept, and the next read there gets 0 bytes. A
    // target before the start returns -1 and leaves pos_ alone. With 100 bytes, SEEK_END and -30
    // give 70.
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        SndfileStream& s = of(user);
        const auto size = static_cast<sf_count_t>(s.file_->size());
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<sf_count_t>(s.pos_);
        if (whence == SEEK_END) base = size;
        const sf_count_t to = base + offset;
        if (to < 0) return -1;
        s.pos_ = static_cast<uint64_t>(to);
        return to;
    }

    static sf_count_t read(void* ptr, sf_count_t count, void* user) {
        SndfileStream& s = of(user);
        if (count <= 0) return 0;
        const size_t got = s.file_->readAt(s.pos_, ptr, static_cast<size_t>(count));
        s.pos_ += got;
        return static_cast<sf_count_t>(got);
    }

    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return static_cast<sf_count_t>(of(user).pos_); }
};

namespace {

// The Ogg container alone does not decide the kind, so Ogg with a coding other than Vorbis or Opus
// is Other.
SndfileKind kindOf(int format) {
    const int major = format & SF_FORMAT_TYPEMASK, sub = format & SF_FORMAT_SUBMASK;
    if (major == SF_FORMAT_FLAC) return SndfileKind::Flac;
    if (major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS) return SndfileKind::Vorbis;
    if (major == SF_FORMAT_OGG && sub == SF_FORMAT_OPUS) return SndfileKind::Opus;
    if (major == SF_FORMAT_MPEG) return SndfileKind::Mp3;
    return SndfileKind::Other;
}

uint8_t flacBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
            return 8;
        case SF_FORMAT_PCM_24:
            return 24;
        default:
            return 16;
    }
}

}  // namespace

SndfileStream::~SndfileStream() {
    // sf_ is null when open() was never called or failed. The File stays open, as it belongs to
    // the caller.
    if (sf_) sf_close(sf_);
}

bool SndfileStream::open(File& file) {
    file_ = &file;
    // Both fields are set before sf_open_virtual, which already calls back into them to read the
    // headers.
    pos_ = 0;
    SF_VIRTUAL_IO io{SndfileIo::length, SndfileIo::seek, SndfileIo::read, SndfileIo::write, SndfileIo::tell};
    SF_INFO sfinfo{};
    sf_ = sf_open_virtual(&io, SFM_READ, &sfinfo, this);
    if (!sf_) return false;
    info_.kind = kindOf(sfinfo.format);
    // A negative count becomes 0 here, since the cast would turn -1 into a huge unsigned number.
    info_.frames = sfinfo.frames > 0 ? static_cast<uint64_t>(sfinfo.frames) : 0;
    info_.rate = sfinfo.samplerate > 0 ? static_cast<uint32_t>(sfinfo.samplerate) : 0;
    info_.channels = sfinfo.channels > 0 ? static_cast<uint32_t>(sfinfo.channels) : 0;
    info_.bits = info_.kind == SndfileKind::Flac ? flacBits(sfinfo.format) : 0;
    return true;
}

// After a failed open sf_ is null, and sf_strerror then gives the reason of that failure.
const char* SndfileStream::error() const { return sf_strerror(sf_); }

namespace {

// The narrowing loses nothing, as libsndfile returns no more frames than the 32-bit count asked
// for.
uint32_t framesRead(sf_count_t got) { return got > 0 ? static_cast<uint32_t>(got) : 0; }

}  // namespace

bool SndfileStream::seek(uint64_t frame) {
    return sf_ && sf_seek(sf_, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
}

// Counts are in frames, so out needs frames times channels values: 1024 stereo frames fill 2048
// shorts.
uint32_t SndfileStream::readShorts(int16_t* out, uint32_t frames) {
    return sf_ ? framesRead(sf_readf_short(sf_, out, frames)) : 0;
}

// Narrower samples arrive left-justified: 24-bit 0x123456 comes as 0x12345600.
uint32_t SndfileStream::readInts(int32_t* out, uint32_t frames) {
    return sf_ ? framesRead(sf_readf_int(sf_, out, frames)) : 0;
}

uint32_t SndfileStream::readFloats(float* out, uint32_t frames) {
    return sf_ ? framesRead(sf_readf_float(sf_, out, frames)) : 0;
}

}  // namespace kavu
