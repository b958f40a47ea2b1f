#include "model/StoredPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace xmlbind {

bool normaliseStoredPath(const QString& stored, QString* relative)
{
    relative->clear();
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || p.contains(QChar(0)) || p.startsWith(QLatin1Char('/')))
        return false;
    if (p.size() >= 2 && p[1] == QLatin1Char(':'))   // drive letter
        return false;
    QStringList kept;
    for (const QString& seg : p.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String(".")) continue;
        if (seg == QLatin1String("..")) return false;
        kept << seg;
    }
    if (kept.isEmpty()) return false;
    *relative = kept.join(QLatin1Char('/'));
    return true;
}

// The longest existing ancestor resolved through its links, plus the rest.
static QString canonicalOrSelf(const QString& path)
{
    QString existing = path;
    QString rest;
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
