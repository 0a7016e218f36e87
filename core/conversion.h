// What one conversion owns instead of the process: the host it talks through and the
// generic reader's remembered layout. Each store holds one, so conversions on separate
// threads (one store each) share nothing.
#pragma once

#include <cstdint>

namespace kavu {

class Host;

// What the generic reader offers for the next unknown file: the values the user last
// accepted in this conversion (never saved).
struct RawDefaults {
    uint32_t bytesPerSample = 1;  // 1 or 2; bits = bytesPerSample * 8
    uint32_t rate = 22050;
    uint32_t isSigned = 1;
    uint32_t channels = 1;   // 1 or 2
    uint32_t bigEndian = 0;  // nonzero: mms_Copy, else std_Copy
    uint32_t dataOffset = 0;
};

class Conversion {
public:
    // The host messages and questions of this conversion go to: the one given to
    // setHost, else the front end's (kavu::host()).
    Host& host() const;
    // nullptr returns to the front end's host.
    void setHost(Host* host) { host_ = host; }
    // The host given to setHost; nullptr when the front end's is used.
    Host* ownHost() const { return host_; }

    RawDefaults rawDefaults;
    // Whether an export may replace a file that stands at its path; when not, the
    // export fails and the file stays as it is.
    bool replaceExisting = true;
    // Whether an export that replaces nothing may leave reaching the disk to whoever
    // started the conversion (a batch syncs its output file systems once at its end).
    bool deferOutputSync = false;

private:
    Host* host_ = nullptr;
};

}  // namespace kavu
