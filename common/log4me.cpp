/*
 * Writes time-stamped lines to one file per day, under settings that are read again while the
 * program runs. An information line passes from LogInfo, which tests the level, to WriteLogLine,
 * which refreshes the settings and builds line and file name, and on to AppendLogText, which keeps
 * the file open between lines. They share one State object and each takes its lock again, so the
 * lock has to be recursive. Faults of the logger go through writeErrorLine to a separate file that
 * depends on neither level nor log folder. Until a configuration has been read the level flags are
 * off and LogInfo drops its message.
 */
#include "common/log4me.h"

#include "common/IniFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace log4me {

namespace {

struct State {
    QRecursiveMutex lock;
    QString programDir;          // trailing "/"
    QString logDir;              // trailing "/"; empty until log4me.ini was read
    bool errorOn = false;
    bool infoOn = false;
    bool debugOn = false;
    QDateTime lastRead;
    QString refusedPath;         // last refused path, so it is logged once
    // The name `fd` belongs to. After a failed open it is set while `fd` is still -1, and the next
    // line tries again.
    QString currentFile;
    int fd = -1;
    Clock clock;
};

State& state()
{
    static State s;
    return s;
}

QDateTime now(State& s)
{
    return s.clock ? s.clock() : QDateTime::currentDateTime();
}

// The legacy code page; GB18030 agrees with GBK on every GBK character and
// keeps the rest instead of turning them into "?".
// Called under the lock only.
QByteArray toAnsi(const QString& text)
{
    // Stateless keeps one line's encoding from depending on the line before. Qt may lack a GB18030
    // converter; the text then goes out as UTF-8.
    static QStringEncoder enc("GB18030", QStringEncoder::Flag::Stateless);
    if (!enc.isValid())
        return text.toUtf8();
    return enc.encode(text);
}

QString withSlash(QString dir)
{
    // An empty folder stays empty; a slash alone would name the root folder.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void ensureProgramDir(State& s)
{
    if (s.programDir.isEmpty())
        s.programDir = withSlash(platform::programDir());
}

// mkdir -p, each folder we create private to the user.
bool makeFolders(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    QString parent = dir;
    while (parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    // For "/a/b/c/" the trailing slash goes first, then the cut here gives "/a/b". A slash at 0,
    // or none, ends the recursion.
    const qsizetype slash = parent.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolders(parent.left(slash)))
        return false;
    // EEXIST counts as success: another process may have made the folder since the stat above.
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void closeStream(State& s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

// Failures of the logger itself; failures while writing this are dropped.
void writeErrorLine(State& s, const QString& message)
{
    ensureProgramDir(s);
    const QString line = now(s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + QLatin1Char(' ') + message + QStringLiteral("\r\n");
    const QByteArray path = QFile::encodeName(s.programDir + QStringLiteral("log4me_err.log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, toAnsi(line));
    ::close(fd);
}

// Whether the folder `relative` names below `base` stays inside it: no ".."
// step, and the part that exists already (links followed) lies inside the
// real program folder. The reason goes to *why when it does not.
bool staysBelow(const QString& base, const QString& relative, QString* why)
{
    for (const QString& step : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            *why = QStringLiteral("\"..\" leaves the program folder");
            return false;
        }
    }
    const QString realBase = QFileInfo(base).canonicalFilePath();
    if (realBase.isEmpty())
        return true;               // nothing to escape from; the write reports it
    QString existing = platform::joinPath(base, relative);
    // exists() follows links and is false for one whose target is gone; without the isSymLink test
    // the loop would climb past such a link and judge only its parent. When /opt/app/logs is all
    // that exists, /opt/app/logs/x/y is cut twice.
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        while (existing.endsWith(QLatin1Char('/')))
            existing.chop(1);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return true;
        existing.truncate(slash);
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty()) {
        *why = QStringLiteral("\"%1\" is a link that leads nowhere").arg(existing);
        return false;
    }
    // The added slash keeps siblings out: with /opt/app as real base, /opt/app2/logs starts with
    // the same letters but does not lie below it.
    if (real != realBase && !real.startsWith(realBase + QLatin1Char('/'))) {
        *why = QStringLiteral("a link leads to \"%1\", outside the program folder").arg(real);
        return false;
    }
    return true;
}

} // namespace

void setLogClock(Clock clock)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    s.clock = std::move(clock);
}

LogConfig currentLogConfig()
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    return {s.programDir, s.logDir, s.errorOn, s.infoOn, s.debugOn};
}

void WriteErrorLog(const QString& message)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    try {
        writeErrorLine(s, message);
    } catch (...) {
    }
}

// Turns all levels off before reading, so a missing or unreadable log4me.ini silences LogInfo.
// logDir keeps its value in that case; log4meStart and log4meStop are what clear it.
void LoadLogConfig()
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    try {
        ensureProgramDir(s);
        s.errorOn = s.infoOn = s.debugOn = false;
        const QString iniPath = s.programDir + QStringLiteral("log4me.ini");
        common::IniFile ini;
        if (ini.load(iniPath)) {
            const QString defaultPath = QStringLiteral("logs");
            QString path = ini.readString(QStringLiteral("log4me"), QStringLiteral("path"),
                                          defaultPath);
            // Written for Windows as often as not.
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            QString why;
            if (!staysBelow(s.programDir, path, &why)) {
                // The settings are read again and again while lines are written, so a refused path
                // is reported once. An accepted path in between lets it be reported anew.
                if (path != s.refusedPath)
                    writeErrorLine(s, QStringLiteral("log4me.ini path \"%1\" refused, \"%2\" used: %3")
                                          .arg(path, defaultPath, why));
                s.refusedPath = path;
                path = defaultPath;
            } else {
                s.refusedPath.clear();
            }
            s.logDir = withSlash(platform::joinPath(s.programDir, path));
            const QString level = ini.readString(QStringLiteral("log4me"), QStringLiteral("level"),
                                                 QStringLiteral("info"))
                                      .toLower();
            // The levels nest: "Info" is lowered to "info" and sets errorOn and infoOn but not
            // debugOn. An unknown word leaves all three off.
            s.errorOn = level == QLatin1String("debug") || level == QLatin1String("info")
                || level == QLatin1String("error");
            s.infoOn = level == QLatin1String("debug") || level == QLatin1String("info");
            s.debugOn = level == QLatin1String("debug");
        }
    } catch (...) {
        // A configuration that cannot be read leaves the logger off.
    }
    // Set after a failed read too, so that a missing file is not tried again for every line.
    s.lastRead = now(s);
}

void AppendLogText(const QString& fileName, const QByteArray& text)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    try {
        if (fileName != s.currentFile) {
            s.currentFile = fileName;
            closeStream(s);
        }
        if (s.fd >= 0) {
            // Moved or deleted under us (log clean-up): start the file again.
            struct stat st {};
            // A deleted file can still be written through an open descriptor, but no name leads to
            // it. A link count of 0 shows this, and the file is created again below.
            if (::fstat(s.fd, &st) != 0 || st.st_nlink == 0)
                closeStream(s);
        }
        if (s.fd < 0) {
            const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
            if (slash > 0 && !makeFolders(fileName.left(slash))) {
                writeErrorLine(s, QStringLiteral("Cannot create folder \"%1\". %2")
                                      .arg(fileName.left(slash), systemError(errno)));
                return;
            }
            const QByteArray path = QFile::encodeName(fileName);
            const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                  0600);
            if (fd < 0) {
                writeErrorLine(s, QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(fileName, systemError(errno)));
                return;
            }
            s.fd = fd;
        }
        // One write per line: lines of other processes may sit between
        // ours but never inside them.
        if (!writeAll(s.fd, text)) {
            // Saved first because close() may change errno. With the descriptor gone, the next
            // line opens the file anew.
            const int err = errno;
            closeStream(s);
            writeErrorLine(s, QStringLiteral("Error writing file \"%1\". %2")
                                  .arg(fileName, systemError(err)));
        }
    } catch (const std::exception& e) {
        try {
            writeErrorLine(s, QString::fromLocal8Bit(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

void WriteLogLine(const QString& message)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    try {
        const QDateTime t = now(s);
        const qint64 sinceRead = s.lastRead.isValid() ? s.lastRead.msecsTo(t) : -1;
        // No earlier read gives -1 and a clock set back gives a negative gap; both read now. A gap
        // of exactly 1000 ms does not.
        if (sinceRead > 1000 || sinceRead < 0)
            LoadLogConfig();
        // Never configured: there is no folder to write to.
        if (s.logDir.isEmpty())
            return;
        const QString line = t.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ')
            + message + QStringLiteral("\r\n");
        // Time stamp and file name come from the same `t`, so a line stamped 23:59:59.999 cannot
        // land in the next day's file.
        const QString fileName = s.logDir + t.toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".log");
        AppendLogText(fileName, toAnsi(line));
    } catch (...) {
        // The caller never sees a failure of the logger.
    }
}

void LogInfo(const QString& message)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    // WriteLogLine looks at no level, so this test decides. If the reading it triggers turns
    // information lines off, the current line is still written.
    if (s.infoOn)
        WriteLogLine(QStringLiteral("[info ]") + message);
}

void log4meStart(const QString& programDir)
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    // Drops the file and log folder of an earlier start, so that a program folder without
    // log4me.ini does not log to the old place. programDir must be set before LoadLogConfig, which
    // looks for the ini file there.
    closeStream(s);
    s.currentFile.clear();
    s.logDir.clear();
    s.refusedPath.clear();
    s.programDir = withSlash(programDir.isEmpty() ? platform::programDir() : programDir);
    LoadLogConfig();
    LogInfo(QStringLiteral("log4me:application starting...."));
}

void log4meStop()
{
    State& s = state();
    QMutexLocker lock(&s.lock);
    // This line has to go out while infoOn and logDir are still set. programDir is kept, so
    // WriteErrorLog still finds its file afterwards.
    LogInfo(QStringLiteral("log4me:application stoping...."));
    closeStream(s);
    s.currentFile.clear();
    s.logDir.clear();
    s.errorOn = s.infoOn = s.debugOn = false;
}

} // namespace log4me
