// The main window's seal step: hands its state to the window-free sealing
// (export/seal) with the viewers' counters and the cloud seal's wait window.
#include "shell/formMain.h"

#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/seal/forms/CloudSealWait.h"
#include "export/seal/PdfSeal.h"
#include "model/BIDDATARules.h"

#include <QCoreApplication>

// Fills one context from the window's state and returns the sealing's own result unchanged. The
// file names and the two page numbers pass through untouched.
int TfrmMain::DovIvod_XZCA(const QString& AinFName, const QString& AoutFName, int AZwjgs, int ADqwjgs,
                           int SealCertKind)
{
    const TvelIniGlobals& ini = FState.ini;
    exportseal::TSealContext context;
    context.SealCertKind = SealCertKind;
    context.SupplierKeyKind = FOpenBid.SupplierKeyKind;
    // Without a project the supplier name keeps its default, and the sealing is still called.
    if (FOpenBid.gProject)
        context.supplierName = model::BIDDATA::readable(FOpenBid.gProject).findGYSMC();
    context.sealToolDir = FState.paths.SealToolDir;
    context.tempDir = FState.paths.TempDir;
    // These values are matched by position, so their order must follow the order of the members in
    // the context's struct.
    context.zzhl = {ini.gZzhlConfig.tradingSystemCode, ini.gZzhlConfig.serviceUrl, ini.gZzhlConfig.clientId,
                    ini.gZzhlConfig.clientSecret,      ini.gZzhlConfig.signatureSecret, ini.gZzhlCallbackPort,
                    ini.gZzhlCallbackUrl};
    // The form is looked up when the count is asked for, not now; a form that is gone by then
    // gives 0 pages.
    context.GetPdfCount = [this](const QString& file) {
        return FForms.frmShowPdf ? FForms.frmShowPdf->GetPdfCount(file) : 0;
    };
    context.GetPdfCountByFile = [this](const QString& file) {
        return FForms.PDFiumMainForm ? FForms.PDFiumMainForm->GetPdfCountByFile(file) : 0;
    };
    // Unlike mainwin::pumpEvents this also handles user input, so clicks are processed while the
    // sealing runs.
    context.pump = [] { QCoreApplication::processEvents(); };
    // Made at the first seal and reused by later ones; the main window is its parent.
    if (!FCloudSealWait)
        FCloudSealWait = new TfrmCloudSealWait(this);
    context.wait = FCloudSealWait;
    return exportseal::DovIvod_XZCA(context, AinFName, AoutFName, AZwjgs, ADqwjgs);
}
