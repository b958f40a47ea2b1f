#pragma once
// The updater's run without its window: the update list that the update
// client wrote is checked whole, the main program is waited for (and, when
// it will not go, its one lock holder asked to end), every listed file is
// downloaded over https and checked against its SHA-256 digest, and only
// then are the files replaced, all of them or none. What the window should
// show is handed out as commands, in issue order, for the main thread.

#include "platform/FileReplace.h"
#include "platform/InstanceLock.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QNetworkReply;

namespace updater {

inline constexpr char kUpdateFailed[] = "更新失败！";
inline constexpr char kDownloading[] = "正在下载文件...";
inline constexpr char kDownloaded[] = "下载完成.";
inline constexpr char kReplacing[] = "正在替换文件...";
inline constexpr char kUpdated[] = "更新完成.";
inline constexpr char kListName[] = "VEL_AutoUp_A.xml";
// The main program's single-instance lock.
inline constexpr char kMainLock[] = "velEPS";

// One change of the window.
struct WindowCommand {
    enum Kind {
        Label,          // RzLabel1 := text
        Status,         // RzStatusPane3 := text
        Progress,       // RzProgressStatus1: done of total (total 0: busy, length unknown)
        Failure,        // "更新失败！" shown, then tmr3 armed
        ArmRestart,     // tmr2: the restart target
        ArmInstaller,   // tmr4: the installer
    };
    Kind kind;
    QString text;
    int done = 0;
    int total = 100;
};

// A run that may not go on; its text is for the log of a developer.
class UpdateFailed : public std::runtime_error {
public:
    explicit UpdateFailed(const QString& why) : std::runtime_error(why.toStdString()) {}
};

struct ListEntry {
    QString path;       // the target, inside the program folder
    QString url;        // empty: not downloaded, target kept
    QString sha256;     // lower-case hex
    bool installer = false;
};

// Writes the new file beside its target (the missing folder chain made and
// noted in madeFolders); the rename over the target is the caller's, through
// staged. False when the target is read-only or anything cannot be written.
bool MyCopyFile(const QString& lpExistingFileName, const QString& lpNewFileName,
                std::unique_ptr<platform::ReplaceGuard>& staged, QStringList& madeFolders);

class UpdateRun {
public:
    UpdateRun();
    ~UpdateRun();

    // Morvane's own folder (trailing "/"); every target lies inside it.
    QString programDir;
    // The update list, in the update client's folder (the runtime folder).
    QString listFile;
    // Where downloads go: fresh owner-only files, removed after the run.
    QString downloadDir;
    QString mainLockName = QString::fromLatin1(kMainLock);
    int lockWaitMs = 10000;        // for the main program to end itself
    int holderEndWaitMs = 10000;   // for its lock holder, once asked to end
    int transferTimeoutMs = 30000; // a download without data for this long fails

    // Receives every window change, on the worker thread.
    std::function<void(const WindowCommand&)> post;

    // The update run (worker thread).
    void RunUpdate();
    // Asks a run to stop from any thread: a transfer is aborted.
    void requestStop();

    // Downloads one https address into a file; raises UpdateFailed.
    void HttpDownLoad_Ex(const QString& aURL, const QString& aFile, bool bResume);
    void ReceiveDataEvent(qint64 AContentLength, qint64 AReadCount, bool& Abort);

    // The list as read and checked; raises UpdateFailed.
    std::vector<ListEntry> loadList();

    // After the run: what tmr2 and tmr4 start (checked to lie in the
    // program folder), with the program folder as working folder. The
    // main program's lock is released first, so the program may start.
    QString restartTarget() const { return m_restartTarget; }
    QString installerPath() const { return m_installerPath; }
    bool startRestartTarget(qint64* pid = nullptr);
    bool startInstaller(qint64* pid = nullptr);

    qint64 FxzWorkCountMax = 0;
    // Why the last run failed, for the log of a developer.
    QString lastError;

private:
    void emitCommand(WindowCommand::Kind kind, const QString& text = {}, int done = 0, int total = 100);
    QString inProgramFolder(const QString& path) const;
    void waitForMainProgram();
    QString freshDownloadFile();
    void replaceAll(const std::vector<ListEntry>& entries, const std::vector<QString>& downloads);
    void releaseMainLock();
    bool startInFolder(const QString& program, qint64* pid);
    void checkStop() const;

    QString m_restartTarget;
    QString m_installerPath;
    std::unique_ptr<platform::InstanceLock> m_mainLock;
    QStringList m_downloads;
    std::atomic<bool> m_stop{false};
    QMutex m_replyMutex;
    QNetworkReply* m_reply = nullptr;
    int m_shownPercent = -1;
};

} // namespace updater
