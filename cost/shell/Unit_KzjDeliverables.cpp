// The main window's deliverable actions: the run without a window
// (DeliverablePipeline) on the window's progress window, its wait window
// around the checks and its result view.
#include "cost/shell/Unit_Kzj.h"

#include "common/ProgressState.h"
#include "common/forms/frmShowMessage.h"
#include "common/forms/frmWait.h"
#include "cost/model/PackageManifest.h"
#include "cost/shell/BidReports.h"
#include "cost/shell/TDM.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QLabel>

namespace cost {

// Builds one pipeline for the requested kind and lends it the window's parts as hooks, then runs
// it to its end before returning. The control price and tender actions use the common hooks alone,
// while the bid action passes a prepare function that adds three of its own. Progress travels
// through a local state that the progress window follows only for the length of the run.
TDeliverablePipeline::Outcome Tfrm_ztKzj::RunDeliverable(DeliverableKind kind,
                                                         const std::function<void(TDeliverablePipeline&)>& prepare)
{
    common::ProgressState progress;
    if (!frmShowMessage)
        frmShowMessage = new TfrmShowMessage(this);
    frmShowMessage->follow(progress);
    // Detaches the window on every way out, exceptions included. It must be declared after
    // progress, whose reference it holds, and it hides while the window still follows.
    struct Unfollow {
        common::ProgressState& progress;
        ~Unfollow()
        {
            progress.hide();
            TfrmShowMessage::unfollow(progress);
        }
    } unfollow{progress};

    TDeliverablePipeline run(kind, G, dataModule(), platform::Prompter::instance(), progress);
    // The lambda holds its own QPointer copy, which turns null if the wait window is destroyed
    // during the run; hence the test inside each call.
    run.hooks.showWait = [wait = waitWindow](const QString& text) {
        if (!wait)
            return;
        wait->setMessage(text);
        wait->show();
        // Draws the text at once, without waiting for the event loop that a long check would hold
        // up.
        wait->LabelMsg->repaint();
    };
    run.hooks.hideWait = [wait = waitWindow] {
        if (wait)
            wait->hide();
    };
    run.hooks.showCheckResults = [this](const QString& caption, const QString& emptyText, int buttons,
                                        const QString& sql) {
        // Cleared before each showing, so a 1 left by an earlier view cannot count as consent;
        // only a choice made in this one returns true.
        FJYJG_HLJG = 0;
        ShowCheckResults(caption, emptyText, buttons, sql);
        return FJYJG_HLJG == 1;
    };
    run.hooks.archiveProgress = [this](double percent) { ZipForgeOverallProgress(percent, ProgressPhase::None); };
    run.hooks.pump = [] { QCoreApplication::processEvents(); };
    run.clock = deliverableClock;
    run.newGuid = deliverableGuid;
    // Comes after the common hooks, so prepare can replace them, and before the run, which reads
    // them.
    if (prepare)
        prepare(run);
    return run.run();
}

void Tfrm_ztKzj::act0_sckzjwjExecute()
{
    RunDeliverable(DeliverableKind::ControlPrice);
}

void Tfrm_ztKzj::act0_sczbwjExecute()
{
    RunDeliverable(DeliverableKind::Tender);
}

void Tfrm_ztKzj::act0_sctbwjExecute()
{
    RunDeliverable(DeliverableKind::Bid, [this](TDeliverablePipeline& run) {
        // Saves first only when a host window is known; false suppresses the success message.
        run.hooks.bidPreSave = [this] {
            if (G.gHostWnd != 0)
                act0_SaveExecute(false);
        };
        // Capturing run by reference holds because the hook is stored in that same object and is
        // called while it runs.
        run.hooks.bidReports = [this, &run](PackageManifest& manifest, const QString& exportDir) {
            return makeBidReports(manifest, exportDir, &run.progress());
        };
        // The host link shows its own message, acknowledged or not.
        run.hooks.bidHostResult = [this] {
            NotifyBidBillGenerated();
            return true;
        };
    });
}

bool Tfrm_ztKzj::makeBidReports(PackageManifest& manifest, const QString& exportDir, common::ProgressState* progress)
{
    // The tender edition lists the PDF without the bid total.
    return writeBidReports(dataModule().conSDB, G.gReportDir, manifest, exportDir, !FEdition.isTender(), progress);
}

} // namespace cost
