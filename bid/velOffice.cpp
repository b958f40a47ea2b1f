/*
 * Maps work-folder references to file paths and back, with GetWorkDir() as the shared prefix: its
 * trailing "/" lets getRealPath simply append and getUrlPath cut by length.
 */
#include "bid/velOffice.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

void TvelOffice::SetWorkDir(const QString& folder)
{
    // References written on Windows carry "\"; keep one separator.
    FWorkDir = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TvelOffice::GetWorkDir() const
{
    if (FWorkDir.endsWith(QLatin1Char('/')))
        return FWorkDir;
    return FWorkDir + QLatin1Char('/');
}

QString TvelOffice::getRealPath(const QString& reference) const
{
    return GetWorkDir() + QString(reference).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TvelOffice::getUrlPath(const QString& filePath) const
{
    // The prefix is cut, not compared, so filePath must begin with GetWorkDir().
    return filePath.mid(GetWorkDir().length()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TvelOffice::CloneFile(const QString& reference, bool copy) const
{
    const QFileInfo source(getRealPath(reference));
    // Id128 gives 32 hex digits without braces or dashes: "tb/x.doc" becomes "tb/", the digits and
    // ".doc".
    QString name = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    const QString suffix = source.suffix();
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    const QString target = source.absolutePath() + QLatin1Char('/') + name;
    if (copy) {
        // QFile::copy does not overwrite an existing target.
        QFile::remove(target);
        QFile::copy(source.absoluteFilePath(), target);
    }
    return getUrlPath(target);
}

void TvelOffice::Free()
{
}
