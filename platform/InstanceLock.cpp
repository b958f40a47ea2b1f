#include "platform/InstanceLock.h"

#include "platform/Paths.h"
#include "platform/SafeName.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {


struct InstanceLock::Impl {
    QString name;
    int fd = -1;
};

InstanceLock::InstanceLock(const QString& name) : d(std::make_unique<Impl>())
{
    d->name = name;
}

InstanceLock::~InstanceLock()
{
    unlock();
}

QString InstanceLock::lockFilePath(const QString& name)
{
    return runtimeDir() + QStringLiteral("lock-") + detail::safeFileName(name);
}

bool InstanceLock::tryLock()
{
    if (d->fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockFilePath(d->name));
    // O_CLOEXEC: a child we start (the updater) must not inherit the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // flock belongs to the open file description, so a second object of this
    // process is refused as well; the kernel drops it when the holder dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The holder's pid, for people looking at the folder; never trusted.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.constData(), pid.size(), 0);
    }
    d->fd = fd;
    return true;
}

void InstanceLock::unlock()
{
    if (d->fd < 0)
        return;
    // The file stays: removing it would let two processes lock different
    // files of the same name.
    ::flock(d->fd, LOCK_UN);
    ::close(d->fd);
    d->fd = -1;
}

bool InstanceLock::isLocked() const
{
    return d->fd >= 0;
}

QString InstanceLock::name() const
{
    return d->name;
}

} // namespace platform
