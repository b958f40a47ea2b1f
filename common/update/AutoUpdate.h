#pragma once
// The update client: the update manifest fetched from the update address,
// every offered file compared with the installed one by version, the update
// list VEL_AutoUp_A.xml written for the updater, the updater brought up to
// date first when the manifest offers a newer one, then the updater started
// and the program ended.
//
// Safety, on top of what the updater reads: only https with the server's
// certificate checked; every manifest file carries a SHA-256 digest, which the
// list hands on to the updater (attribute sha256) and which a downloaded
// updater must match; every target must lie inside the program folder; the
// list and the manifest go to the user's private runtime folder. A manifest
// that breaks any of these is refused as a whole.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/XmlBinding.h"
#include "common/update/VersionCheck.h"

// A four-part version a.b.c.d: versionms = a×65536+b, versionls = c×65536+d;
// (-1, -1) is unknown.
struct tfvi {
    qint32 versionms = -1;
    qint32 versionls = -1;
};

enum TWebUpdateVersionCheck { vcUpdateOnly, vcAlways };

// The updater's own manifest entry.
struct TXMLFile {
    QString path, url, lastver, size, needRestart, filename;
    QString sha256;   // the digest the download must match
};
using PTXMLFile = TXMLFile*;

// A manifest that may not be applied (target outside the program folder, no
// or a malformed digest, an address that is not https).
class UpdateRefused : public std::runtime_error {
public:
    explicit UpdateRefused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

class TAutoUpdate {
public:
    TAutoUpdate();
    // The one instance of the process.
    static TAutoUpdate& instance();

    QString DBSID;
    QString ApplicationExePath;          // program folder, trailing "/"
    TWebUpdateVersionCheck VersionCheck = vcUpdateOnly;
    PTXMLFile IXMLFile = nullptr;        // points at the owned record
    QString ApplicationExeName;          // full path of the running program
    QString AutoUpdateXMLFile;           // address of the manifest
    QString AutoUpdateXMLFile_A;         // full path of the update list
    bool IsUpExeNeedUpdate = false;
    bool IsProExeNeedUpdate = false;
    bool IsNeedUpdate = false;
    bool Isacc = false;

    // Staged names of the two programs the manifest names by their entry
    // names "UPDATE.EXE" and MainEntryName.
    QString UpdaterFileName = QStringLiteral("morvane");
    QString MainFileName = QStringLiteral("orlinde");
    QString MainEntryName = QStringLiteral("ORLINDE.EXE");   // the cost workbench: "ztkzj.EXE"

    // Builds and writes the update list; true when some entry needs an
    // update and the list was written. Raises UpdateRefused.
    bool CheckNeedUpdateFile(const std::vector<xmlbind::IXMLNode>& files);
    // The file elements under the root's "files" of the manifest file (or,
    // when it does not exist, of the manifest fetched from AutoUpdateXMLFile);
    // nullopt when there is no "files" or nothing was fetched.
    std::optional<std::vector<xmlbind::IXMLNode>> OpenUpdateXml(const QString& urlFile);
    // True = needs an update; both arguments come back as a.b.c.d texts.
    bool CheckVersions(QString& fvVersion, QString& fvFilenNme);
    // The suite's programs carry the suite's version (the stand-in for a
    // version resource); any other file has none: (-1, -1).
    tfvi GetFileVersion(const QString& fileName) const;
    static tfvi StringToVersion(const QString& text);
    static QString VersionToString(const tfvi& v);
    // The target folder of a manifest path; raises UpdateRefused for a path
    // that leaves ExePath.
    static QString GetToFilePath(const QString& strPath, const QString& ExePath);
    void CheckFileName(const QString& fileName);
    // One trailing path separator.
    static QString AddBackslash(const QString& text);
    static QString WinTempDir();

    // The file name on disk of a manifest entry name.
    QString stagedFileName(const QString& entryName) const;

private:
    TXMLFile m_record;
    TAutoUpdate(const TAutoUpdate&) = delete;
    TAutoUpdate& operator=(const TAutoUpdate&) = delete;
};

// What the update check asks of the window.
struct UpdateHooks {
    std::function<void(const QString&)> showWait;    // wait window shown with a text
    std::function<void(const QString&)> setWaitText;
    std::function<void()> hideWait;
    std::function<void(const QString&)> statusText;  // RzStatusPane4
    std::function<void()> terminate;                 // end the program
    std::function<bool()> internetConnected;         // default: IsInternetConnected
};

// Where the programs' update checks differ (the defaults are Orlinde's).
struct UpdateClientForm {
    // The manifest is read from the address each time, never from a file.
    bool descriptorFromAddressOnly = false;
    QString failedCaption = QStringLiteral("提示");
    // Any other failure: its text, and whether a box shows it (else the
    // status pane only).
    QString errorText = QStringLiteral("发现有升级文件，升级出现错误！");
    bool errorBox = false;
    // A failed download of the updater is told ("文件下载失败！").
    bool reportDownloadFailure = false;
    // The wait window's text while the updater downloads; empty: the
    // progress text.
    QString waitText;
};

// The main window's update handlers, without the window.
class TUpdateClient {
public:
    explicit TUpdateClient(TAutoUpdate& update = TAutoUpdate::instance());

    UpdateHooks hooks;
    UpdateClientForm form;
    // Where the program lives (default: the running program).
    QString programDir;                  // trailing "/"
    QString programFile;
    // The update manifest's address (gUpdateUrl of ZAVSet.ini); empty: no check.
    QString updateUrl;
    opensave::HttpTimeouts timeouts;     // 2000 ms to connect, 5000 ms for the answer

    // Set when the updater was started and the program is to end.
    bool updaterStarted = false;

    qint64 FxzWorkCountMax = 0;
    QDateTime FStartTime;
    bool AbortTransfer = false;

    // The update check; fromTimer stands for a null Sender.
    void actUpdateExecute(bool fromTimer);
    // Fetches the manifest text; written re-indented to AoutFile when given.
    QString velHttp_GetUpdataXmlByUrl(const QString& Aurl, const QString& AoutFile);
    bool UpdateExeUpdate();
    // Raises std::runtime_error on a transport failure.
    void HttpDownLoad_Ex(const QString& aURL, const QString& aFile, bool bResume);
    void ReceiveDataEvent(qint64 contentLength, qint64 readCount, bool& abort);
    static bool MyCopyFile(const QString& lpExistingFileName, const QString& lpNewFileName, bool bFailIfExists);
    bool RestartForUpdate();

    // Where the update list and fetched manifests go: the private runtime folder.
    static QString listFolder();

private:
    TAutoUpdate& m_update;
};

// The manifest fetch with the client's headers and time-outs; the body on
// status 200, nullopt on a transport failure (no answer), empty otherwise.
std::optional<QByteArray> fetchManifestBody(const QString& url, const opensave::HttpTimeouts& timeouts);
