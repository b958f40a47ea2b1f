/*
 * Creates the workbench's forms in a fixed order, wires them into the main window and destroys
 * them in reverse. createAll notes each object in m_order as it is made, and destroyAll works back
 * through that list, so later forms go before the ones they were built on. Callbacks between forms
 * look up their target when called, not when they are set.
 */
#include "cost/shell/WorkbenchForms.h"

#include "common/forms/UnitJYJG.h"
#include "common/forms/UnitMLDY.h"
#include "common/forms/frmWait.h"
#include "cost/frames/forms/UnitExcelDRSZ.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/UnitXzdwgc.h"
#include "cost/shell/UnitBB.h"
#include "docgen/reports/forms/UnitBB.h"
#include "common/forms/frmShowMessage.h"
#include "cost/shell/main_xjgc.h"

namespace cost {

TWorkbenchForms::TWorkbenchForms(const TWorkbenchEdition& edition) : m_edition(edition) {}

TWorkbenchForms::~TWorkbenchForms()
{
    destroyAll();
}

QStringList TWorkbenchForms::classNames()
{
    // Lists the names in the order in which createAll makes the forms, so a change there has to be
    // made here too.
    return {QStringLiteral("Tfrm_ztKzj"), QStringLiteral("Tmain_xjgc"),  QStringLiteral("TDM"),
            QStringLiteral("TfrmXzdwgc"), QStringLiteral("TfrmExcelDRSZ"), QStringLiteral("TfrmWait"),
            QStringLiteral("Tfrm_JYJG"),  QStringLiteral("Tfrm_MLDY"),   QStringLiteral("TfrmBaoBiao"),
            QStringLiteral("TfrmShowMessage")};
}

void TWorkbenchForms::createAll(const QStringList& args)
{
    // Records a form for deletion and its name for the trace. A form created without this call
    // would not be deleted by destroyAll.
    auto made = [this](QObject* form, const QString& cls) {
        m_order.push_back(form);
        m_created << cls;
    };
    frm_ztKzj = new Tfrm_ztKzj(m_edition);
    // Runs before the data module and the dialogs are handed over below, so start-up code in it
    // cannot count on them.
    frm_ztKzj->FormCreate(args);
    made(frm_ztKzj, QStringLiteral("Tfrm_ztKzj"));
    main_xjgc = new Tmain_xjgc;
    made(main_xjgc, QStringLiteral("Tmain_xjgc"));
    frm_ztKzj->main_xjgc = main_xjgc;
    DM = new TDMHolder;
    made(DM, QStringLiteral("TDM"));
    frm_ztKzj->dm = &DM->dm;
    frmXzdwgc = new TfrmXzdwgc;
    made(frmXzdwgc, QStringLiteral("TfrmXzdwgc"));
    frm_ztKzj->frmXzdwgc = frmXzdwgc;
    // Both values are fetched at each call, so the dialog sees the current template code.
    frmExcelDRSZ = new TfrmExcelDRSZ([this]() -> sqlite::Connection& { return DM->dm.conSDB; },
                                     [this] { return frm_ztKzj->G.gTemplateCode; });
    made(frmExcelDRSZ, QStringLiteral("TfrmExcelDRSZ"));
    frm_ztKzj->frmExcelDRSZ = frmExcelDRSZ;
    frmWait = new TfrmWait;
    frmWait->useWorkbenchLook();
    made(frmWait, QStringLiteral("TfrmWait"));
    frm_ztKzj->waitWindow = frmWait;
    frmExcelDRSZ->waitWindow = frmWait;
    frm_JYJG = new Tfrm_JYJG(TJyjgEdition::workbench());
    made(frm_JYJG, QStringLiteral("Tfrm_JYJG"));
    frm_ztKzj->frm_JYJG = frm_JYJG;
    frm_MLDY = new Tfrm_MLDY([this]() -> sqlite::ProjectDataModule& { return DM->dm; }, TMldyEdition::workbench());
    made(frm_MLDY, QStringLiteral("Tfrm_MLDY"));
    frm_ztKzj->frm_MLDY = frm_MLDY;
    // The report window is built on a reference to the binder, so the binder must exist first and
    // outlive it. It is not in m_order and is released separately.
    reportBinder = std::make_unique<TCostReportBinder>(&DM->dm.conSDB);
    frmBaoBiao = new docgen::reports::TfrmBaoBiao(*reportBinder, frm_ztKzj->G.gReportDir, nullptr, costReportEdition());
    frmBaoBiao->setObjectName(QStringLiteral("frmBaoBiao"));
    made(frmBaoBiao, QStringLiteral("TfrmBaoBiao"));
    frm_ztKzj->showReports = [this] {
        frmBaoBiao->show();
        frmBaoBiao->raise();
        frmBaoBiao->activateWindow();
    };
    frmShowMessage = new TfrmShowMessage;
    made(frmShowMessage, QStringLiteral("TfrmShowMessage"));
    frm_ztKzj->frmShowMessage = frmShowMessage;
    frm_ztKzj->showNewProjectDialog = [this] { main_xjgc->show(); };
}

void TWorkbenchForms::destroyAll()
{
    // Takes the newest first: the report window goes before the data module, and the main window
    // goes last.
    while (!m_order.empty()) {
        delete m_order.back();
        m_order.pop_back();
    }
    m_created.clear();
    // Safe to release only after the loop, when the report window is gone. Clearing the pointers
    // afterwards lets a caller test for a missing form and makes a second call harmless.
    reportBinder.reset();
    frm_ztKzj = nullptr;
    frmExcelDRSZ = nullptr;
    frm_MLDY = nullptr;
    frmBaoBiao = nullptr;
    frm_JYJG = nullptr;
    main_xjgc = nullptr;
    frmXzdwgc = nullptr;
    frmShowMessage = nullptr;
    DM = nullptr;
    frmWait = nullptr;
}

} // namespace cost
