#pragma once
// A small disk of a test's own: a tmpfs mounted in a mount namespace of its
// own (unshare), so nothing outside sees it, nothing is left mounted when
// the test ends, and the tests of other engineers and runs never share it.
// Root mounts there directly; another user in a namespace where it maps to
// root. A bash script runs inside with the tmpfs at $D; what it must hand
// back it copies to a folder outside.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace recovery {

class SmallDisk {
public:
    // The command that runs script with a tmpfs of sizeKb mounted at
    // mountPoint (an empty folder); $D names it inside.
    static QStringList command(const QString& mountPoint, int sizeKb, const QString& script)
    {
        QStringList args = ::geteuid() == 0 ? QStringList{} : QStringList{QStringLiteral("-r")};
        args << QStringLiteral("-m") << QStringLiteral("--propagation") << QStringLiteral("private")
             << QStringLiteral("bash") << QStringLiteral("-c")
             << QStringLiteral("set -u; export D=\"$1\"; mount -t tmpfs -o size=%1k tmpfs \"$D\" || exit 97; %2")
                    .arg(sizeKb)
                    .arg(script)
             << QStringLiteral("small-disk") << mountPoint;
        return args;
    }

    // Whether this machine lets the test mount one; why not in *why.
    static bool available(QString* why)
    {
        static int known = -1;
        static QString reason;
        if (known < 0) {
            suite::test::ScratchDir dir;
            const suite::test::ToolResult r = suite::test::runTool(
                QStringLiteral("unshare"),
                command(dir.path(), 64, QStringLiteral("touch \"$D/probe\" && df -k \"$D\" | tail -1")));
            known = r.exitCode == 0 && r.out.contains("tmpfs") ? 1 : 0;
            if (!known)
                reason = QStringLiteral("no tmpfs can be mounted in a namespace of the test's own (unshare -m%1: %2)")
                             .arg(::geteuid() == 0 ? QString() : QStringLiteral(" -r"),
                                  QString::fromLocal8Bit(r.err).trimmed());
        }
        if (why)
            *why = reason;
        return known == 1;
    }

    // One run of the script on its disk, with vars added to its environment.
    static suite::test::ToolResult run(const QString& mountPoint, int sizeKb, const QString& script,
                                       const QProcessEnvironment& vars, int timeoutMs = suite::test::kPatienceMs)
    {
        return suite::test::runTool(QStringLiteral("unshare"), command(mountPoint, sizeKb, script), {}, timeoutMs, {},
                                    vars);
    }
};

} // namespace recovery
