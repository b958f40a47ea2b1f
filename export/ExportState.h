#pragma once
// What one export run learns of the supplier's USB key and hands from the
// key test to the encryption step and the export routines. The main window
// owns it and lends it to the run; the run wipes the key password when it
// ends, so the password never outlives the export it was typed for.

#include "platform/Prompter.h"

#include <QString>

namespace exportpack {

struct ExportState {
    QString gKeyId;          // key id of the USB key (province adapter)
    QString gKeyPassword;    // the key's password for this export: secret, never logged or stored
    QString gCertSubject;    // subject of the signing certificate
    QString gCertHolderNo;   // holder number from the certificate's extension 1.2.86.11.7.14

    // The export run ended: the password is overwritten and emptied.
    void endRun() { platform::wipeSecret(gKeyPassword); }
};

// Ends the run when the road leaves, whatever way it leaves.
class ExportRunScope {
public:
    explicit ExportRunScope(ExportState& state) : m_state(state) {}
    ~ExportRunScope() { m_state.endRun(); }
    ExportRunScope(const ExportRunScope&) = delete;
    ExportRunScope& operator=(const ExportRunScope&) = delete;

private:
    ExportState& m_state;
};

} // namespace exportpack
