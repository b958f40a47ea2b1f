/*
 * Builds the program's folder and tool paths by joining fixed names to two base folders. Only the
 * merge tool's path depends on what is on disk; nothing is created here.
 */
#include "bid/ProgramPaths.h"

#include <QFileInfo>

namespace {
// An empty folder stays empty, so the result becomes the relative "res/" and not "/res/" at the
// root.
QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

ProgramPaths ComputeProgramPaths(const QString& programDir, const QString& tempDir)
{
    const QString p = withSlash(programDir);
    ProgramPaths paths;
    paths.TempDir = withSlash(tempDir);
    // HtmlDir builds on this: "/opt/app" gives "/opt/app/res/", then "/opt/app/res/html/".
    paths.ResDir = p + QStringLiteral("res/");
    paths.HtmlDir = paths.ResDir + QStringLiteral("html/");
    paths.WorkRoot = paths.TempDir + QStringLiteral("orlinde/temp/");
    paths.IniFile = p + QStringLiteral("ZAVSet.ini");
    paths.MergePdfExe = p + QStringLiteral("tool/MergePdf/vel.mergepdf");
    // The second name is taken without a check of its own, so the path may name a file that does
    // not exist.
    if (!QFileInfo::exists(paths.MergePdfExe))
        paths.MergePdfExe = p + QStringLiteral("tool/MergePdf/vel.pdf.util");
    paths.EnvCheckExe = p + QStringLiteral("tool/Hestrin/hestrin");
    paths.EncryptGmExe = p + QStringLiteral("tool/Encryption/kelvoran");
    paths.EncryptRsaExe = p + QStringLiteral("tool/Encryption/rosquin");
    paths.BlankDocFile = p + QStringLiteral("plugs/kwd.doc");
    paths.YdbTemplateFile = p + QStringLiteral("db/mbydb.YDB");
    paths.ReportDir = p + QStringLiteral("bb/");
    paths.SealToolDir = p + QStringLiteral("tool/SealTool/DUNMERE/");
    return paths;
}
