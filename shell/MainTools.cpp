// The main window's tool and option actions: the amount dialog, the
// calculator, the environment check, the Office switches and the start-up
// Office test's answer, the about box and the update client.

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
#include "bid/TempFolderRoom.h"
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

// Opens the amount dialog beside the main window, leaving both usable; a second call brings the
// open one to the front.
void TfrmMain::actRMBExecute()
{
    if (FForms.frmRMB) {
        // Only a hidden dialog is centred, so one already on screen stays where the user moved it.
        if (!FForms.frmRMB->isVisible())
            centreOn(FForms.frmRMB, this);
        FForms.frmRMB->setModal(false);
        FForms.frmRMB->show();
        FForms.frmRMB->raise();
    }
}

void TfrmMain::actCalcExecute()
{
    // The desktop's calculator, whichever is installed.
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        // The search gives an empty string for a program not on the path, and the first hit wins:
        // with both kcalc and xcalc installed, kcalc starts. The message below appears only when
        // none of the names is found.
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty()) {
            platform::startDetached(program, {});
            return;
        }
    }
    platform::Prompter::instance().message(QStringLiteral("没有找到计算器程序。"),
                                           QString::fromUtf8(kCaptionHint));
}

void TfrmMain::act_HestrinExecute()
{
    // The check program takes no arguments and runs on its own.
    const QString program = FState.paths.EnvCheckExe;
    // A folder at this path fails the test just as a missing file does.
    if (!QFileInfo(program).isFile()) {
        platform::Prompter::instance().message(QStringLiteral("打开环境检测程序失败，文件不存在！"),
                                               QString::fromUtf8(kCaptionHint));
        return;
    }
    // The program's own folder goes along as the third argument.
    platform::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void TfrmMain::actCompressionImageExecute()
{
    // The action toggles its own check mark; generation reads it.
}

void TfrmMain::act_SplitPDFExecute()
{
    FState.SplitPdf = act_SplitPDF->isChecked();
}

void TfrmMain::act_sz_syVbaExecute()
{
    // The wish is read before the wait because applyOfficeProbe may set the check mark to the
    // test's result meanwhile. If the user unticks it and the test then finds Office usable, the
    // mark turns on during the wait, but wanted is still false, so VbaUsable ends false and the
    // mark is taken off again.
    const bool wanted = act_sz_syVba->isChecked();
    waitForOfficeProbe();
    FState.VbaUsable = FOfficeUsable && wanted;
    act_sz_syVba->setEnabled(FOfficeUsable);
    act_sz_syVba->setChecked(FState.VbaUsable);
}

// Takes the answer at once if the test has already settled, else waits for its signal. A null
// probe leaves the switches as they are.
void TfrmMain::SetOfficeProbe(OfficeProbeRun* probe)
{
    FOfficeProbe = probe;
    if (!probe)
        return;
    if (probe->isSettled()) {
        // A result of 0 means Office is usable; any other number means it is not.
        applyOfficeProbe(probe->result() == 0);
        return;
    }
    connect(probe, &OfficeProbeRun::settled, this, [this](int result) { applyOfficeProbe(result == 0); });
}

bool TfrmMain::officeProbePending() const
{
    // Given but not started yet counts: start-up starts it once the window
    // shows.
    return FOfficeProbe && !FOfficeProbe->isSettled();
}

void TfrmMain::applyOfficeProbe(bool usable)
{
    SetVbaUsable(usable);
    // The switch is touched only once the window has been shown; before that just the state is
    // set.
    if (FShown) {
        act_sz_syVba->setEnabled(usable);
        act_sz_syVba->setChecked(usable);
    }
}

// Blocks until the Office test has settled, then returns whether VBA may be used. With no probe,
// or a settled one, it returns the present state at once.
bool TfrmMain::waitForOfficeProbe()
{
    if (!officeProbePending())
        return FState.VbaUsable;
    // The wait window may already belong to a longer step. Its message is kept so that it can be
    // put back, and the window is hidden at the end only if it was not visible before.
    const bool waitWasShown = FForms.frmWait && FForms.frmWait->isVisible();
    const QString oldMessage = FForms.frmWait ? FForms.frmWait->LabelMsg->text() : QString();
    QEventLoop loop;
    // Connected before the wait window is shown, and the pending state is tested again after it: a
    // quit that comes before exec has no effect, so entering the loop after the test had settled
    // would wait for a signal already gone. SetOfficeProbe connected earlier and Qt calls slots in
    // connection order, so the result is applied before this loop ends.
    connect(FOfficeProbe, &OfficeProbeRun::settled, &loop, &QEventLoop::quit);
    showWait(QStringLiteral("正在检测本机Office环境，请稍候..."));
    if (officeProbePending())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (waitWasShown)
        FForms.frmWait->setMessage(oldMessage);
    else
        hideWait();
    return FState.VbaUsable;
}

void TfrmMain::act_wkhtmltopdfExecute() {}

void TfrmMain::act_dxXSZBWJExecute() {}

void TfrmMain::actAboutExecute()
{
    if (FForms.frmAbout) {
        // Run at each showing, so the box is filled afresh before it is centred and exec blocks on
        // it.
        FForms.frmAbout->FormCreate();
        centreOn(FForms.frmAbout, this);
        FForms.frmAbout->exec();
    }
}

void TfrmMain::actUpdateExecute(bool fromTimer)
{
    updateClient->actUpdateExecute(fromTimer);
}

void TfrmMain::actUpdateUpdate()
{
    // Without an update address there is nothing to ask, so the action is greyed.
    actUpdate->setEnabled(!updateClient->updateUrl.isEmpty());
}

// The start-up sequence after the window appears: update check, then room in the temp folder, then
// the command-line file. Each step can end it.
void TfrmMain::update_timerTimer()
{
    // Stopped first, so that it cannot fire again while the update check or a message box handles
    // events.
    update_timer->stop();
    actUpdateExecute(true);
    // The updater runs and the program is ending: nothing more to open.
    if (updateClient->updaterStarted)
        return;
    // A temp folder without room holds no tender: said at once, with where
    // it is, and nothing is opened that could not work.
    if (const QString shortage = opensave::tempFolderShortage(FState.paths.WorkRoot, opensave::openRoomMargin());
        !shortage.isEmpty()) {
        OrlindeTrace(QStringLiteral("temp folder full: ") + FState.paths.WorkRoot);
        platform::Prompter::instance().message(shortage, QString::fromUtf8(kCaptionHint),
                                               platform::Prompter::Icon::Warning);
        return;
    }
    // The "/afterupgrade" argument is a switch and not a file, so it opens nothing.
    if (!FState.CmdLineFile.isEmpty() && FState.CmdLineFile != QLatin1String("/afterupgrade")) {
        // Set before the trigger, since actOpenExecute reads the tag as it starts; its reset
        // object puts it back to 0.
        OpenDialog1Tag = -1;
        actOpen->trigger();
    }
}
