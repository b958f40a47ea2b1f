/*
 * Gives the tests their shared plumbing: finding fixtures and staged files, turning the event
 * loop, running outside programs and reading or writing small files. Paths compiled into the build
 * are the base, and the staged tree can be moved through an environment variable. Waiting is done
 * by polling a condition while events are delivered, so it belongs on the thread whose events
 * matter. Helpers mostly report trouble through an empty or false result and leave the verdict to
 * the test.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sched.h>

namespace suite::test {

QString fixturesDir() { return QStringLiteral(SUITE_FIXTURES_DIR); }

QString fixturePath(const QString& relative)
{
    return QDir(fixturesDir()).filePath(relative);
}

QString stageDir()
{
    const QByteArray env = qgetenv("SUITE_STAGE_DIR");
    return env.isEmpty() ? QStringLiteral(SUITE_DEFAULT_STAGE_DIR) : QString::fromLocal8Bit(env);
}

// Only the file name is kept, and QFile::copy never overwrites, so a second staged file of the
// same name in `dir` gives a null string.
QString stagedCopy(const QString& relative, const ScratchDir& dir)
{
    const QString copy = dir.file(QFileInfo(relative).fileName());
    if (!QFile::copy(stageDir() + QLatin1Char('/') + relative, copy))
        return QString();
    // The copy takes over the permissions of the staged file, which may be read-only.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // One last look, as the condition may have come true during the sleep before the deadline
        // check.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves deleteLater() objects alone, so a condition waiting for a
        // destruction needs this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition())
            QThread::msleep(5);
    }
    return true;
}

void deliverQueued(int rounds)
{
    // Each pass delivers what was queued before it began: what a delivered
    // call queues waits for the next pass.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool ciRun()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1") || ci == QLatin1String("yes");
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool haveChecker(const QString& program)
{
    if (haveTool(program))
        return true;
    // The failure is recorded but does not end the test; the caller still gets false and can leave
    // its check out.
    if (ciRun())
        ADD_FAILURE() << "missing in a CI run: outside tool not installed: " << program.toStdString();
    return false;
}

ToolResult runTool(const QString& program, const QStringList& args,
                   const QByteArray& input, int timeoutMs, const QString& workDir,
                   const QProcessEnvironment& vars)
{
    ToolResult r;
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (!vars.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(vars);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForStarted(kPatienceMs))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // A program that reads its input to the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    // On a timeout the output so far is dropped and exitCode stays -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QList<qint64> childrenRunning(const QString& program)
{
    QList<qint64> out;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // The name in parentheses may itself hold spaces or parentheses, so fields are counted
        // after the last one: "42 (a b) S 7" leaves "S 7", and fields[1] is the parent, 7. A
        // process already gone reads as empty and is passed over.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == QCoreApplication::applicationPid()
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            out << pid;
    }
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

ScratchDir::ScratchDir() : m_dir(QDir::tempPath() + QStringLiteral("/suite-test-XXXXXX")) {}

// The mask is set for the calling thread, and threads started inside f inherit it. A failed ASSERT
// returns before f runs.
void onCpus(int cpus, const std::function<void()>& f)
{
    cpu_set_t all, few;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&few);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cpus; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &few);
            ++n;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
    f();
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

} // namespace suite::test
