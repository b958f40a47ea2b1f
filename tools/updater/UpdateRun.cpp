/*
 * Carries out one update described by an XML list: it checks the list, waits for the main
 * program's instance lock, downloads over https, compares SHA-256 digests and then swaps the files
 * in, undoing the swap on an error. RunUpdate() is the worker thread's body and reports through
 * post; its steps fail by throwing, which it turns into lastError and a Failure command.
 * requestStop() comes from another thread, so the current reply is shared under m_replyMutex. The
 * lock stays held after a successful run until startRestartTarget() or startInstaller() releases
 * it, and these are called once the worker has ended.
 */
#include "tools/updater/UpdateRun.h"

#include "model/StoredPath.h"
#include "model/XmlBinding.h"
#include "platform/FileReplace.h"
#include "platform/LockHolder.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

namespace {

QString attr(const xmlbind::IXMLNode& node, const char* name)
{
    // A missing attribute and an empty one read the same.
    return node->findAttribute(QString::fromLatin1(name)).value_or(QString());
}

bool isHttps(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool isDigest(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return re.match(text).hasMatch();
}

QString fileSha256(const QString& fileName)
{
    QFile f(fileName);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // An unreadable file gives an empty string, which cannot equal a digest that passed
    // isDigest().
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

QString label(int i, int n)
{
    return QString::asprintf("文件数:%d/%d", i, n);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

UpdateRun::UpdateRun()
{
    programDir = platform::programDir();
    downloadDir = platform::runtimeDir();
    // Joined without a separator, so downloadDir has to end in a slash. The name is fixed here:
    // changing downloadDir later does not move listFile.
    listFile = downloadDir + QString::fromLatin1(kListName);
}

UpdateRun::~UpdateRun()
{
    for (const QString& f : std::as_const(m_downloads))
        QFile::remove(f);
}

void UpdateRun::emitCommand(WindowCommand::Kind kind, const QString& text, int done, int total)
{
    // Without a receiver the run works the same, only silently.
    if (post)
        post(WindowCommand{kind, text, done, total});
}

void UpdateRun::requestStop()
{
    // Set before m_reply is looked at. If the worker registers its reply only after this check, it
    // sees the flag before entering its event loop; if it registered earlier, the abort below
    // reaches it. Either way the stop is not lost.
    m_stop = true;
    QMutexLocker lock(&m_replyMutex);
    // The abort has to run in the reply's own thread, so it is queued. Holding the mutex keeps the
    // reply alive meanwhile, since the worker clears m_reply under it before deleting.
    if (m_reply)
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void UpdateRun::checkStop() const
{
    if (m_stop)
        throw UpdateFailed(QStringLiteral("stopped"));
}

QString UpdateRun::inProgramFolder(const QString& path) const
{
    const QString root = QDir::cleanPath(programDir);
    const QString clean = QDir::cleanPath(path);
    // Cleaning comes first so that ".." cannot step out: with root /opt/app, "/opt/app/../x"
    // becomes "/opt/x" and fails. The added slash keeps "/opt/app2/x" from passing as a match. An
    // empty result means refused.
    if (root.isEmpty() || !QDir::isAbsolutePath(clean) || !clean.startsWith(root + QLatin1Char('/')))
        return {};
    // For "/opt/app/bin/run" under /opt/app the part handed on is "bin/run".
    return xmlbind::resolveStoredPath(root, clean.mid(root.size() + 1));
}

std::vector<ListEntry> UpdateRun::loadList()
{
    if (!QFileInfo(listFile).isFile())
        throw UpdateFailed(QStringLiteral("no update list: ") + listFile);
    xmlbind::DocumentPtr doc;
    try {
        doc = xmlbind::XmlDocument::loadFile(listFile);
    } catch (const std::exception& e) {
        throw UpdateFailed(QStringLiteral("update list unreadable: ") + QString::fromUtf8(e.what()));
    }
    const xmlbind::IXMLNode root = doc->documentElement();
    const xmlbind::IXMLNode files = root ? root->findChild(QStringLiteral("files")) : nullptr;
    if (!files)
        throw UpdateFailed(QStringLiteral("update list without files"));
    // Needed in every list, even one whose run ends by starting an installer.
    m_restartTarget = inProgramFolder(attr(files, "MainAppName"));
    if (m_restartTarget.isEmpty())
        throw UpdateFailed(QStringLiteral("restart target outside the program folder: ") + attr(files, "MainAppName"));

    // Taken whole or not at all: every entry is checked before anything is fetched.
    std::vector<ListEntry> entries;
    for (const xmlbind::IXMLNode& f : files->childElements()) {
        if (f->nodeName() != QLatin1String("file"))
            continue;
        ListEntry e;
        e.path = inProgramFolder(attr(f, "path"));
        e.url = attr(f, "url").trimmed();
        // Lowered to match toHex(), whose output is compared as plain text.
        e.sha256 = attr(f, "sha256").trimmed().toLower();
        e.installer = attr(f, "isInstaller") == QLatin1String("1");
        if (e.path.isEmpty())
            throw UpdateFailed(QStringLiteral("update target outside the program folder: ") + attr(f, "path"));
        // Asked of entries without an address too, although nothing is fetched for them.
        if (!isDigest(e.sha256))
            throw UpdateFailed(QStringLiteral("no SHA-256 digest for ") + e.path);
        if (!e.url.isEmpty() && !isHttps(e.url))
            throw UpdateFailed(QStringLiteral("download address is not https: ") + e.url);
        entries.push_back(e);
    }
    return entries;
}

// The main program ends itself after starting us; when it has not let go of
// its lock in time, the one process holding it is asked to end.
void UpdateRun::waitForMainProgram()
{
    m_mainLock = std::make_unique<platform::InstanceLock>(mainLockName);
    const QDeadlineTimer deadline(lockWaitMs);
    // Tries every 100 ms until lockWaitMs has passed. Only then is the holder asked to end, and
    // after that the lock must be free at the first try or the run fails.
    while (!m_mainLock->tryLock()) {
        checkStop();
        if (deadline.hasExpired()) {
            if (!platform::endInstanceLockHolder(mainLockName, holderEndWaitMs) || !m_mainLock->tryLock())
                throw UpdateFailed(QStringLiteral("the main program does not end"));
            break;
        }
        QThread::msleep(100);
    }
    // Held until the next program starts, so the main program is not started
    // half way through the replacement.
}

void UpdateRun::releaseMainLock()
{
    m_mainLock.reset();
}

QString UpdateRun::freshDownloadFile()
{
    QTemporaryFile file(downloadDir + QStringLiteral("morvane-XXXXXX.part"));
    // The file has to outlive this object; from here on m_downloads carries the duty to remove it.
    file.setAutoRemove(false);
    if (!file.open())   // made new, owner-only
        throw UpdateFailed(QStringLiteral("no download file in ") + downloadDir + QStringLiteral(": ") + file.errorString());
    m_downloads << file.fileName();
    return file.fileName();
}

void UpdateRun::ReceiveDataEvent(qint64 AContentLength, qint64 AReadCount, bool& Abort)
{
    Q_UNUSED(AContentLength);
    // Set before the early return below, so a stop also works when the length is unknown.
    Abort = m_stop;
    if (FxzWorkCountMax <= 0)
        return;   // the busy bar stays
    // Measured against the length HEAD gave: 1500 of 4000 bytes is 37.5, shown as 37. The cap
    // covers a body longer than announced.
    const int percent = int(std::min<qint64>(100, qint64(std::floor(double(AReadCount) / double(FxzWorkCountMax) * 100.0))));
    // Sends a command only when the whole percent changes, so the window's queue is not flooded by
    // small chunks.
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        emitCommand(WindowCommand::Progress, {}, percent, 100);
    }
}

void UpdateRun::HttpDownLoad_Ex(const QString& aURL, const QString& aFile, bool bResume)
{
    Q_UNUSED(bResume);   // every download starts from the beginning
    if (aURL.isEmpty() || aFile.isEmpty())
        return;
    if (!isHttps(aURL))
        throw UpdateFailed(QStringLiteral("download address is not https: ") + aURL);
    QFile file(aFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateFailed(file.errorString());

    // Made here because a network manager may be used only in the thread it lives in, and this
    // runs on the worker.
    QNetworkAccessManager nam;
    // Sends one request and waits for its end in a local event loop, returning the content length
    // or -1. It is used first for HEAD, then for GET, which alone writes to the file.
    auto send = [&](bool head) {
        QNetworkRequest req{QUrl(aURL)};
        req.setTransferTimeout(transferTimeoutMs);
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Follows redirects but refuses one that leads from https to http.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl.setProtocol(QSsl::TlsV1_2OrLater);
        req.setSslConfiguration(ssl);
        checkStop();
        QNetworkReply* reply = head ? nam.head(req) : nam.get(req);
        {
            QMutexLocker lock(&m_replyMutex);
            m_reply = reply;
        }
        bool writeFailed = false;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!head) {
            // Written as it arrives, so a large file is not held in memory. A short write, such as
            // on a full disk, aborts the transfer.
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
                const QByteArray chunk = reply->readAll();
                if (file.write(chunk) != chunk.size()) {
                    writeFailed = true;
                    reply->abort();
                }
            });
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
                bool abort = false;
                ReceiveDataEvent(total, received, abort);
                if (abort)
                    reply->abort();
            });
        }
        // A reply that has already finished will not send finished() again, so entering the loop
        // then would hang.
        if (!reply->isFinished() && !m_stop)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        {
            // Cleared before the reply is deleted, so that requestStop() cannot reach a dead
            // object.
            QMutexLocker lock(&m_replyMutex);
            m_reply = nullptr;
        }
        // Picks up bytes that no readyRead has delivered.
        if (!head && !writeFailed && reply->isFinished()) {
            const QByteArray rest = reply->readAll();
            writeFailed = file.write(rest) != rest.size();
        }
        // Copied out now, as the reply is deleted before they are judged.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool finished = reply->isFinished();
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        delete reply;
        // Comes before the error checks, so that a stopped transfer is reported as stopped and not
        // as a failed download.
        checkStop();
        // Applies to both requests: without an HTTP status no server answered. A HEAD answered
        // with an error status such as 405 still passes, and the GET goes ahead.
        if (!finished || !status.isValid() || writeFailed)
            throw UpdateFailed(QStringLiteral("download failed: ") + aURL + QStringLiteral(": ")
                               + (writeFailed ? file.errorString() : errorText));
        // An error page is a failure too; only the GET's status decides.
        if (!head && (status.toInt() != 200 || error != QNetworkReply::NoError))
            throw UpdateFailed(QStringLiteral("download failed: ") + aURL + QStringLiteral(": status ")
                               + QString::number(status.toInt()));
        return length.isValid() ? length.toLongLong() : qint64(-1);
    };

    FxzWorkCountMax = std::max<qint64>(0, send(true));
    // No percentage equals -1, so the first one is shown even when it is 0.
    m_shownPercent = -1;
    // Without a length from HEAD the bar just shows that work goes on.
    emitCommand(WindowCommand::Progress, {}, 0, FxzWorkCountMax > 0 ? 100 : 0);
    if (!file.seek(0))
        throw UpdateFailed(file.errorString());
    send(false);
    // The digest is taken by opening the file anew, so buffered bytes must be out first, and a
    // late write error has to show here.
    if (!file.flush())
        throw UpdateFailed(file.errorString());
    file.close();
}

// Fills a staged file beside the work on the target, which itself stays untouched until the caller
// commits. Folders are noted in madeFolders as they are made, so the caller can remove them even
// when this returns false.
bool MyCopyFile(const QString& lpExistingFileName, const QString& lpNewFileName,
                std::unique_ptr<platform::ReplaceGuard>& staged, QStringList& madeFolders)
{
    QString folder = QFileInfo(lpNewFileName).absolutePath();
    QStringList missing;
    // Walks up to the first existing folder, outermost first in the list: for a missing a/b it
    // holds a, then a/b, the order mkdir needs.
    for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath())
        missing.prepend(f);
    for (const QString& f : std::as_const(missing)) {
        if (!QDir().mkdir(f))
            return false;
        madeFolders << f;
    }
    struct stat st {};
    // Mode 0444 has no write bit and is refused, as is a target that is not a regular file. A
    // missing target makes stat fail and passes.
    if (::stat(native(lpNewFileName).constData(), &st) == 0
        && (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        return false;   // a read-only target is not overwritten
    // A new file is a program as often as not: it gets the execute bits; a
    // replaced one keeps its mode.
    staged = std::make_unique<platform::ReplaceGuard>(lpNewFileName, 0777);
    if (!staged->isOpen())
        return false;
    QFile in(lpExistingFileName);
    QFile out(staged->tempFile());
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk before the end is a read error; without this test the loop would not end.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush();
}

// Works in three passes: stage every file, then back up and commit each target, then drop the
// backups. Copy errors such as a full disk thus show before the first target has changed.
void UpdateRun::replaceAll(const std::vector<ListEntry>& entries, const std::vector<QString>& downloads)
{
    struct Step {
        QString target;
        std::unique_ptr<platform::ReplaceGuard> staged;
        QString backup;       // the replaced file, kept until all are in
        bool committed = false;
    };
    std::vector<Step> steps;
    QStringList madeFolders;
    auto undo = [&] {
        // Goes backwards because two entries may name one target. The second backup then holds the
        // first entry's new file, and restoring it before the first backup brings the original
        // back last.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->committed) {
                // A committed step without a backup had no earlier file, so undoing it means
                // deleting the new one.
                if (!it->backup.isEmpty())
                    ::rename(native(it->backup).constData(), native(it->target).constData());
                else
                    QFile::remove(it->target);
            } else {
                if (it->staged)
                    it->staged->cancel();
                if (!it->backup.isEmpty())
                    QFile::remove(it->backup);
            }
        }
        // Deepest folders first; rmdir leaves a folder alone when it is not empty.
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
    };

    const int n = int(entries.size());
    try {
        for (int i = 0; i < n; ++i) {
            emitCommand(WindowCommand::Label, label(i + 1, n));
            if (downloads[i].isEmpty())
                continue;
            checkStop();
            Step step;
            const QFileInfo fi(entries[i].path);
            // An existing target is resolved through symbolic links, so the file behind the link
            // is replaced and the link stays.
            step.target = fi.exists() ? fi.canonicalFilePath() : entries[i].path;
            const bool ok = MyCopyFile(downloads[i], step.target, step.staged, madeFolders);
            // Stored before ok is tested, so that undo() also cancels a half-written staged file.
            steps.push_back(std::move(step));
            if (!ok)
                throw UpdateFailed(QStringLiteral("cannot write ") + entries[i].path);
        }
        for (Step& step : steps) {
            if (QFileInfo::exists(step.target)) {
                QTemporaryFile reserve(step.target + QStringLiteral(".old-XXXXXX"));
                reserve.setAutoRemove(false);   // the name is the backup's
                if (!reserve.open())
                    throw UpdateFailed(QStringLiteral("cannot keep ") + step.target);
                const QString backup = reserve.fileName();
                reserve.close();
                // link() refuses an existing name, so the placeholder that found a unique one has
                // to go.
                QFile::remove(backup);
                // A hard link keeps the old contents under a second name without copying, and the
                // target's name stays in place. This relies on the commit swapping the name:
                // writing into the old file would change the backup too.
                if (::link(native(step.target).constData(), native(backup).constData()) != 0)
                    throw UpdateFailed(QStringLiteral("cannot keep ") + step.target);
                step.backup = backup;
            }
            if (!step.staged->commit())
                throw UpdateFailed(QStringLiteral("cannot replace ") + step.target + QStringLiteral(": ")
                                   + step.staged->errorString());
            step.committed = true;
        }
    } catch (...) {
        // Catches everything, so the files are put back whatever was thrown; RunUpdate() then
        // reports it.
        undo();
        throw;
    }
    for (const Step& step : steps)
        if (!step.backup.isEmpty())
            QFile::remove(step.backup);
}

void UpdateRun::RunUpdate()
{
    try {
        // Read before waiting for the main program, so a bad list fails without that program being
        // asked to end.
        const std::vector<ListEntry> entries = loadList();
        const int n = int(entries.size());
        emitCommand(WindowCommand::Status, QString::fromUtf8(kDownloading));
        waitForMainProgram();

        std::vector<QString> downloads(entries.size());
        bool installer = false;
        for (int i = 0; i < n; ++i) {
            emitCommand(WindowCommand::Label, label(i + 1, n));
            // Counts without a download too: an installer already in place is started as well.
            if (entries[i].installer)
                installer = true;
            if (entries[i].url.isEmpty())
                continue;   // nothing to fetch: the target stays as it is
            const QString file = freshDownloadFile();
            HttpDownLoad_Ex(entries[i].url, file, false);
            const QString digest = fileSha256(file);
            if (digest != entries[i].sha256)
                throw UpdateFailed(QStringLiteral("SHA-256 of ") + entries[i].url + QStringLiteral(" is ") + digest
                                   + QStringLiteral(", the list says ") + entries[i].sha256);
            downloads[i] = file;
        }
        emitCommand(WindowCommand::Status, QString::fromUtf8(kDownloaded));
        emitCommand(WindowCommand::Status, QString::fromUtf8(kReplacing));
        replaceAll(entries, downloads);
        // With several installers in the list, the first one is started.
        for (const ListEntry& e : entries)
            if (e.installer && m_installerPath.isEmpty())
                m_installerPath = e.path;
        for (const QString& f : std::as_const(m_downloads))
            QFile::remove(f);
        m_downloads.clear();
        emitCommand(WindowCommand::Status, QString::fromUtf8(kUpdated));
        emitCommand(installer ? WindowCommand::ArmInstaller : WindowCommand::ArmRestart);
    } catch (const std::exception& e) {
        for (const QString& f : std::as_const(m_downloads))
            QFile::remove(f);
        m_downloads.clear();
        releaseMainLock();
        // Set before the command is issued, because the window reads it when the command arrives.
        lastError = QString::fromUtf8(e.what());
        // A stop was asked for by the window's side, so no failure message is due.
        if (!m_stop)
            emitCommand(WindowCommand::Failure, QString::fromUtf8(kUpdateFailed));
    }
}

bool UpdateRun::startInFolder(const QString& program, qint64* pid)
{
    // Let go before the start, as the new program may need the lock itself. It is released even
    // when the checks below refuse the start.
    releaseMainLock();
    if (program.isEmpty() || inProgramFolder(program).isEmpty() || !QFileInfo(program).isFile())
        return false;
    return platform::startDetached(program, {}, programDir, pid);
}

bool UpdateRun::startRestartTarget(qint64* pid)
{
    return startInFolder(m_restartTarget, pid);
}

bool UpdateRun::startInstaller(qint64* pid)
{
    // The path is empty unless a run got through the replacement with an installer entry, and an
    // empty path returns false.
    return startInFolder(m_installerPath, pid);
}

} // namespace updater
