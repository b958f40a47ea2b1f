/*
 * Works out the folders the program uses and makes or checks some of them. The functions that
 * return a folder give it a trailing slash through withSlash, so callers can append a name
 * directly. ensurePrivateFolder is the strict path: it finds the deepest existing folder, checks
 * the owners up to the root, creates what is missing and then inspects the result again. Its
 * checks report through refuse, which fills the optional error outputs.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// Empty means no override; programDir() then asks the application object, or takes the current
// folder when there is none.
QString& programDirOverride()
{
    static QString dir;
    return dir;
}

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

QString programDir()
{
    if (!programDirOverride().isEmpty())
        return programDirOverride();
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QDir::currentPath());
}

void setProgramDir(const QString& dir)
{
    // Made absolute now, so a later change of the current folder does not move it. An empty dir
    // removes the override.
    programDirOverride() = dir.isEmpty() ? QString() : withSlash(QDir(dir).absolutePath());
}

QString tempDir()
{
    return withSlash(QDir::tempPath());
}

namespace {

// Returns false in every case, so a caller can report and leave in one statement.
bool refuse(QString* error, int* code, int err, const QString& text)
{
    if (error)
        *error = text;
    if (code)
        *code = err;
    return false;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).path();
}

// The folder at path and every folder above it (links followed) belong to
// this user or to root.
bool ownedByUsOrRoot(const QString& path, QString* error, int* code)
{
    char buf[PATH_MAX];
    // Links are resolved first, so the walk climbs the real folders and not the ones spelled in
    // the path.
    if (!::realpath(QFile::encodeName(path).constData(), buf))
        return refuse(error, code, errno, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    const uid_t me = ::geteuid();
    // For /tmp/x this checks /tmp/x, /tmp and /, the root included, before it succeeds.
    for (QString at = QFile::decodeName(buf);; at = parentOf(at)) {
        struct stat st;
        if (::stat(QFile::encodeName(at).constData(), &st) != 0)
            return refuse(error, code, errno, QStringLiteral("%1: %2").arg(at, errnoText(errno)));
        if (st.st_uid != me && st.st_uid != 0)
            return refuse(error, code, EPERM,
                          QStringLiteral("%1: belongs to another user (uid %2)").arg(at).arg(st.st_uid));
        if (at == QLatin1String("/"))
            return true;
    }
}

} // namespace

bool ensurePrivateFolder(const QString& dir, QString* error, int* code)
{
    // cleanPath also drops a trailing slash, with which lstat would follow a link instead of
    // seeing it.
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    // The deepest folder that exists; the ones below it are made here.
    QStringList missing;
    QString at = path;
    struct stat st;
    // With only /tmp present, /tmp/a/b leaves missing as /tmp/a, /tmp/a/b and at as /tmp. lstat
    // counts a dangling link as existing.
    while (::lstat(QFile::encodeName(at).constData(), &st) != 0) {
        if (errno != ENOENT)
            return refuse(error, code, errno, QStringLiteral("%1: %2").arg(at, errnoText(errno)));
        missing.prepend(at);
        at = parentOf(at);
    }
    if (missing.isEmpty() && S_ISLNK(st.st_mode))
        return refuse(error, code, ELOOP, QStringLiteral("%1: is a symbolic link").arg(path));
    // Nothing is made below a folder another user could swap.
    if (!ownedByUsOrRoot(at, error, code))
        return false;
    // Parents come first in the list. EEXIST is let through because another process may have made
    // the folder meanwhile; the checks below judge what is there.
    for (const QString& m : missing)
        if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST)
            return refuse(error, code, errno, QStringLiteral("cannot create %1: %2").arg(m, errnoText(errno)));
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return refuse(error, code, errno, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    if (S_ISLNK(st.st_mode))
        return refuse(error, code, ELOOP, QStringLiteral("%1: is a symbolic link").arg(path));
    if (!S_ISDIR(st.st_mode))
        return refuse(error, code, ENOTDIR, QStringLiteral("%1: is not a folder").arg(path));
    // Stricter than for the folders above: one owned by root is refused too, unless we run as
    // root.
    if (st.st_uid != ::geteuid())
        return refuse(error, code, EPERM,
                      QStringLiteral("%1: belongs to another user (uid %2)").arg(path).arg(st.st_uid));
    // Only group and other bits are removed: 0755 becomes 0700, 0550 becomes 0500.
    if ((st.st_mode & 077) != 0 && ::chmod(QFile::encodeName(path).constData(), st.st_mode & 0700) != 0)
        return refuse(error, code, errno, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    return true;
}

QString privateTempDir(QString* error)
{
    const QString dir = tempDir() + QStringLiteral("orlinde-") + QString::number(::geteuid());
    ensurePrivateFolder(dir, error);
    return withSlash(dir);
}

bool probeWritable(const QString& dir, QString* error, int* code)
{
    // mkstemp writes the real name over the X's in this buffer, and unlink needs that name.
    QByteArray name = QFile::encodeName(withSlash(dir) + QStringLiteral(".probe-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return refuse(error, code, errno, QStringLiteral("cannot write in %1: %2").arg(dir, errnoText(errno)));
    // A full disk or a quota can allow the empty file and still refuse its first byte.
    const bool wrote = ::write(fd, "x", 1) == 1;
    // Saved at once, since close and unlink may overwrite errno.
    const int err = errno;
    // Some file systems report a failed write only at close.
    const bool closed = ::close(fd) == 0;
    const int closeErr = errno;
    ::unlink(name.constData());
    if (!wrote || !closed)
        return refuse(error, code, !wrote ? err : closeErr,
                      QStringLiteral("cannot write in %1: %2").arg(dir, errnoText(!wrote ? err : closeErr)));
    return true;
}

QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/suite-runtime-") + QString::number(getuid());
    QDir().mkpath(dir);
    // mkpath creates with the umask's permissions, so the folder is narrowed to its owner
    // afterwards, on each call.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return withSlash(dir);
}

QString configDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = base + QStringLiteral("/tender-suite");
    QDir().mkpath(dir);
    return withSlash(dir);
}

QString joinPath(const QString& dir, const QString& relative)
{
    // Without a folder the relative path comes back unchanged, leading slashes included; otherwise
    // "/a/" and "//b" give "/a/b".
    if (dir.isEmpty())
        return relative;
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return withSlash(dir) + rel;
}

} // namespace platform
