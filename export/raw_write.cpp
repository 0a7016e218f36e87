// Headerless sample export (signed and unsigned raw) and the MIDI Sample Dump stream.
#include <cstdio>

#include "codecs/encode.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "core/header_builder.h"
#include "core/host.h"
#include "export/writers.h"
#include "formats/loop_conventions.h"
#include "formats/sample_period.h"
#include "platform/file.h"

namespace kavu {

namespace {

int writeRaw(WaveStore& store, File* file, ItemKey key, SampleWriter (*writer)(File*, SampleFormat),
             const char* where, const char* refusal) {
    Wavesample* w = wavesampleToExport(store, file, key, where, refusal);
    if (!w) return 0;
    SampleWriter sink = writer(file, SampleFormat::Pcm16);
    return writeSampleData(*file, *w, sink, where);
}

// Nanoseconds per sample, rounded. A rate of 0 has no period: it gets the longest the
// field holds, as do rates so low (below 477 Hz) that their period does not fit.
uint32_t samplePeriod(uint32_t rate) { return rate ? samplePeriodOf(rate) : kMidi7x3Max; }

uint8_t sdsLoopType(const Wavesample& w) {
    if (!(w.loopFlags & kLoopEnabled)) return 0x7F;
    return (w.loopFlags & kLoopBidi) ? 1 : 0;
}

void writeDumpHeader(File& file, const Wavesample& w) {
    // Sample dump numbers are three 7-bit groups; a value the 21 bits cannot hold is
    // written as the largest they can, not cut to its low bits.
    HeaderBuilder h(ByteOrder::Little);
    h.u8(0xF0).u8(0x7E).u8(0x00).u8(0x01);  // channel 0, dump header
    h.zeros(2);                             // sample number 0, two 7-bit groups
    h.u8(w.bytesPerSample * 8u);
    h.midi7x3(samplePeriod(w.rate)).midi7x3(w.length).midi7x3(w.loopStart);
    h.midi7x3(loopEndToFile(LoopFormat::Sds, w.loopEnd));
    h.u8(sdsLoopType(w)).u8(0xF7);
    h.writeTo(file);
}

constexpr uint32_t kPacketData = 120;

// Data packets of 120 data bytes each, numbered modulo 128, with an exclusive-or checksum.
class PacketStream {
public:
    explicit PacketStream(File& file) : file_(file) {}

    void append(uint8_t byte) {
        packet_[5 + fill_++] = byte;
        if (fill_ == kPacketData) send();
    }
    // Fills the last packet up with zero bytes.
    void finish() {
        while (fill_ != 0) append(0);
    }
    // An unsigned sample value, in two data bytes (8-bit) or three (16-bit), left-justified.
    void appendValue(uint32_t v, bool sixteenBit) {
        if (sixteenBit) {
            append(static_cast<uint8_t>(v >> 9));
            append(static_cast<uint8_t>((v >> 2) & 0x7F));
            append(static_cast<uint8_t>((v & 3) << 5));
        } else {
            append(static_cast<uint8_t>(v >> 1));
            append(static_cast<uint8_t>((v & 1) << 6));
        }
    }
    File& file() { return file_; }

private:
    void send() {
        packet_[0] = 0xF0;
        packet_[1] = 0x7E;
        packet_[2] = 0x00;  // channel
        packet_[3] = 0x02;  // data packet
        packet_[4] = number_;
        uint8_t sum = 0;
        for (int i = 1; i < 125; ++i) sum ^= packet_[i];
        packet_[125] = sum;
        packet_[126] = 0xF7;
        file_.write(packet_, sizeof packet_);
        number_ = (number_ + 1) & 0x7F;
        fill_ = 0;
    }

    File& file_;
    uint8_t packet_[127] = {};
    uint32_t fill_ = 0;
    uint8_t number_ = 0;
};

// A sample in offset form: signed values moved up by half the range.
uint32_t unsignedSample(const Wavesample& w, const uint8_t* p, bool sixteenBit) {
    uint32_t v = sixteenBit ? u16le(p) : p[0];
    if (w.isSigned) v = (v + (sixteenBit ? 0x8000u : 0x80u)) & (sixteenBit ? 0xFFFFu : 0xFFu);
    return v;
}

// The packet sink: a stereo frame is dumped as the mean of its two channels.
class PacketSink : public SampleSink {
public:
    explicit PacketSink(PacketStream& out) : SampleSink(SampleFormat::Pcm16), out_(out) {}

    void take(const Wavesample& w, uint8_t* frames, uint32_t count) override {
        const bool sixteenBit = w.bytesPerSample == 2;
        const uint32_t sampleBytes = sixteenBit ? 2 : 1;
        const bool stereo = w.channels > 1;
        const uint8_t* p = frames;
        for (uint32_t f = 0; f < count; ++f) {
            uint32_t v = unsignedSample(w, p, sixteenBit);
            p += sampleBytes;
            if (stereo) {
                v = (v + unsignedSample(w, p, sixteenBit)) >> 1;
                p += sampleBytes;
            }
            out_.appendValue(v, sixteenBit);
        }
    }

private:
    PacketStream& out_;
};

}  // namespace

Wavesample* wavesampleToExport(WaveStore& store, File* file, ItemKey key, const char* writerName,
                               const char* refusal) {
    if (!isWaveKey(key) || !file) {
        setError(writerName, refusal);
        return nullptr;
    }
    Wavesample* w = store.wave(key);
    if (!w) setError(writerName, "No such item");
    return w;
}

int raw_Write(WaveStore& store, File* file, ItemKey key) {
    return writeRaw(store, file, key, putSignedLittleAll, "raw_Write", "Export type not supported by .RAW");
}

int snd_Write(WaveStore& store, File* file, ItemKey key) {
    return writeRaw(store, file, key, putUnsignedLittleAll, "snd_Write", "Export type not supported by .SND");
}

int sds_Write(WaveStore& store, File* file, ItemKey key) {
    const char* where = "sds_Write";
    Wavesample* w = wavesampleToExport(store, file, key, where, "Export type not supported by .SDS");
    if (!w) return 0;
    // Lengths and loop points have 21 bits: a longer sample would be cut.
    if (w->length > kMidi7x3Max)
        return refuseValue(where, "Wavesample too long for a MIDI sample dump (%llu words; at most %llu)",
                           w->length, kMidi7x3Max);
    // A period longer than the field holds plays a little faster: said, then written.
    if (w->rate != 0 && 1000000000u / w->rate > kMidi7x3Max) {
        char text[kErrorTextSize];
        std::snprintf(text, sizeof text,
                      "Rate of %u Hz is below what a MIDI sample dump holds: written as %u Hz", w->rate,
                      1000000000u / kMidi7x3Max);
        store.conversion.host().showMessage(text, "Attention!");
    }
    writeDumpHeader(*file, *w);
    // The packet sink keeps its packet between pieces.
    PacketStream packets(*file);
    PacketSink sink(packets);
    if (!decodeWave({*w, sink})) {
        if (!w->decode) setError(where, "No decoder for wavesample");
        return 0;
    }
    packets.finish();
    if (file->writeFailed()) return setError(where, "File Write Error");
    return 1;
}

}  // namespace kavu
