#include "bid/TenderOpen.h"

#include "model/BIDDATARules.h"
#include "model/ProjectUpkeep.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/MachineIdentity.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "model/AnnexRules.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "bid/PackageFiles.h"
#include "bid/TempFolderRoom.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "suite_version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace opensave {

using xmlbind::IXMLNode;
using xmlbind::ItemForm;
using platform::Prompter;

namespace {

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");
const QString kRestoreQuestion = QStringLiteral("打开当前文件错误,是否从备份文件自动恢复？");
const QString kBakUnwritable = QStringLiteral("无法写入备份文件：%1\n投标内容将无法保存，请检查投标文件所在文件夹后重新打开。");

// Runs the clean-up of the road on every path, exceptions included.
struct CleanUp {
    std::function<void()> run;
    ~CleanUp() { if (run) run(); }
};

class Extractor {
public:
    Extractor(Prompter& prompter, OpenBidHooks& hooks, const ziplayer::ExtractLimits& limits)
        : m_prompter(prompter), m_hooks(hooks), m_limits(limits) {}

    // Good when nothing failed; a file that could not be written shows the
    // archive failure box first.
    bool extract(const QString& archive, const QString& target)
    {
        m_targetUnwritable = false;
        m_hooks.progress(0);
        const ziplayer::ZipResult r = ziplayer::extractAll(
            archive, target,
            [this](double p) {
                m_hooks.progress(static_cast<int>(std::nearbyint(p)));
                m_hooks.pumpMessages();
                return true;
            },
            m_limits);
        if (r.ok()) {
            m_hooks.progress(100);
            return true;
        }
        log4me::LogInfo(QStringLiteral("extract %1 failed: %2 %3").arg(archive, r.entry, r.message));
        if (r.status == ziplayer::ZipStatus::FileFailure) {
            if (r.code == ENOSPC || r.code == EDQUOT || failedForWantOfRoom(r.message, target)) {
                m_prompter.message(tempFolderFullText(m_roomFolder.isEmpty() ? target : m_roomFolder), kHint,
                                   Prompter::Icon::Warning);
                m_targetUnwritable = true;
                return false;
            }
            m_prompter.message(extractFailureMessage(r.code, r.message)
                                   + (r.entry.isEmpty() ? QString() : QStringLiteral(" ") + r.entry),
                               kHint, Prompter::Icon::Error);
            m_targetUnwritable = !platform::probeWritable(target);
        }
        return false;
    }
    // The last extraction failed because the target folder takes no more
    // files (full, read-only, taken away): no other copy of the package
    // would do better.
    bool targetUnwritable() const { return m_targetUnwritable; }
    // The folder a full disk is said for (the temp folder's work root).
    void setRoomFolder(const QString& folder) { m_roomFolder = folder; }

private:
    Prompter& m_prompter;
    OpenBidHooks& m_hooks;
    ziplayer::ExtractLimits m_limits;
    QString m_roomFolder;
    bool m_targetUnwritable = false;
};

} // namespace

QString workDirFor(const QString& workRoot, const QString& packageFile)
{
    const QString name = QFileInfo(packageFile).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QString stem = ClientHelpers::SanitizeFileName(dot >= 0 ? name.left(dot) : name).trimmed();
    // A name that starts with "." would make the work root itself the work
    // folder, which the open then removes.
    if (stem.isEmpty())
        stem = QStringLiteral("_");
    QString root = workRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QLatin1Char('/') + stem;
}

model::TBWorkList::MachineFingerprint collectMachineRecord(const QString& programVersion,
                                                           const QString& clientCode)
{
    model::TBWorkList::MachineFingerprint m;
    m.cpuId = MachineIdentity::GetCpuIdText();
    m.diskSerial = MachineIdentity::GetDiskSerialText();
    m.mac = MachineIdentity::GetAdapterMACs();
    m.ip = MachineIdentity::GetAdapterIPs() + QLatin1Char(';') + MachineIdentity::GetPublicIP();
    m.fileVersion = programVersion;
    m.osName = MachineIdentity::GetWinVerName();
    m.machineGuid = MachineIdentity::GetMachineGuid();
    m.boardUuid = MachineIdentity::GetBoardUUID();
    m.clientCode = clientCode;
    return m;
}

namespace {

// One stage's result: a typed failure beside the text the user was shown.
struct Stage {
    OpenFailure failure = OpenFailure::None;
    QString message;
    bool ok() const { return failure == OpenFailure::None; }
};

Stage fail(OpenFailure failure, const QString& message = QString())
{
    return Stage{failure, message};
}

// The road's stages share the state, the windows' seams and the options.
class OpenRoad {
public:
    OpenRoad(OpenBidState& state, Prompter& prompter, OpenBidHooks& hooks, const OpenOptions& options)
        : m_state(state), m_prompter(prompter), m_hooks(hooks), m_options(options),
          m_extractor(prompter, hooks, options.limits)
    {
        m_appTitle = options.appTitle.isEmpty() ? QStringLiteral("投标文件制作系统") : options.appTitle;
        m_programVersion = options.programVersion.isEmpty() ? QStringLiteral(SUITE_VERSION) : options.programVersion;
    }

    // Offers to save a changed bid before another package replaces it.
    void saveChangedBid()
    {
        m_hooks.hideWait();
        if (m_state.ContentChanged && m_prompter.ask(QStringLiteral("投标内容已经被改动，您确定要保存吗？"), kHint)
            && m_options.saveBid)
            m_options.saveBid(m_state);
    }

    // The package named on the command line, or the one the user picks.
    Stage chooseFile()
    {
        if (m_options.fromCommandLine && !m_options.cmdLineFile.isEmpty()) {
            m_file = realPackagePath(m_options.cmdLineFile);
            if (m_file == m_state.gTenderFile)
                return fail(OpenFailure::Cancelled);
            return {};
        }
        m_file = m_prompter.chooseOpenFile(
            QStringLiteral("打开"), m_options.openDialogDir,
            QStringLiteral("资格预审或招标文件 (*.egp *.zs);;招标文件 (*.egp);;资格预审文件 (*.zs);;所有文件 (*)"));
        if (m_file.isEmpty())
            return fail(OpenFailure::Cancelled);
        m_file = realPackagePath(m_file);
        if (m_file == m_state.gTenderFile) {
            const QString text = QStringLiteral("此文件已经被打开!");
            m_prompter.message(text, m_appTitle);
            return fail(OpenFailure::AlreadyOpen, text);
        }
        return {};
    }

    // Frees the package, names the work folders and makes them empty.
    Stage prepareWorkFolder()
    {
        m_hooks.showWait(QStringLiteral("正在读取文件信息，请稍候..."));
        m_state.certcode.clear();
        log4me::LogInfo(QStringLiteral("open tender file: ") + m_file);
        try {
            ClientHelpers::ClearReadOnlyAttr(m_file);
        } catch (const std::exception& e) {
            m_prompter.message(QStringLiteral("打开文件错误！请去掉文件的“只读”属性。 ") + QLatin1Char('\n')
                                   + QString::fromLocal8Bit(e.what()),
                               m_appTitle);
        }
        m_previousTenderFile = m_state.gTenderFile;
        m_state.gTenderFile = m_file;
        ClientHelpers::KillProcessesByWindowTitle(QFileInfo(m_file).fileName());

        m_state.gWorkDir = workDirFor(m_options.workRoot, m_file);
        m_state.gPdfOutputDir = m_state.gWorkDir + QStringLiteral("/pdfoutput");
        m_state.gTbFilePutDir = m_state.gWorkDir + QStringLiteral("/tbFilePut");
        m_state.gQzFileDir = m_state.gWorkDir + QStringLiteral("/qzFile");
        m_state.gFileListXml = m_state.gWorkDir + QStringLiteral("/filelist.xml");
        m_scratch = m_state.gPdfOutputDir + QStringLiteral("Back");

        // Work folders hold the bid: only under a root no other user can
        // reach, and nothing is removed under one that fails the check.
        QString why;
        int code = 0;
        if (!platform::ensurePrivateFolder(m_options.workRoot, &why, &code))
            return unwritable(code, why);
        if (QFileInfo::exists(m_scratch) && !velCommon::ShellDeletePath(m_scratch))
            return stop(OpenFailure::WorkFolderBusy,
                        QStringLiteral("打开投标文件出错！请重新启动电脑后再打开投标文件！！"), kHint);
        // An earlier work folder of the same name is moved aside and removed.
        if (QFileInfo::exists(m_state.gWorkDir)) {
            QString moved;
            do {
                moved = QFileInfo(m_state.gWorkDir).absolutePath() + QLatin1Char('/') + BidEncDec::NewRandomKeyHex();
            } while (QFileInfo::exists(moved));
            const bool gone = QDir().rename(m_state.gWorkDir, moved) && velCommon::ShellDeletePath(moved);
            if (!gone)
                return stop(OpenFailure::WorkFolderBusy,
                            QStringLiteral("打开投标文件出错！请重新启动电脑后再打开投标文件！"), kHint);
        }
        m_hooks.pumpMessages();
        if (const Stage s = makeWorkFolders(); !s.ok())
            return s;
        velCommon::UnlockProjectFile();
        // A tender that cannot fit is refused before anything is extracted.
        m_extractor.setRoomFolder(m_options.workRoot);
        if (m_options.checkRoom) {
            const QString shortage = tempFolderShortage(m_options.workRoot, openRoomNeeded(m_file));
            if (!shortage.isEmpty())
                return stop(OpenFailure::TempFolderFull, shortage, kHint, Prompter::Icon::Warning);
        }
        return {};
    }

    // Extracts the package; a damaged one (it does not extract, or its
    // manifest does not read) may be replaced by its .bak copy (the user is
    // asked). The package stays locked afterwards.
    Stage extractWithRecovery()
    {
        m_bak = bakFileFor(m_file);
        const bool good = m_extractor.extract(m_file, m_state.gWorkDir);
        if (!good && m_extractor.targetUnwritable())
            return stopShown(OpenFailure::WorkFolderUnwritable);
        if (!good)
            return recoverFromBak();
        velCommon::LockProjectFile(m_file);
        return {};
    }

    // The package is damaged. Its .bak is offered only when it is sound
    // (it extracts and its manifest reads: it is extracted into the emptied
    // work folder first), and it replaces the package only on Yes; else the
    // open stops and package and .bak stay as they were.
    Stage recoverFromBak()
    {
        const auto damaged = [this] {
            return stop(OpenFailure::ExtractFailed, QStringLiteral("招标文件格式错误或已损坏,无法打开,请重新下载后再试"),
                        kError, Prompter::Icon::Error);
        };
        if (m_recovered || !QFileInfo(m_bak).isFile())
            return damaged();
        velCommon::UnlockProjectFile();
        if (!velCommon::ShellDeletePath(m_state.gWorkDir) && QFileInfo::exists(m_state.gWorkDir))
            return stop(OpenFailure::WorkFolderBusy,
                        QStringLiteral("打开投标文件出错！请重新启动电脑后再打开投标文件！"), kHint);
        if (const Stage s = makeWorkFolders(); !s.ok())
            return s;
        const bool sound = m_extractor.extract(m_bak, m_state.gWorkDir);
        if (!sound && m_extractor.targetUnwritable())
            return stopShown(OpenFailure::WorkFolderUnwritable);
        if (!sound || !manifestReads() || !m_prompter.ask(kRestoreQuestion, kHint))
            return damaged();
        QString why;
        if (!platform::replaceFileWithCopy(m_bak, m_file, &why, platform::kSourceModeAlways)) {
            log4me::LogInfo(QStringLiteral("open: cannot put the .bak back: ") + why);
            return damaged();
        }
        m_recovered = true;
        velCommon::LockProjectFile(m_file);
        return {};
    }

    // The work folder's manifest, when there is one, loads (a missing one
    // is the walk's own message).
    bool manifestReads() const
    {
        return model::Annex::walkManifestAtOpen(m_state.gWorkDir).failure
               != model::Annex::OpenWalkFailure::ManifestUnreadable;
    }

    // Walks filelist.xml; a missing listed file may come back from the
    // .bak copy, which is extracted once into the scratch folder (not when
    // the work folder already is the .bak's: it lacks the same file).
    Stage walkManifest()
    {
        QDir().mkpath(m_state.gWorkDir + QStringLiteral("/resources/tb"));
        if (!QFileInfo(m_state.gFileListXml).isFile())
            return stop(OpenFailure::ManifestMissing,
                        QStringLiteral("招标文件格式内部错误，缺少filelist.xml文件,无法打开"), kError,
                        Prompter::Icon::Error);
        bool bakExtracted = false;
        bool bakGood = false;
        auto recover = [&](const model::Annex::IXMLFILE_& entry, const QString& target) {
            if (m_recovered || !QFileInfo::exists(m_bak))
                return false;
            if (!bakExtracted) {
                bakExtracted = true;
                bakGood = m_extractor.extract(m_bak, m_scratch);
            }
            const QString fromBak = xmlbind::resolveStoredPath(m_scratch, xmlbind::attributeText(entry, "WJM"));
            if (!bakGood || fromBak.isEmpty() || !QFileInfo(fromBak).isFile()
                || !m_prompter.ask(kRestoreQuestion, kHint))
                return false;
            QDir().mkpath(QFileInfo(target).absolutePath());
            return platform::replaceFileWithCopy(fromBak, target, nullptr, platform::kSourceMode);
        };
        model::Annex::IXMLANNEX manifest;
        const model::Annex::OpenWalk walk = model::Annex::walkManifestAtOpen(m_state.gWorkDir, &manifest, recover);
        m_state.gFileList = manifest;
        m_state.gManifestFiles.clear();
        for (const auto& [key, wjm] : walk.workbookFiles)
            if (!key.isEmpty())
                m_state.gManifestFiles.insert(key, wjm);
        if (!walk.scoringFile.isEmpty())
            m_state.gScoringStandardFile = QDir(m_state.gWorkDir).relativeFilePath(walk.scoringFile);
        m_projectFile = walk.projectFile;

        using model::Annex::OpenWalkFailure;
        switch (walk.failure) {
        case OpenWalkFailure::None:
            break;
        case OpenWalkFailure::NoProjectFile:
            m_prompter.message(walk.error, kError, Prompter::Icon::Error);
            return noTender(OpenFailure::TenderDataMissing, walk.error);
        case OpenWalkFailure::FileMissing:
            return stop(OpenFailure::AttachmentsIncomplete, walk.error, kError, Prompter::Icon::Error);
        case OpenWalkFailure::ManifestMissing:
        case OpenWalkFailure::ManifestUnreadable:
            // A package whose manifest does not read is as damaged as one
            // that does not extract: its sound .bak is offered.
            log4me::LogInfo(QStringLiteral("open: the manifest does not read: ") + walk.error);
            if (const Stage s = recoverFromBak(); !s.ok())
                return s;
            return walkManifest();
        }

        // A .bak that is no file (a folder of that name) is as good as none.
        const QFileInfo bak(m_bak);
        if (!bak.isFile() || bak.size() < 50) {
            QString why;
            if (!platform::replaceFileWithCopy(m_file, m_bak, &why, platform::kSourceMode)) {
                // Every save refreshes the .bak and fails without it: the
                // bidder hears of it now, before doing work that cannot be saved.
                log4me::LogInfo(QStringLiteral("open: cannot write ") + m_bak + QStringLiteral(": ") + why);
                m_hooks.hideWait();
                m_prompter.message(kBakUnwritable.arg(QDir::toNativeSeparators(m_bak)), kHint,
                                   Prompter::Icon::Warning);
                m_hooks.showWait(QStringLiteral("正在读取文件信息，请稍候..."));
            }
        }
        QString slashes = m_state.gWorkDir;
        slashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_hooks.contentSetWorkDir(slashes);
        m_hooks.contentClearTrees();
        return {};
    }

    // Binds the project document and checks it: region, program version,
    // lots, and the platform's answer on the tender's version.
    Stage bindAndCheckProject()
    {
        m_state.gProjectXmlFile = m_projectFile;
        model::BIDDATA::IXMLPROJECT project;
        if (!m_state.gProjectXmlFile.isEmpty()) {
            // The product tables are filled while the project file is
            // written; the rows count only once the tender passed its checks.
            const auto fillTables = [this](const model::BIDDATA::IXMLPROJECT& p) {
                m_tablesFill.emplace(*m_options.productTables, p);
            };
            try {
                project = model::BIDDATA::OpenProjectFile(
                    m_state.gProjectXmlFile,
                    m_options.productTables ? std::function<void(const model::BIDDATA::IXMLPROJECT&)>(fillTables)
                                            : nullptr);
            } catch (const std::exception& e) {
                log4me::LogInfo(QStringLiteral("bind project failed: ") + QString::fromUtf8(e.what()));
                project.reset();
                // The project file could not be written again for want of room.
                if (failedForWantOfRoom(QString::fromUtf8(e.what()), m_options.workRoot)) {
                    m_tablesFill.reset();
                    return stop(OpenFailure::TempFolderFull, tempFolderFullText(m_options.workRoot), kHint,
                                Prompter::Icon::Warning);
                }
            }
        }
        if (!project) {
            m_tablesFill.reset();
            const QString text = QStringLiteral("绑定招标xml文件发生错误");
            m_prompter.message(text, kError, Prompter::Icon::Error);
            return noTender(OpenFailure::ProjectUnbound, text);
        }
        if (const QString refusal = model::BIDDATA::checkRegionMark(project); !refusal.isEmpty()) {
            m_prompter.message(refusal, kError, Prompter::Icon::Error);
            m_state.gTenderOpen = false;
            m_hooks.showPage(QStringLiteral("tsXMXX"));
            m_hooks.closeMainWindow();
            return fail(OpenFailure::RegionRefused, refusal);
        }
        m_state.ServerKeyKind = model::BIDDATA::CaKindFromCode(xmlbind::childText(project, "ServerKeybz"));
        m_state.AgencyKeyKind = model::BIDDATA::CaKindFromCode(xmlbind::childText(project, "DljgKeybz"));
        m_state.SupplierKeyKind = model::BIDDATA::CaKindFromCode(xmlbind::childText(project, "GysKeybz"));
        m_state.GysKeyid = xmlbind::childText(project, "GysKeyid");
        if (const QString refusal = model::BIDDATA::checkProgramVersion(project, m_programVersion);
            !refusal.isEmpty())
            return closeProgram(OpenFailure::ProgramTooOld, refusal);

        m_state.gProject = project;
        model::BIDDATA::MarkPackageDirectories(project);
        m_state.gTenderOpen = true;

        // The lot choice: a single lot is chosen for the bidder.
        m_state.isSelectedPackage = false;
        m_state.gSinglePackage = false;
        m_state.HasNonPricePart = m_state.HasPricePart = m_state.HasAnonymousPart = false;
        // Views: node objects for every lot would stay with the document.
        const auto lots = xmlbind::ElementView(project).items("PACKAGES", "PACKAGE");
        m_state.isSelectedPackage = model::BIDDATA::anyLotChosen(project) || model::BIDDATA::chooseSingleLot(project);
        m_state.showPackageHint = lots.size() >= 2;
        m_state.gSinglePackage = lots.size() == 1;

        const QString firstLot = lots.empty() ? QString() : lots.front().childText("ID");
        if (!velHttp_zbwjbbh(m_options.versionServiceUrl, firstLot, xmlbind::childText(project, "ID"),
                             xmlbind::childText(xmlbind::child(project, "VERSION"), "FILE_VERSION"),
                             xmlbind::childText(project, "PSLB"), m_options.timeouts))
            return closeProgram(OpenFailure::VersionOutdated,
                                QStringLiteral("该文件不是最新版本的文件，招标文件有变更，请重新下载！"));
        m_project = project;
        return {};
    }

    // Paths the save would list but could never pack leave the bid now, so
    // that a bid that opened always saves.
    Stage dropUnsaveablePaths()
    {
        for (const QString& line :
             model::Annex::DropUnsaveablePaths(m_state.gWorkDir, m_project, m_state.gFileList))
            log4me::LogInfo(QStringLiteral("open: dropped, no file in the work folder: ") + line);
        return {};
    }

    // The work folder this opening made, and the package's lock, gone; the
    // refused file is no longer the open one, so it can be tried again.
    void dropWorkFolder()
    {
        m_state.gTenderFile = m_previousTenderFile;
        velCommon::UnlockProjectFile();
        if (!m_state.gWorkDir.isEmpty() && QFileInfo(m_state.gWorkDir).isDir()
            && !velCommon::ShellDeletePath(m_state.gWorkDir))
            log4me::LogInfo(QStringLiteral("open: the refused tender's work folder stays: ") + m_state.gWorkDir);
    }

    // The product tables take their rows. A temp folder that has run out
    // of room refuses the tender here, before the windows show it; any other
    // failure (a list that does not convert) is raised once they do.
    Stage fillProductTables()
    {
        if (!m_options.productTables)
            return {};
        try {
            if (m_tablesFill && m_tablesFill->readFrom(m_project)) {
                m_tablesFill->commit();
            } else {
                m_tablesFill.reset();
                model::LoadProductTables(*m_options.productTables, m_project);
            }
        } catch (const std::exception& e) {
            m_tablesFill.reset();
            if (!failedForWantOfRoom(QString::fromUtf8(e.what()), m_options.workRoot)) {
                m_tablesError = std::current_exception();
                return {};
            }
            log4me::LogInfo(QStringLiteral("open: product tables: ") + QString::fromUtf8(e.what()));
            m_state.gTenderOpen = false;
            m_state.gProject.reset();
            return stop(OpenFailure::TempFolderFull, tempFolderFullText(m_options.workRoot), kHint,
                        Prompter::Icon::Warning);
        }
        m_tablesFill.reset();
        return {};
    }

    void forgetRefusedFile() { m_state.gTenderFile = m_previousTenderFile; }

    // The opened tender in the windows.
    void showOpenedTender()
    {
        m_hooks.refreshOpenedTender(m_state);
        if (m_tablesError)
            std::rethrow_exception(std::exchange(m_tablesError, nullptr));
        m_hooks.showPage(QStringLiteral("ts_xbzbxx"));
        m_state.FCreatePdfCount = -1;

        if (xmlbind::childText(m_project, "HASKEY") == QLatin1String("2") && !QFileInfo::exists(m_state.gQzFileDir))
            QDir().mkpath(m_state.gQzFileDir + QStringLiteral("/resources/tb"));
        m_hooks.contentHideTabs();
        m_state.gTenderDbFile = m_state.gWorkDir + QStringLiteral("/khddb.s3db");
        m_state.gWorkListFile = m_state.gWorkDir + QStringLiteral("/TBWorkList.xml");
    }

    // The work log with this PC's record.
    void openWorkLog()
    {
        model::TBWorkList::OpeningEnvironment env;
        if (m_options.machineRecord)
            env.fingerprint = m_options.machineRecord;
        else
            env.fingerprint = [this] { return collectMachineRecord(m_programVersion, m_options.clientCode); };
        const model::TBWorkList::WorkLogOpening opening = model::TBWorkList::openWorkLog(
            m_state.gWorkDir, xmlbind::childText(m_project, "ID"), xmlbind::childText(m_project, "GYSBH"), env);
        m_state.gWorkList = opening.log;
        m_state.gWorkItem = opening.step;

        m_hooks.hideWait();
        m_hooks.disableOpenButton();
        log4me::LogInfo(QStringLiteral("tender opened: ") + m_state.gWorkDir);
    }

private:
    // The work folder and its sub-folders, private and writable.
    Stage makeWorkFolders()
    {
        QString why;
        int code = 0;
        for (const QString& dir : {m_state.gWorkDir, m_state.gPdfOutputDir, m_state.gTbFilePutDir, m_scratch})
            if (!platform::ensurePrivateFolder(dir, &why, &code))
                return unwritable(code, why);
        if (!platform::probeWritable(m_state.gWorkDir, &why, &code))
            return unwritable(code, why);
        return {};
    }

    // The write failure box with its reason; the main window stays.
    Stage unwritable(int code, const QString& reason)
    {
        log4me::LogInfo(QStringLiteral("work folder unusable: ") + reason);
        if (code == ENOSPC || code == EDQUOT)
            return stop(OpenFailure::TempFolderFull, tempFolderFullText(m_options.workRoot), kHint,
                        Prompter::Icon::Warning);
        return stop(OpenFailure::WorkFolderUnwritable, extractFailureMessage(code, reason), kHint,
                    Prompter::Icon::Error);
    }
    // The box was shown already; the main window stays.
    Stage stopShown(OpenFailure failure)
    {
        m_hooks.hideWait();
        return fail(failure);
    }
    // A failure box; the main window stays.
    Stage stop(OpenFailure failure, const QString& text, const QString& caption,
               Prompter::Icon icon = Prompter::Icon::Information)
    {
        m_hooks.hideWait();
        m_prompter.message(text, caption, icon);
        return fail(failure, text);
    }
    // No tender is open afterwards; the open button is disabled.
    Stage noTender(OpenFailure failure, const QString& text)
    {
        m_state.gTenderOpen = false;
        m_hooks.hideWait();
        m_hooks.disableOpenButton();
        return fail(failure, text);
    }
    // The tender is refused and the program ends.
    Stage closeProgram(OpenFailure failure, const QString& text)
    {
        m_prompter.message(text, kError, Prompter::Icon::Error);
        m_state.gTenderOpen = false;
        m_hooks.closeMainWindow();
        return fail(failure, text);
    }

    OpenBidState& m_state;
    Prompter& m_prompter;
    OpenBidHooks& m_hooks;
    const OpenOptions& m_options;
    Extractor m_extractor;
    QString m_appTitle;
    QString m_programVersion;
    QString m_file;
    QString m_previousTenderFile;   // gTenderFile before this opening
    QString m_scratch;
    QString m_bak;
    QString m_projectFile;
    bool m_recovered = false;   // the package was replaced by its .bak
    model::BIDDATA::IXMLPROJECT m_project;
    std::optional<model::ProductTablesFill> m_tablesFill;   // uncommitted until the checks passed
    std::exception_ptr m_tablesError;                        // raised once the tender is shown
};

} // namespace

OpenOutcome outcomeOf(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::None: return OpenOutcome::Opened;
    case OpenFailure::Cancelled: return OpenOutcome::NothingDone;
    case OpenFailure::AlreadyOpen: return OpenOutcome::AlreadyOpen;
    case OpenFailure::WorkFolderBusy:
    case OpenFailure::WorkFolderUnwritable:
    case OpenFailure::TempFolderFull:
    case OpenFailure::ExtractFailed:
    case OpenFailure::ManifestMissing:
    case OpenFailure::AttachmentsIncomplete: return OpenOutcome::Stopped;
    case OpenFailure::TenderDataMissing:
    case OpenFailure::ProjectUnbound: return OpenOutcome::NoTender;
    case OpenFailure::RegionRefused:
    case OpenFailure::ProgramTooOld:
    case OpenFailure::VersionOutdated: return OpenOutcome::ProgramCloses;
    }
    return OpenOutcome::Stopped;
}

OpenOutcome actOpenExecute(OpenBidState& state, Prompter& prompter, OpenBidHooks& hooks,
                           const OpenOptions& options)
{
    OpenRoad road(state, prompter, hooks, options);
    road.saveChangedBid();
    if (const Stage s = road.chooseFile(); !s.ok())
        return outcomeOf(s.failure);

    // From here on every way out leaves the window unlocked and unchanged.
    CleanUp cleanUp{[&] {
        hooks.hideWait();
        state.ContentChanged = false;
        state.isLocked = false;
    }};
    if (const Stage s = road.prepareWorkFolder(); !s.ok()) {
        road.forgetRefusedFile();
        return outcomeOf(s.failure);
    }
    for (Stage (OpenRoad::*stage)() : {&OpenRoad::extractWithRecovery, &OpenRoad::walkManifest,
                                       &OpenRoad::bindAndCheckProject, &OpenRoad::dropUnsaveablePaths,
                                       &OpenRoad::fillProductTables}) {
        if (const Stage s = (road.*stage)(); !s.ok()) {
            // A refused tender leaves no work folder behind, nor its lock.
            road.dropWorkFolder();
            return outcomeOf(s.failure);
        }
    }
    road.showOpenedTender();
    road.openWorkLog();
    return OpenOutcome::Opened;
}

} // namespace opensave
