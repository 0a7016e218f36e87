// A small valid file of every row that neither KAVU's writers nor sox make: the
// tracker modules, FastTracker instruments and modules, SY-series and compacted dumps,
// the headerless dewf and sam. They seed the fuzz targets, and a test checks that
// each one imports as its own row.
#pragma once

#include <vector>

#include "import/eps_fixture.h"
#include "import/fasttracker_files.h"
#include "import/plain_fixture.h"
#include "import/sampler_fixture.h"
#include "import/sndfile_files.h"
#include "import/soundfont_fixture.h"
#include "import/tracker2_fixtures.h"
#include "import/tracker_fixtures.h"
#include "import/wavepatch_files.h"

namespace kavu::test {

inline std::vector<trackers::RowFile> rowFilesBeyondTheWriters() {
    std::vector<trackers::RowFile> files = trackers::smallModules();
    for (trackers::RowFile& f : trackers::smallModules2()) files.push_back(std::move(f));

    FtSample looped;
    looped.data = deltaEncode8({0, 10, 20, 30, 20, 10, 0, -10, -20, -10});
    looped.type = 1;
    looped.loopStart = 2;
    looped.loopLength = 6;
    FtSample wide;
    wide.data = deltaEncode16({-300, 300, -300, 300});
    wide.type = 0x10;
    files.push_back({"xi", Bytes{buildXi("seed", notesAll(0), {looped, wide})}});
    FtModule module;
    module.patterns = {FtPattern{}};
    FtInstrument instrument;
    instrument.name = "seed";
    instrument.samples = {looped, wide};
    module.instruments = {instrument};
    files.push_back({"xm", Bytes{buildXm(module)}});

    files.push_back(
        {"syw", sywFile('<', 3, 27, 0, {0, 0x2B, 0x2B}, {0x10, 0x01, 0}, {4, 0, 0}, {0, 0, 0}, 400)});
    files.push_back({"sdx", sdxFile("seed", 1, "a comment", 7, 16, 32000, 10, 1, 20)});
    Bytes dewf;
    dewf.u16be(2).u16be(12).u8(37).u8(0).u16be(20).raw(trackers::ramp(20, 4));
    files.push_back({"dewf", dewf});
    files.push_back({"sam", Bytes{trackers::ramp(64, 5)}});

    // The sampler rows: an EPS instrument alone and on both kinds of disk, a Kurzweil
    // file and a floppy set (the two files one after the other, as the fuzz target
    // splits them), a Roland disk and an AKAI sample.
    files.push_back({"efe", Bytes{eps::efeFile(eps::smallInstrument())}});
    files.push_back({"ins", Bytes{eps::efeFile(eps::smallInstrument(), "eps file:", "inst")}});
    eps::Disk gkh = eps::gkhDisk();
    gkh.instrument(gkh.rootAt(), 0, eps::smallInstrument());
    files.push_back({"gkh", Bytes{eps::gkhFile(gkh, eps::epsTags())}});
    eps::Disk eui = eps::euiDisk();
    eui.instrument(eui.rootAt(), 0, eps::smallInstrument());
    files.push_back({"eui", Bytes{eui.bytes}});
    samplers::KrzSampleHeader krzHead;
    krzHead.flags = 0;
    krzHead.start = 4;
    krzHead.loopStart = 8;
    krzHead.end = 27;
    std::vector<std::vector<uint8_t>> krzObjects = {samplers::krzSampleObject(1, "seed", {krzHead}),
                                                    samplers::krzKeyMapObject(2, "seed", 1, {1, 1, 1}, 2)};
    files.push_back({"krz", Bytes{samplers::krzFile(krzObjects, samplers::ramp(32, 900, -14000))}});
    krzHead.start = 24;  // runs 8 samples into the second file
    krzHead.end = 24 + 16 + 31;
    Bytes krSet{
        samplers::krzFile({samplers::krzSampleObject(1, "seed", {krzHead})}, samplers::ramp(32, 700), 64)};
    krSet.raw(samplers::krzFile({}, samplers::ramp(16, -900), 64));
    files.push_back({"kr1", krSet});
    samplers::SdkRecord sdk;
    sdk.start = 1;
    sdk.end = 9;
    std::vector<uint8_t> sdkDisk = samplers::sdkImage("S550", {sdk}, "SEED");
    std::vector<uint8_t> sdkData = samplers::pack12({0, 0x7FF, 0x800, 0x123, 0xFED, 1, 2, 3, 4, 5});
    sdkDisk.insert(sdkDisk.end(), sdkData.begin(), sdkData.end());
    files.push_back({"sdk", Bytes{sdkDisk}});
    files.push_back({"snd", Bytes{samplers::akaiFile("seed", 0, 4, 16, samplers::ramp(16, 2000, -16000))}});

    // The WavePatch rows: a drum set with an alias and an internal sample, a program of
    // three splits (wfb comes from the writer).
    files.push_back({"wfd", Bytes{wavepatch::build(wavepatch::drumKit())}});
    files.push_back({"wfp", Bytes{wavepatch::build(wavepatch::threeSplitProgram())}});

    // Module variants: Ice Tracker's tracks, TakeTracker's three channels, S3M samples
    // signed by the format version and packed as ModPlug ADPCM.
    Bytes ice = trackers::iceModule({{"ice", 8, 0, 64, 1, 3}}, 1, 2, "IT10");
    files.push_back({"mod", ice.raw(trackers::ramp(16, 6))});
    Bytes tdz = trackers::padTo(trackers::modHeader({{"tdz", 8}}, 0, {0}, "TDZ3"), 1084 + 768);
    files.push_back({"mod", tdz.raw(trackers::ramp(16, 7))});
    trackers::S3mInst packed;
    packed.length = 24;
    packed.pack = 4;
    trackers::S3mInst plain;
    plain.length = 16;
    std::vector<int8_t> steps(24);
    for (size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<int8_t>(i * 4);
    files.push_back({"s3m", trackers::s3mModule({packed, plain},
                                                {trackers::adpcmEncode(steps), trackers::ramp(16, 8)}, 1)});
    // A SoundFont 2 bank with a stereo pair, velocity layers and global zones.
    files.push_back({"sf2", Bytes{buildBank(seedSoundFont2Bank())}});
    // The same bank at 24 bits (version 2.04, a low byte a point in sm24), and as version 3
    // with PCM samples only, so that it reads without a word.
    SfBank deep = seedSoundFont2Bank();
    deep.minorVersion = 4;
    for (size_t i = 0; i < deep.points.size(); ++i) deep.lowBytes.push_back(static_cast<uint8_t>(i * 77));
    files.push_back({"sf2", Bytes{buildBank(deep)}});
    SfBank third = seedSoundFont2Bank();
    third.version = 3;
    files.push_back({"sf3", Bytes{buildBank(third)}});
    // The streams libsndfile decodes, as it writes them.
    files.push_back({"flac", Bytes{sndfileFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 600)}});
    files.push_back({"flac", Bytes{sndfileFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100, 600)}});
    files.push_back({"ogg", Bytes{sndfileFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050, 600)}});
    files.push_back({"opus", Bytes{sndfileFile(SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, 960)}});
    files.push_back({"mp3", Bytes{sndfileFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050, 1152)}});
    return files;
}

}  // namespace kavu::test
