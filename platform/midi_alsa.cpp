// The MIDI layer over the ALSA sequencer. Outputs are the sequencer ports that others
// can write to, inputs those they can read from; each open device is a client of its
// own with one port connected to the device's port. An input reads events on a thread
// of its own and hands them over as short messages (postMidiInput). Sequencer ports
// report no manufacturer or product ids.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <string_view>
#include <thread>

#include "platform/midi.h"

namespace kavu {

namespace {

// listPorts leaves out clients of this name, so it has to stay the name that openSequencer gives
// to each client.
constexpr char kClientName[] = "KAVU";
// The longest a reader thread waits before it looks at quit_ again, and so about how long
// destroying a quiet input can take.
constexpr int kPollMs = 100;

struct SeqPort {
    int client;
    int port;
    std::string name;
};

// Returns null when the sequencer cannot be opened; otherwise the caller owns the handle and has
// to close it.
snd_seq_t* openSequencer(int mode) {
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", mode, 0) < 0) return nullptr;
    snd_seq_set_client_name(seq, kClientName);
    return seq;
}

void addPortsOf(snd_seq_t* seq, int client, const std::string& clientName, unsigned need,
                std::vector<SeqPort>* ports) {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_client(info, client);
    // The query looks for the next port above the one in info, so -1 lets it begin with port 0.
    // Each hit is written back into info, which makes info the loop's cursor.
    snd_seq_port_info_set_port(info, -1);
    while (snd_seq_query_next_port(seq, info) >= 0) {
        unsigned caps = snd_seq_port_info_get_capability(info);
        // Both bits of need have to be set: a port that can be written to but not subscribed to is
        // of no use, because devices are connected by subscription.
        if ((caps & need) != need || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
        ports->push_back(
            {client, snd_seq_port_info_get_port(info), clientName + ": " + snd_seq_port_info_get_name(info)});
    }
}

// The ports with the capabilities in need, in client and port order; the sequencer's
// own system client and the clients of this program are left out.
std::vector<SeqPort> listPorts(unsigned need) {
    // A device index is a position in this list. The list is built anew on each call, so an index
    // holds only while the set of ports stays the same.
    std::vector<SeqPort> ports;
    snd_seq_t* seq = openSequencer(SND_SEQ_OPEN_DUPLEX);
    if (!seq) return ports;
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    snd_seq_client_info_set_client(info, -1);
    while (snd_seq_query_next_client(seq, info) >= 0) {
        int client = snd_seq_client_info_get_client(info);
        std::string name = snd_seq_client_info_get_name(info);
        // The program's own open devices have subscribable ports too and would otherwise be listed
        // as devices.
        if (client == SND_SEQ_CLIENT_SYSTEM || name == kClientName) continue;
        addPortsOf(seq, client, name, need, &ports);
    }
    snd_seq_close(seq);
    return ports;
}

// Seen from this program: an output is a port it can write to. The program's own port takes the
// opposite set, so openOutput creates its port with kInputCaps and openInput with kOutputCaps.
constexpr unsigned kOutputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kInputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// Owns the sequencer handle and the encoder from construction on and releases both when destroyed.
class AlsaOut final : public MidiOut {
public:
    AlsaOut(snd_seq_t* seq, int port, snd_midi_event_t* encoder)
        : seq_(seq), port_(port), encoder_(encoder) {}
    ~AlsaOut() override {
        snd_midi_event_free(encoder_);
        snd_seq_close(seq_);
    }

    int shortMessage(uint32_t message) override {
        const uint8_t bytes[3] = {midiStatus(message), midiData1(message), midiData2(message)};
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // Drops whatever an earlier incomplete message left in the encoder, so each message is
        // encoded from its own status byte.
        snd_midi_event_reset_encode(encoder_);
        // The length follows from the status: 3 bytes for 0x90, 2 for 0xC0, 1 for 0xF8.
        long used = snd_midi_event_encode(encoder_, bytes, 1 + midiDataBytes(bytes[0]), &ev);
        // The type stays NONE when the bytes did not complete an event, and then there is nothing
        // to send.
        if (used <= 0 || ev.type == SND_SEQ_EVENT_NONE) return kMidiRefused;
        snd_seq_ev_set_source(&ev, port_);
        // Addressed to the port's subscribers, which is the connection openOutput made, and sent
        // directly instead of through a queue.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        int rc = snd_seq_event_output_direct(seq_, &ev);
        // Negative ALSA codes are passed on as they are, and errorText knows how to word them. The
        // positive values of a successful call become kMidiOk.
        return rc < 0 ? rc : kMidiOk;
    }

    // A sequencer port keeps no patches: every entry comes back as cached on no channel.
    int cachePatches(unsigned, MidiPatchArray& patches, MidiCacheMode mode) override {
        if (mode == MidiCacheMode::BestFit) patches.fill(0);
        return kMidiNotSupported;
    }

private:
    snd_seq_t* seq_;
    int port_;
    snd_midi_event_t* encoder_;
};

// Splits decoded MIDI bytes into short messages; system-exclusive data is not one.
template <typename Post>
void splitShortMessages(const uint8_t* bytes, long count, Post post) {
    // The bytes 90 3C 64 80 3C 00 give two messages, 0x643C90 and 0x003C80, with i going from 0 to
    // 3 to 6.
    long i = 0;
    while (i < count) {
        uint8_t status = bytes[i];
        // Stepping one byte at a time also passes over the contents of a system-exclusive block,
        // since they are all below 0x80.
        if (status < 0x80 || status == 0xF0 || status == 0xF7) {
            ++i;
            continue;
        }
        int data = midiDataBytes(status);
        if (i + data >= count) break;  // a message cut short
        post(midiShortMessage(status, data > 0 ? bytes[i + 1] : 0, data > 1 ? bytes[i + 2] : 0));
        i += 1 + data;
    }
}

class AlsaIn final : public MidiIn {
public:
    AlsaIn(snd_seq_t* seq, snd_midi_event_t* decoder, uint32_t feed)
        : seq_(seq), decoder_(decoder), feed_(feed), thread_([this] { run(); }) {}
    ~AlsaIn() override {
        // The thread uses the decoder and the sequencer until it ends, so it is told to quit and
        // joined before either is released.
        quit_ = true;
        thread_.join();
        snd_midi_event_free(decoder_);
        snd_seq_close(seq_);
    }
    int start() override {
        // The thread runs from construction on; this flag only decides whether take passes events
        // on. What arrives while stopped is read and dropped, so it does not turn up after a later
        // start.
        started_ = true;
        return kMidiOk;
    }
    int stop() override {
        started_ = false;
        return kMidiOk;
    }

private:
    void run() {
        int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count > 0 ? count : 0));
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        while (!quit_) {
            // A timeout and an error both lead back to the check of quit_.
            if (poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
            // One wake-up may stand for several events, so the queue is read until it is empty.
            // That ends only because openInput made the handle non-blocking.
            snd_seq_event_t* ev = nullptr;
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) take(*ev);
        }
    }

    void take(const snd_seq_event_t& ev) {
        if (!started_ || ev.type == SND_SEQ_EVENT_SYSEX) return;
        // One event can decode to several messages: a registered parameter change becomes four
        // controller messages of 3 bytes each, 12 in all.
        uint8_t bytes[12];
        snd_midi_event_reset_decode(decoder_);
        long count = snd_midi_event_decode(decoder_, bytes, sizeof bytes, &ev);
        if (count <= 0) return;
        splitShortMessages(bytes, count, [this](uint32_t message) { postMidiInput(feed_, message); });
    }

    snd_seq_t* seq_;
    snd_midi_event_t* decoder_;
    uint32_t feed_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> started_{false};
    // Declared last so that the flags, the decoder and the handle are initialised before the
    // thread starts to use them.
    std::thread thread_;
};

class AlsaMidi final : public MidiBackend {
public:
    unsigned outputCount() override { return static_cast<unsigned>(listPorts(kOutputCaps).size()); }

    int outputCaps(unsigned device, MidiOutCaps* caps) override {
        std::vector<SeqPort> ports = listPorts(kOutputCaps);
        if (device >= ports.size()) return kMidiNoDevice;
        *caps = MidiOutCaps{ports[device].name, 0, 0};
        return kMidiOk;
    }

    int openOutput(int device, std::unique_ptr<MidiOut>* out) override {
        std::vector<SeqPort> ports = listPorts(kOutputCaps);
        // The default output is the first port there is.
        size_t index = device == kMidiMapper ? 0 : static_cast<size_t>(device);
        // Without ports index 0 is already past the end, so the default output gives kMidiNoDevice
        // as well.
        if (device < kMidiMapper || index >= ports.size()) return kMidiNoDevice;
        snd_seq_t* seq = openSequencer(SND_SEQ_OPEN_OUTPUT);
        if (!seq) return kMidiNoDevice;
        int port = snd_seq_create_simple_port(seq, "KAVU output", kInputCaps,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_midi_event_t* encoder = nullptr;
        // The encoder is created last, so on a failure only the handle is left to release; closing
        // it also removes the port and its connection.
        if (port < 0 || snd_seq_connect_to(seq, port, ports[index].client, ports[index].port) < 0 ||
            snd_midi_event_new(16, &encoder) < 0) {
            snd_seq_close(seq);
            return kMidiRefused;
        }
        *out = std::make_unique<AlsaOut>(seq, port, encoder);
        return kMidiOk;
    }

    std::vector<std::string> inputNames() override {
        std::vector<std::string> names;
        for (const SeqPort& port : listPorts(kInputCaps)) names.push_back(port.name);
        return names;
    }

    int openInput(unsigned device, uint32_t feed, std::unique_ptr<MidiIn>* in) override {
        std::vector<SeqPort> ports = listPorts(kInputCaps);
        if (device >= ports.size()) return kMidiNoDevice;
        snd_seq_t* seq = openSequencer(SND_SEQ_OPEN_INPUT);
        if (!seq) return kMidiNoDevice;
        // Without this the reading loop would block in snd_seq_event_input on an empty queue and
        // not see quit_.
        snd_seq_nonblock(seq, 1);
        int port = snd_seq_create_simple_port(seq, "KAVU input", kOutputCaps,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_midi_event_t* decoder = nullptr;
        if (port < 0 || snd_seq_connect_from(seq, port, ports[device].client, ports[device].port) < 0 ||
            snd_midi_event_new(16, &decoder) < 0) {
            snd_seq_close(seq);
            return kMidiRefused;
        }
        // splitShortMessages relies on this: a later message of the same event without its status
        // byte would be skipped as stray data.
        snd_midi_event_no_status(decoder, 1);  // every message with its own status byte
        *in = std::make_unique<AlsaIn>(seq, decoder, feed);
        return kMidiOk;
    }

    std::string errorText(int code) override {
        switch (code) {
            case kMidiOk:
                return "No error";
            case kMidiNoDevice:
                return "No such MIDI device";
            case kMidiRefused:
                return "The MIDI device could not be connected";
            case kMidiNotSupported:
                return "The MIDI device does not support this";
            default:
                return code < 0 ? snd_strerror(code) : "MIDI error " + std::to_string(code);
        }
    }
};

}  // namespace

// Built on the first call and kept until the program ends.
MidiBackend& alsaMidi() {
    static AlsaMidi instance;
    return instance;
}

}  // namespace kavu
