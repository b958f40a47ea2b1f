#pragma once
// For the tests that act as a second user (root switching to uid 65534
// through setpriv): that user must reach what it runs and works in, and the
// checkout may sit in a private folder (a clone in `mktemp -d` or a home
// folder), which it cannot enter. So the test opens its own folders to it
// and stages the program in a folder made for it there.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace suite::test {

inline constexpr int kOtherUid = 65534;

// Why the test cannot act as another user here; empty when it can.
inline QString otherUserUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("only root can run a process as another user");
    if (!haveTool(QStringLiteral("setpriv")))
        return QStringLiteral("setpriv is not installed");
    return {};
}

// The command that runs what follows it as the other user.
inline QStringList asOtherUser()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kOtherUid),
            QStringLiteral("--regid=%1").arg(kOtherUid), QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// Lets others enter every folder from `path` up to the folder the test
// program was given for its temp files (its own ones below it); empty when
// the other user can then reach `path`, else why not (a folder above the
// test's own that others may not enter).
inline QString letOtherUserReach(const QString& path)
{
    const QString outer = QDir::cleanPath(qEnvironmentVariable("SUITE_OUTER_TMPDIR"));
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (outer.isEmpty() || !target.startsWith(outer + QLatin1Char('/')))
        return QStringLiteral("%1 is not inside the test's temp folder").arg(target);
    for (QString up = outer; up != QLatin1String("/"); up = QFileInfo(up).path())
        if ((QFileInfo(up).permissions() & QFile::ExeOther) == 0)
            return QStringLiteral("another user cannot enter %1 (run the tests with TMPDIR elsewhere)").arg(up);
    for (QString up = QFileInfo(target).isDir() ? target : QFileInfo(target).path(); up != outer;
         up = QFileInfo(up).path())
        if ((QFileInfo(up).permissions() & QFile::ExeOther) == 0)
            QFile::setPermissions(up, QFileInfo(up).permissions() | QFile::ExeOther);
    return {};
}

// A copy of `program`, the other user's to run, in a folder made for it
// inside `dir` (a folder of the test's own); empty when it cannot be made.
inline QString stageForOtherUser(const QString& program, const QString& dir)
{
    const QString folder = dir + QStringLiteral("/run-as-%1").arg(kOtherUid);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(program).fileName();
    if (!QDir().mkpath(folder) || !QFile::copy(program, copy))
        return {};
    const auto readRun = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                         | QFile::ExeOther;
    if (!QFile::setPermissions(folder, readRun | QFile::WriteOwner) || !QFile::setPermissions(copy, readRun)
        || !letOtherUserReach(folder).isEmpty())
        return {};
    return copy;
}

} // namespace suite::test
