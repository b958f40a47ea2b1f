#include "bid/BidSave.h"

#include "common/ErrorText.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "export/EgpPack.h"
#include "model/ProjectUpkeep.h"
#include "model/XmlFile.h"
#include "platform/FileReplace.h"
#include "platform/FolderSpace.h"
#include "platform/Prompter.h"
#include "bid/PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>
#include <vector>

namespace opensave {

namespace {

struct CleanUp {
    std::function<void()> run;
    ~CleanUp() { if (run) run(); }
};

// The documents a save rewrites in the work folder, as they were before
// it; a failed save puts them back, so the work folder matches the package.
// The copies go beside the work folder, outside what is packed. The save
// replaces each whole, by rename: the old bytes stay under a second name,
// none copied.
class WorkFilesUndo {
public:
    WorkFilesUndo(const QStringList& files, const QString& asideDir)
    {
        m_files.reserve(size_t(files.size()));
        for (const QString& f : files)
            m_files.emplace_back(platform::nativePath(f), platform::nativePath(asideDir),
                                 platform::KeptFile::While::Replaced);
    }

    void restore() const
    {
        for (const platform::KeptFile& k : m_files)
            k.restore();
    }

private:
    std::vector<platform::KeptFile> m_files;
};

// A safety copy that stays beside the package is a file of its own, not a
// second name of it: a program that rewrites the package in place must not
// change it.
void standApart(const QString& safety, const QString& package)
{
    struct stat a, b;
    if (::stat(QFile::encodeName(safety).constData(), &a) != 0
        || ::stat(QFile::encodeName(package).constData(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return;
    if (!platform::replaceFileWithCopy(package, safety, nullptr, platform::kSourceModeAlways))
        log4me::LogInfo(QStringLiteral("save: the safety copy stays a second name of ") + package);
}

// Writes the document and gives the MD5 of the bytes written (as the
// manifest stamps it), hashed on a thread of its own as the file is
// written; the whole text is never held. The work folder's documents are
// packed into the package, which is what must reach the disk: they are
// replaced whole but not forced there.
QString writeDocument(const xmlbind::IXMLNode& root, const QString& file)
{
    QString md5;
    QString error;
    if (!xmlbind::writeXmlNodeFile(root->dom(), xmlbind::FileForm::readable(), file, {}, &error,
                                   platform::Durability::Scratch, &md5))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(file, error).toStdString());
    return md5;
}

// The folder of the package or the work folder, when its disk has no room
// for what a save writes beside what it keeps until it ends (a new package
// and a new .bak beside the old ones, the work documents); "" when both have.
QString noRoomFolder(const OpenBidState& state)
{
    const qint64 needed = 4 * QFileInfo(state.gTenderFile).size();
    for (const QString& folder : {QFileInfo(state.gTenderFile).absolutePath(), state.gWorkDir})
        if (platform::probeFolder(folder, needed).problem == platform::FolderState::Problem::NoSpace)
            return folder;
    return {};
}

// The new package is in place; its .bak is refreshed next. It is a file of
// its own and as private as the package: a program that rewrites the
// package in place leaves it as it was.
struct BakRefresh {
    bool rolledBack = false;   // no .bak: the old package went back
    bool stale = false;        // no .bak, and the new package stayed
    QString why;
};

BakRefresh refreshBak(const QString& package, const QString& safety, const QString& bak)
{
    BakRefresh r;
    if (platform::replaceFileWithCopy(package, bak, &r.why, platform::kSourceModeAlways))
        return r;
    // The package and its .bak stay a pair: the old package goes back by
    // renaming its safety copy, which needs no room on a disk that had
    // none for the copy.
    log4me::LogInfo(QStringLiteral("save failed: cannot refresh ") + bak + QStringLiteral(": ") + r.why);
    QString back;
    if (platform::moveFile(safety, package, &back)) {
        r.rolledBack = true;
        return r;
    }
    // The new package stays in place, and the bidder is told so.
    log4me::LogInfo(QStringLiteral("save: cannot put the package back from ") + safety + QStringLiteral(": ") + back);
    r.stale = true;
    return r;
}

// After the save's own message: a full disk named with its folder (the
// files stayed as they were), or a saved bid whose .bak is the last one.
void tellWhy(const OpenBidState& state, platform::Prompter& prompter, bool sayFullDisk, const BakRefresh& refresh,
             const QString& bak)
{
    if (sayFullDisk) {
        const QString full = noRoomFolder(state);
        if (!full.isEmpty())
            prompter.message(QStringLiteral("磁盘空间不足，投标内容未能保存：%1\n投标文件和备份文件仍是上次保存的内容。")
                                 .arg(QDir::toNativeSeparators(full)),
                             QStringLiteral("提示"), platform::Prompter::Icon::Warning);
    }
    if (refresh.stale)
        prompter.message(QStringLiteral("投标内容已保存，但备份文件未能更新（%1）：%2\n备份文件仍是上次保存的内容。")
                             .arg(common::failureReasonText(refresh.why), QDir::toNativeSeparators(bak)),
                         QStringLiteral("提示"), platform::Prompter::Icon::Warning);
}

} // namespace

bool saveEnabled(const OpenBidState& state)
{
    return !state.isLocked && state.gTenderOpen && state.ContentChanged;
}

SaveOutcome actSaveExecute(OpenBidState& state, platform::Prompter& prompter, OpenBidHooks& hooks,
                           bool withSender)
{
    // Only an open, unlocked bid saves; the lock holds while it runs.
    if (!state.gTenderOpen || state.isLocked)
        return SaveOutcome::NotRun;
    state.isLocked = true;
    hooks.hideWait();
    bool failed = false;
    CleanUp cleanUp{[&] {
        hooks.hideWait();
        // A failed save keeps the mark, so that closing still asks.
        state.ContentChanged = failed;
        state.isLocked = false;
    }};
    hooks.showWait(QString());
    // The workbook is closed and the package copied to the safety file.
    hooks.closeExcelPage();
    hooks.showWait(QStringLiteral("正在备份，请稍候..."));
    velCommon::UnlockProjectFile();
    const QString safety = safetyFileFor(state.gTenderFile);
    const QString bak = bakFileFor(state.gTenderFile);
    // The safety copy is the save's way back: without it nothing is written.
    // While the save runs it is a second name of the package, whose bytes
    // the save never changes (the package is only ever replaced whole, by
    // rename), so nothing is copied; a safety copy that stays beside the
    // package becomes a file of its own (standApart).
    const bool safetyMade = platform::replaceFileWithLink(state.gTenderFile, safety);
    hooks.showWait(QStringLiteral("正在保存文件信息，请稍候..."));
    SaveOutcome outcome = SaveOutcome::NotRun;
    // The documents and the manifest are written and the work folder packed.
    if (state.gProject) {
        ++state.FSaveCount;
        bool packed = false;
        bool told = false;   // a failure box named the cause
        const WorkFilesUndo undo({state.gProjectXmlFile, state.gWorkListFile, state.gFileListXml},
                                 QFileInfo(QDir::cleanPath(state.gWorkDir)).absolutePath());
        try {
            if (!safetyMade)
                throw std::runtime_error("no safety copy of the package");
            ziplayer::giveBackFreeMemory();
            QHash<QString, QString> written;
            written.insert(QDir::cleanPath(QFileInfo(state.gProjectXmlFile).absoluteFilePath()),
                           writeDocument(state.gProject, state.gProjectXmlFile));
            if (state.gWorkList)
                written.insert(QDir::cleanPath(QFileInfo(state.gWorkListFile).absoluteFilePath()),
                               writeDocument(state.gWorkList, state.gWorkListFile));
            const QString manifestXml =
                model::Annex::RebuildFileList(state.gWorkDir, state.gProject, state.gFileList, written);
            QString error;
            if (!xmlbind::saveXmlText(manifestXml, state.gFileListXml, xmlbind::FileForm::readable(), &error,
                                      platform::Durability::Scratch))
                throw std::runtime_error(error.toStdString());
            exportpack::PackContext pack;
            pack.workDir = state.gWorkDir;
            pack.fileList = state.gFileList;
            pack.workListFile = state.gWorkListFile;
            pack.progress = [&hooks](int p) {
                hooks.progress(p);
                hooks.pumpMessages();
            };
            pack.fileFailure = [&prompter, &told](int code, const QString& message) {
                told = true;
                prompter.message(extractFailureMessage(code, common::failureReasonText(message)),
                                 QStringLiteral("提示"), platform::Prompter::Icon::Error);
            };
            ziplayer::giveBackFreeMemory();
            packed = exportpack::EgpPack(state.gTenderFile, 0, pack);
            ziplayer::giveBackFreeMemory();
        } catch (const std::exception& e) {
            log4me::LogInfo(QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
            packed = false;
        }
        const BakRefresh refresh = packed ? refreshBak(state.gTenderFile, safety, bak) : BakRefresh{};
        packed = packed && !refresh.rolledBack;
        if (!packed)
            undo.restore();
        QString word;
        if (packed) {
            QFile::remove(safety);
            word = QStringLiteral("成功");
            outcome = SaveOutcome::Saved;
        } else {
            // The package is only ever replaced by a complete new one, so
            // it still holds the last good state; the safety copy stays.
            standApart(safety, state.gTenderFile);
            word = QStringLiteral("失败！");
            failed = true;
            outcome = SaveOutcome::Failed;
        }
        hooks.hideWait();
        if (withSender)
            hooks.smartMessage(QStringLiteral("保存") + word + QStringLiteral("!"));
        tellWhy(state, prompter, withSender && failed && !told, refresh, bak);
        state.statusSaveText = QStringLiteral("保存内容:") + word;
        velCommon::LockProjectFile(state.gTenderFile);
    }
    if (!state.gProject)
        standApart(safety, state.gTenderFile);
    // The page shown before the save comes back.
    hooks.reshowContentNode();
    return outcome;
}

} // namespace opensave
