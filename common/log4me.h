#pragma once
// log4me: the suite's small file logger. Whether anything is written, and
// where, is decided by log4me.ini beside the program:
//
//   [log4me]
//   path=logs        folder below the program folder; a path that would
//                    leave it ("..", or a link pointing elsewhere) is
//                    refused and "logs" used instead
//   level=info       "debug" or "info" turn information lines on
//
// Lines go to <program folder>/<path>/yyyy-mm-dd.log as
// "hh:nn:ss.zzz [info ]message" + CR LF in the legacy code page (GBK; a
// character GBK lacks is kept through its GB18030 form). Failures of the
// logger, and settings files that were refused, go to
// <program folder>/log4me_err.log and never reach the caller.
// Any thread may log; all writes are serialised by one re-entrant lock.
//
// Each program's main calls log4meStart() first and log4meStop() last (or
// keeps a Log4meSession for its lifetime).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace log4me {

// Reads log4me.ini from the program folder (platform::programDir() unless
// given) and writes "log4me:application starting....".
void log4meStart(const QString& programDir = {});
// Writes "log4me:application stoping....", closes the file, clears the state.
void log4meStop();

// Keeps the logger running for the lifetime of the object.
class Log4meSession {
public:
    explicit Log4meSession(const QString& programDir = {}) { log4meStart(programDir); }
    ~Log4meSession() { log4meStop(); }
    Log4meSession(const Log4meSession&) = delete;
    Log4meSession& operator=(const Log4meSession&) = delete;
};

// Writes "[info ]" + message when information lines are on.
void LogInfo(const QString& message);
// Time-stamps the message and appends it to today's file, re-reading the
// configuration first when the last read is more than a second old.
void WriteLogLine(const QString& message);
// Appends raw bytes to a file under the logger's lock; errors go to
// log4me_err.log.
void AppendLogText(const QString& fileName, const QByteArray& text);
// Reads log4me.ini and records the time of reading.
void LoadLogConfig();
// Appends a time-stamped line to log4me_err.log, whatever the level; for
// what the logger and the settings readers cannot do.
void WriteErrorLog(const QString& message);

// The clock the logger reads (local time); tests set their own. An empty
// function restores the system clock.
using Clock = std::function<QDateTime()>;
void setLogClock(Clock clock);

// What the last configuration read found (for tests and diagnostics).
struct LogConfig {
    QString programDir;   // with trailing "/"
    QString logDir;       // with trailing "/", empty when no log4me.ini
    bool errorOn = false;
    bool infoOn = false;
    bool debugOn = false;
};
LogConfig currentLogConfig();

} // namespace log4me

// Callers write LogInfo(...) as the rest of the suite does.
using log4me::LogInfo;
using log4me::Log4meSession;
using log4me::log4meStart;
using log4me::log4meStop;
