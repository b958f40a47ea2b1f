/*
 * Wires the conversion into the content workbench. RegisterWorkbenchConversion wraps the
 * registered maker, so each TfrmContent it makes gets a startConversion callback. Each call of
 * that callback reads the form afresh and hands the resulting settings to a new TConvertRun.
 */
#include "docgen/convert/WorkbenchConversion.h"

#include "content/formTbnr.h"
#include "docgen/convert/BillReportsRoute.h"
#include "model/NodeWalk.h"
#include "shell/formMain.h"

#include <QAction>
#include <QCoreApplication>

namespace docgen::convert {

namespace {

// The layouts beside the program: the main window knows its folder, else
// the running program's.
QString reportDirOf(TfrmContent& form)
{
    if (auto* main = dynamic_cast<TfrmMain*>(form.host()))
        return main->state().paths.ReportDir;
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
    // toInt gives 0 when the text is not a number.
    s.ZBJGBZ = xmlbind::childText(project, "ZBJGBZ").toInt();
    if (auto* main = dynamic_cast<TfrmMain*>(form.host())) {
        s.vbaUsable = main->waitForOfficeProbe();
        s.useVba = main->act_sz_syVba && main->act_sz_syVba->isChecked();
        s.compressImages = main->actCompressionImage && main->actCompressionImage->isChecked();
        s.blankDocFile = main->state().paths.BlankDocFile;
        // A pointer into the main window's state, not a copy, so the window must outlive the
        // settings.
        s.products = &main->state().products;
    }
    const QString reportDir = reportDirOf(form);
    s.reportsOwner = std::make_shared<TBillReportsRoute>(reportDir);
    // The raw pointer stays valid as long as some copy of the settings holds reportsOwner.
    s.reports = s.reportsOwner.get();
    return s;
}

void InstallWorkbenchConversion(TfrmContent& form)
{
    form.startConversion = [&form]() -> std::unique_ptr<IContentConversion> {
        return std::make_unique<TConvertRun>(WorkbenchConvertSettings(form));
    };
}

void RegisterWorkbenchConversion()
{
    // The maker is fetched once, here, so it must already be registered; with none, nothing is
    // installed.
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
