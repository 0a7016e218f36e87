// The desktop's clipboard for the clipboard export: the wave file as audio/wav (and
// audio/x-wav, which some programs still ask for).
#pragma once

#include <QPointer>

#include "playback/clipboard.h"

class QClipboard;

namespace kavu {

class QtClipboard final : public ClipboardPort {
public:
    bool open() override;
    bool setWave(const std::vector<uint8_t>& file) override;
    void close() override;

private:
    QPointer<QClipboard> clipboard_;
};

}  // namespace kavu
