#pragma once
// The entry of both workbench programs: one instance of either at a time
// ("velZT_KZJ"), the logger's start and end lines, the forms in their
// order, the message loop, and the lock released after it.
//
// Environment a run may set:
//   QUARVEL_PROMPTER=stderr   prompts print "caption: text" to stderr and
//                             take the answer of QUARVEL_PROMPT_ANSWER
//                             ("yes" (default), "no" or "cancel").
//   QUARVEL_TRACE=1           start-up steps, the mode, the host and the
//                             shown window go to stderr.

#include "cost/shell/WorkbenchEdition.h"

namespace cost {

class TWorkbenchForms;

int RunWorkbench(int argc, char** argv, const TWorkbenchEdition& edition);

// The end of a run once its loop is over: the forms go, then the work
// folder, which holds the decrypted project.
void EndWorkbenchRun(TWorkbenchForms& forms);

} // namespace cost
