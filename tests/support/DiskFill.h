#pragma once
// A disk made nearly full for a test: a filler file takes all but the
// given room on the file system of a folder (a small tmpfs the test
// mounted), so the program's next writes meet a real full disk.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace suite::test {

inline long long freeBytesIn(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

// Leaves about freeBytes free (in whole blocks of the file system) by a
// filler file in folder; false, with the reason, when it cannot.
inline bool leaveFree(const QString& folder, long long freeBytes, QString* error = nullptr)
{
    const long long now = freeBytesIn(folder);
    if (now < 0) {
        if (error)
            *error = QStringLiteral("statvfs %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const long long fill = now - freeBytes;
    if (fill <= 0)
        return true;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("filler: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Written, not allocated: every file system takes it the same way.
    std::vector<char> zeros(1 << 16, 0);
    long long left = fill;
    while (left > 0) {
        const ssize_t n = ::write(fd, zeros.data(), static_cast<size_t>(std::min<long long>(left, zeros.size())));
        if (n <= 0)
            break;
        left -= n;
    }
    ::close(fd);
    return true;
}

} // namespace suite::test
