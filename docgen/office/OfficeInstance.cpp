#include "docgen/office/OfficeInstance.h"

#include "common/ClientHelpers.h"
#include "common/OfficeProbe.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace docgen::office {

namespace {

// The office's own answer when a fresh profile wants a restart.
constexpr int kRestartCode = 81;

// glibc's allocator: blocks up to 128 MB from its heap, and the heap's free
// top handed back to the system only beyond 256 MB.
const char kKeepFreedMemoryTunables[] =
    "glibc.malloc.mmap_threshold=134217728:glibc.malloc.trim_threshold=268435456";

// Macros never run in this office: documents come from tenders and bidders.
const char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

// The office's own entry to the bridge's batch steps, written into each
// start's private profile. The script provider reaches every top-level name
// of the file by name, and a document's event may name one with arguments:
// the one function refuses a call without this start's key.
QByteArray batchEntry(const QString& key, const QString& bridgeDir)
{
    const auto literal = [](const QString& text) {
        // A JSON string is a Python string literal.
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    };
    return "_KEY = " + literal(key) + "[0]\n_BRIDGE = " + literal(bridgeDir)
           + "[0]\n\n\n"
             "def run(key, request):\n"
             "    import hmac\n"
             "    import sys\n"
             "    if not isinstance(key, str) or not isinstance(request, str) or not hmac.compare_digest(key, _KEY):\n"
             "        raise RuntimeError(\"refused\")\n"
             "    if _BRIDGE not in sys.path:\n"
             "        sys.path.insert(0, _BRIDGE)\n"
             "    import office_bridge\n"
             "    return office_bridge.in_office(XSCRIPTCONTEXT, request)\n";
}

// A profile a headless office has once made, kept to be copied for the
// next starts: making a profile anew costs each start the office's
// first-start work. Empty when the cache folder is not ours alone.
QString profileSeedDir()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString suite = cache + QStringLiteral("/tender-suite");
    if (!platform::ensurePrivateFolder(suite))
        return {};
    return suite + QStringLiteral("/office-profile-seed");
}

// A folder of ours, not a link.
bool ownFolder(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The folders and plain files below `from` into `to` (links are left out);
// false when one cannot be copied. `skip(relative path)` leaves a file out.
// Durable: each copy flushed to disk (a seed outlives the office that left
// it); else left to the system (a profile lives only as long as its office).
enum class Copies { Durable, Scratch };
bool copyTree(const QString& from, const QString& to, Copies copies,
              const std::function<bool(const QString&)>& skip = {})
{
    const QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = src.relativeFilePath(path);
        if (fi.isSymLink() || (skip && skip(rel)))
            continue;
        if (fi.isDir()) {
            if (!QDir().mkpath(to + QLatin1Char('/') + rel))
                return false;
        } else if (fi.isFile()) {
            const QString target = to + QLatin1Char('/') + rel;
            if (copies == Copies::Durable) {
                // QFile::copy flushes the copy to disk.
                if (!QFile::copy(path, target))
                    return false;
                continue;
            }
            QFile made(target);
            if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
                return false;
            made.close();
            if (!platform::copyFileInto(path, target))
                return false;
        }
    }
    return true;
}

// Without an event loop a QProcess learns of its child's end only while
// waiting on it: look once, without waiting (asked before every request).
bool alive(QProcess* p)
{
    if (!p || p->state() == QProcess::NotRunning)
        return false;
    p->waitForFinished(0);
    return p->state() != QProcess::NotRunning && platform::processAlive(p->processId());
}

void endProcess(QProcess* p)
{
    if (!p || p->state() == QProcess::NotRunning)
        return;
    const qint64 pid = p->processId();
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
    ClientHelpers::forgetStartedProcess(pid);
}

} // namespace

QString DefaultBridgeScript()
{
    const QString staged = QCoreApplication::applicationDirPath() + QStringLiteral("/tool/office/office_bridge.py");
    if (QFileInfo::exists(staged))
        return staged;
    return QStringLiteral(OFFICE_BRIDGE_STAGED);
}

OfficeInstance::OfficeInstance(OfficeOptions options) : m_options(std::move(options))
{
    if (m_options.bridgeScript.isEmpty())
        m_options.bridgeScript = DefaultBridgeScript();
}

OfficeInstance::~OfficeInstance()
{
    end();
}

bool OfficeInstance::running() const
{
    return alive(m_bridge) && alive(m_office);
}

QList<qint64> OfficeInstance::pids() const
{
    QList<qint64> out;
    for (QProcess* p : {m_office, m_bridge})
        if (alive(p))
            out << p->processId();
    return out;
}

void OfficeInstance::launchOffice()
{
    delete m_office;
    m_office = new QProcess;
    m_office->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_office->setStandardOutputFile(QProcess::nullDevice());
    if (m_options.keepFreedMemory) {
        // Each export frees some 100 MB that the allocator would trim and
        // fault in again for the next document; large blocks stay on its heap.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString tunables = env.value(QStringLiteral("GLIBC_TUNABLES"));
        if (!tunables.isEmpty())
            tunables += QLatin1Char(':');
        env.insert(QStringLiteral("GLIBC_TUNABLES"),
                   tunables + QLatin1String(kKeepFreedMemoryTunables));
        m_office->setProcessEnvironment(env);
    }
    const QString profile = QUrl::fromLocalFile(m_home->path() + QStringLiteral("/profile")).toString();
    QStringList args;
    if (!m_options.visible)
        args << QStringLiteral("--headless") << QStringLiteral("--invisible");
    args << QStringLiteral("--nologo") << QStringLiteral("--norestore") << QStringLiteral("--nodefault")
         << QStringLiteral("--nolockcheck") << QStringLiteral("-env:UserInstallation=") + profile
         << QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipe);
    m_office->start(m_program, args);
    if (m_office->waitForStarted(10000)) {
        platform::rememberStartedProcess(m_office->processId());
        if (!m_options.title.isEmpty())
            ClientHelpers::registerStartedProcessTitle(m_office->processId(), m_options.title);
    }
}

bool OfficeInstance::start(QString* error)
{
    if (running())
        return true;
    kill();
    auto fail = [&](const QString& why) {
        kill();
        if (error)
            *error = why;
        return false;
    };
    m_program = ResolveOfficeProgram(m_options.officeProgram);
    if (m_program.isEmpty())
        return fail(QStringLiteral("no office program"));
    if (!QFileInfo(m_options.python).isExecutable() || !QFileInfo::exists(m_options.bridgeScript))
        return fail(QStringLiteral("no bridge interpreter or script"));

    if (!m_home)
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/office-XXXXXX"));
    if (!m_home->isValid())
        return fail(QStringLiteral("no private folder for the office"));
    QFile::setPermissions(m_home->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString profile = m_home->path() + QStringLiteral("/profile");
    const QString seed = profileSeedDir();
    m_seedProfile = false;
    if (!QFileInfo::exists(profile + QStringLiteral("/user/extensions"))) {
        const bool copied = !seed.isEmpty() && ownFolder(seed) && copyTree(seed, profile, Copies::Scratch);
        if (!copied) {
            QDir(profile).removeRecursively();
            // Only an office without windows leaves a profile fit to seed others.
            m_seedProfile = !seed.isEmpty() && !m_options.visible;
        }
    }
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(m_home->path() + QStringLiteral("/profile/user/registrymodifications.xcu"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(kProfileSettings) < 0)
        return fail(QStringLiteral("office profile cannot be written"));
    settings.close();
    const QString key = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    const QString scripts = profile + QStringLiteral("/user/Scripts/python");
    QFile entry(scripts + QStringLiteral("/suite_batch.py"));
    if (!QDir().mkpath(scripts) || !entry.open(QIODevice::WriteOnly)
        || entry.write(batchEntry(key, QFileInfo(m_options.bridgeScript).absolutePath())) < 0)
        return fail(QStringLiteral("office profile cannot be written"));
    entry.close();
    m_pipe = QStringLiteral("suite-office-") + QUuid::createUuid().toString(QUuid::Id128);

    launchOffice();
    if (m_office->state() != QProcess::Running)
        return fail(QStringLiteral("office program does not start"));

    m_bridge = new QProcess;
    m_bridge->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SUITE_OFFICE_KEY"), key);
    m_bridge->setProcessEnvironment(env);
    // Run as `python3 script` would run it (its folder first on the path,
    // as __main__), but through the import system, so the compiled copy the
    // build left beside it is loaded instead of compiling it at every start.
    // A script whose name is no module name is run by its path.
    const QFileInfo script(m_options.bridgeScript);
    const QString module = script.completeBaseName();
    static const QRegularExpression moduleName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList bridgeArgs;
    if (script.suffix() == QLatin1String("py") && moduleName.match(module).hasMatch())
        bridgeArgs << QStringLiteral("-c")
                   << QStringLiteral("import runpy, sys; sys.path[0] = sys.argv.pop(1); "
                                     "runpy.run_module(sys.argv.pop(1), run_name='__main__', alter_sys=True)")
                   << script.absolutePath() << module;
    else
        bridgeArgs << m_options.bridgeScript;
    m_bridge->start(m_options.python, bridgeArgs << m_pipe << QString::number(m_options.startTimeoutMs / 1000));
    if (!m_bridge->waitForStarted(10000))
        return fail(QStringLiteral("bridge does not start"));
    platform::rememberStartedProcess(m_bridge->processId());
    m_buffer.clear();

    // The bridge answers id 0 once connected. A fresh profile's office exits
    // once asking for a restart: start it once more, and only once.
    const QDeadlineTimer deadline(m_options.startTimeoutMs);
    bool restarted = false;
    while (!deadline.hasExpired()) {
        if (!alive(m_office)) {
            if (!restarted && m_office->exitStatus() == QProcess::NormalExit
                && m_office->exitCode() == kRestartCode) {
                restarted = true;
                ClientHelpers::forgetStartedProcess(m_office->processId());
                launchOffice();
                continue;
            }
            return fail(QStringLiteral("office ended while starting"));
        }
        QJsonObject reply;
        const Read r = readReply(0, 200, reply);
        if (r == Read::Pending)
            continue;
        if (r == Read::Dead || !reply.value(QStringLiteral("ok")).toBool())
            return fail(QStringLiteral("office did not answer: ") + reply.value(QStringLiteral("error")).toString());
        return true;
    }
    return fail(QStringLiteral("office start timed out"));
}

OfficeInstance::Read OfficeInstance::readReply(int id, int waitMs, QJsonObject& reply)
{
    for (;;) {
        const int nl = m_buffer.indexOf('\n');
        if (nl >= 0) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            const QJsonObject obj = QJsonDocument::fromJson(line).object();
            if (obj.value(QStringLiteral("id")).toInt(-1) != id)
                continue;   // a late answer to a request given up on
            reply = obj;
            return Read::Reply;
        }
        if (m_bridge->state() != QProcess::Running) {
            m_buffer += m_bridge->readAllStandardOutput();
            if (m_buffer.contains('\n'))
                continue;
            return Read::Dead;
        }
        if (!m_bridge->waitForReadyRead(waitMs)) {
            if (m_bridge->state() == QProcess::Running)
                return Read::Pending;
        }
        m_buffer += m_bridge->readAllStandardOutput();
    }
}

QJsonValue OfficeInstance::call(const QString& op, const QJsonObject& args, int timeoutMs)
{
    QString why;
    if (!start(&why))
        throw OfficeError(why.toStdString());
    const int id = m_nextId++;
    QJsonObject req{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}};
    m_bridge->write(QJsonDocument(req).toJson(QJsonDocument::Compact) + '\n');
    m_bridge->waitForBytesWritten(5000);
    const QDeadlineTimer deadline(timeoutMs < 0 ? m_options.requestTimeoutMs : timeoutMs);
    for (;;) {
        QJsonObject reply;
        const qint64 left = deadline.remainingTime();
        const Read r = readReply(id, static_cast<int>(qBound(qint64(1), left, qint64(500))), reply);
        if (r == Read::Reply) {
            if (!reply.value(QStringLiteral("ok")).toBool())
                throw OfficeError(reply.value(QStringLiteral("error")).toString().toStdString());
            if (op == QLatin1String("quit"))
                kill(true);
            return reply.value(QStringLiteral("result"));
        }
        if (r == Read::Dead || !alive(m_office)) {
            kill();
            throw OfficeError("the office ended during " + op.toStdString());
        }
        if (deadline.hasExpired()) {
            kill();
            throw OfficeError("the office did not answer " + op.toStdString() + " in time");
        }
    }
}

void OfficeInstance::end()
{
    if (running()) {
        try {
            call(QStringLiteral("quit"), {}, 10000);
        } catch (const OfficeError&) {
            // ended by kill() below
        }
    }
    kill();
}

void OfficeInstance::keepProfileSeed()
{
    m_seedProfile = false;
    const QString seed = profileSeedDir();
    if (seed.isEmpty() || QFileInfo::exists(seed) || !m_home)
        return;
    // Made aside and renamed into place, so a seed is whole or absent. The
    // settings file and the batch entry are left out (each start writes its
    // own: no history of documents or old key is carried over), as are the
    // office's locks and backups.
    QTemporaryDir aside(seed + QStringLiteral(".new-XXXXXX"));
    if (!aside.isValid())
        return;
    const bool copied = copyTree(m_home->path() + QStringLiteral("/profile"), aside.path(), Copies::Durable, [](const QString& rel) {
        return rel == QLatin1String("user/registrymodifications.xcu") || rel.startsWith(QLatin1String("user/Scripts"))
               || rel.startsWith(QLatin1String("user/backup"))
               || rel.startsWith(QLatin1String("user/pack")) || rel.startsWith(QLatin1String("user/temp"))
               || rel.endsWith(QLatin1String(".lock"));
    });
    if (copied && ::rename(QFile::encodeName(aside.path()).constData(), QFile::encodeName(seed).constData()) == 0)
        aside.setAutoRemove(false);
}

void OfficeInstance::kill(bool graceful)
{
    if (graceful) {
        // A quit office ends by itself; give it a moment before ending it.
        if (m_bridge)
            m_bridge->waitForFinished(3000);
        if (m_office)
            m_office->waitForFinished(10000);
        if (m_seedProfile && m_office && m_office->state() == QProcess::NotRunning
            && m_office->exitStatus() == QProcess::NormalExit && m_office->exitCode() == 0)
            keepProfileSeed();
    }
    endProcess(m_bridge);
    endProcess(m_office);
    delete m_bridge;
    m_bridge = nullptr;
    delete m_office;
    m_office = nullptr;
    m_buffer.clear();
}

} // namespace docgen::office
