// The MIDI layer: input handed from a backend's thread to the thread that delivers it,
// the message sizes, and the ALSA backend on a machine without a sequencer.
#include <atomic>
#include <thread>

#include "platform/midi.h"
#include "tests/audition/audition_fixture.h"

namespace kavu::test {
namespace {

// Follows MIDI input from the thread that injects it to the handlers, then checks how short
// messages are packed and how the ALSA backend answers bad device numbers. Injected messages wait
// in a queue, the waker is called on the injecting thread, and deliverMidiInput runs the handlers
// on its caller's thread. The waker is shared by the whole process, and this scope removes it
// before the locals it refers to are gone.
struct WakerScope {
    explicit WakerScope(std::function<void()> waker) { setMidiInputWaker(std::move(waker)); }
    ~WakerScope() { setMidiInputWaker(nullptr); }
};

TEST(MidiInput, HandlersRunOnlyOnTheDeliveringThread) {
    LoopbackMidi midi;
    midi.inputs = {{"Keyboard"}, {"Pads"}};
    MidiScope scope(midi);
    // Counted on the backend's thread. wokenOn can be a plain variable because it is read only
    // after the join.
    std::atomic<int> wakes{0};
    std::thread::id wokenOn;
    WakerScope waker([&] {
        wokenOn = std::this_thread::get_id();
        ++wakes;
    });
    std::vector<std::pair<int, uint32_t>> received;
    std::vector<std::thread::id> threads;
    // Declared after the vectors the handlers fill, so the inputs close before the vectors go.
    std::unique_ptr<MidiIn> keyboard, pads;
    ASSERT_EQ(
        openMidiInput(
            0,
            [&](uint32_t m) { received.emplace_back(0, m), threads.push_back(std::this_thread::get_id()); },
            &keyboard),
        kMidiOk);
    ASSERT_EQ(
        openMidiInput(
            1,
            [&](uint32_t m) { received.emplace_back(1, m), threads.push_back(std::this_thread::get_id()); },
            &pads),
        kMidiOk);
    // Nothing arrives before the input is started.
    EXPECT_FALSE(midi.inject(0, 0x90));
    keyboard->start();
    pads->start();
    std::thread backend([&] {
        midi.inject(0, midiShortMessage(0x90, 60, 100));
        midi.inject(1, midiShortMessage(0x99, 36, 90));
        midi.inject(0, midiShortMessage(0x80, 60, 0));
    });
    backend.join();
    EXPECT_TRUE(received.empty());
    // Only the first message finds the queue empty and wakes; the other two join it. Delivery
    // empties the queue, which is why the next message wakes again.
    EXPECT_EQ(wakes, 1) << "one wake-up for what waits together";
    EXPECT_NE(wokenOn, std::this_thread::get_id());
    EXPECT_EQ(deliverMidiInput(), 3u);
    // Both inputs share one queue, so messages come out in order of arrival and not sorted by
    // input.
    EXPECT_EQ(received, (std::vector<std::pair<int, uint32_t>>{{0, midiShortMessage(0x90, 60, 100)},
                                                               {1, midiShortMessage(0x99, 36, 90)},
                                                               {0, midiShortMessage(0x80, 60, 0)}}));
    for (std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    // The next message wakes again.
    midi.inject(1, 0xF8);
    EXPECT_EQ(wakes, 2);
    deliverMidiInput();
    // A stopped input passes nothing on.
    pads->stop();
    EXPECT_FALSE(midi.inject(1, 0xF8));
}

TEST(MidiInput, ClosingAnInputDropsWhatOfItStillWaits) {
    LoopbackMidi midi;
    midi.inputs = {{"Keyboard"}, {"Pads"}};
    MidiScope scope(midi);
    std::unique_ptr<MidiIn> keyboard, pads;
    int keyboardMessages = 0, padMessages = 0;
    // The keyboard's first message closes the pads.
    ASSERT_EQ(openMidiInput(
                  0, [&](uint32_t) { ++keyboardMessages, pads.reset(); }, &keyboard),
              kMidiOk);
    ASSERT_EQ(openMidiInput(
                  1, [&](uint32_t) { ++padMessages; }, &pads),
              kMidiOk);
    keyboard->start();
    pads->start();
    midi.inject(0, 0x90);
    midi.inject(1, 0x99);
    midi.inject(1, 0x99);
    // Three messages were waiting. The keyboard's handler closes the pads in the middle of the
    // delivery, so both pad messages are dropped and not counted.
    EXPECT_EQ(deliverMidiInput(), 1u);
    EXPECT_EQ(keyboardMessages, 1);
    EXPECT_EQ(padMessages, 0);
    EXPECT_EQ(midi.inputsOpen, 1);
    midi.inject(0, 0x90);
    keyboard.reset();
    // Closing outside a delivery drops the waiting message as well.
    EXPECT_EQ(deliverMidiInput(), 0u);
}

TEST(MidiInput, RefusedInputLeavesNoHandler) {
    LoopbackMidi midi;
    // The false makes this input refuse to open, whereas index 3 further down does not exist at
    // all; the two give different errors.
    midi.inputs = {{"Busy", false}};
    MidiScope scope(midi);
    std::unique_ptr<MidiIn> in;
    EXPECT_EQ(openMidiInput(
                  0, [](uint32_t) {}, &in),
              kMidiRefused);
    EXPECT_EQ(openMidiInput(
                  3, [](uint32_t) {}, &in),
              kMidiNoDevice);
    EXPECT_EQ(in, nullptr);
}

TEST(MidiMessages, DataBytesOfEachStatus) {
    // For channel messages the low four bits do not matter, as 0x9F shows, while from 0xF0 up each
    // status has its own length. 0x40 is no status byte and counts as 0.
    struct Case {
        uint8_t status;
        int data;
    } cases[] = {{0x80, 2}, {0x9F, 2}, {0xA0, 2}, {0xB3, 2}, {0xC0, 1}, {0xD5, 1}, {0xE0, 2},
                 {0xF1, 1}, {0xF2, 2}, {0xF3, 1}, {0xF6, 0}, {0xF8, 0}, {0xFF, 0}, {0x40, 0}};
    for (const Case& c : cases) EXPECT_EQ(midiDataBytes(c.status), c.data) << std::hex << int{c.status};
    uint32_t m = midiShortMessage(0x93, 0x3C, 0x64);
    // The status is the lowest byte and the data bytes follow upwards: 0x93, then 0x3C, then 0x64.
    EXPECT_EQ(m, 0x643C93u);
    EXPECT_EQ(midiStatus(m), 0x93);
    EXPECT_EQ(midiData1(m), 0x3C);
    EXPECT_EQ(midiData2(m), 0x64);
}

TEST(AlsaMidi, DevicesBeyondTheListDoNotOpen) {
    // Without a sequencer (as in most build machines) the lists are empty.
    MidiBackend& alsa = alsaMidi();
    unsigned outputs = alsa.outputCount();
    std::unique_ptr<MidiOut> out;
    // The count itself is the first number past the end, so the check also holds on a machine that
    // has outputs.
    EXPECT_EQ(alsa.openOutput(static_cast<int>(outputs), &out), kMidiNoDevice);
    EXPECT_EQ(alsa.openOutput(-5, &out), kMidiNoDevice);
    std::unique_ptr<MidiIn> in;
    EXPECT_EQ(alsa.openInput(static_cast<unsigned>(alsa.inputNames().size()), 1, &in), kMidiNoDevice);
    // Where outputs exist, the mapper's result depends on the machine, so it is checked only when
    // there are none.
    if (outputs == 0) {
        EXPECT_NE(alsa.openOutput(kMidiMapper, &out), kMidiOk);
    }
    EXPECT_FALSE(alsa.errorText(kMidiNoDevice).empty());
}

}  // namespace
}  // namespace kavu::test
