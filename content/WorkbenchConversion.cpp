/*
 * Collects the settings of a PDF conversion from the open workbench and plugs a maker of such runs
 * into it. RegisterWorkbenchConversion() wraps the registered workbench maker, so each TfrmContent
 * it makes comes out with startConversion set.
 */
#include "content/WorkbenchConversion.h"

#include "content/formTbnr.h"
#include "bid/OpenBidState.h"
#include "content/BillReportsRoute.h"
#include "model/NodeWalk.h"

#include <QCoreApplication>

namespace docgen::convert {

namespace {

// The layouts beside the program: the main window knows its folder, else
// the running program's.
QString reportDirOf(TfrmContent& form)
{
    if (const TContentWorkbenchHost* host = form.host())
        return host->reportDir();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bb/");
}

} // namespace

ConvertSettings WorkbenchConvertSettings(TfrmContent& form)
{
    ConvertSettings s;
    s.workDir = form.workDir();
    if (const opensave::OpenBidState* bid = form.bid())
        s.tenderFile = bid->gTenderFile;
    const xmlbind::IXMLNode project = form.project();
    s.XMLB = xmlbind::childText(project, "XMLB");
    s.ZBJGBZ = xmlbind::childText(project, "ZBJGBZ").toInt();
    // Without a host these fields keep the defaults of ConvertSettings.
    if (TContentWorkbenchHost* host = form.host()) {
        s.vbaUsable = host->waitForOfficeProbe();
        s.useVba = host->useVbaChecked();
        s.compressImages = host->compressImagesChecked();
        s.blankDocFile = host->blankDocFile();
        s.products = host->productTables();
    }
    const QString reportDir = reportDirOf(form);
    // The raw pointer below stays valid as long as some copy of the settings holds this owner.
    s.reportsOwner = std::make_shared<TBillReportsRoute>(reportDir);
    s.reports = s.reportsOwner.get();
    return s;
}

void InstallWorkbenchConversion(TfrmContent& form)
{
    // The settings are read at each call, not at installation, so a run sees the switches as they
    // then stand.
    form.startConversion = [&form]() -> std::unique_ptr<IContentConversion> {
        return std::make_unique<TConvertRun>(WorkbenchConvertSettings(form));
    };
}

void RegisterWorkbenchConversion()
{
    // With no maker registered yet there is nothing to wrap, and the call has no effect.
    const ContentWorkbenchMaker inner = RegisteredContentWorkbench();
    if (!inner)
        return;
    RegisterContentWorkbench([inner]() -> TContentWorkbench* {
        TContentWorkbench* made = inner();
        if (auto* form = dynamic_cast<TfrmContent*>(made))
            InstallWorkbenchConversion(*form);
        return made;
    });
}

} // namespace docgen::convert
