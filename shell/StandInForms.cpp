/*
 * Defines the shared form pointers, null until other code assigns them.
 */
#include "shell/StandInForms.h"


TqdImpSheet* qdImpSheet = nullptr;
TfrmShowMessage* frmShowMessage = nullptr;
TFormGCLQD* FormGCLQD = nullptr;
Tfrm_JYJG* frm_JYJG = nullptr;

