// The staged programs: one instance of either at a time, the work folder
// emptied at start and removed at the end.

#include "tests/support/TestSupport.h"

#include "common/PackagePassword.h"
#include "common/zip/ZipArchive.h"
#include "platform/Paths.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Starts from the system environment, so the child programs keep the test's own paths and
// temporary folder, and overrides only what the tests need to read their output.
QProcessEnvironment scriptedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The programs' trace and prompts come on stderr.
    env.insert(QStringLiteral("QUARVEL_PROMPTER"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QUARVEL_TRACE"), QStringLiteral("1"));
    // The offscreen platform lets the programs show their windows on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Reads stderr until a line holding `text` came; false when the program
// ended or nothing came for a long while.
bool waitForLine(QProcess& p, const QByteArray& text, QByteArray* seen)
{
    // The text is sought in everything gathered so far, so one split over two reads is still
    // found, and one that came earlier returns at once. waitForReadyRead watches the current read
    // channel only: callers must set it to StandardError first. The time limit applies to each
    // wait, not to the whole search.
    while (!seen->contains(text)) {
        if (!p.waitForReadyRead(suite::test::kPatienceMs))
            return false;
        *seen += p.readAllStandardError();
    }
    return true;
}

} // namespace

TEST(WorkbenchPrograms, OneInstanceOfEitherAndAnEmptiedWorkFolder)
{
    // Both tests here work on this one folder and on programs that allow a single instance, so
    // they must not run side by side.
    const QString work = platform::privateTempDir() + QStringLiteral("VELZT/KZJ");
    ASSERT_TRUE(QDir().mkpath(work));
    // Plays the part of a file left by an earlier run; its writing is asserted, as otherwise its
    // absence later would prove nothing.
    const QString planted = work + QStringLiteral("/planted.sdb");
    ASSERT_TRUE(suite::test::writeFile(planted, "old project"));

    QProcess first;
    first.setProcessEnvironment(scriptedEnvironment());
    first.setReadChannel(QProcess::StandardError);
    first.start(QStringLiteral(QUARVEL_EXE), {});
    QByteArray firstErr;
    // The folder is looked at only after this trace line, by which time the emptying must be done;
    // the first program then also holds the single instance.
    ASSERT_TRUE(waitForLine(first, "main window shown", &firstErr)) << firstErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/dcml")).isDir());

    // The running program is tried against itself and against the other edition, as the two share
    // one instance rule.
    for (const char* program : {QUARVEL_EXE, ZENTROW_EXE}) {
        SCOPED_TRACE(program);
        // The process lives only inside the lambda, and QProcess kills a child still running when
        // it is destroyed, so a hanging second instance can't disturb the next round.
        const suite::test::ToolResult second = [&] {
            QProcess p;
            p.setProcessEnvironment(scriptedEnvironment());
            p.start(QString::fromLocal8Bit(program), {QStringLiteral("/p/a.tkzj")});
            p.waitForFinished(suite::test::kPatienceMs);
            return suite::test::ToolResult{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
        }();
        // Being turned away is a normal end with code 0, and the missing "forms created" shows
        // that it comes before any form is built.
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(second.err.contains("清单投标客户端已经打开！")) << second.err.toStdString();
        EXPECT_FALSE(second.err.contains("forms created")) << second.err.toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);   // the first is unaffected
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(suite::test::kPatienceMs));
    // QProcess reports CrashExit for a program that a signal killed, so NormalExit means SIGTERM
    // was handled and the program closed by itself.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

    // Once it ended, the other edition starts.
    QProcess zentrow;
    zentrow.setProcessEnvironment(scriptedEnvironment());
    zentrow.setReadChannel(QProcess::StandardError);
    // The switch begins with a slash like an absolute path, but must not be taken for a project
    // file to open.
    zentrow.start(QStringLiteral(ZENTROW_EXE), {QStringLiteral("/afterupgrade")});
    QByteArray zErr;
    ASSERT_TRUE(waitForLine(zentrow, "main window shown", &zErr)) << zErr.toStdString();
    EXPECT_TRUE(zErr.contains("mode 1 host 0 caption 招标清单制作系统")) << zErr.toStdString();
    // Waited for because a file given at start is open by the time this line appears; checked
    // earlier, a missing "open requested" would mean little.
    ASSERT_TRUE(waitForLine(zentrow, "start timer done", &zErr)) << zErr.toStdString();
    ::kill(pid_t(zentrow.processId()), SIGTERM);
    EXPECT_TRUE(zentrow.waitForFinished(suite::test::kPatienceMs));
    // Adds what was written up to the end, so the check below covers the whole run.
    zErr += zentrow.readAllStandardError();
    EXPECT_FALSE(zErr.contains("open requested")) << zErr.toStdString();
}

// The opened project's database lies decrypted in the work folder while
// the program runs; a normal end takes the folder with it.
TEST(WorkbenchPrograms, WorkFolderGoesWithTheProgram)
{
    const QString work = platform::privateTempDir() + QStringLiteral("VELZT/KZJ");
    suite::test::ScratchDir dir;
    const QString src = dir.file(QStringLiteral("src"));
    QDir().mkpath(src);
    dbfixture::ProjectFixture::create(src + QStringLiteral("/p.db"));
    // WJM names the archive entry holding the database, p.db, and the work folder later shows the
    // file under that same name.
    suite::test::writeFile(src + QStringLiteral("/filelistkzj.xml"),
                           R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/></ANNEX>)");
    const QString file = dir.file(QStringLiteral("a.tkzj"));
    ASSERT_TRUE(ziplayer::writeArchive(file, src, {QStringLiteral("p.db"), QStringLiteral("filelistkzj.xml")}, {},
                                       common::PackagePassword())
                    .ok());

    QProcess quarvel;
    quarvel.setProcessEnvironment(scriptedEnvironment());
    quarvel.setReadChannel(QProcess::StandardError);
    quarvel.start(QStringLiteral(QUARVEL_EXE), {file});
    QByteArray err;
    ASSERT_TRUE(waitForLine(quarvel, "start timer done", &err)) << err.toStdString();
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/p.db")).isFile()) << err.toStdString();
    ::kill(pid_t(quarvel.processId()), SIGTERM);   // closes the window the normal way
    // An ASSERT, since the folder may rightly still exist while the program runs.
    ASSERT_TRUE(quarvel.waitForFinished(suite::test::kPatienceMs));
    EXPECT_EQ(quarvel.exitStatus(), QProcess::NormalExit);
    // The folder itself must be gone, not just p.db in it.
    EXPECT_FALSE(QFileInfo::exists(work)) << (err + quarvel.readAllStandardError()).toStdString();
}
