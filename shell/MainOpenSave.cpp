// The main window's open and save actions: the roads run in bid/ (TenderOpen,
// BidSave); the window hands them its state and hooks.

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

// Gathers the window's state into the options, runs the open road on FOpenBid, then brings the
// seal key and the actions in line with what is open afterwards. The road reports through FOpenBid
// rather than a return value, so everything after it reads gTenderOpen and gWorkDir.
void TfrmMain::actOpenExecute()
{
    opensave::OpenOptions options;
    options.workRoot = FState.paths.WorkRoot;
    options.appTitle = AppTitle(FState.ini);
    options.versionServiceUrl = opensave::tenderVersionServiceUrl();
    // update_timerTimer sets the tag to -1 just before it triggers actOpen for the command-line
    // file. The tag is read here, before the reset below returns it to 0 at the end of the call.
    options.fromCommandLine = OpenDialog1Tag == -1;
    options.cmdLineFile = FState.CmdLineFile;
    options.clientCode = FState.ClientCode;
    options.productTables = &FState.products;
    if (FForms.MainDM)
        FForms.MainDM->attach(FState.products);
    // A save during the open goes straight to the save road with its message on. It bypasses the
    // window's own actSaveExecute, so the status pane and the actions are not refreshed for it;
    // UpdateActions runs once after the road ends.
    options.saveBid = [this](opensave::OpenBidState& bid) {
        opensave::actSaveExecute(bid, platform::Prompter::instance(), *this, true);
    };
    // Holds references and acts when the function is left, by return or by exception, so the next
    // open does not count as a command-line one.
    OpenRequestReset reset{OpenDialog1Tag, FState.CmdLineFile};
    // The key of a bid is the key of that bid only: another tender, or none,
    // forgets it.
    const QString workDirBefore = FOpenBid.gWorkDir;
    // The key survives only if a tender is open in the same work folder as before. An open that
    // leaves the old tender in place keeps it; one that ends with another folder, or with no
    // tender open, drops it.
    const auto keyOfThisBid = [&] {
        if (!FOpenBid.gTenderOpen || FOpenBid.gWorkDir != workDirBefore)
            FExportState.forgetKey();
    };
    try {
        opensave::actOpenExecute(FOpenBid, platform::Prompter::instance(), *this, options);
    } catch (...) {
        // The road cleaned up; the actions follow before the application's
        // handler shows the error.
        keyOfThisBid();
        // A failed open can still have changed FOpenBid, so the actions are refreshed here too
        // before the exception goes on.
        UpdateActions();
        throw;
    }
    keyOfThisBid();
    UpdateActions();
    if (FOpenBid.gTenderOpen) {
        OrlindeTrace(QStringLiteral("work folder: ") + FOpenBid.gWorkDir);
        traceWhenPagesLoaded();
    }
}

void TfrmMain::traceWhenPagesLoaded()
{
    if (!FPagesQuiet)
        return;
    // The property is set before the start, so it already holds when the quiet period runs.
    FPagesQuiet->setProperty("armed", true);
    FPagesQuiet->start();
}

// Does nothing without an open tender. The outcome of the road is not passed on; a caller that
// must know it uses saveBidUnlocked.
void TfrmMain::actSaveExecute(bool withMessage)
{
    if (!FOpenBid.gTenderOpen)
        return;
    opensave::actSaveExecute(FOpenBid, platform::Prompter::instance(), *this, withMessage);
    // An empty text means the road has nothing to report, and the pane keeps what it showed.
    if (!FOpenBid.statusSaveText.isEmpty())
        RzStatusPane4->setText(FOpenBid.statusSaveText);
    // The packing lent the status bar's progress; it shows the completion again.
    updateProgress();
    UpdateActions();
}

void TfrmMain::actSaveUpdate()
{
    actSave->setEnabled(opensave::saveEnabled(FOpenBid));
}

// Saves without a message and tells the caller whether the bid was really saved: any outcome other
// than Saved gives false, as does having no open tender. The lock is lifted before the road runs
// and set again after it returns, whatever it was on entry.
bool TfrmMain::saveBidUnlocked()
{
    if (!FOpenBid.gTenderOpen)
        return false;
    SetisLocked(false);
    const opensave::SaveOutcome outcome =
        opensave::actSaveExecute(FOpenBid, platform::Prompter::instance(), *this, false);
    if (!FOpenBid.statusSaveText.isEmpty())
        RzStatusPane4->setText(FOpenBid.statusSaveText);
    UpdateActions();
    SetisLocked(true);
    return outcome == opensave::SaveOutcome::Saved;
}
