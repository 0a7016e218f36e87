// Prints the samples of a module as libxmp extracts them, or with --kavu as KAVU
// imports them, one line each, so that the two outputs can be diffed:
//   index length loop-start loop-end 16-bit checksum
// index counts the samples of two frames or more (KAVU keeps no shorter ones); the
// loop fields are "-" when the sample does not loop; the checksum covers the signed
// PCM up to the loop end.
#include <cstdio>
#include <cstring>
#include <string>

#include "compat/xmp_samples.h"
#include "core/errors.h"

namespace {

void print(const std::vector<kavu::test::SampleSummary>& samples) {
    int index = 0;
    for (const kavu::test::SampleSummary& s : samples) {
        if (s.length < 2) continue;
        std::string loop = s.loop ? std::to_string(s.loopStart) + " " + std::to_string(s.loopEnd) : "- -";
        std::printf("%d %u %s %d %08x\n", index++, s.length, loop.c_str(), s.is16 ? 1 : 0,
                    kavu::test::pcmChecksum(s.pcm));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool kavuSide = argc == 3 && std::strcmp(argv[1], "--kavu") == 0;
    if (argc != 2 && !kavuSide) {
        std::fprintf(stderr, "usage: xmp_dump [--kavu] MODULE\n");
        return 2;
    }
    std::string path = argv[argc - 1];
    std::vector<kavu::test::SampleSummary> samples;
    if (kavuSide) {
        kavu::WaveStore store;
        if (!store.Imp(path)) {
            std::fprintf(stderr, "%s: %s\n", kavu::lastErrorWhere, kavu::lastErrorText);
            return 1;
        }
        samples = kavu::test::kavuSamples(store);
    } else if (!kavu::test::xmpSamples(path, samples)) {
        std::fprintf(stderr, "libxmp cannot load %s\n", path.c_str());
        return 1;
    }
    print(samples);
    return 0;
}
