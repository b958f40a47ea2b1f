// The main window's bid generation action.

#include "shell/formMain.h"
#include "export/forms/frmXuanZeZhengShu.h"

#include "model/BIDDATARules.h"
#include "shell/BidGeneration.h"
#include "common/ClientHelpers.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "docgen/pdf/RunTempScope.h"
#include "docgen/pdf/SplitEncrypt.h"
#include "export/ExportFolderCheck.h"
#include "export/layouts/ExportRoads.h"
#include "model/NodeWalk.h"
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include "shell/MainWindowSupport.h"
#include "docgen/pdf/BidPdfSettings.h"
#include "bid/forms/MergeRoads.h"
#include <algorithm>
#include "common/update/AutoUpdate.h"
#include "shell/OrlindeTrace.h"
#include "bid/BidSave.h"
#include "bid/PackageFiles.h"
#include "shell/PackagePage.h"
#include "bid/PackageSelect.h"
#include "bid/forms/ProgramPage.h"
#include "bid/TenderInfo.h"
#include "bid/TenderOpen.h"
#include "shell/TenderPages.h"
#include "common/update/VersionCheck.h"
#include "content/ContentWorkbench.h"
#include "boq/dm_Unit.h"
#include "shell/frmAbout.h"
#include "common/forms/frmWait.h"
#include "common/ClientCode.h"
#include "common/OfficeProbe.h"
#include "bid/forms/frmRMB.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace mainwin;

namespace {

// Generates the bid's PDFs, either for proofreading in the window through runGenerateAction or for
// immediate export through tbwj_btnCreatePDFClick. Both lock the window, save changes, check the
// content, run the merge member of the tender's layout, add an anonymous part where needed, and
// split the result. They share FBidPdfOutputs, which must be emptied before each merge because
// success is judged by what the merge put there. FCreatePdfCount equal to FSaveCount means that
// the PDFs belong to the saved bid, and then the user is asked before they are made again. The
// button's road goes on to certificates and the layout's export.
const QString kHint = QStringLiteral("提示");
// What a No to the question whether to generate again leaves.
const QString kKeptPdfs = QStringLiteral("没有重新生成：投标文件仍是上次生成的PDF文件。");
const QString kNoCertificate = QStringLiteral("没有选择证书， 不能导出投标文件！");

// Takes the layout fields out of the project once, so that the choice of member, the split and the
// export of one run work from the same values. Without a project the fields keep their defaults.
bidgen::LayoutFields layoutFields(const model::BIDDATA::IXMLPROJECT& project)
{
    bidgen::LayoutFields f;
    if (!project)
        return f;
    f.DBDCLX = project->findDBDCLX();
    f.TbwjPdfScfs = project->findTbwjPdfScfs();
    f.FBKB = project->findFBKB();
    f.PSLB = project->findPSLB();
    f.HASKEY = project->findHASKEY();
    return f;
}

// Ends the processes showing the tender file on every way out of the run.
struct TenderWindowsEnd {
    QString name;
    void operator()() const
    {
        // Matches processes by window title, here the tender's file name. An empty name, as when
        // there is no tender file, ends nothing.
        if (!name.isEmpty())
            ClientHelpers::KillProcessesByWindowTitle(name);
    }
};

} // namespace

// Gives the file list the stated share of the width and the viewer the rest. At 15 percent of 333
// the integer division gives 49, and the viewer gets 284, so no pixel is lost. A panel narrower
// than 100, perhaps not laid out yet, is counted as 100; at 0 percent the list gets no width.
void TfrmMain::setTbwjSplit(int percent)
{
    FTbwjSplitPercent = percent;
    const int width = std::max(tbwjPanel->width(), 100);
    const int left = width * percent / 100;
    tbwjPanel->setSizes({left, width - left});
}

// Shows the file named by gBidPdfFile. An empty name, a missing file and a load that throws a
// standard exception all return false, and the last is also logged, so callers need no handling of
// their own.
bool TfrmMain::showBidPdf()
{
    const QString file = FBidPdfOutputs.gBidPdfFile;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    try {
        wo_tbwj->LoadFile(file);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("投标PDF不能显示：") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmMain::tbwjFileListBoxClick()
{
    QListWidgetItem* item = tbwjFileListBox->currentItem();
    if (!item)
        return;
    // The item holds the bare file name as user data, while its text is only for display. The
    // chosen file becomes gBidPdfFile before it is shown, but the marker wo_tbwjTag moves only if
    // the viewer could load it.
    FBidPdfOutputs.gBidPdfFile = FOpenBid.gPdfOutputDir + QLatin1Char('/') + item->data(Qt::UserRole).toString()
                                 + QStringLiteral(".pdf");
    if (showBidPdf())
        wo_tbwjTag = tbwjFileListBox->row(item);
}

void TfrmMain::showGenerationResult()
{
    WaitGridPanel->hide();
    tbwjPanel->show();
    showPage(tsTbwj);
}

void TfrmMain::actPdfExecute()
{
    if (!requireOpenTender())
        return;
    // Generation drives the office.
    waitForOfficeProbe();
    runGenerateAction();
}

void TfrmMain::runGenerateAction()
{
    auto& prompter = platform::Prompter::instance();
    // G1
    if (isLocked())
        return;
    if (FForms.frmWait)
        FForms.frmWait->hide();
    SetisLocked(true);
    if (ContentChanged()) {
        // The lock is lifted for the save and taken again after it, so the save runs on an
        // unlocked bid. The Unlock guard below then frees the lock on each later way out.
        SetisLocked(false);
        actSaveExecute();
        SetisLocked(true);
    }
    struct Unlock {
        TfrmMain* w;
        ~Unlock() { w->SetisLocked(false); }
    } unlock{this};
    // G2
    if (FOpenBid.FCreatePdfCount == FOpenBid.FSaveCount) {
        if (!prompter.ask(QStringLiteral("您已经生成投标文件，是否重新生成？"), kHint)) {
            showGenerationResult();
            RzStatusPane4->setText(kKeptPdfs);
            return;
        }
        FOpenBid.FCreatePdfCount = -1;
    }
    // G3
    pumpEvents();
    // True means findings. This road lets the user go on in spite of them, because its result is
    // only proofread; generationBidDataComplete refuses in the same case.
    if (FForms.frmContent && FForms.frmContent->checkBidData && FForms.frmContent->checkBidData()) {
        if (!prompter.ask(QStringLiteral("录入的投标内容不完整，您确定要生成标书文件吗？"), kHint)) {
            showFindings();
            return;
        }
    }
    // G4
    closeExcelPage();
    // G5
    showPage(tsTbwj);
    setTbwjSplit(0);
    SetisLoading(true);
    WaitGridPanel->show();
    tbwjPanel->hide();
    cntxtMessage->clear();
    cntxtMessage->setText(QStringLiteral("系统正在生成响应文件，请稍等..."));
    pcMain->repaint();
    // G6
    const bidgen::LayoutFields fields = layoutFields(FOpenBid.gProject);
    const TenderWindowsEnd endTenderWindows{QFileInfo(FOpenBid.gTenderFile).fileName()};
    // Ends the tender's windows when the run is left, as the direct call below does before it
    // starts. The guard keeps a reference, so endTenderWindows has to be declared first.
    struct EndWindows {
        const TenderWindowsEnd& end;
        ~EndWindows() { end(); }
    } endWindows{endTenderWindows};
    endTenderWindows();
    FBidPdfOutputs.gBidPdfFile.clear();
    FBidPdfOutputs.gBidPdfDigests.clear();
    FBidPdfOutputs.gBidPdfParts.clear();
    FBidPdfOutputs.tbwjStrList.clear();
    const QString member = bidgen::chooseMergeMember(fields, bidgen::GenerateRoad::Action);
    try {
        // The default member writes where the split and the list look.
        if (!member.isEmpty() && FForms.frmContent)
            FForms.frmContent->runMergeMember(member, member == QLatin1String("actMergeDocExecute") ? FOpenBid.gPdfOutputDir
                                                                                              : QString());
    } catch (const docgen::pdf::SilentAbort&) {
        // The member said why.
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("生成投标文件出错：") + QString::fromUtf8(e.what()));
    }
    // Reached after a normal return and after either handler, so the loading state does not stay
    // on when the merge fails.
    SetisLoading(false);
    // G7
    bool singleFile = false;
    // Exceptions were swallowed above, so success is judged by the recorded outputs. The order
    // counts: the anonymous part is made only once the main generation is accepted, and its
    // failure fails the whole run.
    if (!bidgen::decideGeneration(FBidPdfOutputs, member, fields, &singleFile) || !generateAnonymousPart(member)) {
        RzStatusPane4->setText(QStringLiteral("生成投标文件失败！"));
        cntxtMessage->clear();
        cntxtMessage->setText(QStringLiteral("生成投标文件失败，请检查系统环境！"));
        return;
    }
    // G8
    RzStatusPane4->setText(QStringLiteral("投标文件已经生成，请您校对后执行导出文件！"));
    bool split = false;
    try {
        split = bidgen::splitAndRecord(FBidPdfOutputs, fields, FState.ini.gPdfMaxPages, bidPdfSettings().Password,
                                       FOpenBid.gPdfOutputDir);
    } catch (const docgen::pdf::SilentAbort&) {
        // An abort here returns without a further message. Resetting the outputs keeps the
        // half-split files from being taken for a finished bid.
        FBidPdfOutputs.reset();
        return;
    }
    if (!split) {
        prompter.message(QStringLiteral("分割文件出错！"), kHint);
        return;
    }
    tbwjFileListBox->clear();
    // The label comes from the part code, but the bare name is stored with the item, because
    // tbwjFileListBoxClick builds the path from it.
    for (const QString& name : FBidPdfOutputs.tbwjStrList) {
        auto* item = new QListWidgetItem(bidgen::displayName(FBidPdfOutputs.gBidPdfParts.value(name)));
        item->setData(Qt::UserRole, name);
        tbwjFileListBox->addItem(item);
    }
    wo_tbwjTag = 0;
    // The list marks the PDF the viewer shows.
    if (tbwjFileListBox->count() > 0)
        tbwjFileListBox->setCurrentRow(0);
    showBidPdf();
    // Set only after the merge, the anonymous part and the split have succeeded. The failing
    // returns above leave the counts unequal, so the next start generates without asking.
    FOpenBid.FCreatePdfCount = FOpenBid.FSaveCount;
    showGenerationResult();
    // A single file needs hardly any list: on a panel 1000 wide it gets 10, otherwise 150.
    setTbwjSplit(singleFile && FBidPdfOutputs.tbwjStrList.size() == 1 ? 1 : 15);
}

// --- the PDF tab ------------------------------------------------------------

void TfrmMain::setRtfLabelInfo(QObject* ASender, int AStyleIndex, const QString& AInfo)
{
    // The label is found by the sender's object name, ignoring case, not by its pointer. Another
    // style index, a null sender or an unlisted name is silently ignored, so renaming either label
    // in the form would stop its messages.
    if (AStyleIndex != 1 || !ASender)
        return;
    const QString name = ASender->objectName();
    if (name.compare(QLatin1String("tbwj_RTFlb"), Qt::CaseInsensitive) == 0)
        tbwj_RTFlb->setText(AInfo);
    else if (name.compare(QLatin1String("tbwj_InfoRtflb"), Qt::CaseInsensitive) == 0)
        tbwj_InfoRtflb->setText(AInfo);
}

void TfrmMain::asbtn_dctbwjClick()
{
    if (!FOpenBid.gTenderOpen)
        return;
    if (ContentChanged())
        actSaveExecute();
    showPage(tsTbPdf);
    tbwj_pageCon->setCurrentWidget(tbwj_tsBlank);
}

void TfrmMain::tbwj_btnChoiceFolderClick()
{
    const QString folder = platform::Prompter::instance().chooseFolder(QStringLiteral("请选择生成的PDF文件保存路径："),
                                                                       tbwj_edtSavePath1->text());
    if (!folder.isEmpty())
        tbwj_edtSavePath1->setText(QDir::toNativeSeparators(folder));
}

void TfrmMain::tbwj_btnOpenFolderClick()
{
    // The field shows native separators, while Qt's file functions are given forward slashes. The
    // folder is tested again because it may have been removed since the export filled in the path.
    const QString folder = QDir::fromNativeSeparators(tbwj_edtSavePath2->text());
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        ClientHelpers::OpenFolderInExplorer(folder);
}

namespace {

// The certificate-source dialog of the main window's run, for the
// encryption certificate alone or for both.
bool chooseCertificateSources(TfrmMain* owner, exportpack::ExportState& state, bool seal)
{
    // Owns the dialog only when the window has none, and frees it on return. A dialog that already
    // exists is borrowed and must not be deleted.
    std::unique_ptr<TfrmXuanZeZhengShu> own;
    TfrmXuanZeZhengShu* dialog = owner->forms().frmXuanZeZhengShu;
    if (!dialog) {
        own = std::make_unique<TfrmXuanZeZhengShu>(owner, &state);
        dialog = own.get();
    }
    dialog->setExportState(&state);
    dialog->arrangeFor(seal);
    return dialog->exec() == QDialog::Accepted;
}

} // namespace

// Runs from the folder check to the finished export under one lock. Each step returns false once
// it has dealt with its own refusal, so this method just stops. The folder is checked before the
// lock is taken and before anything is changed.
void TfrmMain::tbwj_btnCreatePDFClick()
{
    // T1
    if (isLocked())
        return;
    if (FForms.frmWait)
        FForms.frmWait->hide();
    const QString saveDir = QDir::fromNativeSeparators(tbwj_edtSavePath1->text().trimmed());
    if (!generationFolderTakesBid(saveDir))
        return;
    SetisLocked(true);
    struct Unlock {
        TfrmMain* w;
        ~Unlock() { w->SetisLocked(false); }
    } unlock{this};
    // Needs the lock to be held already, since it lifts the lock around its save and takes it
    // again.
    dropEarlierExportCopies();
    if (!generateAgainConfirmed() || !generationBidDataComplete())
        return;
    showPdfProgressPage();
    // T6; T10 runs in the guard however the run ends.
    const bidgen::LayoutFields fields = layoutFields(FOpenBid.gProject);
    std::unique_ptr<bidgen::IGenerationEncryption> enc = generationEncryption(fields);
    const TenderWindowsEnd endTenderWindows{QFileInfo(FOpenBid.gTenderFile).fileName()};
    // Holds the encryption by reference and so sees it as it is when the run ends. Being declared
    // after Unlock, it is destroyed first, and the clean-up happens while the window is still
    // locked. Kind 1 skips UnInit here just as it skips Init below.
    struct EndRun {
        TfrmMain* w;
        std::unique_ptr<bidgen::IGenerationEncryption>& enc;
        const TenderWindowsEnd& end;
        ~EndRun()
        {
            if (enc) {
                if (w->exportState().EncCertKind == 1) {
                    LogInfo(QStringLiteral("扫码加密结束！"));
                } else {
                    LogInfo(QStringLiteral("Enc Init q"));
                    enc->UnInit(7);
                }
                enc.reset();
            }
            end();
        }
    } endRun{this, enc, endTenderWindows};
    // The PDFs come first, so no certificate is asked for when the generation has failed.
    if (!generateBidPdfs(fields) || !chooseGenerationCertificates(fields))
        return;
    // Init has to wait until after the certificate dialog, because the dialog decides EncCertKind.
    // Kind 1, encryption by scanning a code, needs no Init.
    if (enc) {
        const int kind = FExportState.EncCertKind;
        if (kind == 1) {
            LogInfo(QStringLiteral("选择了扫码加密！"));
        } else {
            LogInfo(kind == 2 ? QStringLiteral("选择了服务器证书加密：Enc Init q") : QStringLiteral("Enc Init q"));
            enc->Init(7);
            LogInfo(QStringLiteral("Enc Init e"));
        }
    }
    runGenerationExport(fields, saveDir);
}

// T1: the folder answers before the generation and the seals: the bid's
// files are known, its PDFs are not made yet.
bool TfrmMain::generationFolderTakesBid(const QString& saveDir)
{
    auto& prompter = platform::Prompter::instance();
    if (saveDir.isEmpty() || !QFileInfo(saveDir).isDir()) {
        prompter.message(QStringLiteral("请选择保存目录后才能导出！"), kHint);
        return false;
    }
    const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(FOpenBid.gProject);
    // Whether the tender encrypts goes into the estimate of the space needed. The list of PDFs is
    // passed empty because none have been made yet.
    const bool encrypts = exportroads::encrypts(tender.findHASKEY(), tender.findJMLX());
    const QString refused = exportpack::checkExportFolder(
        saveDir, exportpack::exportBytesNeeded(FOpenBid.gWorkDir, FOpenBid.gFileList, {}, encrypts));
    // checkExportFolder answers with the reason for a refusal; an empty text accepts the folder.
    if (!refused.isEmpty()) {
        prompter.message(refused, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return false;
    }
    return true;
}

// T2: the PDF copies an earlier export recorded go first; a changed bid is
// saved.
void TfrmMain::dropEarlierExportCopies()
{
    if (FOpenBid.gFileList) {
        // Runs backwards because deleting an item moves the later ones down. With five items,
        // deleting number 3 turns number 4 into 3, which has already been visited; a forward loop
        // would skip it. Items whose WJLB is not a number stay, and so do kinds other than 4 and
        // 12.
        for (int i = FOpenBid.gFileList->Count() - 1; i >= 0; --i) {
            bool ok = false;
            const int kind = xmlbind::attributeText(FOpenBid.gFileList->Item(i), "WJLB").trimmed().toInt(&ok);
            if (ok && (kind == 4 || kind == 12)) {
                FOpenBid.gFileList->Delete(i);
                SetContentChanged(true);
            }
        }
    }
    // Also saves the deletions just made, since they mark the content as changed.
    if (ContentChanged()) {
        SetisLocked(false);
        actSaveExecute();
        SetisLocked(true);
    }
}

// T3: nothing was generated or exported after a No: the page says so.
bool TfrmMain::generateAgainConfirmed()
{
    if (FOpenBid.FCreatePdfCount != FOpenBid.FSaveCount)
        return true;
    if (!platform::Prompter::instance().ask(QStringLiteral("您已经生成投标文件，是否重新生成？"), kHint)) {
        tbwj_pageCon->setCurrentWidget(tbwj_tsInfo);
        const QString kept = kKeptPdfs + QStringLiteral("没有导出投标文件。");
        RzStatusPane4->setText(kept);
        setRtfLabelInfo(tbwj_InfoRtflb, 1, kept);
        return false;
    }
    FOpenBid.FCreatePdfCount = -1;
    return true;
}

// T4: this road never goes on with findings.
bool TfrmMain::generationBidDataComplete()
{
    pumpEvents();
    if (FForms.frmContent && FForms.frmContent->checkBidData && FForms.frmContent->checkBidData()) {
        platform::Prompter::instance().message(QStringLiteral("录入的投标内容不完整，不能生成标书文件。"), kHint);
        showFindings();
        return false;
    }
    return true;
}

// T5
void TfrmMain::showPdfProgressPage()
{
    closeExcelPage();
    tbwj_pageCon->setCurrentWidget(tbwj_tsProgress);
    tbwj_ProgressBar->show();
    tbwj_ProgressBar->setValue(0);
    RzStatusPane4->setText(QStringLiteral("系统正在生成响应文件，请稍等..."));
    setRtfLabelInfo(tbwj_RTFlb, 1, QStringLiteral("系统正在生成响应文件，请稍等..."));
}

// T6: the run's encryption, when the tender splits its key.
std::unique_ptr<bidgen::IGenerationEncryption> TfrmMain::generationEncryption(const bidgen::LayoutFields& fields)
{
    // A null result means that this tender needs no separate encryption step, and the caller then
    // skips Init and UnInit.
    if (bidgen::splitMode(fields.HASKEY) <= 0)
        return nullptr;
    // A factory set on the window goes before the standard encryption. It may return nothing,
    // which is why the result is tested before its fields are set.
    std::unique_ptr<bidgen::IGenerationEncryption> enc =
        makeGenerationEncryption ? makeGenerationEncryption()
                                 : std::make_unique<bidgen::TEncPackGeneration>(EncPackx, FOpenBid.SupplierKeyKind,
                                                                                FState.ini.gAppGovern);
    if (enc) {
        const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(FOpenBid.gProject);
        enc->setFields(tender.findJMLX(), tender.findSERVER_CERT(), tender.findSFQM(), tender.findGysKeyid(),
                       tender.findmachine_code());
    }
    return enc;
}

// T7, T8: the merge member of the tender's layout, then the split.
bool TfrmMain::generateBidPdfs(const bidgen::LayoutFields& fields)
{
    FBidPdfOutputs.gBidPdfFile.clear();
    FBidPdfOutputs.gBidPdfDigests.clear();
    FBidPdfOutputs.gBidPdfParts.clear();
    FBidPdfOutputs.tbwjStrList.clear();
    const QString member = bidgen::chooseMergeMember(fields, bidgen::GenerateRoad::Button);
    try {
        if (FForms.frmContent)
            FForms.frmContent->runMergeMember(member, member == QLatin1String("actMergeDocExecute") ? FOpenBid.gPdfOutputDir
                                                                                              : QString());
    } catch (const docgen::pdf::SilentAbort&) {
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("生成投标文件出错：") + QString::fromUtf8(e.what()));
    }
    SetisLoading(false);
    RzStatusPane4->setText(QStringLiteral("文件已经生成!"));
    // Success is read from the parts the merge recorded, as exceptions were swallowed above.
    // Without any part the anonymous merge is not even tried.
    if (FBidPdfOutputs.gBidPdfParts.count() == 0 || !generateAnonymousPart(member)) {
        tbwj_pageCon->setCurrentWidget(tbwj_tsInfo);
        RzStatusPane4->setText(QStringLiteral("生成投标文件失败！"));
        setRtfLabelInfo(tbwj_InfoRtflb, 1, QStringLiteral("生成投标文件失败！"));
        return false;
    }
    bool split = false;
    try {
        split = bidgen::splitAndRecord(FBidPdfOutputs, fields, FState.ini.gPdfMaxPages, bidPdfSettings().Password,
                                       FOpenBid.gPdfOutputDir);
    } catch (const docgen::pdf::SilentAbort&) {
        FBidPdfOutputs.reset();
        return false;
    }
    if (!split) {
        platform::Prompter::instance().message(QStringLiteral("分割文件出错！"), kHint);
        return false;
    }
    // The entries belong to an earlier runGenerateAction, whose outputs this run has replaced, so
    // clicking them would ask for outdated files.
    tbwjFileListBox->clear();
    return true;
}

// True means either that no separate part is needed or that it was made and recorded; false means
// that the outputs have been reset and the run must stop.
bool TfrmMain::generateAnonymousPart(const QString& member)
{
    // The default member leaves out the directories only anonymous content
    // fills: their part is made beside the whole bid, as the export page
    // makes it, so that every road packs the same complete bid.
    if (member != QLatin1String("actMergeDocExecute") || !FForms.frmContent || !bidHasAnonymousPart())
        return true;
    const auto lots = model::BIDDATA::bidLots(FOpenBid.gProject);
    if (lots.empty())
        return true;
    // Only the first lot is used, for the member's argument and for the expected file name.
    const QString lot = model::BIDDATA::readable<model::BIDDATA::TXMLPACKAGE>(lots.front()).findID();
    // Kept because the second merge may replace gBidPdfFile; it is put back at the end so that the
    // viewer still opens the whole bid.
    const QString whole = FBidPdfOutputs.gBidPdfFile;
    // The run's name stays the whole bid's, as its member left it.
    const QString runName = FOpenBid.gProject->findRandomNum();
    SetisLoading(true);
    try {
        FForms.frmContent->runMergeMember(QStringLiteral("MergePdf_Fbkb_AB_Generated"), lot);
    } catch (const docgen::pdf::SilentAbort&) {
        // The member said why.
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("生成暗标部分出错：") + QString::fromUtf8(e.what()));
    }
    SetisLoading(false);
    // Restored before the result is tested, so a failed merge does not leave the project with
    // another run name.
    FOpenBid.gProject->setRandomNum(runName);
    const QString file = FOpenBid.gPdfOutputDir + QLatin1Char('/') + lot + QStringLiteral("_FBKB_2.pdf");
    // Named as the step's other outputs are (a new GUID), so that its work
    // copy never meets the export page's part file of the lot.
    const QString name = ClientHelpers::NewGuidStr2();
    // Each test relies on the one before: the file exists, its part is recorded, the file gets its
    // new name, and then the record follows. For lot L1, L1_FBKB_2.pdf becomes the GUID plus .pdf,
    // and the record takes the GUID without the ending, the form in which the file list stores
    // names.
    if (!QFileInfo(file).isFile() || !FBidPdfOutputs.listsPart(QString::fromLatin1(docgen::pdf::kAnonymousPartCode))
        || !QFile::rename(file, FOpenBid.gPdfOutputDir + QLatin1Char('/') + name + QStringLiteral(".pdf"))
        || !FBidPdfOutputs.rename(lot, name)) {
        QFile::remove(file);
        // Drops the whole bid's record too, since a bid without its anonymous part would be
        // incomplete.
        FBidPdfOutputs.reset();
        return false;
    }
    FBidPdfOutputs.gBidPdfFile = whole;
    return true;
}

// T9: every ending of the dialog stores the kinds, but only OK goes on: a
// cancelled choice seals and exports nothing.
bool TfrmMain::chooseGenerationCertificates(const bidgen::LayoutFields& fields)
{
    // HASKEY 1 asks for the encryption certificate alone and 2 for the sealing one as well; with
    // any other value the run goes on without a dialog.
    if (fields.HASKEY != QLatin1String("1") && fields.HASKEY != QLatin1String("2"))
        return true;
    const bool seal = fields.HASKEY == QLatin1String("2");
    // A chooseCertificates function set on the window takes the place of the dialog.
    const bool chosen =
        chooseCertificates ? chooseCertificates(seal, true) : chooseCertificateSources(this, FExportState, seal);
    if (chosen)
        return true;
    tbwj_ProgressBar->hide();
    tbwj_pageCon->setCurrentWidget(tbwj_tsInfo);
    RzStatusPane4->setText(kNoCertificate);
    setRtfLabelInfo(tbwj_InfoRtflb, 1, kNoCertificate);
    return false;
}

// The export routine of the tender's layout into the chosen folder.
void TfrmMain::runGenerationExport(const bidgen::LayoutFields& fields, const QString& saveDir)
{
    tbwj_ProgressBar->hide();
    if (!layoutExports) {
        notAvailable();
        return;
    }
    const QString routine = bidgen::layoutExportFor(fields.DBDCLX);
    // The export runs first, whatever the routine; the name only decides whether the completion
    // page appears. That page's path field is what tbwj_btnOpenFolderClick opens, so it is filled
    // before the page is shown.
    if (bidgen::runLayoutExport(*layoutExports, routine, saveDir) && routine == QLatin1String("axmdb_Export")) {
        tbwj_edtSavePath2->setText(QDir::toNativeSeparators(saveDir));
        tbwj_pageCon->setCurrentWidget(tbwj_tsComplete);
    }
}
