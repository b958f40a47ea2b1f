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
#include "shell/StandInForms.h"
#include "bid/forms/frmJyjg.h"
#include "content/formTbnr.h"
#include "boq/forms/FrameTbwj.h"
#include "export/EncPackUnit.h"
#include "export/forms/frmExportMsg.h"
#include "export/layouts/LayoutExport.h"
#include "export/layouts/MenuExport.h"
#include "model/NodeWalk.h"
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

void TfrmMain::act_wjdcExecute()
{
    if (!requireOpenTender())
        return;
    showStepMarker(dh_img_wjdc);
    showPage(ts_wait);
    pumpEvents();
    if (ContentChanged())
        actSaveExecute(true);
    showPage(ts_wait);
    pumpEvents();
    wjdc_HtPanel->loadTemplate(QStringLiteral("mb_wjdc.html"));
    pumpEvents();
    showPage(ts_wjdcb);
}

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
    ~TMainExportHooks() override { busyCursor(false); }

    void showWait(const QString& text) override
    {
        if (!frmWait)
            return;
        frmWait->setMessage(text);
        frmWait->show();
        frmWait->raise();
    }
    void hideWait() override
    {
        if (frmWait)
            frmWait->hide();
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
        if (busy && !m_cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && m_cursor)
            QApplication::restoreOverrideCursor();
        m_cursor = busy;
    }
    void contentChanged() override { m_w->SetContentChanged(true); }
    void showExportSuccess(const QString& info, const QString& printable, bool modal) override
    {
        if (!frmExportMsg)
            return;
        frmExportMsg->setInfo(info, printable);
        if (modal)
            frmExportMsg->exec();
        else
            frmExportMsg->show();
    }
    bool checkBidData() override { return frmContent && frmContent->checkBidData && frmContent->checkBidData(); }
    // The bid-data frame writes the priced bill's documents while a package is packed.
    exportpack::BillWriter billWriter() override
    {
        auto* content = dynamic_cast<TfrmContent*>(frmContent);
        return content && content->FrameTBWJXX ? content->FrameTBWJXX->billWriter() : exportpack::BillWriter{};
    }
    void showCheckResults() override
    {
        std::unique_ptr<TfrmJyjg> own;
        TfrmJyjg* window = m_w->checkResultWindow();
        if (!window) {
            own = std::make_unique<TfrmJyjg>(m_w);
            window = own.get();
        }
        if (m_w->showCheckResults)
            m_w->showCheckResults(window);
    }
    void saveBid() override { m_w->actSaveExecute(true); }
    void createEncryption(bool init) override
    {
        const auto& project = m_w->openBid().gProject;
        auto* pack = new encpack::TEncPack;
        pack->JMLX = xmlbind::childText(project, "JMLX");
        pack->SERVER_CERT = xmlbind::childText(project, "SERVER_CERT");
        pack->SFQM = xmlbind::childText(project, "SFQM");
        pack->GysKeyID = xmlbind::childText(project, "GysKeyid");
        pack->MACHINE_CODE = xmlbind::childText(project, "machine_code");
        m_w->EncPackx = pack;
        if (init)
            pack->Init(7);
    }
    void releaseEncryption(bool uninit) override
    {
        if (!m_w->EncPackx)
            return;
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
    int seal(const QString& in, const QString& out, int total, int current) override
    {
        return m_w->DovIvod_XZCA(in, out, total, current, m_w->exportState().SealCertKind);
    }
    void createPdfByDir(const QString& folder) override
    {
        // Only the per-category PDFs need Office.
        m_w->waitForOfficeProbe();
        if (auto* content = dynamic_cast<TfrmContent*>(frmContent))
            content->CreatePdfByDir(folder);
    }
    void closeMainWindow() override { m_w->close(); }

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
    actExport->setEnabled(exportroads::actExportEnabled(FOpenBid, FBidPdfOutputs));
}

void TfrmMain::actExportExecute()
{
    if (!requireOpenTender())
        return;
    if (frmWait)
        frmWait->setStayOnTop(true);
    TMainExportHooks hooks(this);
    exportroads::ExportRun run{FOpenBid, FBidPdfOutputs, platform::Prompter::instance(), hooks,
                               FExportState.EncCertKind, &FExportState};
    exportroads::actExportExecute(run);
    UpdateActions();
}
