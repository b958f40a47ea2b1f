#pragma once
// Child processes: run-and-wait with an argument list (never a shell
// string) and a time-out, and detached starts. Processes this program
// started are remembered so they, and only they, can be ended later.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct RunOptions {
    QString workDir;                 // empty: inherit
    int timeoutMs = -1;              // -1: no limit
    QByteArray input;                // written to stdin, then closed
    bool mergeOutput = false;        // stderr into stdout
    std::function<void()> pump;      // called while waiting (message pump)
    QStringList extraEnv;            // "NAME=value" entries added to the environment
};

struct RunResult {
    bool started = false;
    bool timedOut = false;           // killed after timeoutMs
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString errorText;               // why it did not start, when it did not
    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

RunResult runAndWait(const QString& program, const QStringList& args,
                     const RunOptions& options = {});

// Starts without waiting; pid set on success.
bool startDetached(const QString& program, const QStringList& args,
                   const QString& workDir = {}, qint64* pid = nullptr);

// Records a process started another way (a QProcess kept open) as this
// program's own, so terminateStarted may end it.
void rememberStartedProcess(qint64 pid);

// Ends a process this program started (by id); refuses any other pid.
bool terminateStarted(qint64 pid, int graceMs = 2000);

// Whether a process with this id is alive.
bool processAlive(qint64 pid);

} // namespace platform
