#pragma once
// The encryption step of an export run: EncPack turns the bid data package
// into the encrypted bid file. It checks that the tender carries the public
// keys its key-user set asks for, tests the supplier's USB key when the
// supplier's key is asked for, writes velfbxx.xml, hands everything to the
// run's encryption component with the route of the chosen encryption
// certificate and turns the component's error code into a message. Tenders
// with the custom password ("128") take EncPack_ZDYMM instead.
//
// No window: messages go through the prompter; the wait window and the
// password dialog come in as hooks. The key password and the custom
// password stay in memory only, are never logged, and the custom password
// is wiped when its route ends.

#include "export/EncRoutes.h"
#include "export/ExportState.h"
#include "model/BIDDATA.h"

#include <QString>

#include <functional>

namespace encpack { class TEncPack; }
namespace platform { class Prompter; }

namespace encstep {

// What the step asks of the windows; an empty hook does nothing.
struct TEncStepWindows {
    // The wait window becomes an ordinary window on the active form's
    // monitor (messages processed), is hidden, and stays on top again.
    std::function<void()> waitOrdinary;
    std::function<void()> waitHide;
    std::function<void()> waitStayOnTop;
    // The custom password, typed twice alike (TfrmInputMM's ResMMStr); ""
    // when cancelled. Without the hook the prompter asks it.
    std::function<QString()> inputPassword;
};

struct TEncStepContext {
    model::BIDDATA::IXMLPROJECT project;              // gProject
    QString workDir;                                  // gWorkDir
    int EncCertKind = -1;                             // 0 USB key, 1 scan code, 2 cloud certificate
    int SupplierKeyKind = 0;                          // 8: the province's own CA
    QString* certcode = nullptr;                      // the open bid's certcode
    exportpack::ExportState* exportState = nullptr;   // the key-test values of the run
    encpack::TEncPack* EncPackx = nullptr;            // the run's component
    encpack::TEncRouteContext routes;                 // what the scan-code and cloud routes use
    platform::Prompter* prompter = nullptr;           // the process prompter when null
    TEncStepWindows windows;
};

// The short form: the long one with Abid, ADuanID and Adbdclx all "-1".
bool EncPack(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir);
// fname the bid data package, encfname the encrypted bid file, bakdir the
// backup folder (not used), Abid the lot, ADuanID the section, Adbdclx the
// layout code. True when the component reports 0 (or the custom-password
// route succeeds).
bool EncPack(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir,
             const QString& Abid, const QString& ADuanID, const QString& Adbdclx);
// The custom-password route: pieces under the MD5 of the password in GBK,
// the reduced manifest, velfbxx.xml, zipped into encfname.
bool EncPack_ZDYMM(TEncStepContext& context, const QString& fname, const QString& encfname, const QString& bakdir,
                   const QString& Abid, const QString& ADuanID, const QString& Adbdclx);

// The message of an error code of the component; "" for 0.
QString errorCodeMessage(int code);
// The tip shown after the message of code 15 (caption "加密失败").
QString code15Tip();

// The custom password asked through the prompter, twice, with the password
// dialog's checks; "" when cancelled. Serves until the password dialog
// lands.
QString InputPasswordThroughPrompter(platform::Prompter& prompter);

} // namespace encstep
