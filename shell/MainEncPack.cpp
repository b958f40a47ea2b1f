// The main window's encryption step: hands the open bid, the run's
// component and key-test values, the wait window and the cloud certificate's
// QR dialog to the window-free step (export/encstep).
#include "shell/formMain.h"

#include "common/OrlindeSettings.h"
#include "common/forms/frmWait.h"
#include "export/EncPackUnit.h"
#include "export/encstep/EncPackStep.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "export/forms/frmInputMM.h"
#include "platform/Prompter.h"
#include "common/update/VersionCheck.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace {

// The trading platform's service address (a setting) with a path; empty
// while the address is not set.
QString platformService(const char* path)
{
    QString base = common::TOrlindeSettings().platformUrl();
    // The paths begin with a slash, so those at the end of the address are dropped and the two
    // join with exactly one. A setting made of slashes alone counts as not set.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QString() : base + QString::fromLatin1(path);
}

} // namespace

bool TfrmMain::EncPack(const QString& fname, const QString& encfname, const QString& bakdir)
{
    const QString none = QStringLiteral("-1");
    // The short form passes "-1" for all three selectors of the full one.
    return EncPack(fname, encfname, bakdir, none, none, none);
}

bool TfrmMain::EncPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                       const QString& ADuanID, const QString& Adbdclx)
{
    const TvelIniGlobals& ini = FState.ini;
    // The context carries pointers into this window's members and lambdas over this, so it is
    // meant for the one call below and must not outlive the window.
    encstep::TEncStepContext context;
    context.project = FOpenBid.gProject;
    context.workDir = FOpenBid.gWorkDir;
    context.EncCertKind = FExportState.EncCertKind;
    context.SupplierKeyKind = FOpenBid.SupplierKeyKind;
    context.certcode = &FOpenBid.certcode;
    context.exportState = &FExportState;
    context.EncPackx = EncPackx;
    // Without the QR form the route's qrDialog is not set here; the step's other routes are filled
    // all the same.
    if (FForms.frmShowEwmnr_zzhl) {
        FForms.frmShowEwmnr_zzhl->logic().getJmQrzt = ini.gZzhlConfig.getJmQrzt;
        context.routes.qrDialog = &FForms.frmShowEwmnr_zzhl->logic();
    }
    context.routes.getJmQrcode = ini.gZzhlConfig.getJmQrcode;
    context.routes.encryptGmExe = FState.paths.EncryptGmExe;
    context.routes.encryptRsaExe = FState.paths.EncryptRsaExe;
    context.routes.tempDir = FState.paths.TempDir;
    context.routes.pump = [] { QCoreApplication::processEvents(); };
    context.routes.mobileQrCodeUrl = platformService("/data/api/bxt/ylq/applyQrCode");
    context.routes.mobileCertInfoUrl = platformService("/data/api/bxt/ylq/getInterval");
    context.routes.mobileFinishUrl = platformService("/data/api/bxt/ylq/finishTradeChannel");
    // The window callbacks look up frmWait when they run, not when they are made, so a missing
    // wait window turns them into no-ops.
    context.windows.waitOrdinary = [this] {
        if (!FForms.frmWait)
            return;
        FForms.frmWait->setStayOnTop(false);
        if (QWidget* active = QApplication::activeWindow())
            if (QScreen* screen = active->screen())
                FForms.frmWait->move(screen->availableGeometry().center() - FForms.frmWait->rect().center());
        QCoreApplication::processEvents();
    };
    context.windows.waitHide = [this] {
        if (FForms.frmWait)
            FForms.frmWait->hide();
    };
    context.windows.waitStayOnTop = [this] {
        if (FForms.frmWait)
            FForms.frmWait->setStayOnTop(true);
    };
    // The password is asked for only if the step calls this, with the main window as the parent.
    context.windows.inputPassword = [this] { return InputCustomPassword(this); };
    return encstep::EncPack(context, fname, encfname, bakdir, Abid, ADuanID, Adbdclx);
}
