/*
 * Tells whether a folder can take new files by writing a small temporary file there and removing
 * it. An errno from that trial becomes a FolderState with a problem class and the system's text;
 * free space is compared with the caller's need only once the trial has passed.
 */
#include "platform/FolderSpace.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> g_injected{0};

FolderState::Problem problemOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return FolderState::Problem::NoPermission;
    case ENOSPC:
    case EDQUOT:
        return FolderState::Problem::NoSpace;
    case ENOENT:
    case ENOTDIR:
        return FolderState::Problem::Missing;
    default:
        return FolderState::Problem::Other;
    }
}

FolderState failed(int error)
{
    FolderState s;
    s.problem = problemOf(error);
    s.detail = QString::fromLocal8Bit(std::strerror(error));
    return s;
}

} // namespace

namespace folderfault {
void failNextProbe(int error)
{
    g_injected = error;
}
} // namespace folderfault

FolderState probeFolder(const QString& folder, qint64 neededBytes)
{
    if (!QFileInfo(folder).isDir())
        return failed(ENOENT);
    // Taken and cleared in one step, so an injected error fails one probe; a missing folder
    // returns earlier and leaves it set.
    if (const int injected = g_injected.exchange(0))
        return failed(injected);
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path += '/';
    path += ".orlinde-probe-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return failed(errno);
    // One block written, so a full disk or an exhausted quota answers now.
    static const char block[4096] = {};
    const ssize_t written = ::write(fd, block, sizeof block);
    // A short write sets no errno, so 1000 of 4096 bytes counts as ENOSPC. errno is saved before
    // close and unlink can change it.
    const int writeError = written < 0 ? errno : (written < ssize_t(sizeof block) ? ENOSPC : 0);
    ::close(fd);
    ::unlink(path.constData());
    if (writeError)
        return failed(writeError);
    FolderState s;
    struct statvfs fs {};
    // If this query fails, the space check is skipped and the passed trial stands.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0) {
        s.availableBytes = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (neededBytes > 0 && s.availableBytes < neededBytes)
            s.problem = FolderState::Problem::NoSpace;
    }
    return s;
}

} // namespace platform
