// The player over scripted devices: capabilities, the wave format and its fallback
// rate, what reaches the device, sequences, and the player's messages.
#include <gtest/gtest.h>

#include <cstring>

#include "core/errors.h"
#include "playback/player.h"
#include "playback_fixture.h"

namespace kavu {
namespace {

using test::kAllFormats;
using test::kMono8Only;
using test::pcm16;
using test::rawWave;
using test::scriptedDevice;

// Adds to the scripted backend a recording view and short builders for raw waves. A wave made with
// id n is played below by the key 0x80000000 plus n, and an instrument with id n by 0x40000000
// plus n.
class PlayerTest : public test::ScriptedPlayerTest {
protected:
    // Stereo samples are interleaved left and right, so six values with channels 2 make three
    // frames. The wave comes back by reference, owned by the store, so a later store.clear() ends
    // its life.
    Wavesample& wave16(uint32_t id, const std::vector<int>& samples, int channels, const std::string& name,
                       uint32_t rate = 22050) {
        Wavesample& w = rawWave(store, dir, id, pcm16(samples), 16, channels, true, name);
        // The rate is not among the arguments of rawWave, so it is set on the stored wave before
        // anything plays it.
        w.rate = rate;
        return w;
    }
    // The bytes are taken as signed mono samples: 0x80 is the lowest value and 0x00 is silence.
    Wavesample& wave8(uint32_t id, const std::vector<uint8_t>& data, const std::string& name) {
        Wavesample& w = rawWave(store, dir, id, data, 8, 1, true, name);
        w.rate = 22050;
        return w;
    }
    // Joins title and text, so that one comparison checks the wording, the number and the order of
    // the messages.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : host.messages) texts.push_back(m.title + ": " + m.text);
        return texts;
    }

    // The base class is built first, so host already exists when the view takes its reference. The
    // view is also destroyed first, which puts the previous player view back before host goes.
    test::RecordingView view{host};
};

// The table fixes which reported forms count. The three rate flags follow the 8-bit mono forms
// alone: 22 kHz 16-bit mono sets dev16Bit but not dev22k. Stereo follows the channel count and not
// the formats: two channels with only a mono form give true, one channel with stereo forms gives
// false.
TEST(PlayerCaps, FlagsFollowTheReportedFormats) {
    const struct {
        uint32_t formats;
        unsigned channels;
        PlayerCaps expected;
    } cases[] = {
        {0, 1, {}},
        {kFormat22kMono16, 1, {true, false, false, false, false}},
        {kFormat44kMono16, 2, {true, false, false, false, true}},
        // Stereo 16-bit alone does not make a 16-bit device: the mono forms decide.
        {kFormat11kStereo16 | kFormat44kStereo16, 2, {false, false, false, false, true}},
        {kFormat11kMono8, 1, {false, true, false, false, false}},
        {kFormat22kMono8 | kFormat44kMono8, 1, {false, false, true, true, false}},
        {kFormat11kStereo8 | kFormat22kStereo8, 1, {false, false, false, false, false}},
        {kAllFormats, 8, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        WaveOutCaps caps;
        caps.formats = c.formats;
        caps.channels = c.channels;
        PlayerCaps flags = playerCapsFrom(caps);
        EXPECT_EQ(flags.dev16Bit, c.expected.dev16Bit) << std::hex << c.formats;
        EXPECT_EQ(flags.dev11k, c.expected.dev11k) << std::hex << c.formats;
        EXPECT_EQ(flags.dev22k, c.expected.dev22k) << std::hex << c.formats;
        EXPECT_EQ(flags.dev44k, c.expected.dev44k) << std::hex << c.formats;
        EXPECT_EQ(flags.devStereo, c.expected.devStereo) << std::hex << c.formats;
    }
}

// With all three rates present, the choice changes just above 16575 and just above 33150, so 40000
// goes up to 44100 while 32000 goes down to 22050. A device with only 11025 gets that even for
// 48000. Where no flagged rate suits, as for 32000 on a device with only 44100, the rate comes
// back unchanged.
TEST(PlayerFormat, FallbackRatesPickTheHighestStandardRateThatSuits) {
    const PlayerCaps all{false, true, true, true, false};
    const PlayerCaps only11k{false, true, false, false, false};
    const PlayerCaps only44k{false, false, false, true, false};
    const PlayerCaps none{};
    const struct {
        PlayerCaps caps;
        uint32_t rate, expected;
    } cases[] = {
        {all, 32000, 22050},     {all, 40000, 44100},     {all, 8000, 11025},      {all, 16575, 11025},
        {all, 16576, 22050},     {all, 33150, 22050},     {all, 33151, 44100},     {all, 96000, 44100},
        {only11k, 48000, 11025}, {only44k, 32000, 32000}, {only44k, 48000, 44100}, {none, 32000, 32000},
    };
    for (const auto& c : cases) EXPECT_EQ(fallbackRate(c.caps, c.rate), c.expected) << c.rate;
}

// Channels and bits drop to what the device has, each on its own: 16-bit stereo on an 8-bit stereo
// device gives 2 channels of 8 bits, a block of 2 bytes and 64000 bytes per second. The rate stays
// 32000 whatever the rate flags say, since the fallback is a separate step taken after a refused
// open.
TEST(PlayerFormat, WaveFormatFollowsTheWaveAndTheDevice) {
    Wavesample w{};
    w.bytesPerSample = 2;
    w.channels = 2;
    w.rate = 32000;
    const struct {
        PlayerCaps caps;
        uint16_t channels, bits, blockAlign;
    } cases[] = {
        {{true, false, false, false, true}, 2, 16, 4},
        {{true, false, false, false, false}, 1, 16, 2},
        {{false, true, true, true, true}, 2, 8, 2},
        {{false, true, true, true, false}, 1, 8, 1},
    };
    for (const auto& c : cases) {
        WaveFormat f = playFormat(w, c.caps);
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        EXPECT_EQ(f.rate, 32000u);
        EXPECT_EQ(f.avgBytesPerSec, 32000u * c.blockAlign);
    }
    // 8-bit data plays as 8 bits even where the device has 16.
    w.bytesPerSample = 1;
    // The wave is now mono too, so the stereo flag in the next call does not widen it.
    w.channels = 1;
    EXPECT_EQ(playFormat(w, {true, true, true, true, true}).bits, 8);
}

// Half a second rounds up: 33075 / 22050 is exactly 1.5 and shows 2, one sample less shows 1. A
// rate of zero shows a question mark instead of dividing. The last row needs sums wider than 32
// bits: 4294967295 plus half the rate would wrap to 2147483646, and the quotient would come out as
// 0 instead of 1.
TEST(PlayerTexts, SizeTextRoundsSecondsToNearest) {
    const struct {
        uint32_t length, rate;
        const char* expected;
    } cases[] = {
        {22050, 22050, "22050 samples, 1 s"},
        {33075, 22050, "33075 samples, 2 s"},
        {33074, 22050, "33074 samples, 1 s"},
        {0, 44100, "0 samples, 0 s"},
        {1000, 0, "1000 samples, ? s"},
        {4294967295u, 1, "4294967295 samples, 4294967295 s"},
        {4294967295u, 4294967295u, "4294967295 samples, 1 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(playerSizeText(c.length, c.rate), c.expected);
}

// Only the part after the last slash is shown, and without a file name the separator goes as well.
TEST(PlayerTexts, CaptionNamesTheOpenedFile) {
    EXPECT_EQ(playerCaption("/home/me/sounds/bank.sbk"), "bank.sbk - KAVU Audio Player");
    EXPECT_EQ(playerCaption("song.wav"), "song.wav - KAVU Audio Player");
    EXPECT_EQ(playerCaption(""), "KAVU Audio Player");
}

TEST_F(PlayerTest, SixteenBitStereoPlaysAsItIsOnAFullDevice) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    const std::vector<int> samples{1000, -1000, 32767, -32768, -3, 5};
    wave16(1, samples, 2, "stereo");
    store.lastFile = "/data/two.wav";
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(backend.played.size(), 1u);
    // Negative and extreme values come through unchanged, so neither mixing nor a sign change
    // takes place when the device can play the wave's own form.
    EXPECT_EQ(backend.played[0].bytes, pcm16(samples));
    EXPECT_EQ(backend.played[0].format.channels, 2);
    EXPECT_EQ(backend.played[0].format.bits, 16);
    EXPECT_EQ(backend.played[0].format.rate, 22050u);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].caption, "two.wav - KAVU Audio Player");
    EXPECT_EQ(view.shown[0].waveName, "stereo");
    // The count is in frames, not values: six values in two channels are 3 samples, and 3 / 22050
    // of a second rounds to 0.
    EXPECT_EQ(view.shown[0].sizeText, "3 samples, 0 s");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(backend.closes, 1);
}

TEST_F(PlayerTest, EightBitMonoDeviceGetsMixedHighBytes) {
    backend.devices.push_back(scriptedDevice(kMono8Only, 1));
    // The pairs cover the edges of the mix. Two values of 32767 need a sum wider than 16 bits and
    // give 0xFF, two of -32768 give 0x00. The pair -1 and 0 averages to 0 when truncated toward
    // zero and gives 0x80; rounding down would give -1 and so 0x7F.
    const std::vector<int> samples{1000, -1000, 32767, 32767, -32768, -32768, -1, 0, 300, 301, -255, -256};
    wave16(1, samples, 2, "stereo");
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(backend.played.size(), 1u);
    EXPECT_EQ(backend.played[0].bytes, test::mixedHighBytes(samples));
    EXPECT_EQ(backend.played[0].format.channels, 1);
    EXPECT_EQ(backend.played[0].format.bits, 8);
    EXPECT_EQ(backend.played[0].format.blockAlign, 1);
}

// Eight-bit wave output is unsigned with its middle at 0x80, so the top bit of each signed byte is
// flipped: 0x00 becomes 0x80 and 0xFF, which is -1, becomes 0x7F.
TEST_F(PlayerTest, EightBitSignedDataPlaysUnsigned) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    wave8(1, {0x00, 0x7F, 0x80, 0xFF}, "eight");
    ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(backend.played.size(), 1u);
    EXPECT_EQ(backend.played[0].bytes, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
}

TEST_F(PlayerTest, RefusedRateFallsBackOnce) {
    // None of these rates is in the list the device accepts, so the first open is refused and the
    // second uses the fallback rate.
    const struct { uint32_t rate, playedAt; } cases[] = {{32000, 22050}, {40000, 44100}, {8000, 11025}};
    for (const auto& c : cases) {
        ScriptedWaveOut fresh;
        // The 8-bit mono forms set the three rate flags that the fallback chooses from, and the
        // 16-bit mono form keeps the samples at 16 bits. That is why the byte rate expected below
        // is twice the sample rate.
        fresh.devices.push_back(scriptedDevice(kMono8Only | kFormat44kMono16, 2, {11025, 22050, 44100}));
        // Declared after fresh, so at the end of each round the fixture's backend is installed
        // again before fresh is destroyed.
        test::BackendScope scope(fresh);
        // Each round creates wave 1 anew, so the one from the round before has to go first.
        store.clear();
        wave16(1, {1, 2, 3, 4}, 1, "w", c.rate);
        ASSERT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
        ASSERT_EQ(fresh.openAttempts.size(), 2u) << c.rate;
        EXPECT_EQ(fresh.openAttempts[0].rate, c.rate);
        EXPECT_EQ(fresh.openAttempts[1].rate, c.playedAt);
        EXPECT_EQ(fresh.openAttempts[1].avgBytesPerSec, 2 * c.playedAt);
        ASSERT_EQ(fresh.played.size(), 1u) << c.rate;
        // Not resampled: the same frames, played at the other rate.
        EXPECT_EQ(fresh.played[0].bytes, pcm16({1, 2, 3, 4}));
        EXPECT_EQ(fresh.played[0].format.rate, c.playedAt);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerTest, DeviceRefusingTwiceStopsASequence) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    // The first open succeeds and later ones are refused, whatever format they ask for.
    backend.devices[0].opensLeft = 1;
    wave16(1, {1, 2}, 1, "first");
    wave16(2, {3, 4}, 1, "second");
    wave16(3, {5, 6}, 1, "third");
    Instrument& inst = store.createInstrument(1, kNoItem, "inst", 4);
    for (ItemKey k : {0x80000001u, 0x80000002u, 0x80000003u})
        test::addSplit(store, inst, 0x40000001u, k, 0, 127);
    // The call still answers 1 although the sequence was cut short; the failure shows only in the
    // message and in the waves that are absent.
    EXPECT_EQ(dac_Write(store, nullptr, 0x40000001u), 1);
    EXPECT_EQ(view.names(), std::vector<std::string>{"first"});
    // The second wave: its own rate, then the fallback; the third is never tried.
    EXPECT_EQ(backend.openAttempts.size(), 3u);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Attention!: Scripted: format refused"});
    // A refused device makes PlayWave answer 0, while a missing wave answers 1, as the test for
    // missing waves shows. This call tries the device again, so it comes after the checks on
    // attempts and messages.
    EXPECT_EQ(PlayWave(store, 0x80000003u), 0);
}

TEST_F(PlayerTest, SequencesFollowStoreAndSplitOrder) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    // Created out of order: the store plays them by key.
    wave16(3, {5}, 1, "c");
    wave16(1, {1}, 1, "a");
    wave16(2, {3}, 1, "b");
    Instrument& inst = store.createInstrument(1, kNoItem, "inst", 4);
    test::addSplit(store, inst, 0x40000001u, 0x80000002u, 0, 40);
    test::addSplit(store, inst, 0x40000001u, 0x80000003u, 41, 80);
    test::addSplit(store, inst, 0x40000001u, 0x80000002u, 81, 127);
    store.createBank("bank", 4);
    store.createFolder(1, "All Wavesamples");

    // The bank plays each wave once, even though wave 2 stands in two splits of the instrument.
    EXPECT_EQ(dac_Write(store, nullptr, kBankKey), 1);
    EXPECT_EQ(view.names(), (std::vector<std::string>{"a", "b", "c"}));
    view.shown.clear();
    // A wave of several splits plays once per split.
    EXPECT_EQ(dac_Write(store, nullptr, 0x40000001u), 1);
    EXPECT_EQ(view.names(), (std::vector<std::string>{"b", "c", "b"}));
    view.shown.clear();
    // A folder is accepted and answers 1, but it opens no dialog and shows no message.
    EXPECT_EQ(dac_Write(store, nullptr, kFolderKey | 1), 1);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayerTest, MissingWaveIsReportedAndTheSequenceGoesOn) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    wave16(1, {1}, 1, "there");
    Instrument& inst = store.createInstrument(1, kNoItem, "inst", 4);
    // Key 9 was never created, and its split comes first, so "there" can only play if the sequence
    // continues past the gap.
    test::addSplit(store, inst, 0x40000001u, 0x80000009u, 0, 60);
    test::addSplit(store, inst, 0x40000001u, 0x80000001u, 61, 127);
    EXPECT_EQ(dac_Write(store, nullptr, 0x40000001u), 1);
    EXPECT_EQ(view.names(), std::vector<std::string>{"there"});
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Attention!: PlayWave: Missing wave"});
    // The answer 1 for a missing wave is what separates it from a device that refuses.
    EXPECT_EQ(PlayWave(store, 0x80000009u), 1);
}

TEST_F(PlayerTest, UnreadableCapabilitiesPlayNothing) {
    const struct {
        bool capsFail;
        uint32_t device;
    } cases[] = {{true, 0}, {false, 5}};
    // Two ways to have no capabilities: a device whose query fails, and index 5 where only one
    // device exists. Both are found before a dialog opens or a device is written to.
    for (const auto& c : cases) {
        backend.devices = {scriptedDevice(kAllFormats, 2)};
        backend.devices[0].capsFail = c.capsFail;
        setPlayerDevice(c.device);
        store.clear();
        wave16(1, {1}, 1, "w");
        // Without this the second round could pass on the error text left by the first.
        clearError();
        EXPECT_EQ(dac_Write(store, nullptr, 0x80000001u), 0);
        EXPECT_STREQ(lastErrorWhere, "dac_Write");
        EXPECT_STREQ(lastErrorText, "Invalid WaveOut device");
    }
    // The chosen device outlives the fixture, so it is set back for the tests that follow.
    setPlayerDevice(0);
    EXPECT_TRUE(backend.played.empty());
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(PlayerTest, DeviceIndexChoosesTheDevice) {
    backend.devices = {scriptedDevice(kAllFormats, 2), scriptedDevice(kMono8Only, 1)};
    wave16(1, {0x1234}, 1, "w");
    setPlayerDevice(1);
    EXPECT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    // Put back before the ASSERT below, which would leave the test early on failure and let device
    // 1 stay chosen.
    setPlayerDevice(0);
    ASSERT_EQ(backend.played.size(), 1u);
    EXPECT_EQ(backend.played[0].device, 1u);
    // Device 1 has only 8-bit mono: the high byte of 0x1234 is 0x12, and flipping its top bit
    // gives 0x92.
    EXPECT_EQ(backend.played[0].bytes, std::vector<uint8_t>{0x92});
}

// Delivers the first half of the wave, then fails as a decoder meeting bad data does.
int halfThenFail(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    // The size is in bytes, two for each 16-bit mono frame, while take is given a count of frames.
    // A length of 8 gives 4 frames and 8 bytes, 0x10 to 0x17.
    std::vector<uint8_t> piece(size_t(wave.length / 2) * 2);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(0x10 + i);
    request.sink.take(wave, piece.data(), wave.length / 2);
    return setError("test_Copy", "Bad block in the sample data");
}
const Decoder kHalfThenFail{"test_Copy", halfThenFail};

TEST_F(PlayerTest, DecoderFailurePlaysWhatWasDeliveredThenSaysSo) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    decodedBy(&kHalfThenFail, "broken", 2, true, 8, 22050);
    // Starts at a count that cannot occur here, so the check for 0 below also fails if the device
    // is never written to.
    size_t messagesAtWrite = 99;
    backend.onWrite = [&](const ScriptedWaveOut::Played&) { messagesAtWrite = host.messages.size(); };
    EXPECT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(backend.played.size(), 1u);
    // Four frames delivered, four played: nothing after them.
    EXPECT_EQ(backend.played[0].bytes,
              (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
    EXPECT_EQ(messagesAtWrite, 0u);
    // The decoder's error reaches the user once, under the decoder's own name as title, and only
    // after the dialog has opened and the device has its data.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"test_Copy: Bad block in the sample data"});
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].messagesBefore, 0u);
}

// Hands over more frames than the wave's length: the buffer holds no more.
int tooMany(const DecodeRequest& request) {
    Wavesample& wave = request.wave;
    // One byte stands for one frame, so this decoder fits only 8-bit mono waves.
    std::vector<uint8_t> piece(size_t(wave.length + 100), 0x42);
    request.sink.take(wave, piece.data(), wave.length + 100);
    return 1;
}
const Decoder kTooMany{"test_Copy", tooMany};

TEST_F(PlayerTest, SinkKeepsToThePlayBuffer) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    // Unsigned 8-bit mono needs no conversion, so the bytes can be compared directly: 105 frames
    // are offered and the 5 of the wave's length are kept.
    decodedBy(&kTooMany, "long", 1, false, 5, 8000);
    EXPECT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    ASSERT_EQ(backend.played.size(), 1u);
    EXPECT_EQ(backend.played[0].bytes, std::vector<uint8_t>(5, 0x42));
}

TEST_F(PlayerTest, UnpreparedHeaderIsReportedAndTheDialogStillShows) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    backend.devices[0].prepareFails = true;
    wave16(1, {1, 2}, 1, "w");
    // A header that cannot be prepared does not count as a refused device: the call answers 1 and
    // the dialog runs, with nothing sent to be played.
    EXPECT_EQ(dac_Write(store, nullptr, 0x80000001u), 1);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Attention!: Scripted: header not prepared"});
    EXPECT_EQ(view.names(), std::vector<std::string>{"w"});
    EXPECT_TRUE(backend.played.empty());
}

TEST_F(PlayerTest, AgainRestartsAndTheDialogResultIsReturned) {
    backend.devices.push_back(scriptedDevice(kAllFormats, 2));
    wave16(1, {7, 8}, 1, "w");
    // The script takes the place of the view's usual run, so the session is restarted without
    // waiting for the wave to end.
    view.script = [](PlayerSession& session) {
        session.start();
        session.restart();
        session.restart();
        session.stop();
        return 1;
    };
    // PlayWave plays with the flags of the last dac_Write: a folder reads them, plays nothing.
    store.createFolder(1, "All Wavesamples");
    ASSERT_EQ(dac_Write(store, nullptr, kFolderKey | 1), 1);
    EXPECT_EQ(PlayWave(store, 0x80000001u), 1);
    // One play for the start and one for each of the two restarts, each with the whole wave from
    // its beginning.
    EXPECT_EQ(backend.played.size(), 3u);
    for (const auto& p : backend.played) EXPECT_EQ(p.bytes, pcm16({7, 8}));
    // One reset before each restart, one for ">> Next >>", one as the player closes.
    EXPECT_EQ(backend.resets, 4);
    // The device stays open across the restarts and is closed once, when the player ends.
    EXPECT_EQ(backend.closes, 1);
}

}  // namespace
}  // namespace kavu
