#include "platform/LockHolder.h"

#include "platform/InstanceLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// The lines of /proc/locks name a file as "MAJOR:MINOR:INODE" (major and
// minor in hex, the inode in decimal); the process id stands before it.
qint64 holderOf(dev_t dev, ino_t ino)
{
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray wanted = QByteArray::number(major(dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(minor(dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(qulonglong(ino));
    // A /proc file has no size: read to its end, then split.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE <pid> <dev:inode> <start> <end>"; a waiting
        // request carries "->" after the number and is not a holder.
        if (fields.size() < 6 || fields.value(1) == "->" || fields.value(1) != "FLOCK")
            continue;
        if (fields.value(5).toLower() != wanted)
            continue;
        bool ok = false;
        const qint64 pid = fields.value(4).toLongLong(&ok);
        if (ok && pid > 0)
            return pid;
    }
    return 0;
}

bool lockFileId(const QString& name, dev_t* dev, ino_t* ino)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(InstanceLock::lockFilePath(name)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

bool lockFree(const QString& name)
{
    InstanceLock probe(name);
    return probe.tryLock();   // released again when probe goes
}

} // namespace

qint64 instanceLockHolder(const QString& name)
{
    dev_t dev = 0;
    ino_t ino = 0;
    if (!lockFileId(name, &dev, &ino))
        return 0;
    return holderOf(dev, ino);
}

bool endInstanceLockHolder(const QString& name, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    if (lockFree(name))
        return true;
    const qint64 pid = instanceLockHolder(name);
    if (pid <= 0 || pid == ::getpid())
        return false;
    // Pin the process first, then make sure the pinned one still holds the
    // lock: a signal through the pidfd cannot reach a newcomer with the id.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0)
        return lockFree(name);
    bool asked = false;
    if (instanceLockHolder(name) == pid)
        asked = ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) == 0;
    ::close(pidfd);
    if (!asked)
        return lockFree(name);
    while (!deadline.hasExpired()) {
        if (lockFree(name))
            return true;
        QThread::msleep(50);
    }
    return lockFree(name);
}

} // namespace platform
