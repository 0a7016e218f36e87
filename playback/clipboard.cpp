#include "playback/clipboard.h"

#include <new>

#include "core/errors.h"
#include "platform/file.h"
#include "platform/private_dir.h"

namespace kavu {

const char kClipFileName[] = "KAVUCLIP.WAV";

namespace {

const char kWhere[] = "clip_Write";
ClipboardPort* installedPort = nullptr;

// The temporary file lives in a directory of its own that only this user can enter,
// so that no one else can plant or read it under its fixed name; both go at once.
class ClipFile {
public:
    ClipFile() : directory_(createPrivateDirectory("kavu-clip-")) {}
    ~ClipFile() {
        if (!directory_.empty()) removePrivateDirectory(directory_);
    }
    bool ready() const { return !directory_.empty(); }
    std::string path() const { return directory_ + "/" + kClipFileName; }

private:
    std::string directory_;
};

// Reads the written wave file back whole; 0 with the error texts set.
int readBack(const std::string& path, std::vector<uint8_t>* bytes) {
    File in;
    if (!in.openRead(path)) return setError(kWhere, "Couldn't open input file");
    try {
        bytes->resize(size_t(in.size()));
    } catch (const std::bad_alloc&) {
        return setError(kWhere, "Couldn't alloc global memory");
    } catch (const std::length_error&) {
        return setError(kWhere, "Couldn't alloc global memory");
    }
    if (in.readAt(0, bytes->data(), bytes->size()) != bytes->size())
        return setError(kWhere, "Couldn't open input file");
    return 1;
}

}  // namespace

ClipboardPort* clipboardPort() { return installedPort; }

ClipboardPort* setClipboardPort(ClipboardPort* port) {
    ClipboardPort* previous = installedPort;
    installedPort = port;
    return previous;
}

int clip_Write(WaveStore& store, File*, ItemKey key) {
    if (!isWaveKey(key)) return setError(kWhere, "You can only copy Wavesamples to clipboard!");
    std::vector<uint8_t> wave;
    {
        ClipFile temp;
        if (!temp.ready()) return setError(kWhere, "Couldn't create a private temporary directory");
        // The ".WAV" extension chooses the RIFF WAVE writer; its messages stay on failure.
        if (!store.Exp(temp.path(), key)) return 0;
        if (!readBack(temp.path(), &wave)) return 0;
    }
    ClipboardPort* port = installedPort;
    if (!port || !port->open()) return setError(kWhere, "Couldn't open clipboard");
    bool set = port->setWave(wave);
    port->close();
    if (!set) return setError(kWhere, "Couldn't set clipboard data");
    return 1;
}

}  // namespace kavu
