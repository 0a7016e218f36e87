#include "shell/instance_slot.h"

#include <QDir>
#include <QStandardPaths>

namespace kavu {

namespace {

constexpr int kMostSlots = 64;

QString defaultFolder() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

}  // namespace

InstanceSlot::InstanceSlot(const QString& folder) {
    QString dir = folder.isEmpty() ? defaultFolder() : folder;
    QDir().mkpath(dir);
    for (int slot = 0; slot < kMostSlots; ++slot) {
        auto lock = std::make_unique<QLockFile>(dir + QString("/kavu-window-%1.lock").arg(slot));
        // A lock whose process is gone is removed by tryLock; a live one is never stale.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            number_ = slot;
            return;
        }
    }
}

}  // namespace kavu
