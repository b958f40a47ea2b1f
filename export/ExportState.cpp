/*
 * Resets certificate choices and key values separately: dropping a choice leaves the key alone,
 * while forgetKey and the destructor both empty the password through wipeKeyPassword.
 */
#include "export/ExportState.h"

#include "platform/Prompter.h"

namespace exportpack {

bool ExportState::isCertKind(int kind)
{
    return kind >= kCertKindUsbKey && kind <= kCertKindCloud;
}

void ExportState::forgetCertChoice()
{
    // CertChoiceConfirmed keeps its value here.
    SealCertKind = EncCertKind = kCertKindNone;
    SealCertKindRemembered = EncCertKindRemembered = false;
}

void ExportState::wipeKeyPassword()
{
    platform::wipeSecret(gKeyPassword);
}

void ExportState::forgetKey()
{
    wipeKeyPassword();
    gKeyId.clear();
    gCertSubject.clear();
    gCertHolderNo.clear();
}

ExportState::~ExportState()
{
    wipeKeyPassword();
}

} // namespace exportpack
