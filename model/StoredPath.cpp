/*
 * Turns a path read from a document into an absolute path below a root folder, or into an empty
 * string when it is refused. The text is normalised first, without touching the disk; the joined
 * path is then checked for symbolic links, cheaply folder by folder while none is met and by
 * resolving both sides in full otherwise. A file that does not exist still gets its path, so
 * callers that need one must look at isFile.
 */
#include "model/StoredPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace xmlbind {

bool normaliseStoredPath(const QString& stored, QString* relative)
{
    relative->clear();
    if (stored.isEmpty() || stored.contains(QChar(0)))
        return false;
    auto isSlash = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    if (isSlash(stored[0]) || (stored.size() >= 2 && stored[1] == QLatin1Char(':')))   // absolute, drive letter
        return false;
    // One pass over the segments, skipping empty ones and ".".
    relative->reserve(stored.size());
    // "a\.\b//c" comes out as "a/b/c". The bound includes the size itself, so a trailing slash
    // yields one last empty segment, which is skipped.
    for (qsizetype from = 0; from <= stored.size();) {
        qsizetype to = from;
        while (to < stored.size() && !isSlash(stored[to]))
            ++to;
        const QStringView seg = QStringView(stored).mid(from, to - from);
        from = to + 1;
        if (seg.isEmpty() || seg == u".")
            continue;
        if (seg == u"..") {
            relative->clear();
            return false;
        }
        if (!relative->isEmpty())
            *relative += QLatin1Char('/');
        *relative += seg;
    }
    // A path of nothing but dots and slashes, such as "./", names no entry below the root and is
    // refused too.
    return !relative->isEmpty();
}

// The longest existing ancestor resolved through its links, plus the rest.
static QString canonicalOrSelf(const QString& path)
{
    QString existing = path;
    QString rest;
    // For /r/a/new/x.xml where only /r/a exists, rest grows to "/new/x.xml" and is put behind the
    // real path of /r/a.
    while (!QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0) return QDir::cleanPath(path);
        rest = existing.mid(cut) + rest;
        existing = existing.left(cut);
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

StoredPathRoot::StoredPathRoot(const QString& root)
{
    if (root.isEmpty())
        return;
    m_base = QDir::cleanPath(QDir(root).absolutePath());
    m_realBase = canonicalOrSelf(m_base);
    struct stat st;
    // "/" itself would join to "//x": such a root takes the full resolution.
    m_rootIsFolder = ::stat(QFile::encodeName(m_base).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && !m_realBase.endsWith(QLatin1Char('/'));
}

QString StoredPathRoot::resolve(const QString& stored, bool* isFile) const
{
    if (isFile)
        *isFile = false;
    QString relative;
    if (m_base.isEmpty() || !normaliseStoredPath(stored, &relative))
        return {};
    const QString joined = m_base + QLatin1Char('/') + relative;
    if (m_rootIsFolder) {
        // Below a plain folder of a real root, a path without links is its
        // own real path; a missing part ends the walk inside the root.
        struct stat st;
        bool link = false;
        qsizetype from = 0;
        for (qsizetype slash; !link && (slash = relative.indexOf(QLatin1Char('/'), from)) >= 0; from = slash + 1) {
            const QString folder = relative.left(slash);
            if (m_plainFolders.contains(folder))
                continue;
            // The walk ends with isFile still false: nothing can exist below a part that is
            // missing or is neither folder nor link.
            if (::lstat(QFile::encodeName(m_base + QLatin1Char('/') + folder).constData(), &st) != 0
                || (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)))
                return joined;
            link = S_ISLNK(st.st_mode);
            if (!link)
                m_plainFolders.insert(folder);
        }
        if (!link) {
            if (::lstat(QFile::encodeName(joined).constData(), &st) != 0)
                return joined;
            if (!S_ISLNK(st.st_mode)) {
                if (isFile)
                    *isFile = S_ISREG(st.st_mode);
                return joined;
            }
        }
    }
    const QString realBase = m_rootIsFolder ? m_realBase : canonicalOrSelf(m_base);
    // The slash in the comparison matters: without it /work2/x would count as lying below /work.
    if (!canonicalOrSelf(joined).startsWith(realBase + QLatin1Char('/')))
        return {};
    if (isFile)
        *isFile = QFileInfo(joined).isFile();
    return joined;
}

QString resolveStoredPath(const QString& root, const QString& stored)
{
    return StoredPathRoot(root).resolve(stored);
}

} // namespace xmlbind
