/*
 * Fetches an update manifest over HTTPS, checks its entries, compares versions and writes the list
 * of files to replace for a separate updater program. TUpdateClient::actUpdateExecute drives it:
 * it fills in the paths of TAutoUpdate, which OpenUpdateXml and CheckNeedUpdateFile then rely on.
 * The listed files are not downloaded here; the updater itself is the exception, being fetched,
 * checked against its digest and replaced before it is started. Results travel through shared
 * fields as much as return values: Isacc tells whether the updater was replaced, and IXMLFile
 * points to the record of its download.
 */
#include "common/update/AutoUpdate.h"

#include "common/update/VersionCheck.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include "suite_version.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <pugixml.hpp>

#include <cstdio>

namespace {

const char kUpgradeFailed[] = "升级失败，不能完成自动升级，请下载升级程序来完成升级！";
const char kUpdaterMissing[] = "丢失升级程序，不能完成升级！";
const char kListName[] = "VEL_AutoUp_A.xml";

// The suite's programs, all built with the one version constant.
const QStringList& suitePrograms()
{
    static const QStringList names{
        QStringLiteral("orlinde"), QStringLiteral("quarvel"), QStringLiteral("zentrow"),
        QStringLiteral("hestrin"), QStringLiteral("morvane"), QStringLiteral("sennick"),
        QStringLiteral("tavrel"),  QStringLiteral("gossamy"), QStringLiteral("kelvoran"),
        QStringLiteral("rosquin")};
    return names;
}

// A missing attribute reads as empty text, so callers can't tell it from one that is present but
// empty.
QString attr(const xmlbind::IXMLNode& node, const char* name)
{
    return node->findAttribute(QString::fromLatin1(name)).value_or(QString());
}

bool isHttps(const QString& address)
{
    const QUrl url(address.trimmed());
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !url.host().isEmpty();
}

bool isDigest(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return re.match(text).hasMatch();
}

// Gives lower-case hex, or empty text when the file can't be opened or read. Callers must treat
// empty as a failure and not as a digest.
QString fileSha256(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

void call(const std::function<void()>& f)
{
    if (f)
        f();
}

void callText(const std::function<void(const QString&)>& f, const QString& text)
{
    if (f)
        f(text);
}

// A reply cut off by a timeout or an abort counts as not answered, even if its status line had
// arrived. status is 0 without a reply and contentLength is -1 when the server gave none. body
// stays empty when the caller passed a sink.
struct HttpResult {
    bool answered = false;      // an HTTP status came back
    int status = 0;
    qint64 contentLength = -1;
    QByteArray body;
    QString error;
};

// One request with its own client, waited for on the calling thread. The
// certificate of the server is always checked; nothing here ignores errors.
HttpResult httpRequest(const QByteArray& verb, const QString& address, int connectMs, int responseMs,
                       QIODevice* sink = nullptr,
                       const std::function<void(qint64, qint64, bool&)>& progress = {})
{
    HttpResult result;
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(address)};
    // This limits the time without any transfer, not the whole duration, so a long download may
    // run on as long as bytes keep coming.
    req.setTransferTimeout(responseMs);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setRawHeader("Accept-Charset", "utf-8");
    // Setting this header by hand turns off Qt's automatic decompression, so the body is passed on
    // as the server sent it.
    req.setRawHeader("Accept-Encoding", "65001");
    req.setRawHeader("Accept-Language", "zh-CN");
    req.setRawHeader("Content-Type", "text/html");
    // The same identification as the platform requests of the tender-version check.
    req.setRawHeader("User-Agent", QByteArray("Orlinde/") + SUITE_VERSION);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    req.setSslConfiguration(ssl);

    QNetworkReply* reply = nullptr;
    if (verb == "POST")
        reply = nam.post(req, QByteArray());
    else if (verb == "HEAD")
        reply = nam.head(req);
    else
        reply = nam.get(req);

    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // Qt has no separate connect timeout, so this timer stands in for one: it aborts the reply
    // unless requestSent stops it first. From then on the transfer timeout alone limits the wait.
    QObject::connect(&connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (sink)
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { sink->write(reply->readAll()); });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
            bool abort = false;
            // The order is total first, then received, the reverse of Qt's signal. Setting abort
            // ends the reply with OperationCanceledError, which makes answered false below.
            progress(total, received, abort);
            if (abort)
                reply->abort();
        });
    connectTimer.start(connectMs);
    // A reply that has already finished would not emit finished again, and the loop would wait
    // without end. User input is held back during the wait, while timers and network events still
    // run.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.answered = status.isValid() && reply->error() != QNetworkReply::OperationCanceledError
                      && reply->error() != QNetworkReply::TimeoutError;
    result.status = status.toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    result.contentLength = length.isValid() ? length.toLongLong() : -1;
    // Picks up whatever was still buffered after the last readyRead, so the end of a download
    // isn't lost.
    if (sink)
        sink->write(reply->readAll());
    else
        result.body = reply->readAll();
    result.error = reply->errorString();
    reply->deleteLater();
    return result;
}

} // namespace

// --- TAutoUpdate --------------------------------------------------------------

TAutoUpdate::TAutoUpdate() : IXMLFile(&m_record) {}

TAutoUpdate& TAutoUpdate::instance()
{
    static TAutoUpdate update;
    return update;
}

// The separator added is '/'. Empty text stays empty, since adding one would turn "no folder" into
// the root folder.
QString TAutoUpdate::AddBackslash(const QString& text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')))
        return text;
    return text + QLatin1Char('/');
}

QString TAutoUpdate::WinTempDir()
{
    return AddBackslash(platform::tempDir());
}

QString TAutoUpdate::stagedFileName(const QString& entryName) const
{
    // The manifest names the two programs by their entry names; on disk they
    // are the staged lower-case programs.
    if (entryName == QLatin1String("UPDATE.EXE"))
        return UpdaterFileName;
    if (entryName == MainEntryName)
        return MainFileName;
    return entryName;
}

tfvi TAutoUpdate::StringToVersion(const QString& text)
{
    tfvi v;
    QChar sep;
    // A comma wins over a dot: text holding both is split at the commas, and a part such as "2.3"
    // then fails as a number.
    if (text.contains(QLatin1Char(',')))
        sep = QLatin1Char(',');
    else if (text.contains(QLatin1Char('.')))
        sep = QLatin1Char('.');
    auto number = [](const QString& s, bool* ok) { return s.trimmed().toLongLong(ok); };
    bool ok = false;
    if (sep.isNull()) {
        const qint64 n = number(text, &ok);
        if (ok)
            v = {qint32(quint32(n * 65536)), 0};
        return v;
    }
    const QStringList parts = text.split(sep);
    const int seps = int(parts.size()) - 1;
    qint64 n[4] = {0, 0, 0, 0};
    for (int i = 0; i < std::min<int>(int(parts.size()), 4); ++i) {
        n[i] = number(parts[i], &ok);
        if (!ok) {
            if (i == 3) {   // a fourth part that is no number leaves the low word unknown
                v.versionms = qint32(quint32(n[0] * 65536 + (n[1] & 0xFFFF)));
                v.versionls = -1;
            }
            return v;
        }
    }
    v.versionms = qint32(quint32(n[0] * 65536 + (n[1] & 0xFFFF)));
    if (seps == 1)
        v.versionls = 0;
    else if (seps == 2)
        v.versionls = qint32(quint32(n[2] * 65536));
    else
        v.versionls = qint32(quint32(n[2] * 65536 + (n[3] & 0xFFFF)));
    return v;
}

QString TAutoUpdate::VersionToString(const tfvi& v)
{
    // Unsigned, so that the shift brings in no sign bits: 327682 gives 5 and 2, and a word of -1
    // prints as 65535.65535.
    const quint32 ms = quint32(v.versionms);
    const quint32 ls = quint32(v.versionls);
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

// No version is read from the file itself. The running program and files named like the suite's
// programs are taken to have the version this program was built with; any other file gets a
// default tfvi. Canonical paths are compared so that a symbolic link to the running program is
// recognised.
tfvi TAutoUpdate::GetFileVersion(const QString& fileName) const
{
    const QFileInfo fi(fileName);
    if (!fi.isFile())
        return {};
    const bool running = !ApplicationExeName.isEmpty()
                         && fi.canonicalFilePath() == QFileInfo(ApplicationExeName).canonicalFilePath();
    if (running || suitePrograms().contains(fi.fileName()))
        return StringToVersion(QStringLiteral(SUITE_VERSION));
    return {};
}

bool TAutoUpdate::CheckVersions(QString& fvVersion, QString& fvFilenNme)
{
    VersionCheck = vcAlways;
    if (fvVersion.isEmpty())
        return true;
    if (!QFileInfo::exists(fvFilenNme))
        return true;
    const tfvi installed = GetFileVersion(fvFilenNme);
    const tfvi offered = StringToVersion(fvVersion);
    // An offered version that is not fully known, such as "5.2.1.x" with its low word of -1, is
    // not installed over an existing file.
    if (offered.versionms == -1 || offered.versionls == -1)
        return false;
    fvFilenNme = VersionToString(installed);
    fvVersion = VersionToString(offered);
    return offered.versionms > installed.versionms
           || (offered.versionms == installed.versionms && offered.versionls > installed.versionls);
}

QString TAutoUpdate::GetToFilePath(const QString& strPath, const QString& ExePath)
{
    QString p = strPath.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // One pass isn't enough: "a///b" becomes "a//b" first and "a/b" on the next round.
    while (p.contains(QLatin1String("//")))
        p.replace(QLatin1String("//"), QLatin1String("/"));
    if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("./"))
        return ExePath;
    // The system folder and anything else outside the program folder are
    // not the updater's to write.
    if (p.contains(QLatin1String("|SYS|"), Qt::CaseInsensitive))
        throw UpdateRefused(QStringLiteral("update target outside the program folder: ") + strPath);
    // An empty result means the path could not be resolved within ExePath; it must stop the update
    // here, before a file name is appended to it.
    const QString folder = xmlbind::resolveStoredPath(ExePath, p);
    if (folder.isEmpty())
        throw UpdateRefused(QStringLiteral("update target outside the program folder: ") + strPath);
    return folder;
}

// Raises flags that actUpdateExecute reads later: IsUpExeNeedUpdate makes it replace the updater
// before starting it.
void TAutoUpdate::CheckFileName(const QString& fileName)
{
    if (fileName == QLatin1String("UPDATE.EXE"))
        IsUpExeNeedUpdate = true;
    else if (fileName == MainEntryName)
        IsProExeNeedUpdate = true;
}

// Works in two passes. The first checks each entry and throws UpdateRefused on a bad one, before
// the record or the list on disk is touched; the second picks the entries that need updating.
// Returns true when at least one does. The list is written even when none was picked, with an
// empty files element.
bool TAutoUpdate::CheckNeedUpdateFile(const std::vector<xmlbind::IXMLNode>& files)
{
    IsNeedUpdate = false;
    bool result = false;

    // A manifest is taken whole or not at all.
    for (const xmlbind::IXMLNode& f : files) {
        const QString name = f->text().trimmed();
        const QString folder = GetToFilePath(attr(f, "path"), ApplicationExePath);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
            || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            throw UpdateRefused(QStringLiteral("bad file name in the update manifest: ") + name);
        // The staged name is checked, as that is the name the second pass joins to the folder.
        if (xmlbind::resolveStoredPath(folder, stagedFileName(name)).isEmpty())
            throw UpdateRefused(QStringLiteral("update target outside the program folder: ") + name);
        if (!isHttps(attr(f, "url")))
            throw UpdateRefused(QStringLiteral("update address is not https: ") + attr(f, "url"));
        if (!isDigest(attr(f, "sha256").trimmed()))
            throw UpdateRefused(QStringLiteral("no SHA-256 digest for ") + name);
    }

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("UpdateFiles");
    pugi::xml_node list = root.append_child("files");
    list.append_attribute("MainAppName").set_value(ApplicationExeName.toUtf8().constData());
    auto add = [&](const QString& path, const QString& url, const QString& lastver, const QString& size,
                   const QString& needRestart, const QString* isInstaller, const QString& sha256,
                   const QString& text) {
        pugi::xml_node e = list.append_child("file");
        e.append_attribute("path").set_value(path.toUtf8().constData());
        e.append_attribute("url").set_value(url.toUtf8().constData());
        e.append_attribute("lastver").set_value(lastver.toUtf8().constData());
        e.append_attribute("size").set_value(size.toUtf8().constData());
        e.append_attribute("needRestart").set_value(needRestart.toUtf8().constData());
        if (isInstaller)
            e.append_attribute("isInstaller").set_value(isInstaller->toUtf8().constData());
        // Added for the updater: the digest each download must match.
        e.append_attribute("sha256").set_value(sha256.toLower().toUtf8().constData());
        e.text().set(text.toUtf8().constData());
    };

    for (const xmlbind::IXMLNode& f : files) {
        const QString path = attr(f, "path");
        const QString url = attr(f, "url");
        QString lastver = attr(f, "lastver");
        const QString size = attr(f, "size");
        const QString needRestart = attr(f, "needRestart");
        const QString isInstaller = attr(f, "isInstaller");
        const QString sha256 = attr(f, "sha256").trimmed();
        const QString name = f->text().trimmed();
        const QString folder = AddBackslash(GetToFilePath(path, ApplicationExePath));
        if (isInstaller != QLatin1String("1")) {
            const QString target = folder + stagedFileName(name);
            // A copy, because CheckVersions overwrites it with a version text while target is
            // still needed below.
            QString installed = target;
            if (QFileInfo::exists(target) && !CheckVersions(lastver, installed))
                continue;
            IsNeedUpdate = true;
            CheckFileName(name);
            // The updater's own entry stays out of the list: it goes into the record that
            // UpdateExeUpdate downloads from, with target as the path to be replaced.
            if (name == QLatin1String("UPDATE.EXE"))
                *IXMLFile = TXMLFile{target, url, lastver, size, needRestart, name, sha256};
            else
                add(target, url, lastver, size, needRestart, nullptr, sha256, name);
        } else {
            // An installer has no installed counterpart to compare with, so the main program's
            // version stands for it. If the main program is missing, CheckVersions answers true
            // and the installer is listed.
            QString installed = folder + MainFileName;
            if (!CheckVersions(lastver, installed))
                continue;
            IsNeedUpdate = true;
            // Drops an updater download requested by an earlier entry, so the updater already on
            // disk is started with the installer in its list.
            IsUpExeNeedUpdate = false;
            IsProExeNeedUpdate = true;
            add(folder + QStringLiteral("OrlindeSetup.EXE"), url, lastver, size, needRestart, &isInstaller,
                sha256, QStringLiteral("OrlindeSetup.EXE"));
        }
        result = true;
    }

    // The old list has to go first. If it can't be removed, the update is called off, so that no
    // updater is started on a list left from an earlier check.
    if (QFileInfo::exists(AutoUpdateXMLFile_A) && !QFile::remove(AutoUpdateXMLFile_A)) {
        IsNeedUpdate = false;
        return false;
    }
    QString error;
    if (!xmlbind::saveXmlText(xmlbind::elementMarkup(root), AutoUpdateXMLFile_A, xmlbind::FileForm::readable(),
                              &error))
        throw std::runtime_error(error.toStdString());
    return result;
}

// An existing file is loaded; any other name, including an empty one, makes it download from
// AutoUpdateXMLFile, which must be set by then. No value means no text or no files element, while
// a files element without file children gives an empty vector.
std::optional<std::vector<xmlbind::IXMLNode>> TAutoUpdate::OpenUpdateXml(const QString& urlFile)
{
    xmlbind::DocumentPtr doc;
    if (QFileInfo::exists(urlFile)) {
        doc = xmlbind::XmlDocument::loadFile(urlFile);
    } else {
        TUpdateClient client(*this);
        const QString text = client.velHttp_GetUpdataXmlByUrl(AutoUpdateXMLFile, QString());
        if (text.isEmpty())
            return std::nullopt;
        doc = xmlbind::XmlDocument::loadText(text);
    }
    const xmlbind::IXMLNode root = doc->documentElement();
    const xmlbind::IXMLNode files = root ? root->findChild(QStringLiteral("files")) : nullptr;
    if (!files)
        return std::nullopt;
    std::vector<xmlbind::IXMLNode> out;
    for (const xmlbind::IXMLNode& c : files->childElements())
        if (c->nodeName() == QLatin1String("file"))
            out.push_back(c);
    return out;
}

// --- TUpdateClient -------------------------------------------------------------

std::optional<QByteArray> fetchManifestBody(const QString& url, const opensave::HttpTimeouts& timeouts)
{
    const HttpResult r = httpRequest("POST", url, timeouts.connectMs, timeouts.responseMs);
    if (!r.answered) {
        LogInfo(QStringLiteral("update manifest not fetched: ") + r.error);
        return std::nullopt;
    }
    if (r.status != 200)
        return QByteArray();
    return r.body;
}

TUpdateClient::TUpdateClient(TAutoUpdate& update) : m_update(update)
{
    // The closing separator matters, because file names are later appended to this folder
    // directly.
    programDir = TAutoUpdate::AddBackslash(platform::programDir());
    programFile = QCoreApplication::applicationFilePath();
}

QString TUpdateClient::listFolder()
{
    return TAutoUpdate::AddBackslash(platform::runtimeDir());
}

// Returns the manifest text, or empty text on any failure to get it. With AoutFile given it also
// saves the text; a failed save is logged and the text is still returned, so a caller that needs
// the file must check that it exists.
QString TUpdateClient::velHttp_GetUpdataXmlByUrl(const QString& Aurl, const QString& AoutFile)
{
    if (Aurl.isEmpty())
        return {};
    if (!isHttps(Aurl)) {
        LogInfo(QStringLiteral("update address refused, not https: ") + Aurl);
        return {};
    }
    std::optional<QByteArray> body = fetchManifestBody(Aurl, timeouts);
    if (!body)   // no answer at all: one more attempt
        body = fetchManifestBody(Aurl, timeouts);
    if (!body || body->isEmpty())
        return {};
    const QString text = opensave::decodeHtmlEntities(QString::fromUtf8(*body));
    // Tested after the entities are decoded, so an escaped manifest passes, while an HTML page
    // sent with status 200 is dropped.
    if (!text.startsWith(QLatin1String("<?xml ")))
        return {};
    if (!AoutFile.isEmpty()) {
        // The server's own declaration stays; nothing is added before it.
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        xmlbind::FileForm fileForm = xmlbind::FileForm::readable();
        // The declaration is cut off after its "?>" and handed over separately from the markup.
        // Without a "?>" the whole text is saved as markup with no declaration.
        fileForm.declaration = end > 0 ? text.left(end + 2) : QString();
        const QString markup = end > 0 ? text.mid(end + 2).trimmed() : text;
        if (!xmlbind::saveXmlText(markup, AoutFile, fileForm))
            LogInfo(QStringLiteral("update manifest not written: ") + AoutFile);
    }
    return text;
}

void TUpdateClient::ReceiveDataEvent(qint64 contentLength, qint64 readCount, bool& abort)
{
    Q_UNUSED(contentLength);
    const QDateTime now = QDateTime::currentDateTime();
    // Limits the progress text to about one a second; the abort request below is looked at on each
    // call. The share uses the size from the earlier HEAD request: 1500000 of 6000000 bytes shows
    // 25%, and an unknown size shows no share.
    if (!FStartTime.isValid() || FStartTime.msecsTo(now) >= 1000) {
        QString share;
        if (FxzWorkCountMax > 0)
            share = QString::number(double(readCount) * 100.0 / double(FxzWorkCountMax), 'f', 0) + QLatin1Char('%');
        callText(hooks.setWaitText, QStringLiteral("下载文件进度:") + share);
        FStartTime = now;
    }
    if (AbortTransfer)
        abort = true;
}

bool TUpdateClient::MyCopyFile(const QString& lpExistingFileName, const QString& lpNewFileName, bool)
{
    const QString folder = QFileInfo(lpNewFileName).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    // A new file is a program: it gets the execute bits.
    return platform::replaceFileWithCopy(lpExistingFileName, lpNewFileName, nullptr, 0777);
}

// Downloads to aFile, checks the digest and copies the file over the path in the update record.
// Failed requests throw, but a status other than 200 or a wrong digest merely leaves Isacc as it
// was, so the caller has to set it to false beforehand. The temporary file is removed on each path
// once it has been opened.
void TUpdateClient::HttpDownLoad_Ex(const QString& aURL, const QString& aFile, bool bResume)
{
    Q_UNUSED(bResume);   // downloads always start from the beginning
    if (aURL.isEmpty() || aFile.isEmpty())
        return;
    // An abort left over from an earlier download must not stop this one.
    AbortTransfer = false;
    if (!isHttps(aURL))
        throw std::runtime_error("download address is not https");
    bool getOk = false;
    {
        QFile file(aFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        try {
            const HttpResult head = httpRequest("HEAD", aURL, timeouts.connectMs, timeouts.responseMs);
            if (!head.answered)
                throw std::runtime_error(head.error.toStdString());
            // A missing length arrives as -1 and becomes 0, which ReceiveDataEvent takes as "size
            // unknown".
            FxzWorkCountMax = std::max<qint64>(0, head.contentLength);
            callText(hooks.showWait,
                     form.waitText.isEmpty()
                         ? QStringLiteral("系统正在准备自动升级，请不要关闭升级程序，下载文件进度:%1/%2").arg(0).arg(FxzWorkCountMax)
                         : form.waitText);
            FStartTime = QDateTime::currentDateTime();
            const HttpResult get = httpRequest("GET", aURL, timeouts.connectMs, timeouts.responseMs, &file,
                                               [this](qint64 total, qint64 read, bool& abort) {
                                                   ReceiveDataEvent(total, read, abort);
                                               });
            if (!get.answered)
                throw std::runtime_error(get.error.toStdString());
            getOk = get.status == 200;
        } catch (...) {
            file.close();
            call(hooks.hideWait);
            QFile::remove(aFile);
            throw;
        }
        // Closing flushes the buffered bytes; the digest is taken by opening the file again by
        // name and has to see all of them.
        file.close();
    }
    call(hooks.hideWait);
    TXMLFile& rec = *m_update.IXMLFile;
    if (getOk) {
        const QString digest = fileSha256(aFile);
        // The empty digest needs its own test: two empty texts would compare equal, and an
        // unreadable file would pass for an expected digest that is empty.
        if (digest.isEmpty() || digest.compare(rec.sha256, Qt::CaseInsensitive) != 0) {
            LogInfo(QStringLiteral("updater download refused: SHA-256 ") + digest + QStringLiteral(" expected ")
                    + rec.sha256);
        } else {
            m_update.Isacc = MyCopyFile(aFile, rec.path, false);
            if (!m_update.Isacc)
                LogInfo(QStringLiteral("updater cannot be replaced: ") + rec.path);
        }
    }
    QFile::remove(aFile);
}

// The return value says nothing about success; callers look at Isacc or catch the exception.
bool TUpdateClient::UpdateExeUpdate()
{
    const QString temp = listFolder() + velCommon::NewGuidStr() + QStringLiteral(".tmp");
    m_update.IXMLFile->filename = temp;
    HttpDownLoad_Ex(m_update.IXMLFile->url, temp, false);
    return true;
}

// Returns true once the updater has been started. On false the user has already been told that the
// updater is missing, so a message from the caller comes on top of that one.
bool TUpdateClient::RestartForUpdate()
{
    const QString updater = m_update.ApplicationExePath + m_update.UpdaterFileName;
    if (QFileInfo(updater).isFile()) {
        // The updater runs in the program folder and takes no arguments.
        if (platform::startDetached(updater, {}, m_update.ApplicationExePath)) {
            // Set before the terminate hook, so that code run by the hook already sees it.
            updaterStarted = true;
            call(hooks.terminate);
            return true;
        }
    }
    platform::Prompter::instance().message(QString::fromUtf8(kUpdaterMissing), QStringLiteral("提示"));
    return false;
}

// Runs one whole check, from the manifest to starting the updater. With fromTimer set, being
// offline ends it silently instead of showing a message; other failures are reported as usual. An
// empty updateUrl turns the check off.
void TUpdateClient::actUpdateExecute(bool fromTimer)
{
    if (updateUrl.isEmpty())
        return;
    const bool online = hooks.internetConnected ? hooks.internetConnected() : ClientHelpers::IsInternetConnected();
    if (!online) {
        if (!fromTimer)
            platform::Prompter::instance().message(
                QStringLiteral("系统需要连接互联网上的远程服务器查看是否有新版本发布，您目前不能访问互联网。请您检查网络。"),
                QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return;
    }
    platform::Prompter& prompter = platform::Prompter::instance();
    try {
        m_update.AutoUpdateXMLFile = updateUrl;
        m_update.ApplicationExePath = TAutoUpdate::AddBackslash(programDir);
        m_update.ApplicationExeName = programFile;
        m_update.AutoUpdateXMLFile_A = listFolder() + QString::fromLatin1(kListName);
        std::optional<std::vector<xmlbind::IXMLNode>> list;
        if (form.descriptorFromAddressOnly) {
            m_update.Isacc = false;
            // The empty name matches no file, so OpenUpdateXml downloads the manifest itself and
            // no copy is kept on disk.
            list = m_update.OpenUpdateXml(QString());
        } else {
            const QString manifest = listFolder() + BidEncDec::NewRandomKeyHex() + QStringLiteral(".xml");
            velHttp_GetUpdataXmlByUrl(updateUrl, manifest);
            // The missing file shows that the download failed. Going on would make OpenUpdateXml
            // request the same address again.
            if (!QFileInfo::exists(manifest))
                return;
            m_update.Isacc = false;
            list = m_update.OpenUpdateXml(manifest);
        }
        if (!list || !m_update.CheckNeedUpdateFile(*list))
            return;
        if (m_update.IsUpExeNeedUpdate) {
            // With reportDownloadFailure set, an exception ends here and the code goes on to the
            // Isacc test, so the upgrade-failed message follows the download message. Otherwise it
            // reaches the outer handler, which shows errorText.
            if (form.reportDownloadFailure) {
                try {
                    UpdateExeUpdate();
                } catch (const std::exception& e) {
                    LogInfo(QStringLiteral("updater download failed: ") + QString::fromUtf8(e.what()));
                    prompter.message(QStringLiteral("文件下载失败！"), QStringLiteral("程序异常"),
                                     platform::Prompter::Icon::Error);
                }
            } else {
                UpdateExeUpdate();
            }
            // Isacc was cleared before the manifest was opened, so true here means this run's
            // download matched its digest and was copied into place.
            if (m_update.Isacc) {
                RestartForUpdate();
            } else {
                const QString text = QString::fromUtf8(kUpgradeFailed);
                prompter.message(text, form.failedCaption);
                callText(hooks.statusText, text);
            }
        } else if (!RestartForUpdate()) {
            // Reached when the updater needed no replacement but could not be started.
            const QString text = QString::fromUtf8(kUpgradeFailed) + QStringLiteral("！");
            prompter.message(text, form.failedCaption);
            callText(hooks.statusText, text);
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("update check failed: ") + QString::fromUtf8(e.what()));
        // The status text is set in either case; errorBox decides whether a message box follows.
        callText(hooks.statusText, form.errorText);
        if (form.errorBox)
            prompter.message(form.errorText, QStringLiteral("提示信息"));
    }
}
