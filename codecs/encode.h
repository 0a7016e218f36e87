// Decoded samples in a sink's format -> the form a target file needs; the sample writers.
#pragma once

#include <cstdint>

#include "core/wavestore.h"

namespace kavu {

class File;

// The form a target wants its samples in.
struct SampleForm {
    bool isSigned = true;    // signed samples, else unsigned (offset binary)
    bool bigEndian = false;  // samples most significant byte first
    bool mono = false;       // stereo frames mixed to one channel
    bool keep16 = true;      // 16-bit samples stay 16-bit, else only their high bytes (Pcm16 only)
};

// Rewrites frames that a sink of format took for the wavesample into form, in place;
// returns the byte count of the converted data. Mixing truncates toward zero, in the
// samples' own form.
uint32_t convertSamples(const Wavesample& wave, uint8_t* buffer, uint32_t frames, const SampleForm& form,
                        SampleFormat format = SampleFormat::Pcm16);

// The sink format in which a target that holds integers of up to maxBits bits (16, 24 or
// 32), and 32-bit floats when holdsFloat, keeps the most of the wavesample: its own form
// up to 16 bits, else the narrowest format that holds its width, else the widest the
// target has (floats become the widest integers).
SampleFormat keptFormat(const Wavesample& wave, uint32_t maxBits, bool holdsFloat);

// A sample writer: a sink that writes the pieces it takes, converted to its form, to the
// output file. A failed write sets the file's writeFailed flag; the export writer then
// fails with "File Write Error".
class SampleWriter : public SampleSink {
public:
    SampleWriter(File* file, SampleFormat format, const SampleForm& form)
        : SampleSink(format), file_(file), form_(form) {}
    void take(const Wavesample& wave, uint8_t* frames, uint32_t count) override;

private:
    File* file_;
    SampleForm form_;
};

// The sample writers of the targets' forms.
SampleWriter putSignedLittleAll(File* file, SampleFormat format = SampleFormat::Pcm16);
SampleWriter putUnsignedLittleAll(File* file, SampleFormat format = SampleFormat::Pcm16);
SampleWriter putSignedBigAll(File* file, SampleFormat format = SampleFormat::Pcm16);
SampleWriter putSignedLittleMix(File* file, SampleFormat format = SampleFormat::Pcm16);
SampleWriter putUnsignedLittleMix(File* file, SampleFormat format = SampleFormat::Pcm16);

}  // namespace kavu
