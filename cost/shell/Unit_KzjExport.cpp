// The main window's zip interface-file export (the tree menu's hidden item
// YDBX2): the guard, then the window-free export from the kept copy of the
// last import, with this program's version and this PC's identity.
#include "cost/shell/Unit_Kzj.h"

#include "common/forms/frmShowMessage.h"
#include "cost/interchange/YdbxExport.h"
#include "cost/model/InterfaceFile.h"
#include "cost/shell/TDM.h"
#include "cost/shell/WorkbenchUtils.h"
#include "platform/Prompter.h"
#include "suite_version.h"

#include <QApplication>

namespace cost {

void Tfrm_ztKzj::act1_DCBZSJ2Execute()
{
    if (G.gBusy)
        return;
    G.gBusy = true;
    struct CleanUp {
        bool& busy;
        TfrmShowMessage* progress;
        ~CleanUp()
        {
            busy = false;
            if (progress)
                progress->hide();
            QApplication::processEvents();
        }
    } cleanUp{G.gBusy, frmShowMessage};

    interchange::YdbxExport run(dataModule().conSDB, platform::Prompter::instance());
    run.tempRoot = G.gTempDir;
    run.programVersion = QStringLiteral(SUITE_VERSION);
    run.machineIdText = interfacefile::machineId(kzj::GetCpuIdStr(), kzj::GetDiskSerialNo(), kzj::GetMacAddressList());
    run.pump = [] { QApplication::processEvents(); };
    const QString kept = G.gSourceYdbxName.isEmpty() || G.gWorkDir.isEmpty()
                             ? QString()
                             : G.gWorkDir + QLatin1Char('/') + G.gSourceYdbxName;
    run.run(kept);
}

} // namespace cost
