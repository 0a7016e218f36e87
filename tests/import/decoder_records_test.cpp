// The readers' own decoders given records no reader makes (the decode fuzz targets
// take every field from their input): they must neither fault nor hand a sink less
// than it reads. The collecting sink reads frames x channels x sample size bytes, so
// a short buffer shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "import/readers.h"
#include "support/test_support.h"

namespace kavu {
namespace {

struct Record {
    const Decoder* decoder;
    uint8_t bits, channels, bytesPerSample;
    uint32_t length;
    const char* fault;  // what this record once did
};

TEST(DecoderRecords, SurviveFieldsNoReaderSets) {
    test::TempDir dir;
    std::string source = dir.file("source.bin");
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37);
    test::writeFile(source, bytes);
    const Record records[] = {
        {&sds_Copy, 0, 1, 2, 500, "a 0-bit dump divided by zero"},
        {&sds_Copy, 200, 2, 2, 500, "wider than a dump holds"},
        {&txt_Copy, 209, 1, 2, 500, "shifted a 64-bit value by 193"},
        {&txw_Copy, 12, 2, 2, 5000, "handed a mono buffer to a stereo sink"},
        {&s3mStereo_Copy, 16, 2, 2, 5000, "sized its buffer by bits, not by the sink's view"},
        {&voc_Copy, 8, 2, 2, 5000, "a record wider than its blocks"},
        {&float_Copy, 0, 2, 2, 5000, "no float width"},
        {&float_Copy, 64, 2, 1, 5000, "a narrow sink"},
    };
    for (const Record& r : records) {
        WaveStore store;
        Wavesample& w = store.createWavesample(1, r.decoder, nullptr, 0);
        w.source = store.keepSource(source);
        w.bits = r.bits;
        w.channels = r.channels;
        w.bytesPerSample = r.bytesPerSample;
        w.length = r.length;
        test::Decoded d = test::decodeAll(store, w);
        if (d.result == 0) continue;  // refusing the record is sound too
        EXPECT_EQ(d.frames, r.length) << r.decoder->name << ": " << r.fault;
        EXPECT_EQ(d.pcm.size(), size_t(r.length) * r.channels * r.bytesPerSample)
            << r.decoder->name << ": " << r.fault;
    }
}

}  // namespace
}  // namespace kavu
