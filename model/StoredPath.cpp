#include "model/StoredPath.h"

#include <QDir>
#include <QFileInfo>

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

QString resolveStoredPath(const QString& root, const QString& stored)
{
    QString relative;
    if (root.isEmpty() || !normaliseStoredPath(stored, &relative)) return {};
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = base + QLatin1Char('/') + relative;
    const QString realBase = canonicalOrSelf(base);
    const QString realJoined = canonicalOrSelf(joined);
    if (!realJoined.startsWith(realBase + QLatin1Char('/'))) return {};
    return joined;
}

} // namespace xmlbind
