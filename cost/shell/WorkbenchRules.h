#pragma once
// The rules of the main window without the window: what the command line
// sets, which actions are enabled and shown, and where the work folder is.

#include "cost/shell/GlobalVariable.h"
#include "cost/shell/WorkbenchEdition.h"

#include <QString>
#include <QStringList>

namespace cost {

// What the command line did besides setting the globals.
struct TCommandLineOutcome {
    bool bidMode = false;        // the bid-mode hides and captions apply
    QString message;             // a wrong extension's message, else empty
    QStringList logLines;        // for the logger, in order
};

// The command line as the window's creation reads it (the tender edition
// reads its one argument only).
// `args` excludes the program's own path.
TCommandLineOutcome ApplyCommandLine(const QStringList& args, const TWorkbenchEdition& edition,
                                     TWorkbenchGlobals& globals);

// The host's window handle as the command line gives it: a decimal that
// fits 32 bits unsigned, else 0.
qint64 ParseHostWnd(const QString& text);

// The mode whose visibility FormShow applies, and the one after an open.
int VisibilityModeAtShow(const TWorkbenchEdition& edition, int mode);
int VisibilityModeAfterOpen(int mode);

struct TActionInputs {
    int mode = wmControlPrice;        // gWorkMode
    int visibilityMode = wmControlPrice;  // resolved by one of the two above
    bool treeEmpty = true;
    bool hasUpdateUrl = false;
    bool ydbxSourceKept = false;      // the kept YDBX source file exists
};

struct TActionRule {
    bool enabled = true;
    bool visible = true;
};

// The action names of the main window's list, in its order.
const QStringList& WorkbenchActionNames();
// Enable and show rule of one action; an unknown name is enabled and shown.
TActionRule ActionRule(const QString& actionName, const TActionInputs& in);

// The work folder under the user's private temp folder ("VELZT/KZJ"),
// emptied: the old one is deleted without following links, then made again
// with owner-only access, and its "dcml" folder made. Refused (empty result,
// reason in *error) when a folder on the way is a link or another user's.
QString PrepareWorkFolder(const QString& privateTemp, QString* error = nullptr);

} // namespace cost
