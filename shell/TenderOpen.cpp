/*
 * Opens a tender package: unpacks it into a fresh work folder, walks the manifest, loads and
 * checks the project, and fills OpenBidState and the pages through OpenBidHooks. The order
 * matters: the old work folder goes before the new one is filled, the recovery copy is written
 * after the manifest has passed, and the project enters the state after its own checks. Once a
 * file is chosen, a guard object hides the wait box, clears the change and lock flags and
 * publishes the state on leaving.
 */
#include "shell/TenderOpen.h"

#include "model/BIDDATARules.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/MachineIdentity.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "model/AnnexRules.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "shell/BidSave.h"
#include "shell/DocNodes.h"
#include "shell/ProductTables.h"
#include "shell/ProjectUpkeep.h"
#include "suite_version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace opensave {

using xmlbind::IXMLNode;
using xmlbind::ItemForm;
using platform::Prompter;

namespace {

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");
const QString kRestoreQuestion = QStringLiteral("打开当前文件错误,是否从备份文件自动恢复？");

// Runs the clean-up of the road on every path, exceptions included.
struct CleanUp {
    std::function<void()> run;
    // An empty function is skipped, since calling it would throw from a destructor, which ends the
    // program.
    ~CleanUp() { if (run) run(); }
};

// Serves up to three extractions in one open: the package, the package again after a restore, and
// the recovery copy into the scratch folder.
class Extractor {
public:
    Extractor(Prompter& prompter, OpenBidHooks& hooks, const ziplayer::ExtractLimits& limits)
        : m_prompter(prompter), m_hooks(hooks), m_limits(limits) {}

    // Good when nothing failed; a file that could not be written shows the
    // archive failure box first.
    bool extract(const QString& archive, const QString& target)
    {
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
        // Other failures are just logged here and left to the caller, which shows its own box for
        // the package and gives up the missing file for the recovery copy.
        if (r.status == ziplayer::ZipStatus::FileFailure)
            m_prompter.message(QString::fromUtf8(kExtractFailureText) + QLatin1Char('\n') + QLatin1Char('[')
                                   + QString::number(r.code) + QStringLiteral("]:") + r.message
                                   + (r.entry.isEmpty() ? QString() : QStringLiteral(" ") + r.entry),
                               kHint, Prompter::Icon::Error);
        return false;
    }

private:
    Prompter& m_prompter;
    OpenBidHooks& m_hooks;
    ziplayer::ExtractLimits m_limits;
};

} // namespace

// Cuts the name at its first dot: with the root /work/ and the package /dl/Site.v2.egp the folder
// is /work/Site. bakFileFor cuts at the last dot instead.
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

// /dl/Site.v2.egp gives /dl/Site.v2.bak. A dot at position 0 does not count as the start of an
// extension, so /dl/.egp gives /dl/.egp.bak and not /dl/.bak.
QString bakFileFor(const QString& packageFile)
{
    const QFileInfo fi(packageFile);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return fi.absolutePath() + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".bak");
}

QString safetyFileFor(const QString& packageFile)
{
    const QFileInfo bak(bakFileFor(packageFile));
    return bak.absolutePath() + QStringLiteral("/~") + bak.fileName();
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

// NothingDone and AlreadyOpen return before the clean-up guard exists, so they publish nothing.
// Stopped covers failures of the folders, the archive or the manifest. NoTender and ProgramCloses
// set gTenderOpen to false; the first also disables the open button, the second closes the main
// window.
OpenOutcome actOpenExecute(OpenBidState& state, Prompter& prompter, OpenBidHooks& hooks,
                           const OpenOptions& options)
{
    const QString appTitle = options.appTitle.isEmpty() ? QStringLiteral("投标文件制作系统") : options.appTitle;
    const QString programVersion = options.programVersion.isEmpty() ? QStringLiteral(SUITE_VERSION)
                                                                    : options.programVersion;
    // 1-2
    hooks.hideWait();
    // A refusal skips the save and the open goes on. The flag stays set if no file is chosen next,
    // so the question comes again at the next try; once an open starts, the clean-up clears it.
    if (state.ContentChanged
        && prompter.ask(QStringLiteral("投标内容已经被改动，您确定要保存吗？"), kHint))
        actSaveExecute(state, prompter, hooks, true);

    // 3: the file
    QString file;
    if (options.fromCommandLine && !options.cmdLineFile.isEmpty()) {
        if (options.cmdLineFile == state.gTenderFile)
            return OpenOutcome::NothingDone;
        file = options.cmdLineFile;
    } else {
        file = prompter.chooseOpenFile(
            QStringLiteral("打开"), options.openDialogDir,
            QStringLiteral("资格预审或招标文件 (*.egp *.zs);;招标文件 (*.egp);;资格预审文件 (*.zs);;所有文件 (*)"));
        if (file.isEmpty())
            return OpenOutcome::NothingDone;
        if (file == state.gTenderFile) {
            prompter.message(QStringLiteral("此文件已经被打开!"), appTitle);
            return OpenOutcome::AlreadyOpen;
        }
    }

    // 26: clean-up on every path from here on
    CleanUp cleanUp{[&] {
        hooks.hideWait();
        state.ContentChanged = false;
        state.isLocked = false;
        // Publishing last hands on whatever the open had set when it ended, including
        // gTenderDbFile, gWorkListFile and the work log, which are filled after the publish of
        // step 21.
        publishGlobals(state);
    }};

    // 4-6
    hooks.showWait(QStringLiteral("正在读取文件信息，请稍候..."));
    state.certcode.clear();
    log4me::LogInfo(QStringLiteral("open tender file: ") + file);
    try {
        ClientHelpers::ClearReadOnlyAttr(file);
    } catch (const std::exception& e) {
        // The failure is shown and the open goes on, since a read-only package can still be read.
        prompter.message(QStringLiteral("打开文件错误！请去掉文件的“只读”属性。 ") + QLatin1Char('\n')
                             + QString::fromLocal8Bit(e.what()),
                         appTitle);
    }
    state.gTenderFile = file;
    ClientHelpers::KillProcessesByWindowTitle(QFileInfo(file).fileName());

    // 7
    state.gWorkDir = workDirFor(options.workRoot, file);
    state.gPdfOutputDir = state.gWorkDir + QStringLiteral("/pdfoutput");
    state.gTbFilePutDir = state.gWorkDir + QStringLiteral("/tbFilePut");
    state.gQzFileDir = state.gWorkDir + QStringLiteral("/qzFile");
    state.gFileListXml = state.gWorkDir + QStringLiteral("/filelist.xml");
    const QString scratch = state.gPdfOutputDir + QStringLiteral("Back");

    // 8
    if (QFileInfo::exists(scratch) && !velCommon::ShellDeletePath(scratch)) {
        hooks.hideWait();
        prompter.message(QStringLiteral("打开投标文件出错！请重新启动电脑后再打开投标文件！！"), kHint);
        return OpenOutcome::Stopped;
    }
    // 9
    if (QFileInfo::exists(state.gWorkDir)) {
        // The folder is renamed to a free random name beside it and then deleted. On Windows a
        // folder with an open file in it cannot be renamed, so the open stops with the old content
        // whole instead of half deleted.
        QString moved;
        do {
            moved = QFileInfo(state.gWorkDir).absolutePath() + QLatin1Char('/') + BidEncDec::NewRandomKeyHex();
        } while (QFileInfo::exists(moved));
        const bool gone = QDir().rename(state.gWorkDir, moved) && velCommon::ShellDeletePath(moved);
        if (!gone) {
            hooks.hideWait();
            prompter.message(QStringLiteral("打开投标文件出错！请重新启动电脑后再打开投标文件！"), kHint);
            return OpenOutcome::Stopped;
        }
    }
    // 10
    hooks.pumpMessages();
    QDir().mkpath(state.gWorkDir);
    QDir().mkpath(state.gPdfOutputDir);
    QDir().mkpath(state.gTbFilePutDir);
    QDir().mkpath(scratch);
    // Released before the extraction and taken again after it, because a restore in between
    // replaces the package file, which a held lock could prevent.
    velCommon::UnlockProjectFile();

    // 11
    Extractor extractor(prompter, hooks, options.limits);
    // Step 16 makes this copy once the manifest has passed, and only when there is none or it is
    // under 50 bytes. A package that fails to unpack therefore does not replace an earlier copy.
    const QString bak = bakFileFor(file);
    bool good = extractor.extract(file, state.gWorkDir);
    if (!good && QFileInfo::exists(bak) && prompter.ask(kRestoreQuestion, kHint)) {
        // The package itself is overwritten by the copy, then unpacked once more into the same
        // folder. If the copy fails, good stays false and the open stops.
        if (platform::replaceFileWithCopy(bak, file))
            good = extractor.extract(file, state.gWorkDir);
    }
    if (!good) {
        hooks.hideWait();
        prompter.message(QStringLiteral("招标文件格式错误或已损坏,无法打开,请重新下载后再试"), kError,
                         Prompter::Icon::Error);
        return OpenOutcome::Stopped;
    }
    // 12
    velCommon::LockProjectFile(file);

    // 13
    QDir().mkpath(state.gWorkDir + QStringLiteral("/resources/tb"));
    if (!QFileInfo(state.gFileListXml).isFile()) {
        hooks.hideWait();
        prompter.message(QStringLiteral("招标文件格式内部错误，缺少filelist.xml文件,无法打开"), kError,
                         Prompter::Icon::Error);
        return OpenOutcome::Stopped;
    }
    // 14: the manifest walk; a missing listed file may come back from the
    // recovery copy, which is extracted once into the scratch folder.
    bool bakExtracted = false;
    bool bakGood = false;
    // Handed to the manifest walk. The recovery copy is unpacked at the first missing file, and
    // bakGood keeps the result for the later ones: three missing files mean one extraction and up
    // to three questions.
    auto recover = [&](const model::Annex::IXMLFILE_& entry, const QString& target) {
        if (!QFileInfo::exists(bak))
            return false;
        if (!bakExtracted) {
            // Set before the extraction, so a copy that fails to unpack is not tried again for the
            // next file.
            bakExtracted = true;
            bakGood = extractor.extract(bak, scratch);
        }
        const QString fromBak = xmlbind::resolveStoredPath(scratch, doc::attr(entry, "WJM"));
        if (!bakGood || fromBak.isEmpty() || !QFileInfo(fromBak).isFile()
            || !prompter.ask(kRestoreQuestion, kHint))
            return false;
        QDir().mkpath(QFileInfo(target).absolutePath());
        return platform::replaceFileWithCopy(fromBak, target);
    };
    model::Annex::IXMLANNEX manifest;
    const model::Annex::OpenWalk walk = model::Annex::walkManifestAtOpen(state.gWorkDir, &manifest, recover);
    state.gFileList = manifest;
    state.gManifestFiles.clear();
    for (const auto& [key, wjm] : walk.workbookFiles)
        if (!key.isEmpty())
            state.gManifestFiles.insert(key, wjm);
    // Kept relative to the work folder: /work/Site/pf/a.xml is stored as pf/a.xml, and
    // TfrmPFGL::showEvent puts the folder back in front.
    if (!walk.scoringFile.isEmpty())
        state.gScoringStandardFile = QDir(state.gWorkDir).relativeFilePath(walk.scoringFile);
    // 15
    if (walk.error == QStringLiteral("招标文件中缺少招标数据xml文件。")) {
        prompter.message(walk.error, kError, Prompter::Icon::Error);
        state.gTenderOpen = false;
        hooks.hideWait();
        hooks.disableOpenButton();
        return OpenOutcome::NoTender;
    }
    if (walk.error == QStringLiteral("招标文件中的附件不完整,无法正常打开。")) {
        hooks.hideWait();
        prompter.message(walk.error, kError, Prompter::Icon::Error);
        return OpenOutcome::Stopped;
    }
    // Error texts that match neither comparison above end here, so those two literals must stay
    // equal to the ones walkManifestAtOpen returns, or a plain box turns into an exception.
    if (!walk.error.isEmpty())
        // A manifest that does not read: the application's error handler.
        throw xmlbind::XmlError(xmlbind::ErrorKind::Load, walk.error);
    // 16
    if (!QFileInfo::exists(bak) || QFileInfo(bak).size() < 50)
        platform::replaceFileWithCopy(file, bak);
    QString slashes = state.gWorkDir;
    slashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    hooks.contentSetWorkDir(slashes);
    hooks.contentClearTrees();

    // 17
    state.gProjectXmlFile = walk.projectFile;
    model::BIDDATA::IXMLPROJECT project;
    if (!state.gProjectXmlFile.isEmpty()) {
        try {
            // Works on the file by its path and so has to come before the load, which then reads
            // the file as this call left it.
            NormalizeProjectColumns(state.gProjectXmlFile);
            project = model::BIDDATA::LoadPROJECT(state.gProjectXmlFile);
        } catch (const std::exception& e) {
            log4me::LogInfo(QStringLiteral("bind project failed: ") + QString::fromUtf8(e.what()));
            // A project that fails to load is treated like a missing project file: both reach the
            // branch that ends with NoTender.
            project.reset();
        }
    }
    if (project) {
        // The checks return an empty text for a pass. state.gProject is assigned after this one
        // and the version check, so a project refused by either does not become the current one.
        if (const QString refusal = model::BIDDATA::checkRegionMark(project); !refusal.isEmpty()) {
            prompter.message(refusal, kError, Prompter::Icon::Error);
            state.gTenderOpen = false;
            hooks.showPage(QStringLiteral("tsXMXX"));
            hooks.closeMainWindow();
            return OpenOutcome::ProgramCloses;
        }
        state.ServerKeyKind = CaKindFromCode(doc::text(project, "ServerKeybz"));
        state.AgencyKeyKind = CaKindFromCode(doc::text(project, "DljgKeybz"));
        state.SupplierKeyKind = CaKindFromCode(doc::text(project, "GysKeybz"));
        state.GysKeyid = doc::text(project, "GysKeyid");
        if (const QString refusal = model::BIDDATA::checkProgramVersion(project, programVersion);
            !refusal.isEmpty()) {
            prompter.message(refusal, kError, Prompter::Icon::Error);
            state.gTenderOpen = false;
            hooks.closeMainWindow();
            return OpenOutcome::ProgramCloses;
        }
    } else {
        prompter.message(QStringLiteral("绑定招标xml文件发生错误"), kError, Prompter::Icon::Error);
        state.gTenderOpen = false;
        hooks.hideWait();
        hooks.disableOpenButton();
        return OpenOutcome::NoTender;
    }
    // 18
    state.gProject = project;
    MarkPackageDirectories(project);
    state.gTenderOpen = true;

    // 19
    state.isSelectedPackage = false;
    state.gSinglePackage = false;
    state.HasNonPricePart = state.HasPricePart = state.HasAnonymousPart = false;
    const auto packages = doc::items(project, "PACKAGES", "PACKAGE");
    // chooseSingleLot runs only when no lot is chosen yet, so a choice already stored in the
    // project is left alone.
    state.isSelectedPackage = model::BIDDATA::anyLotChosen(project) || model::BIDDATA::chooseSingleLot(project);
    state.showPackageHint = packages.size() >= 2;
    state.gSinglePackage = packages.size() == 1;

    // 20
    const QString firstPackage = packages.empty() ? QString() : doc::text(packages.front(), "ID");
    // A project without packages is asked about with an empty package ID. gTenderOpen is already
    // true at this point, so a refusal has to take it back before the window closes.
    if (!velHttp_zbwjbbh(options.versionServiceUrl, firstPackage, doc::text(project, "ID"),
                         doc::text(doc::child(project, "VERSION"), "FILE_VERSION"), doc::text(project, "PSLB"),
                         options.timeouts)) {
        prompter.message(QStringLiteral("该文件不是最新版本的文件，招标文件有变更，请重新下载！"), kError,
                         Prompter::Icon::Error);
        state.gTenderOpen = false;
        hooks.closeMainWindow();
        return OpenOutcome::ProgramCloses;
    }
    // 21
    publishGlobals(state);
    // Follows the publish above, so that a page which reads the globals while it is refreshed
    // finds this tender and not the one before.
    hooks.refreshOpenedTender(state);
    LoadProductTables(options.productTables ? *options.productTables : ProductTables::instance(), project);
    hooks.showPage(QStringLiteral("ts_xbzbxx"));
    state.FCreatePdfCount = -1;

    // 23
    if (doc::text(project, "HASKEY") == QLatin1String("2") && !QFileInfo::exists(state.gQzFileDir))
        QDir().mkpath(state.gQzFileDir + QStringLiteral("/resources/tb"));
    hooks.contentHideTabs();
    state.gTenderDbFile = state.gWorkDir + QStringLiteral("/khddb.s3db");
    state.gWorkListFile = state.gWorkDir + QStringLiteral("/TBWorkList.xml");

    // 24: work log and machine record
    model::TBWorkList::OpeningEnvironment env;
    // The record is passed as a function, so nothing is collected here unless openWorkLog calls
    // it. The lambda refers to local variables of this function and must not be called after it
    // returns.
    if (options.machineRecord)
        env.fingerprint = options.machineRecord;
    else
        env.fingerprint = [&] { return collectMachineRecord(programVersion, options.clientCode); };
    const model::TBWorkList::WorkLogOpening opening = model::TBWorkList::openWorkLog(
        state.gWorkDir, doc::text(project, "ID"), doc::text(project, "GYSBH"), env);
    state.gWorkList = opening.log;
    state.gWorkItem = opening.step;

    // 25
    hooks.hideWait();
    hooks.disableOpenButton();
    log4me::LogInfo(QStringLiteral("tender opened: ") + state.gWorkDir);
    return OpenOutcome::Opened;
}

} // namespace opensave
