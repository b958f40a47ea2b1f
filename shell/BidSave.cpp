/*
 * Saves the open bid: the documents and the manifest are written out, then the work folder is
 * packed over the bid file. Two copies guard that step: the safety copy takes the package as it
 * was before packing, the bak copy takes the new one after success. Both go through a temporary
 * file and a rename, so an interrupted copy leaves the old target whole. A scope guard settles the
 * lock, the change mark and the wait window on every way out.
 */
#include "shell/BidSave.h"

#include "common/log4me.h"
#include "common/velCommon.h"
#include "export/EgpPack.h"
#include "model/ProjectUpkeep.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"
#include "shell/PackageFiles.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace opensave {

namespace {

// Runs its function when the scope ends, by return or by exception.
struct CleanUp {
    std::function<void()> run;
    ~CleanUp() { if (run) run(); }
};

bool copyOver(const QString& source, const QString& target)
{
    // The temporary file lies beside the target so that the rename stays within one file system. A
    // leftover from an earlier run goes first, because QFile::copy refuses to overwrite.
    const QString temp = target + QStringLiteral(".copying");
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

void writeDocument(const xmlbind::IXMLNode& root, const QString& file)
{
    QString error;
    // Turns a failed write into an exception reading "file: reason", which the save's catch block
    // logs and treats as a failed save.
    if (!xmlbind::saveXmlText(root->xml(), file, xmlbind::FileForm::readable(), &error))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(file, error).toStdString());
}

} // namespace

bool saveEnabled(const OpenBidState& state)
{
    // Asks for unsaved changes as well, which actSaveExecute does not: called directly, it also
    // saves an unchanged bid.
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
    // Captures failed by reference, so the value at scope end counts, not the one here.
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
    // Taken before anything is packed; a failed copy does not stop the save, it only matters when
    // the safety file is to be removed.
    const bool safetyMade = copyOver(state.gTenderFile, safety);
    hooks.showWait(QStringLiteral("正在保存文件信息，请稍候..."));
    SaveOutcome outcome = SaveOutcome::NotRun;
    // The documents and the manifest are written and the work folder packed.
    if (state.gProject) {
        // Counts attempts, failed ones included.
        ++state.FSaveCount;
        bool packed = false;
        try {
            // A throw from any of these writes skips EgpPack, so the package is not touched.
            writeDocument(state.gProject, state.gProjectXmlFile);
            if (state.gWorkList)
                writeDocument(state.gWorkList, state.gWorkListFile);
            const QString manifestXml =
                model::Annex::RebuildFileList(state.gWorkDir, state.gProject, state.gFileList);
            QString error;
            if (!xmlbind::saveXmlText(manifestXml, state.gFileListXml, xmlbind::FileForm::readable(), &error))
                throw std::runtime_error(error.toStdString());
            exportpack::PackContext pack;
            pack.workDir = state.gWorkDir;
            pack.fileList = state.gFileList;
            pack.workListFile = state.gWorkListFile;
            // Pumping messages lets the user act while packing runs; isLocked turns a second save
            // started that way into NotRun.
            pack.progress = [&hooks](int p) {
                hooks.progress(p);
                hooks.pumpMessages();
            };
            pack.fileFailure = [&prompter](int code, const QString& message) {
                prompter.message(extractFailureMessage(code, message), QStringLiteral("提示"),
                                 platform::Prompter::Icon::Error);
            };
            packed = exportpack::EgpPack(state.gTenderFile, 0, pack);
        } catch (const std::exception& e) {
            log4me::LogInfo(QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
            packed = false;
        }
        QString word;
        if (packed) {
            // The bak copy is tried first, even when no safety copy was made. If it fails, the
            // safety file stays, yet the save still counts as Saved.
            if (copyOver(state.gTenderFile, bak) && safetyMade)
                QFile::remove(safety);
            word = QStringLiteral("成功");
            outcome = SaveOutcome::Saved;
        } else {
            // The package is only ever replaced by a complete new one, so
            // it still holds the last good state; the safety copy stays.
            word = QStringLiteral("失败！");
            failed = true;
            outcome = SaveOutcome::Failed;
        }
        hooks.hideWait();
        if (withSender)
            hooks.smartMessage(QStringLiteral("保存") + word + QStringLiteral("!"));
        state.statusSaveText = QStringLiteral("保存内容:") + word;
        // Taken again after success and failure alike, since the file was unlocked before the
        // copy.
        velCommon::LockProjectFile(state.gTenderFile);
    }
    // The page shown before the save comes back.
    hooks.reshowContentNode();
    return outcome;
}

} // namespace opensave
