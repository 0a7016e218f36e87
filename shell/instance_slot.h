// Which of the program's running windows this one is: the first free of a row of
// lock files in the user's runtime folder. A crashed instance's lock is stale and
// free again; two instances started at once get different numbers.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace kavu {

class InstanceSlot {
public:
    // Takes the first free number in folder (the runtime folder when empty).
    explicit InstanceSlot(const QString& folder = QString());
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    // 0 for the first window running; 0 too when no lock could be made at all.
    int number() const { return number_; }

private:
    std::unique_ptr<QLockFile> lock_;
    int number_ = 0;
};

}  // namespace kavu
