#pragma once
// What the export roads share across one program run: the certificate kinds
// the bidder chose for sealing and for encryption (kept between exports when
// the bidder ticks "do not ask again") and what one export learns of the
// supplier's USB key on its way from the key test to the encryption step.
// The main window owns it and lends it to the roads and their dialogs; the
// run wipes the key password when it ends, so the password never outlives
// the export it was typed for.

#include <QString>

namespace exportpack {

// Certificate kinds of SealCertKind and EncCertKind.
enum CertKind : int {
    kCertKindNone = -1,     // nothing chosen yet
    kCertKindUsbKey = 0,
    kCertKindMobile = 1,    // scan code with the regional trading app
    kCertKindCloud = 2,     // scan code with the national mutual-recognition app
};

struct ExportState {
    // Certificate choice, written by the certificate dialogs.
    int SealCertKind = kCertKindNone;
    int EncCertKind = kCertKindNone;
    bool SealCertKindRemembered = false;   // do not ask again, use SealCertKind
    bool EncCertKindRemembered = false;    // do not ask again, use EncCertKind
    bool CertChoiceConfirmed = false;      // the kind dialog was closed with OK

    // Key-test values of one export.
    QString gKeyId;          // key id of the USB key (province adapter)
    QString gKeyPassword;    // the key's password for this export: secret, never logged or stored
    QString gCertSubject;    // subject of the signing certificate
    QString gCertHolderNo;   // holder number from the certificate's extension 1.2.86.11.7.14

    // True for 0, 1 and 2.
    static bool isCertKind(int kind);

    // A new part PDF: the next seal and export ask for the kinds again.
    void forgetCertChoice();

    // Overwrites and empties the key password.
    void wipeKeyPassword();

    // The export run ended: the password is overwritten and emptied.
    void endRun();

    ExportState() = default;
    ExportState(const ExportState&) = default;
    ExportState& operator=(const ExportState&) = default;
    // The password does not outlive its holder either.
    ~ExportState();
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
