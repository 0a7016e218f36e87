// The GUI's host: the core's messages and questions as message boxes, and the
// raw-data page as the wavesample's property sheet opened at "Advanced".
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/host.h"

namespace kavu {

class QtHost final : public Host {
public:
    // Questions and the raw-data page are owned by this window (the main window).
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showMessage(const std::string& text, const std::string& title) override;
    bool askOkCancel(const std::string& text, const std::string& title) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    bool rawDataPage(WaveStore& store, uint32_t waveKey) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace kavu
