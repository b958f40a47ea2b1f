// The main window's two check actions and the result view: the check of the
// edition and mode runs without a window (ProjectChecks); a check that failed
// has shown its message and no view follows, so an empty result is never
// shown as passed.
#include "cost/shell/Unit_Kzj.h"

#include "common/forms/UnitJYJG.h"
#include "common/log4me.h"
#include "cost/shell/checks/ProjectChecks.h"
#include "cost/shell/TDM.h"
#include "platform/Prompter.h"

namespace cost {

// Each action runs its check first and goes on to the view only if the outcome says the check ran.
// ShowCheckResults then reloads the data module's one qry_jyjg query and hands it to the view that
// resultView supplies. The deliverable run enters at ShowCheckResults as well, and the view's
// callback answers it by setting FJYJG_HLJG to 1.
Tfrm_JYJG& Tfrm_ztKzj::resultView()
{
    if (!frm_JYJG) {
        frm_JYJG = new Tfrm_JYJG(TJyjgEdition::workbench(), this);
        frm_JYJG->setWindowFlag(Qt::Window);
    }
    // Tested on every call, so a view supplied by the form table gets the callback too; one that
    // already has a callback keeps it.
    if (!frm_JYJG->ignoreWarnings)
        frm_JYJG->ignoreWarnings = [this] { FJYJG_HLJG = 1; };
    return *frm_JYJG;
}

sqlite::CheckOutcome Tfrm_ztKzj::RunComplianceCheck()
{
    return ProjectChecks::runAction(ProjectChecks::Action::Compliance, FEdition.isTender(), G.gWorkMode == wmControlPrice,
                                    dataModule().conSDB, platform::Prompter::instance());
}

sqlite::CheckOutcome Tfrm_ztKzj::RunArithmeticCheck()
{
    return ProjectChecks::runAction(ProjectChecks::Action::Arithmetic, FEdition.isTender(), G.gWorkMode == wmControlPrice,
                                    dataModule().conSDB, platform::Prompter::instance());
}

void Tfrm_ztKzj::ShowCheckResults(const QString& caption, const QString& emptyText, int showButtons,
                                  const QString& sql)
{
    sqlite::Query& findings = dataModule().qry_jyjg;
    // The query is shared between showings, so the previous result is closed before the statement
    // changes.
    findings.close();
    findings.setSQL(sql);
    try {
        findings.open();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("qry_jyjg: ") + QString::fromUtf8(e.what()));
    }
    Tfrm_JYJG& view = resultView();
    view.setDataSet(&findings);
    view.templateCode = G.gTemplateCode;
    view.setWindowTitle(caption);
    view.setEmptyText(emptyText);
    view.showHLJGBTN(showButtons);
    // Blocks until the view is closed, so a caller can read FJYJG_HLJG right afterwards.
    view.exec();
}

void Tfrm_ztKzj::act0_gfxjcExecute()
{
    // The flag tells that the check ran, not that the project passed: findings lead to the view as
    // well.
    if (!RunComplianceCheck().ran)
        return;
    ShowCheckResults(QStringLiteral("规范性检查"), QStringLiteral("通过规范性检查"), 0);
}

void Tfrm_ztKzj::act0_sjxjyExecute()
{
    if (!RunArithmeticCheck().ran)
        return;
    ShowCheckResults(QStringLiteral("算术性检查"), QStringLiteral("通过算数性检查"), 0);
}

void Tfrm_ztKzj::ShowErrorItemMsg()
{
    LogInfo(QStringLiteral("ShowErrorItemMsg BDID:") + F_JYJG_BDID + QStringLiteral("  XMID:") + F_JYJG_XMID
            + QStringLiteral("  ZYID:") + F_JYJG_ZYID);
    LogInfo(QStringLiteral("JYLB:") + F_JYJG_JYLB + QStringLiteral("  JLROWID:") + F_JYJG_JLROWID
            + QStringLiteral("  HH:") + F_JYJG_HH);
}

} // namespace cost
