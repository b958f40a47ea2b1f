#pragma once
// Named single-instance lock standing in for a named mutex ("velEPS",
// "velZT_KZJ"). A lock file in the user's runtime folder; the kernel lock
// dies with the holder, so a crashed holder leaves nothing stale.

#include <QString>
#include <memory>

namespace platform {

class InstanceLock {
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();                    // releases when held
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock; false when another process
    // (or another object of this process) holds it.
    bool tryLock();
    void unlock();
    bool isLocked() const;

    QString name() const;
    // Where the lock file of a name lives.
    static QString lockFilePath(const QString& name);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
