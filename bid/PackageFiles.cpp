/*
 * Works out the paths of a package's companion files from its own path, and the text shown when an
 * archive file fails; only realPackagePath needs the file to exist.
 */
#include "bid/PackageFiles.h"

#include <QFileInfo>

namespace opensave {

QString realPackagePath(const QString& chosen)
{
    const QString real = QFileInfo(chosen).canonicalFilePath();
    return real.isEmpty() ? chosen : real;
}

QString bakFileFor(const QString& packageFile)
{
    const QFileInfo fi(packageFile);
    const QString name = fi.fileName();
    // Only the last extension goes, and a leading dot is not one: a.b.zip gives a.b.bak, .zip
    // gives .zip.bak.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return fi.absolutePath() + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".bak");
}

QString safetyFileFor(const QString& packageFile)
{
    const QFileInfo bak(bakFileFor(packageFile));
    return bak.absolutePath() + QStringLiteral("/~") + bak.fileName();
}

QString extractFailureMessage(int code, const QString& message)
{
    return QString::fromUtf8(kExtractFailureText) + QLatin1Char('\n') + QLatin1Char('[') + QString::number(code)
           + QStringLiteral("]:") + message;
}

} // namespace opensave
