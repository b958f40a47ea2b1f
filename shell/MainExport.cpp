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

void TfrmMain::actExportExecute()
{
    if (!requireOpenTender())
        return;
    // The export generates first.
    waitForOfficeProbe();
    notAvailable();
}
