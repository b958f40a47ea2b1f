// The main window's Access interface file (.YDB) actions: the import (the
// guard, then the window-free import with the mapping dialog, and the tree
// after it) and the export (the guard, then the window-free export).
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/KzjRunGuard.h"

#include "common/forms/UnitMLDY.h"
#include "common/forms/frmShowMessage.h"
#include "cost/interchange/YdbExport.h"
#include "cost/interchange/YdbImport.h"
#include "cost/shell/TDM.h"
#include "platform/Prompter.h"

#include <QApplication>

namespace cost {

void Tfrm_ztKzj::act1_DRBZSJExecute()
{
    if (G.gBusy)
        return;
    G.gBusy = true;
    sqlite::merge::MergeProgress progress;
    if (!frmShowMessage)
        frmShowMessage = new TfrmShowMessage(this);
    frmShowMessage->follow(progress);
    // Declared after progress, so on each way out the guard ends while progress still exists.
    const KzjRunGuard guard{G.gBusy, progress};

    // The dialog asks for the data module each time it needs it, so it follows dataModule()
    // instead of a module fixed at creation.
    if (!frm_MLDY)
        frm_MLDY = new Tfrm_MLDY([this]() -> sqlite::ProjectDataModule& { return dataModule(); },
                                 TMldyEdition::workbench(), this);
    interchange::YdbImport run(dataModule().conSDB, platform::Prompter::instance(), progress);
    // Keeps the windows responsive during the long run. Events handled here can trigger actions
    // again, which is why gBusy is set beforehand.
    run.pump = [] { QApplication::processEvents(); };
    run.showMapping = [this] {
        if (askMapping)
            askMapping();
        else
            frm_MLDY->exec();
    };
    // A run that imported nothing returns here with the remembered source name and the tree
    // unchanged. After a good one, the kept name is stored before the project is shown.
    const interchange::YdbOutcome outcome = run.run(G.gWorkDir, G.gSourceYdbName);
    if (!outcome.imported)
        return;
    G.gSourceYdbName = outcome.keptName;
    showImportedProject(progress, QString::fromUtf8(interchange::kYdbImportedText));
}

void Tfrm_ztKzj::act1_DCBZSJExecute()
{
    if (G.gBusy)
        return;
    G.gBusy = true;
    common::ProgressState progress;
    if (!frmShowMessage)
        frmShowMessage = new TfrmShowMessage(this);
    frmShowMessage->follow(progress);
    const KzjRunGuard guard{G.gBusy, progress};

    // The export works on the same connection as the open project, with the progress window
    // following it. The template path must be set before run is called.
    interchange::YdbExport run(dataModule().conSDB, platform::Prompter::instance(), progress);
    run.templateFile = G.gYdbTemplateFile;
    run.pump = [] { QApplication::processEvents(); };
    run.run();
}

} // namespace cost
