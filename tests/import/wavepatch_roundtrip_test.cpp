// Store -> WavePatch -> store: what the writer puts down the reader takes back (names cut to
// the 32-byte fields, key splits, loops in sixteenths of a frame, rates, root keys, PCM), for
// every kind of exported item; and GUS patches and SoundFont banks carried through a bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "tests/export/wave_fixture.h"

namespace kavu {
namespace {

// The wave comparison masks both sides with these three flags, so a difference in any other bit of
// loopFlags goes unnoticed.
constexpr uint8_t kLoopBits = kLoopEnabled | kLoopBidi | kLoopReverse;

// PCM as signed samples, whatever signedness the wavesample keeps it in.
std::vector<uint8_t> signedPcm(WaveStore& store, Wavesample& w) {
    std::vector<uint8_t> pcm = test::decodeAll(store, w).pcm;
    // Unsigned 8-bit audio is centred on 0x80; flipping the top bit turns 0x80 into 0 and 0x40
    // into 0xC0, its signed form. Both sides of a comparison pass through here, so the reader may
    // choose another signedness than the source had.
    if (w.bytesPerSample == 1 && !w.isSigned)
        for (uint8_t& b : pcm) b ^= 0x80;
    return pcm;
}

// A wavesample that two instruments share is written once for each: the second copy reads
// back under the name made unique by a leading '_'.
std::string sharedName(const char* name) {
    std::string s = name;
    // A name that is empty or made of '_' alone gives npos, which min turns into the length;
    // substr then returns an empty string instead of throwing. "__w1" becomes "w1".
    return s.substr(std::min(s.find_first_not_of('_'), s.size()));
}

// The source goes first and the wave read back second, and the order matters: only the source's
// name is cut to 32 characters, and only the read-back name loses its leading underscores. A
// source name that itself begins with '_' would therefore never match.
void expectSameWave(WaveStore& a, Wavesample& wa, WaveStore& b, Wavesample& wb) {
    EXPECT_EQ(sharedName(wb.name), std::string(wa.name).substr(0, 32));
    EXPECT_EQ(wb.length, wa.length);
    EXPECT_EQ(wb.rate, wa.rate);
    EXPECT_EQ(wb.rootKey, wa.rootKey);
    EXPECT_EQ(wb.bytesPerSample, wa.bytesPerSample);
    EXPECT_EQ(wb.loopFlags & kLoopBits, wa.loopFlags & kLoopBits);
    // Without an enabled loop the loop points carry no meaning, so they are left uncompared. The
    // fractions count 256ths of a frame while the file holds sixteenths: a source fraction of 0x48
    // has to come back as 0x40, with the low four bits zero.
    if (wa.loopFlags & kLoopEnabled) {
        EXPECT_EQ(wb.loopStart, wa.loopStart);
        EXPECT_EQ(wb.loopEnd, wa.loopEnd);
        EXPECT_EQ(wb.loopStartFrac, wa.loopStartFrac & 0xF0);
        EXPECT_EQ(wb.loopEndFrac, wa.loopEndFrac & 0xF0);
    }
    EXPECT_EQ(signedPcm(b, wb), signedPcm(a, wa));
}

// Collects the keys in the order items() yields them. Callers pair two stores by position in these
// lists, never by key, so instruments may be renumbered on the way but not reordered.
std::vector<ItemKey> instrumentKeys(const WaveStore& store) {
    std::vector<ItemKey> keys;
    for (const auto& [key, record] : store.items())
        if (isInstKey(static_cast<ItemKey>(key))) keys.push_back(static_cast<ItemKey>(key));
    return keys;
}

// Instrument i of b is instrument i of a: name, splits by key range, and each split's wave.
void expectSameInstruments(WaveStore& a, WaveStore& b) {
    const std::vector<ItemKey> ka = instrumentKeys(a), kb = instrumentKeys(b);
    // Stops here if the counts differ, since the loop indexes kb by positions of ka. An ASSERT
    // leaves only this helper; the calling test runs on.
    ASSERT_EQ(kb.size(), ka.size());
    for (size_t i = 0; i < ka.size(); ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i));
        Instrument& ia = *a.instrument(ka[i]);
        Instrument& ib = *b.instrument(kb[i]);
        EXPECT_EQ(std::string(ib.name), std::string(ia.name).substr(0, 32));
        EXPECT_EQ(ib.layer.layerVolume, ia.layer.layerVolume);
        // Has to be fatal too, as the loop below reads splits of both layers up to the source's
        // count.
        ASSERT_EQ(ib.layer.splitCount, ia.layer.splitCount);
        for (int s = 0; s < ia.layer.splitCount; ++s) {
            SCOPED_TRACE("split " + std::to_string(s));
            const Split& sa = ia.layer.splits[s];
            const Split& sb = ib.layer.splits[s];
            EXPECT_EQ(sb.lowKey, sa.lowKey);
            EXPECT_EQ(sb.highKey, sa.highKey);
            // The wave keys themselves are not compared. Each is looked up in its own store and
            // the waves found there are matched, because a shared wave comes back as separate
            // copies under other keys. A split whose key finds no wave would be a null
            // dereference.
            expectSameWave(a, *a.wave(sa.waveKey), b, *b.wave(sb.waveKey));
        }
    }
}

// Fractions are 256ths of a frame, so 128 is half a frame. The return value is the wave passed in,
// which lets a call wrap the making of the wave.
Wavesample& looped(Wavesample& w, uint32_t start, uint8_t startFrac, uint32_t end, uint8_t endFrac,
                   uint8_t flags) {
    w.loopStart = start;
    w.loopStartFrac = startFrac;
    w.loopEnd = end;
    w.loopEndFrac = endFrac;
    w.loopFlags = flags;
    return w;
}

// Each entry of splits is wave number, lowest key, highest key, with both ends included. Numbers
// come without their kind bits, which are added here.
Instrument& instrumentOf(WaveStore& store, uint32_t id, const std::string& name,
                         const std::vector<std::array<int, 3>>& splits) {
    Instrument& inst = store.createInstrument(id, kNoItem, name.c_str(), static_cast<int>(name.size()));
    for (const auto& [wave, low, high] : splits)
        test::addSplit(store, inst, kInstKind | id, kWaveKind | static_cast<uint32_t>(wave), low, high);
    return inst;
}

struct Case {
    const char* what;
    const char* ext;
    // Fills the store and returns the key to export.
    std::function<ItemKey(WaveStore&, const test::TempDir&)> make;
};

// The list is built once, but each lambda runs on a fresh store and directory, so the cases share
// no items and can reuse the same numbers.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"16-bit wavesample with a fractional reverse loop", "wfp",
         [](WaveStore& s, const test::TempDir& d) {
             Wavesample& w = test::rawWave(s, d, 3, test::ramp16(300), 16, 1, true, "Bright piano C4");
             w.rate = 22050;
             w.rootKey = 61;
             // The loop runs from frame 100.5 to 250.25. Both fractions are multiples of 16, so
             // nothing is lost to rounding.
             looped(w, 100, 128, 250, 0x40, kLoopEnabled | kLoopReverse);
             return kWaveKind | 3;
         }},
        {"8-bit wavesample with a bidirectional loop", "wfp",
         [](WaveStore& s, const test::TempDir& d) {
             std::vector<uint8_t> pcm;
             // The product wraps at 256: i = 36 gives 252 and i = 37 gives 3, so the bytes cover
             // both halves of the unsigned range.
             for (int i = 0; i < 200; ++i) pcm.push_back(static_cast<uint8_t>(i * 7));
             Wavesample& w = test::rawWave(s, d, 1, pcm, 8, 1, false, "Eight");
             w.rate = 48000;
             w.rootKey = 60;
             // The end lies at 199 15/16, in the last of the 200 frames and with the largest
             // fraction the file can hold.
             looped(w, 20, 0, 199, 0xF0, kLoopEnabled | kLoopBidi);
             return kWaveKind | 1;
         }},
        {"a program of one split", "wfp",
         [](WaveStore& s, const test::TempDir& d) {
             Wavesample& w = test::rawWave(s, d, 1, test::ramp16(64), 16, 1, true, "only");
             w.rate = 32000;
             w.rootKey = 47;
             instrumentOf(s, 1, "One split", {{1, 0, 127}}).layer.layerVolume = 100;
             return kInstKind | 1;
         }},
        {"a program of three splits", "wfp",
         [](WaveStore& s, const test::TempDir& d) {
             const uint32_t rates[] = {11025, 22050, 44100};
             for (uint32_t i = 1; i <= 3; ++i) {
                 Wavesample& w =
                     test::rawWave(s, d, i, test::ramp16(40 * i), 16, 1, true, "split" + std::to_string(i));
                 w.rate = rates[i - 1];
                 // Gives root keys 25, 49 and 73, a different one within each of the three key
                 // ranges below.
                 w.rootKey = static_cast<uint8_t>(24 * i + 1);
                 // The first loop runs from 1 1/16 to 30 and the third from 3 1/16 to 90, 16 being
                 // the smallest fraction that survives. The middle wave stays unlooped, to show
                 // that loop settings do not leak from one split to the next.
                 if (i != 2) looped(w, i, 16, 30 * i, 0, kLoopEnabled);
             }
             // The name has 42 characters; the 32 that fit the field are "Keyboard with a name
             // longer than".
             instrumentOf(s, 1, "Keyboard with a name longer than its field",
                          {{1, 0, 47}, {2, 48, 71}, {3, 72, 127}});
             return kInstKind | 1;
         }},
        {"a bank of several instruments", "wfb",
         [](WaveStore& s, const test::TempDir& d) {
             s.createBank("Bank", 4);
             std::vector<uint8_t> pcm8(50, 0x40);
             test::rawWave(s, d, 1, pcm8, 8, 1, false, "low 8-bit");
             looped(test::rawWave(s, d, 2, test::ramp16(80), 16, 1, true, "high"), 5, 0, 70, 0, kLoopEnabled);
             test::rawWave(s, d, 3, test::ramp16(30), 16, 1, true, "drum").rootKey = 36;
             // No instrument below plays this wave. The round-trip test refers to it by its number
             // 4, so renumbering it means changing the test as well.
             test::rawWave(s, d, 4, test::ramp16(30), 16, 1, true, "loose");
             instrumentOf(s, 1, "Split", {{1, 0, 63}, {2, 64, 127}});
             instrumentOf(s, 2, "Drum", {{3, 0, 127}}).layer.layerVolume = 64;
             // Uses waves 1 and 2 a second time and in the opposite order, which makes the writer
             // store second copies under changed names.
             instrumentOf(s, 3, "Both", {{2, 0, 20}, {1, 21, 127}});
             return kBankKey;
         }},
    };
    return all;
}

// A wavesample exported alone reads back as a program of it.
void wrapAlone(WaveStore& store, ItemKey key) {
    if (!isWaveKey(key)) return;
    // Takes instrument number 0, free by now because the caller has unlinked the source's
    // instruments. The program gets the wave's name and volume and one split over the whole
    // keyboard.
    Instrument& inst = store.createInstrument(0, kNoItem, store.wave(key)->name, kNameSize - 1);
    inst.layer.layerVolume = store.wave(key)->volume;
    test::addSplit(store, inst, kInstKind, key, 0, 127);
}

TEST(WavePatchRoundTrip, WhatIsWrittenReadsBack) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::RecordingHost host;
        WaveStore source;
        const ItemKey key = c.make(source, dir);
        const std::string path = dir.file(std::string("out.") + c.ext);
        ASSERT_EQ(source.Exp(path, key), 1) << lastErrorText;
        WaveStore back;
        ASSERT_EQ(back.Imp(path), 1) << lastErrorText;
        // The host was set up before the export, so this covers warnings from the writer as well
        // as from the reader.
        EXPECT_TRUE(host.messages.empty());
        // The instruments the export held, and nothing else.
        if (key == kBankKey) {
            source.unlink(kWaveKind | 4);
        } else {
            // instrumentKeys returns a list of its own, so unlinking does not disturb the loop.
            // For a wavesample key no instrument matches, and they all go.
            for (ItemKey other : instrumentKeys(source))
                if (other != key) source.unlink(other);
            wrapAlone(source, key);
        }
        expectSameInstruments(source, back);
    }
}

// Every key of a plays in b the same wave; the keys a leaves silent play b's first split,
// as a multisample has no silent keys.
void expectSameKeys(WaveStore& a, Instrument& ia, WaveStore& b, Instrument& ib) {
    // Neighbouring keys mostly share a wave, so a pair of waves is decoded and compared only the
    // first time it turns up. Remembering the pair, not just a's wave, means that a wrong wave in
    // b on a later key is still compared.
    std::set<std::pair<ItemKey, ItemKey>> compared;
    for (int key = 0; key < 128; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        Wavesample* wa = a.wave(ia.layer.keyMap[key]);
        Wavesample* wb = b.wave(ib.layer.keyMap[key]);
        ASSERT_TRUE(wb);
        if (!wa) {
            // The name is compared in full, without stripping underscores, and a must have at
            // least one split for this lookup.
            EXPECT_EQ(std::string(wb->name), a.wave(ia.layer.splits[0].waveKey)->name);
        } else if (compared.insert({ia.layer.keyMap[key], ib.layer.keyMap[key]}).second) {
            expectSameWave(a, *wa, b, *wb);
        }
    }
}

// A file written by another format's writer, read, carried through a bank and read again.
void throughABank(WaveStore& first, const test::TempDir& dir) {
    ASSERT_EQ(first.Exp(dir.file("carried.wfb"), kBankKey), 1) << lastErrorText;
    WaveStore back;
    ASSERT_EQ(back.Imp(dir.file("carried.wfb")), 1) << lastErrorText;
    // Paired by position, as above; the key maps are compared instead of the splits because
    // filling the silent keys can change the split ranges.
    const std::vector<ItemKey> ka = instrumentKeys(first), kb = instrumentKeys(back);
    ASSERT_EQ(kb.size(), ka.size());
    for (size_t i = 0; i < ka.size(); ++i)
        expectSameKeys(first, *first.instrument(ka[i]), back, *back.instrument(kb[i]));
}

TEST(WavePatchRoundTrip, GusPatchesAndSoundFontBanksKeepKeyMapsLoopsAndRootKeys) {
    for (const char* ext : {"pat", "sbk"}) {
        SCOPED_TRACE(ext);
        test::TempDir dir;
        test::RecordingHost host;
        WaveStore made;
        made.createBank("made", 4);
        for (uint32_t i = 1; i <= 3; ++i) {
            Wavesample& w =
                test::rawWave(made, dir, i, test::ramp16(100 * i), 16, 1, true, "w" + std::to_string(i));
            w.rate = 11025 * (i + 1);  // a patch holds rates up to 65535 Hz
            // Gives 48, 60 and 72. The first and third lie outside the ranges their waves play in,
            // 0 to 47 and 84 to 119, so a root key guessed from the range would show.
            w.rootKey = static_cast<uint8_t>(36 + 12 * i);
            if (i != 3) looped(w, 10 * i, 0, 80 * i, 0, kLoopEnabled);
        }
        // Keys 120 to 127 are left uncovered, for the silent-key rule of expectSameKeys.
        instrumentOf(made, 1, "Keys", {{1, 0, 47}, {2, 48, 83}, {3, 84, 119}});
        const std::string file = dir.file(std::string("made.") + ext);
        ASSERT_EQ(made.Exp(file, kInstKind | 1), 1) << lastErrorText;
        WaveStore first;
        ASSERT_EQ(first.Imp(file), 1) << lastErrorText;
        ASSERT_EQ(instrumentKeys(first).size(), 1u);
        // The comparison is between what the patch or SoundFont reader made and what the bank
        // gives back, so limits of those two formats do not count as differences.
        throughABank(first, dir);
    }
}

}  // namespace
}  // namespace kavu
