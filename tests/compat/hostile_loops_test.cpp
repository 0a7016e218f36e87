// Hostile loops through every writer of the export table: a WAV whose smpl loop starts
// after its end, lies past the data, or belongs to a sample of 0 or 1 frames is imported
// (and settled), then written by each writer; the file's peer tool reads it, and KAVU
// reads it back with its length and with loop points inside the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/test_support.h"
#include "tables/tables.h"

namespace kavu {
namespace {

using test::Bytes;

struct HostileLoop {
    const char* what;
    uint32_t frames, loopStart, loopEnd;
};

constexpr HostileLoop kHostile[] = {
    {"start after end, both past the data", 10, 300, 200},
    {"start after end inside the data", 10, 7, 3},
    {"end past the data", 10, 2, 5000},
    {"both past the data", 10, 50, 60},
    {"end at 0xFFFFFFFF", 10, 0, 0xFFFFFFFFu},
    {"no frames", 0, 3, 9},
    {"one frame", 1, 0, 5},
    {"one frame, start past it", 1, 1, 1},
};

// 8-bit mono PCM at 11050 Hz (the raw rows' rate, so their peers take it as it is)
// with one forward smpl loop.
std::vector<uint8_t> hostileWave(const HostileLoop& c) {
    Bytes body;
    body.tag("WAVE").tag("fmt ").u32le(16).u16le(1).u16le(1).u32le(11050).u32le(11050).u16le(1).u16le(8);
    body.tag("data").u32le(c.frames);
    for (uint32_t i = 0; i < c.frames; ++i) body.u8(0x80 + 9 * i);
    if (c.frames & 1) body.u8(0);
    body.tag("smpl").u32le(60).u32le(0).u32le(0).u32le(90498).u32le(60).u32le(0).u32le(0).u32le(0);
    body.u32le(1).u32le(0).u32le(0).u32le(0).u32le(c.loopStart).u32le(c.loopEnd).u32le(0).u32le(0);
    Bytes file;
    file.tag("RIFF").u32le(static_cast<uint32_t>(body.size())).raw(body.data);
    return file.data;
}

// One note on program 0, for a patch a synthesizer renders.
std::vector<uint8_t> oneNoteSong() {
    Bytes track;
    track.u8(0).u8(0xC0).u8(0).u8(0).u8(0x90).u8(60).u8(100).u8(0x83).u8(0x60).u8(0x80).u8(60).u8(64);
    track.u8(0).u8(0xFF).u8(0x2F).u8(0);
    Bytes song;
    song.tag("MThd").u32be(6).u16be(0).u16be(1).u16be(480);
    song.tag("MTrk").u32be(static_cast<uint32_t>(track.size())).raw(track.data);
    return song.data;
}

// How a writer's peer reads its file; an empty command means KAVU's own text report, or
// for a format KAVU reads, no peer at all.
struct PeerCheck {
    std::vector<std::string> (*command)(const test::TempDir& dir, const std::string& file);
    bool reimport;     // KAVU has a reader for the format
    bool carriesLoop;  // the format stores a loop, which comes back as it was written
    // A loop that runs to the last frame gains one frame after the data (GUS patches).
    bool padsLoopToEnd = false;
};

std::vector<std::string> bySndfileConvert(const test::TempDir& dir, const std::string& file) {
    return {"sndfile-convert", "-pcm16", file, dir.file("peer.wav")};
}
std::vector<std::string> bySox(const test::TempDir& dir, const std::string& file) {
    return {"sox", file, dir.file("peer.wav")};
}
std::vector<std::string> bySoxSigned8(const test::TempDir& dir, const std::string& file) {
    return {"sox", "-t", "s8", "-r", "11050", "-c", "1", file, dir.file("peer.wav")};
}
std::vector<std::string> bySoxUnsigned8(const test::TempDir& dir, const std::string& file) {
    return {"sox", "-t", "u8", "-r", "11050", "-c", "1", file, dir.file("peer.wav")};
}
std::vector<std::string> bySf2text(const test::TempDir&, const std::string& file) {
    return {"sf2text", file};
}
std::vector<std::string> byTimidity(const test::TempDir& dir, const std::string& file) {
    const std::string cfg = "dir " + dir.path() + "\nbank 0\n0 " + file + "\n";
    test::writeFile(dir.file("peer.cfg"), std::vector<uint8_t>(cfg.begin(), cfg.end()));
    test::writeFile(dir.file("peer.mid"), oneNoteSong());
    return {"timidity", "-c", dir.file("peer.cfg"), "-Ow", "-o", dir.file("peer.wav"), dir.file("peer.mid")};
}

// The peer of each writer, by the extension of its row (PEERS.md says which).
const std::map<std::string, PeerCheck>& peerChecks() {
    static const std::map<std::string, PeerCheck> checks = {
        {"wav", {bySndfileConvert, true, true}},
        {"au", {bySndfileConvert, true, false}},
        {"aif", {bySndfileConvert, true, true}},
        {"iff", {bySox, true, true}},
        {"sds", {bySndfileConvert, true, true}},
        {"raw", {bySoxSigned8, true, false}},
        {"snd", {bySoxUnsigned8, true, false}},
        {"sbk", {bySf2text, true, true}},
        {"sf2", {bySf2text, true, true}},
        // sfizz is not packaged here: the SFZ writer's own test parses the text it writes.
        {"sfz", {nullptr, false, false}},
        {"pat", {byTimidity, true, true, true}},
        {"txt", {nullptr, false, false}},
        // No tool on this system reads WavePatch files: KAVU's reader alone checks them.
        {"wfb", {nullptr, true, true}},
        {"wfp", {nullptr, true, true}},
    };
    return checks;
}

void checkSettled(const Wavesample& w, uint32_t frames, const std::string& where) {
    EXPECT_EQ(w.length, frames) << where;
    EXPECT_LE(w.loopStart, w.loopEnd) << where;
    if (w.length) {
        EXPECT_LT(w.loopEnd, w.length) << where;
    }
}

constexpr const char* kPeerSeconds = "30";

void checkPeerReads(const PeerCheck& check, const test::TempDir& dir, const std::string& file,
                    const std::string& where) {
    if (!check.command) return;
    std::vector<std::string> argv = check.command(dir, file);
    if (!test::haveProgram(argv[0])) {
        std::printf("%s: %s is not installed, peer check skipped\n", where.c_str(), argv[0].c_str());
        return;
    }
    // A peer that hangs on a file (timidity does on a patch whose loop counts wrapped)
    // fails the check instead of the run.
    if (test::haveProgram("timeout")) argv.insert(argv.begin(), {"timeout", "-k", "5", kPeerSeconds});
    std::string out, err;
    EXPECT_EQ(test::runProgram(argv, &out, &err), 0) << where << " " << argv[0] << ": " << out << err;
}

// The text report states the settled loop: no negative or wrapped point.
void checkReport(const std::string& file, const Wavesample& source, const std::string& where) {
    std::vector<uint8_t> bytes = test::readFile(file);
    std::string text(bytes.begin(), bytes.end());
    char loop[80];
    std::snprintf(loop, sizeof loop, "%d.%d..%d.%d", int(source.loopStart), source.loopStartFrac,
                  int(source.loopEnd), source.loopEndFrac);
    EXPECT_NE(text.find(loop), std::string::npos) << where << "\n" << text;
    EXPECT_EQ(text.find("..-"), std::string::npos) << where << "\n" << text;
}

// KAVU reads the written file back: its length, loop points inside the sample, and a
// loop of two frames or more as it was (a one-frame loop is below what IFF keeps).
void checkReadBack(const std::string& file, const Wavesample& written, const PeerCheck& check,
                   uint32_t frames, const std::string& where) {
    WaveStore back;
    ASSERT_EQ(back.Imp(file), 1) << where << " read back: " << lastErrorText;
    int waves = 0;
    for (const auto& [key, record] : back.items()) {
        const Wavesample* r = std::get_if<Wavesample>(&record);
        if (!r) continue;
        ++waves;
        const bool padded = check.padsLoopToEnd && frames && (written.loopFlags & kLoopEnabled) &&
                            written.loopEnd + 1 == written.length;
        checkSettled(*r, frames + (padded ? 1 : 0), where + " (read back)");
        if (!check.carriesLoop || written.loopEnd <= written.loopStart) continue;
        EXPECT_EQ(r->loopFlags & kLoopEnabled, written.loopFlags & kLoopEnabled) << where;
        if (written.loopFlags & kLoopEnabled) {
            EXPECT_EQ(r->loopStart, written.loopStart) << where;
        }
    }
    // An empty sample may be left out by the reader; one with frames must come back.
    if (frames) {
        EXPECT_EQ(waves, 1) << where;
    }
}

// The SFZ text names a WAV beside it that KAVU reads back settled, and its loop opcodes lie
// inside the sample.
void checkSfz(const std::string& file, const Wavesample& source, const PeerCheck& wavCheck, uint32_t frames,
              const std::string& where) {
    std::vector<uint8_t> bytes = test::readFile(file);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("sample=");
    ASSERT_NE(at, std::string::npos) << where << "\n" << text;
    const std::string sample = text.substr(at + 7, text.find(' ', at) - at - 7);
    EXPECT_EQ(sample.find('/'), std::string::npos) << where;
    const std::string wav = std::filesystem::path(file).parent_path() / sample;
    checkReadBack(wav, source, wavCheck, frames, where + " (its WAV)");
    const size_t end = text.find("loop_end=");
    if (end == std::string::npos) return;
    EXPECT_LT(std::stoul(text.substr(end + 9)), std::max<uint32_t>(frames, 1)) << where << "\n" << text;
}

TEST(HostileLoops, EveryWriterWritesWhatItsPeerAndKavuRead) {
    test::RecordingHost host;
    test::TempDir dir;
    int writers = 0;
    for (int row = 0; row < exportRowCount(); ++row) {
        const ExportFormat& format = exportFormat(row);
        if (!exportRowAvailable(row) || format.noFile) continue;
        ++writers;
        auto check = peerChecks().find(format.ext);
        ASSERT_NE(check, peerChecks().end()) << "no peer check for the writer of ." << format.ext;
        for (const HostileLoop& c : kHostile) {
            const std::string where = std::string(".") + format.ext + ", " + c.what;
            const std::string source = dir.file("hostile.wav");
            test::writeFile(source, hostileWave(c));
            WaveStore store;
            if (c.frames == 0) {
                // No frames: nothing to convert, refused before any writer is reached.
                EXPECT_EQ(store.Imp(source), 0) << where;
                EXPECT_STREQ(lastErrorText, "the file holds no sample data") << where;
                continue;
            }
            ASSERT_EQ(store.Imp(source), 1) << where << ": " << lastErrorText;
            const Wavesample* w = store.wave(kWaveKind | 1);
            ASSERT_TRUE(w) << where;
            checkSettled(*w, c.frames, where + " (imported)");
            const std::string out = dir.file(std::string("out.") + format.ext);
            ASSERT_EQ(store.Exp(out, kWaveKind | 1), 1)
                << where << ": " << lastErrorWhere << " " << lastErrorText;
            // timidity 2.14 crashes on a patch whose wave has no sample points; the
            // file is still read back by KAVU below.
            if (!(c.frames == 0 && std::string(format.ext) == "pat"))
                checkPeerReads(check->second, dir, out, where);
            if (std::string(format.ext) == "sfz") {
                checkSfz(out, *w, peerChecks().at("wav"), c.frames, where);
                continue;
            }
            if (!check->second.command && !check->second.reimport) checkReport(out, *w, where);
            if (!check->second.reimport) continue;
            checkReadBack(out, *w, check->second, c.frames, where);
        }
    }
    EXPECT_EQ(writers, static_cast<int>(peerChecks().size()));
}

}  // namespace
}  // namespace kavu
