#pragma once
// What the recovery tests share: the drivers that open and save as the
// programs do, byte comparison by cmp, and packages of both kinds made
// from the good ones.

#include "common/PackagePassword.h"
#include "common/zip/ZipArchive.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace recovery {

using suite::test::runTool;
using suite::test::ToolResult;

inline bool sameBytes(const QString& a, const QString& b)
{
    return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).exitCode == 0;
}

inline bool copyOver(const QString& from, const QString& to)
{
    // cp rewrites the target in place, as a download tool does.
    return runTool(QStringLiteral("cp"), {from, to}).exitCode == 0;
}

// Orlinde's driver: "open" or "save" of a package, the questions answered
// in turn (then no), in a work root of the test's.
inline ToolResult orlindeRun(const QStringList& args)
{
    return runTool(QStringLiteral(OPENSAVE_RUN_EXE), args + QStringList{QStringLiteral("--default"), QStringLiteral("no")});
}

// The workbench's driver; zentrow runs the tender edition.
inline ToolResult workbenchRun(const QStringList& args, bool zentrow)
{
    QStringList all = args;
    if (zentrow)
        all << QStringLiteral("--edition") << QStringLiteral("zentrow");
    return runTool(QStringLiteral(QUARVEL_RUN), all);
}

// The entries of a package extracted into folder, and packed back from it
// (the workbench's with the package password).
inline bool unpack(const QString& package, const QString& folder, bool workbench)
{
    QDir().mkpath(folder);
    return ziplayer::extractAll(package, folder, {}, {}, workbench ? common::PackagePassword() : QString()).ok();
}

inline bool pack(const QString& folder, const QString& package, bool workbench)
{
    QStringList names;
    const QDir root(folder);
    for (const QFileInfo& f : root.entryInfoList(QDir::Files | QDir::Hidden))
        names << f.fileName();
    // Orlinde's packages keep folders (resources/tb/...): every file below.
    if (!workbench) {
        names.clear();
        QStringList pending{folder};
        while (!pending.isEmpty()) {
            const QDir d(pending.takeFirst());
            for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (f.isDir())
                    pending << f.filePath();
                else
                    names << root.relativeFilePath(f.filePath());
            }
        }
    }
    QFile::remove(package);
    return ziplayer::writeArchive(package, folder, names, {}, workbench ? common::PackagePassword() : QString()).ok();
}

// The first half of a file: a package cut short in its download.
inline bool cutInHalf(const QString& from, const QString& to)
{
    const QByteArray bytes = suite::test::readFile(from);
    return suite::test::writeFile(to, bytes.left(bytes.size() / 2));
}

} // namespace recovery
