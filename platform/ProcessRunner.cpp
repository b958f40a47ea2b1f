/*
 * Starts programs, either waiting for their output or leaving them to run, and ends those it
 * started. Each start is noted in a mutex-guarded table as pid and kernel start time, and
 * terminateStarted signals a process only while both still match. runAndWait drops its entry when
 * the run is over; entries of detached processes stay until terminateStarted finds them gone. The
 * table lives in memory, so a process started elsewhere must first be entered with
 * rememberStartedProcess.
 */
#include "platform/ProcessRunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {
// Start time of a process (field 22 of /proc/<pid>/stat, clock ticks since
// boot); with the pid it names one process even after pids are reused.
// Empty when the process does not exist.
QByteArray processStartTime(qint64 pid, char* state = nullptr)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The command name is in parentheses and may hold blanks; fields after
    // the last ')' are plain.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skips the ")" and the blank after it: "42 (a b) S 1 ..." gives "S" as fields[0], whatever
    // the name holds.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (field 3), so field 22 is fields[19].
    if (fields.size() < 20)
        return {};
    if (state && !fields[0].isEmpty())
        *state = fields[0].at(0);
    return fields[19];
}

// Processes this program started: pid -> start time.
QMutex& startedMutex()
{
    static QMutex m;
    return m;
}
QHash<qint64, QByteArray>& startedProcesses()
{
    static QHash<qint64, QByteArray> map;
    return map;
}

void rememberStarted(qint64 pid)
{
    // Empty if the process is already gone; isStillOurs then refuses the pid.
    const QByteArray start = processStartTime(pid);
    QMutexLocker lock(&startedMutex());
    startedProcesses().insert(pid, start);
}

void forgetStarted(qint64 pid)
{
    QMutexLocker lock(&startedMutex());
    startedProcesses().remove(pid);
}

bool isStillOurs(qint64 pid)
{
    QByteArray start;
    {
        QMutexLocker lock(&startedMutex());
        auto it = startedProcesses().constFind(pid);
        if (it == startedProcesses().constEnd())
            return false;
        start = it.value();
    }
    // If pid 4321 was noted with start 1000 and now shows 9000, the number was reused and the
    // process is not ours. /proc is read after the lock is released.
    return !start.isEmpty() && processStartTime(pid) == start;
}

void applyEnvironment(QProcess& proc, const QStringList& extraEnv)
{
    if (extraEnv.isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // "A=b=c" sets A to "b=c"; entries without a name or without "=" are skipped. A later
        // entry overrides an earlier one.
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    proc.setProcessEnvironment(env);
}
} // namespace

RunResult runAndWait(const QString& program, const QStringList& args, const RunOptions& options)
{
    RunResult result;
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    if (!options.workDir.isEmpty())
        proc.setWorkingDirectory(options.workDir);
    // With merged channels the error text arrives in result.out and result.err stays empty.
    proc.setProcessChannelMode(options.mergeOutput ? QProcess::MergedChannels
                                                   : QProcess::SeparateChannels);
    applyEnvironment(proc, options.extraEnv);
    proc.start(QIODevice::ReadWrite);
    if (!proc.waitForStarted(30000)) {
        result.errorText = proc.errorString();
        return result;
    }
    result.started = true;
    // Taken while the process runs, since QProcess reports 0 once it has finished.
    const qint64 pid = proc.processId();
    rememberStarted(pid);

    if (!options.input.isEmpty())
        proc.write(options.input);
    // Closes after the pending input is written. The child then sees end of file; one that reads
    // to the end would otherwise wait until the timeout.
    proc.closeWriteChannel();

    const QDeadlineTimer deadline(options.timeoutMs < 0 ? -1 : options.timeoutMs);
    // With a pump, wait in short steps so the caller's window stays alive.
    const int step = options.pump ? 100 : 1000;
    while (proc.state() != QProcess::NotRunning) {
        // The wait after kill lets QProcess collect the child and its last output.
        if (deadline.hasExpired()) {
            result.timedOut = true;
            proc.kill();
            proc.waitForFinished(5000);
            break;
        }
        const qint64 remaining = deadline.remainingTime();
        // With 40 ms left and a step of 100, the wait is 40, so the deadline is not overrun by a
        // step. A negative remainder means no limit.
        const int wait = remaining < 0 ? step : static_cast<int>(qMin<qint64>(step, remaining));
        if (proc.waitForFinished(wait))
            break;
        if (options.pump)
            options.pump();
    }
    forgetStarted(pid);

    // Read after a timeout as well, so the caller gets what was printed before the kill.
    result.out = proc.readAllStandardOutput();
    result.err = proc.readAllStandardError();
    // After a timeout the exit would only reflect our kill, so crashed and exitCode keep their
    // initial values.
    if (!result.timedOut) {
        result.crashed = proc.exitStatus() == QProcess::CrashExit;
        result.exitCode = proc.exitCode();
    }
    return result;
}

bool startDetached(const QString& program, const QStringList& args, const QString& workDir,
                   qint64* pid)
{
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    qint64 started = 0;
    // The child outlives this QProcess object. On failure *pid is left untouched.
    if (!proc.startDetached(&started))
        return false;
    if (started > 0)
        rememberStarted(started);
    if (pid)
        *pid = started;
    return true;
}

void rememberStartedProcess(qint64 pid)
{
    if (pid > 0)
        rememberStarted(pid);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    char state = 0;
    if (processStartTime(pid, &state).isEmpty())
        return false;
    // A zombie has ended but keeps its /proc entry until its parent collects it, so it counts as
    // gone.
    return state != 'Z' && state != 'X';
}

bool terminateStarted(qint64 pid, int graceMs)
{
    // A pid that was never noted, or has been reused, gets no signal.
    if (pid <= 0 || !isStillOurs(pid))
        return false;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
        forgetStarted(pid);
        // The signal can fail because the process has just ended, which counts as success.
        return !processAlive(pid);
    }
    // A negative grace would mean forever to QDeadlineTimer; as 0 it goes straight on to SIGKILL.
    const QDeadlineTimer grace(qMax(0, graceMs));
    while (processAlive(pid) && !grace.hasExpired()) {
        QThread::msleep(20);
    }
    // The identity is checked again because the pid may have passed to another process during the
    // grace time.
    if (processAlive(pid) && isStillOurs(pid)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        const QDeadlineTimer hard(2000);
        while (processAlive(pid) && !hard.hasExpired())
            QThread::msleep(10);
    }
    // A process that survives keeps its entry, so a later call can try again.
    const bool gone = !processAlive(pid);
    if (gone)
        forgetStarted(pid);
    return gone;
}

} // namespace platform
