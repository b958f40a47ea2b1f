// The main window's export step: its page and the export action.

#include "shell/formMain.h"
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
#include "content/formTbnr.h"
#include "boq/forms/FrameTbwj.h"
#include "export/EncPackUnit.h"
#include "export/forms/frmExportMsg.h"
#include "export/layouts/LayoutExport.h"
#include "export/layouts/MenuExport.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "shell/UnitPFGL_HtmlMain.h"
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
#include "bid/ProjectUpkeep.h"
#include "model/NodeWalk.h"
#include "common/forms/UnitJYJG.h"
#include "content/DirectoryTrees.h"
#include "content/Unit_ShowdrdcPdf.h"
#include "content/formTbnr.h"
#include "export/EncPackUnit.h"
#include "export/EncryptAndExport.h"
#include "export/ExportPage.h"
#include "export/PackageRecords.h"
#include "export/PartPdfs.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "bid/forms/ContentTreeNodes.h"
#include "export/ca/CaDialogs.h"
#include <QCheckBox>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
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

// Drives the bid export from the main window: it builds the HTML export page, answers clicks in it
// and connects the window to the export routines. act_wjdcExecute saves pending edits and loads
// the page; wjdc_HtPanelElementClick turns a click into creating, viewing, sealing or exporting,
// and results return to the page as scripts. exportBid hands those routines FOpenBid and
// FExportState, partly by pointer, so what they set is there at the next click. Lambda hooks serve
// the page's operations, while TMainExportHooks serves the menu export and the layout exports.
void TfrmMain::act_wjdcExecute()
{
    if (!requireOpenTender())
        return;
    showStepMarker(dh_img_wjdc);
    showPage(ts_wait);
    pumpEvents();
    // Pending edits are saved before BuildExportPage reads the project, so the page is not built
    // over unsaved content.
    if (ContentChanged())
        actSaveExecute(true);
    showPage(ts_wait);
    pumpEvents();
    BuildExportPage();
    pumpEvents();
    showPage(ts_wjdcb);
}

namespace {

// Runs a script in the export page once it has loaded; later scripts queue
// behind it in the page's own order.
void runInPage(TProgramPage* page, const QString& script)
{
    if (page)
        page->page()->runJavaScript(script);
}

// The export roads' wait window.
void showWaitWindow(TfrmWait* wait, const QString& text)
{
    if (wait) {
        wait->setMessage(text);
        wait->show();
    }
}

void hideWaitWindow(TfrmWait* wait)
{
    if (wait)
        wait->hide();
}

} // namespace

// Called anew for each operation. The members taken by address point into FOpenBid and
// FExportState, so a routine that writes the locked flag or a certificate kind changes the
// window's own state. The others are assigned at this moment, so a path changed afterwards shows
// only in a newly built ExportBid. The result must not outlive the window.
exportpack::ExportBid TfrmMain::exportBid()
{
    exportpack::ExportBid b;
    opensave::OpenBidState& o = FOpenBid;
    b.workDir = o.gWorkDir;
    b.workRoot = FState.paths.WorkRoot;
    b.projectXmlFile = o.gProjectXmlFile;
    b.fileListXml = o.gFileListXml;
    b.workListFile = o.gWorkListFile;
    b.scoringItemsFile = o.gScoringStandardFile;
    b.fileList = o.gFileList;
    b.project = o.gProject;
    b.contentChanged = &o.ContentChanged;
    b.locked = &o.isLocked;
    b.tenderOpen = &o.gTenderOpen;
    b.hasNonPricePart = &o.HasNonPricePart;
    b.hasPricePart = &o.HasPricePart;
    b.hasAnonymousPart = &o.HasAnonymousPart;
    b.supplierKeyKind = o.SupplierKeyKind;
    b.appGovern = FState.ini.gAppGovern;
    b.certcode = &o.certcode;
    b.sealCertKind = &FExportState.SealCertKind;
    b.encCertKind = &FExportState.EncCertKind;
    b.sealCertKindRemembered = &FExportState.SealCertKindRemembered;
    b.encCertKindRemembered = &FExportState.EncCertKindRemembered;
    b.certChoiceConfirmed = &FExportState.CertChoiceConfirmed;
    return b;
}

namespace {

// The navigator's tree tv1 in display order, filled first when empty.
std::vector<exportpack::ContentTreeNode> contentTreeNodes(TContentWorkbench* workbench, const xmlbind::IXMLNode& project)
{
    std::vector<exportpack::ContentTreeNode> tree;
    // Without a workbench or its tree the list is empty, and the callers go on with no nodes
    // instead of failing.
    if (!workbench || !workbench->tv1())
        return tree;
    QTreeWidget* tv = workbench->tv1();
    // The tree may not have been filled yet when the export page or the generation asks for it. A
    // tree that already has top-level items is used as it stands.
    if (tv->topLevelItemCount() == 0)
        content::TDirectoryTrees().getDirectoriesTreeF(tv, project);
    for (QTreeWidgetItem* node : content::treeNodes(tv)) {
        // Declared inside the loop so that each node starts with null handles. A node without a
        // top directory then gives a null top, not the one of the node before it.
        xmlbind::IXMLNode package, directory, top, topPackage;
        content::GetNodePackageAndDirectory(node, package, directory);
        if (QTreeWidgetItem* level1 = ClientHelpers::GetTopDirectoryNode(node))
            content::GetNodePackageAndDirectory(level1, topPackage, top);
        tree.push_back({directory, top});
    }
    return tree;
}

} // namespace

// Judges by the directories in the navigator's tree, not by files already made.
// generateAnonymousPart relies on it to decide whether a separate anonymous part must be merged,
// so it has to work before any PDF exists.
bool TfrmMain::bidHasAnonymousPart()
{
    return exportpack::findParts(contentTreeNodes(FForms.frmContent, FOpenBid.gProject), false).anonymous;
}

void TfrmMain::BuildExportPage()
{
    const QString templateName = QStringLiteral("mb_wjdc.html");
    // The template's text is examined before it is loaded, because BuildExportPage needs to know
    // whether the targets are there to compose its result.
    const bool targets = exportpack::templateHasTargets(wjdc_HtPanel->templateText(templateName));
    exportpack::ExportBid bid = exportBid();
    exportpack::ExportPageContext context;
    context.bid = &bid;
    context.tree = contentTreeNodes(FForms.frmContent, FOpenBid.gProject);
    const exportpack::ExportPageBuild build = exportpack::BuildExportPage(context, targets);
    // loadTemplate stands first in the condition, so the template is loaded even when the build
    // failed. In that case the page stays as the template has it and gets no script.
    if (!wjdc_HtPanel->loadTemplate(templateName) || !build.built)
        return;
    const QString script = exportpack::buildScript(build);
    // This object is the connection's context. Deleting it at the first loadFinished also ends the
    // connection, so a later load in the same view does not run this old script again. The script
    // is captured by value because the signal comes after this method has returned.
    auto* once = new QObject(wjdc_HtPanel);
    connect(wjdc_HtPanel, &QWebEngineView::loadFinished, once, [this, once, script](bool) {
        runInPage(wjdc_HtPanel, script);
        once->deleteLater();
    });
}

// The local bid and the ones built inside CreatePartPdf, SealPartPdf and the other actions are
// separate objects, but their pointers lead to the same window flags. A flag set while a part is
// sealed is therefore visible through this bid as well when the action returns.
void TfrmMain::wjdc_HtPanelElementClick(const QVariantMap& attributes)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::ExportPageActions actions;
    actions.createPart = [this](const QString& a, const QString& b, const QString& c, const QString& d) {
        CreatePartPdf(a, b, c, d);
    };
    actions.viewPart = [this](const QString& f) { ViewPartPdf(f); };
    actions.sealPart = [this](const QString& f) { return SealPartPdf(f); };
    actions.scoringLinks = [this](const QString& f, const QString& b, const QString& fb, const QString& bj) {
        return OpenPartScoringLinks(f, b, fb, bj);
    };
    actions.exportBid = [this] { EncryptAndExportBid(); };
    actions.enableWindow = [this](bool on) { setEnabled(on); };
    exportpack::wjdc_HtPanelElementClick(bid, attributes, actions,
                                         [this](const QString& s) { runInPage(wjdc_HtPanel, s); });
}

void TfrmMain::RefreshExportPageState(const QString& BID, const QString& FBKB, const QString& BJBZ,
                                      const QString& BGS)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::RefreshExportPageState(bid, BID, FBKB, BJBZ, BGS,
                                       [this](const QString& s) { runInPage(wjdc_HtPanel, s); });
}

namespace {

// The certificate-kind dialog for sealing (1) or encryption (2); true when
// it was closed with OK.
bool showCertKindDialog(int flx, TfrmMain* parent)
{
    // The dialog is one the window already holds. Without it the answer is false, which the
    // callers receive just like a cancelled choice.
    TfrmXuanZeZhengShu3* d = parent->forms().frmXuanZeZhengShu3;
    if (!d)
        return false;
    d->FLX = flx;
    // Sealing and encryption share one dialog: flx 1 shows the pnl_qz rows, and any other value
    // shows the pnl_jm_an row and the pnl_ck panel with the checkbox for not asking again.
    const bool seal = flx == 1;
    d->pnl_qz_bt->setVisible(seal);
    d->pnl_qz_an->setVisible(seal);
    d->pnl_jm_bt->setVisible(false);
    d->pnl_jm_an->setVisible(!seal);
    d->pnl_ck->setVisible(!seal);
    d->pnl_qd_an->setVisible(true);
    if (seal) {
        d->RBtn_ukey->setChecked(true);
    } else {
        d->ckbox_mrz->setText(QStringLiteral("不再弹出该窗口，再次点“加密并导出文件”时默认使用本次选择项"));
        // The row's own placement when it has no layout of its own.
        if (!d->pnl_jm_an->layout()) {
            const int kind = parent->openBid().SupplierKeyKind;
            const auto l = exportpack::layoutEncCertButtons(
                kind, d->pnl_jm_an->width(), d->pnl_jm_an->height(), d->RBtn2_ukey->width(),
                d->RBtn2_ydzs->width(), d->RBtn2_ukey->width(), d->RBtn2_ukey->height(), d->btn_queding->width(),
                d->btn_quxiao->width());
            d->RBtn2_ukey->move(l.usbX, l.usbY);
            d->RBtn2_ydzs->move(l.appX, l.appY);
            if (l.cloudMoved)
                d->RBtn2_zzhl->move(l.cloudX, l.cloudY);
        }
    }
    Q_UNUSED(parent);
    // Cleared before exec, since the flag may still be true from an earlier choice. Closing the
    // dialog by any way that does not set it then reads as not confirmed.
    d->exportState().CertChoiceConfirmed = false;
    d->exec();
    return d->exportState().CertChoiceConfirmed;
}

} // namespace

// Declared ahead of its definition because the four methods below already call it.
exportpack::PartPdfContext TfrmMain_partContext(TfrmMain* w, exportpack::ExportBid* bid);

// This method and the three after it follow one pattern: build a fresh ExportBid, wrap it in a
// context and call the routine of the same name in exportpack. The bid must be declared before the
// context and live as long as it does, because the context keeps only a pointer to it.
void TfrmMain::CreatePartPdf(const QString& ABid, const QString& AFbkb, const QString& ABjbz, const QString& BGS)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::PartPdfContext c = TfrmMain_partContext(this, &bid);
    exportpack::CreatePartPdf(c, ABid, AFbkb, ABjbz, BGS);
}

void TfrmMain::ViewPartPdf(const QString& AFileName)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::PartPdfContext c = TfrmMain_partContext(this, &bid);
    exportpack::ViewPartPdf(c, AFileName);
}

int TfrmMain::SealPartPdf(const QString& AFileName)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::PartPdfContext c = TfrmMain_partContext(this, &bid);
    return exportpack::SealPartPdf(c, AFileName);
}

int TfrmMain::OpenPartScoringLinks(const QString& AFileName, const QString& ABid, const QString& AFbkb,
                                   const QString& ABjbz)
{
    exportpack::ExportBid bid = exportBid();
    exportpack::PartPdfContext c = TfrmMain_partContext(this, &bid);
    return exportpack::OpenPartScoringLinks(c, AFileName, ABid, AFbkb, ABjbz);
}

// Fills the hooks through which the part routines reach the window. The lambdas hold the raw
// window pointer and c.bid points at the caller's local variable, so the context is for use within
// one call and must not be stored.
exportpack::PartPdfContext TfrmMain_partContext(TfrmMain* w, exportpack::ExportBid* bid)
{
    exportpack::PartPdfContext c;
    c.bid = bid;
    c.page = [w](const QString& s) { runInPage(w->wjdc_HtPanel, s); };
    auto& h = c.hooks;
    // True means that the check has findings, not that the data passed: the generation asks or
    // stops on the same result. Without a workbench or a check function the answer is false, that
    // is, no findings.
    h.checkBidData = [w] {
        TContentWorkbench* content = w->forms().frmContent;
        return content && content->checkBidData && content->checkBidData();
    };
    h.showFindings = [w] { w->showFindings(); };
    h.closeExcelPage = [w] { w->closeExcelPage(); };
    h.showWait = [w](const QString& text) { showWaitWindow(w->forms().frmWait, text); };
    h.hideWait = [w] { hideWaitWindow(w->forms().frmWait); };
    // Empties the digests, the parts and the name list, but leaves gBidPdfFile alone. The
    // whole-bid case of buildPart clears that one itself.
    h.clearGenerationLists = [w] {
        w->FBidPdfOutputs.gBidPdfDigests.clear();
        w->FBidPdfOutputs.gBidPdfParts.clear();
        w->FBidPdfOutputs.tbwjStrList.clear();
    };
    // Runs the merge member for the kind of part and returns the path where its PDF is expected,
    // without testing that the file exists. For lot L1 the anonymous part is L1_FBKB_2.pdf in the
    // work directory, the price part L1_FBKB_1.pdf and the non-price part L1_FBKB_0.pdf. An empty
    // string means that there is no workbench or no path.
    h.buildPart = [w](exportpack::PartKind kind, const QString& lot, int lots) -> QString {
        if (!w->forms().frmContent)
            return {};
        const QString work = w->openBid().gWorkDir;
        switch (kind) {
        case exportpack::PartKind::Anonymous:
            w->forms().frmContent->runMergeMember(QStringLiteral("MergePdf_Fbkb_AB"), lot);
            return work + QLatin1Char('/') + lot + QStringLiteral("_FBKB_2.pdf");
        case exportpack::PartKind::Price:
            w->forms().frmContent->runMergeMember(QStringLiteral("MergePdf_Fbkb_BJ"), lot);
            return work + QLatin1Char('/') + lot + QStringLiteral("_FBKB_1.pdf");
        case exportpack::PartKind::NonPrice:
            w->forms().frmContent->runMergeMember(QStringLiteral("MergePdf_Fbkb_FBJ"), lot);
            return work + QLatin1Char('/') + lot + QStringLiteral("_FBKB_0.pdf");
        case exportpack::PartKind::Whole:
            // The whole bid's path comes from what the merge member records, not from a fixed
            // name. Clearing it first keeps a failed merge from returning the path of an earlier
            // PDF.
            w->FBidPdfOutputs.gBidPdfFile.clear();
            // With several lots the member is told which lot to merge; with one lot or none, the
            // default member is given the work directory instead, so the second argument changes
            // its meaning here.
            if (lots > 1)
                w->forms().frmContent->runMergeMember(QStringLiteral("MergePdf_absc"), lot);
            else
                w->forms().frmContent->runMergeMember(QStringLiteral("actMergeDocExecute"), work);
            return w->FBidPdfOutputs.gBidPdfFile;
        }
        return {};
    };
    h.removeLinks = [](const QString& f, const QString& m, const QString& l) { return opensave::RemoveGLYM(f, m, l); };
    h.showPdf = [w](const QString& file) {
        // A dialog of the call's own: it shows one PDF afresh at every show.
        auto own = std::make_unique<Tfrm_showdrdcPDf>(w);
        Tfrm_showdrdcPDf* d = own.get();
        d->FBID.clear();
        d->FCKBZ = 2;
        d->FckPdfFile = file;
        d->exec();
    };
    h.chooseSealCert = [w] { return showCertKindDialog(1, w); };
    h.seal = [w](const QString& in, const QString& out, int total, int current, int kind) {
        return w->DovIvod_XZCA(in, out, total, current, kind);
    };
    // The fields are recorded first, whichever way the table is shown. A showScoringTable function
    // set on the window replaces the dialog entirely. Otherwise the window's own dialog is used,
    // or a temporary one that is destroyed when exec has returned.
    h.showScoringTable = [w](const exportpack::ScoringTableFields& f) {
        w->lastScoringTableFields = f;
        if (w->showScoringTable) {
            w->showScoringTable(f);
            return;
        }
        std::unique_ptr<TfrmPFGL_HtmlMain> own;
        TfrmPFGL_HtmlMain* table = w->forms().frmPFGL_HtmlMain;
        if (!table) {
            own = std::make_unique<TfrmPFGL_HtmlMain>(w);
            table = own.get();
        }
        table->FPfglPdfFiles1 = f.FPfglPdfFiles1;
        table->FPfglPdfFiles2 = f.FPfglPdfFiles2;
        table->FPfglPdfFiles3 = f.FPfglPdfFiles3;
        table->FPfglJsonFile = f.FPfglJsonFile;
        table->FGltjJsonFile = f.FGltjJsonFile;
        table->FBID = f.FBID;
        table->Fbz_BJBZ = f.Fbz_BJBZ;
        table->exec();
    };
    h.log = [](const QString& line) { LogInfo(line); };
    h.pumpMessages = [] { QCoreApplication::processEvents(); };
    return c;
}

// Prepares the hooks for one encrypted export and runs it synchronously. The bid and the context
// live on the stack, and FExportState is passed by pointer, so the certificate choice is still
// there after the run.
void TfrmMain::EncryptAndExportBid()
{
    exportpack::ExportBid bid = exportBid();
    exportpack::ExportRunContext c;
    c.bid = &bid;
    c.state = &FExportState;
    auto& h = c.hooks;
    h.saveBid = [this] { actSaveExecute(true); };
    h.showWait = [this](const QString& text) { showWaitWindow(FForms.frmWait, text); };
    h.hideWait = [this] { hideWaitWindow(FForms.frmWait); };
    h.pumpMessages = [] { QCoreApplication::processEvents(); };
    h.chooseEncCert = [this] { return showCertKindDialog(2, this); };
    // Keeps the window's EncPackx in step with the component the run is using; the pointer handed
    // over here is stored as it is, null included.
    h.componentChanged = [this](encpack::TEncPack* p) { EncPackx = p; };
    h.passwordDialog = [](QString& password) { exportca::showPasswordDialog(password); };
    // The bill writer belongs to TfrmContent's frame, while the window holds the workbench by its
    // base type. If the cast fails, the hook keeps its default value.
    if (auto* content = dynamic_cast<TfrmContent*>(FForms.frmContent.data()))
        h.tb_sctbwj = content->FrameTBWJXX()->billWriter();
    h.encPack = [this](const QString& pkg, const QString& enc, const QString& bak, encpack::TEncPack*) {
        return EncPack(pkg, enc, bak);
    };
    h.verify = exportpack::verifyContextOf(FOpenBid.gProject, FOpenBid.SupplierKeyKind);
    // Pumps events so that the window still repaints during verification. The number is not used,
    // and the answer is true at every step.
    h.verify.progress = [](double) {
        QCoreApplication::processEvents();
        return true;
    };
    h.showExportPath = [this](const QString& html) {
        runInPage(wjdc_HtPanel, exportpack::scriptSetInner(QStringLiteral("veljk_dclj"), html));
    };
    h.status = [this](const QString& text) {
        RzStatusPane4->setText(text);
        QCoreApplication::processEvents();
    };
    h.log = [](const QString& line) { LogInfo(line); };
    h.isWindows61 = [] { return false; };   // never on this platform
    exportpack::EncryptAndExportBid(c);
}

// Opens the action once the selected package's content is complete. The test for at least one item
// matters: 0 of 0 would otherwise pass as complete. With 3 of 5 done the action stays grey; with 5
// of 5 it opens.
void TfrmMain::act_wjdcUpdate()
{
    act_wjdc->setEnabled(FOpenBid.gTenderOpen && isSelectedPackage() && FState.content.ContentTotal >= 1
                         && FState.content.ContentDone >= FState.content.ContentTotal);
}

namespace {

// What the export roads ask of the main window.
class TMainExportHooks : public exportroads::IExportHooks {
public:
    explicit TMainExportHooks(TfrmMain* w) : m_w(w) {}
    // Restores the pointer if a run ends, even by an exception, while the busy cursor is still
    // set.
    ~TMainExportHooks() override { busyCursor(false); }

    void showWait(const QString& text) override
    {
        if (!m_w->forms().frmWait)
            return;
        m_w->forms().frmWait->setMessage(text);
        m_w->forms().frmWait->show();
        m_w->forms().frmWait->raise();
    }
    void hideWait() override
    {
        if (m_w->forms().frmWait)
            m_w->forms().frmWait->hide();
    }
    void status(const QString& text) override
    {
        if (m_w->RzStatusPane4)
            m_w->RzStatusPane4->setText(text);
        log4me::LogInfo(text);
    }
    void pageStatus(const QString& text) override { m_w->setRtfLabelInfo(m_w->tbwj_RTFlb, 1, text); }
    void pumpMessages() override { QCoreApplication::processEvents(); }
    void busyCursor(bool busy) override
    {
        // Qt stacks override cursors, so each one set needs one restore. The flag lets repeated
        // calls count once: two calls with true push a single cursor, and one call with false
        // removes it.
        if (busy && !m_cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && m_cursor)
            QApplication::restoreOverrideCursor();
        m_cursor = busy;
    }
    void contentChanged() override { m_w->SetContentChanged(true); }
    void showExportSuccess(const QString& info, const QString& printable, bool modal) override
    {
        if (!m_w->forms().frmExportMsg)
            return;
        m_w->forms().frmExportMsg->setInfo(info, printable);
        if (modal)
            m_w->forms().frmExportMsg->exec();
        else
            m_w->forms().frmExportMsg->show();
    }
    bool checkBidData() override
    {
        TContentWorkbench* content = m_w->forms().frmContent;
        return content && content->checkBidData && content->checkBidData();
    }
    // The bid-data frame writes the priced bill's documents while a package is packed.
    exportpack::BillWriter billWriter() override
    {
        auto* content = dynamic_cast<TfrmContent*>(m_w->forms().frmContent.data());
        return content ? content->FrameTBWJXX()->billWriter() : exportpack::BillWriter{};
    }
    void showCheckResults() override
    {
        m_w->showFindings();
    }
    void saveBid() override { m_w->actSaveExecute(true); }
    void createEncryption(bool init) override
    {
        // The pack is handed to the window through EncPackx and deleted by releaseEncryption. It
        // is prepared from the tender before Init, and the pointer is stored before Init as well.
        // Call releaseEncryption before creating another, since the pointer is simply replaced.
        auto* pack = new encpack::TEncPack;
        encpack::prepareForTender(*pack, m_w->openBid().gProject, m_w->openBid().SupplierKeyKind,
                                  m_w->state().ini.gAppGovern);
        m_w->EncPackx = pack;
        if (init)
            pack->Init(7);
    }
    void releaseEncryption(bool uninit) override
    {
        if (!m_w->EncPackx)
            return;
        // UnInit must come before the delete, and clearing the pointer afterwards makes a second
        // release do nothing.
        if (uninit)
            m_w->EncPackx->UnInit(7);
        delete m_w->EncPackx;
        m_w->EncPackx = nullptr;
    }
    bool encPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                 const QString& ADuanID, const QString& Adbdclx) override
    {
        return m_w->EncPack(fname, encfname, bakdir, Abid, ADuanID, Adbdclx);
    }
    const exportpack::WrittenBidFile* writtenBidFile() override
    {
        // Points into the pack itself, so the result is valid only until releaseEncryption; it is
        // null while no pack exists.
        return m_w->EncPackx ? &m_w->EncPackx->written : nullptr;
    }
    int seal(const QString& in, const QString& out, int total, int current) override
    {
        return m_w->DovIvod_XZCA(in, out, total, current, m_w->exportState().SealCertKind);
    }
    void createPdfByDir(const QString& folder) override
    {
        // Only the per-category PDFs need Office.
        m_w->waitForOfficeProbe();
        if (auto* content = dynamic_cast<TfrmContent*>(m_w->forms().frmContent.data()))
            content->CreatePdfByDir(folder);
    }

private:
    TfrmMain* m_w;
    bool m_cursor = false;
};

// The generate button's seam over the layout routines.
class TMainLayoutExports : public bidgen::ILayoutExports {
public:
    explicit TMainLayoutExports(TfrmMain* w)
        : m_hooks(w), m_exporter([this, w] {
              return exportroads::ExportRun{w->openBid(), w->FBidPdfOutputs, platform::Prompter::instance(), m_hooks,
                                            w->exportState().EncCertKind, &w->exportState()};
          })
    {
    }
    bool abdc_Export(const QString& folder) override { return m_exporter.abdc_Export(folder); }
    bool abfd_Export(const QString& folder) override { return m_exporter.abfd_Export(folder); }
    bool axmfd_Export(const QString& folder) override { return m_exporter.axmfd_Export(folder); }
    bool axmdb_Export(const QString& folder) override { return m_exporter.axmdb_Export(folder); }

private:
    // Must stay declared before m_exporter: the runs refer to these hooks, and C++ destroys
    // members in reverse order, so the hooks outlast the exporter.
    TMainExportHooks m_hooks;
    exportroads::TLayoutExporter m_exporter;
};

} // namespace

void TfrmMain::installLayoutExports()
{
    layoutExports = std::make_unique<TMainLayoutExports>(this);
}

void TfrmMain::actExportUpdate()
{
    // An empty reason means that the export is open. A reason greys the action and is kept as its
    // status tip, which tellWhyExportIsClosed reads later, so the two must stay in step.
    const QString closed = exportroads::actExportClosedReason(FOpenBid, FBidPdfOutputs);
    actExport->setEnabled(closed.isEmpty());
    actExport->setStatusTip(closed);
    actExport->setToolTip(closed.isEmpty() ? actExport->text() : closed);
}

void TfrmMain::tellWhyExportIsClosed()
{
    // A grey menu item says nothing by itself: the status pane does.
    if (FOpenBid.gTenderOpen && !actExport->isEnabled() && !actExport->statusTip().isEmpty())
        RzStatusPane4->setText(QStringLiteral("导出文件暂不可用：") + actExport->statusTip());
}

void TfrmMain::actExportExecute()
{
    if (!requireOpenTender())
        return;
    if (FForms.frmWait)
        FForms.frmWait->setStayOnTop(true);
    // Declared before the run that refers to it. Its destructor gives back the busy cursor when
    // this method ends.
    TMainExportHooks hooks(this);
    exportroads::ExportRun run{FOpenBid, FBidPdfOutputs, platform::Prompter::instance(), hooks,
                               FExportState.EncCertKind, &FExportState};
    exportroads::actExportExecute(run);
    // The run may have changed the state that decides which actions are open, so they are
    // evaluated again at once.
    UpdateActions();
}
